#pragma once

class bAssetManager;
class zRecord;

// Older documents knew capture devices by unique ids that the sources of
// today no longer carry. Before the show is built from a parsed document,
// each saved capture asset that no present asset knows is matched with a
// live source of the same name and address, and the asset and every shot
// that refers to it take that source's unique id. A load never fails here.
class bAssetUniqueIDConverter {
public:
    // -1 when the tree has no "assets" element, else 0. The tree's first
    // "shots" element is rewritten; without one only the assets are.
    static int ConvertCaptureAssets(zRecord& document, bAssetManager& manager);

    static void process_capture_node(zRecord& asset, bAssetManager& manager, zRecord* shots);
    // Gives every record of the subtree, the record itself included, whose
    // unique id is the old one the new one.
    static void replace_unique_id_recurse(const char* oldID, const char* newID, zRecord& record);
};
