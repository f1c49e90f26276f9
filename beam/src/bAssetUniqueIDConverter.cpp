#include "bAssetUniqueIDConverter.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cstring>

namespace {

constexpr const char* kGUIDName = "guid";

bool same_text(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// Both carry the text and it is the same.
bool both_equal(const zRecord& a, const zRecord& b, unsigned key) {
    return same_text(a.AsCString(key, nullptr), b.AsCString(key, nullptr));
}

bool is_live_source(be_media_type type) {
    return type == kBeMediaLiveVideo || type == kBeMediaLiveAudio || type == kBeMediaLiveMultiple;
}

} // namespace

int bAssetUniqueIDConverter::ConvertCaptureAssets(zRecord& document, bAssetManager& manager) {
    zRecord* assets = zXML::LocateTag(document, zXML::kTagID, "assets");
    if (!assets) return -1;
    zRecord* shots = zXML::LocateTag(document, zXML::kTagID, "shots");
    for (zRecord* asset : assets->ChildList())
        if (same_text(bAssetAccessorRO(asset).Type(), "capture"))
            process_capture_node(*asset, manager, shots);
    return 0;
}

void bAssetUniqueIDConverter::process_capture_node(zRecord& asset, bAssetManager& manager, zRecord* shots) {
    const char* saved = asset.AsCString(kRoUniqueID, nullptr);
    if (!saved || manager.FindAssetForUniqueID(saved) != 0) return;
    // The saved id is about to be overwritten in the tree.
    const zString oldID(saved);

    const char* savedGUID = asset.AsCString(kGUIDName, nullptr);
    zString newID;
    for (int i = 0, n = manager.CountAssets(0); i < n; ++i) {
        zRecord present;
        if (manager.GetAssetInformation(manager.AssetAt(i, 0), present) != 0) continue;
        bAssetAccessorRO access(&present);
        if (!is_live_source(access.MediaType())) continue;
        if (!both_equal(asset, present, kRoName) || !both_equal(asset, present, kBeURL)) continue;
        const char* presentGUID = present.AsCString(kGUIDName, nullptr);
        if (savedGUID && presentGUID && std::strcmp(savedGUID, presentGUID) != 0) continue;
        // A source without an id of its own gives nothing to convert to.
        if (!access.UniqueID()) return;
        newID = access.UniqueID();
        break;
    }
    if (newID.Length() == 0) return;
    if (shots) replace_unique_id_recurse(oldID, newID, *shots);
    asset.SetCString(kRoUniqueID, newID);
}

void bAssetUniqueIDConverter::replace_unique_id_recurse(const char* oldID, const char* newID,
                                                        zRecord& record) {
    if (same_text(record.AsCString(kRoUniqueID, nullptr), oldID)) record.SetCString(kRoUniqueID, newID);
    for (zRecord* child : record.ChildList())
        replace_unique_id_recurse(oldID, newID, *child);
}
