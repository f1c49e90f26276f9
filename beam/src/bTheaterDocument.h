#pragma once

#include "zList.h"
#include "zString.h"

class bAssetManager;
class bTheaterShow;
class zRecord;
class zStream;

// A show as a document file and back: the public assets, the live show's
// chroma-key configurations and the archived shots, after any number of
// named sections the document classes add. Records are written in the XML
// record form (zXML): the tag is the element, the other variables are its
// attributes.
//
// At run time assets are known by id; in the file every reference to an
// asset (a shot's, a layer's scene, a channel's media, a filter's pictures,
// and the registered asset variables) is the asset's unique id, and loading
// maps unique ids back to the ids then present.
class bTheaterDocument {
public:
    // Errors of Load.
    static constexpr int kErrNewerVersion = -11301;
    static constexpr int kErrOlderVersion = -11302;

    bTheaterDocument(bAssetManager& assets, bTheaterShow& show);
    ~bTheaterDocument();
    bTheaterDocument(const bTheaterDocument&) = delete;
    bTheaterDocument& operator=(const bTheaterDocument&) = delete;

    // A variable that holds an asset id wherever it appears in a shot.
    // Answers the new entry's index.
    int RegisterAssetVariableID(unsigned variableID);

    // Appends a copy of the record, tagged with the name, to the root.
    int SetNamedData(const char* name, const zRecord& record);
    // The first element of the tree (depth first, the root included) with
    // that tag, copied into out; -1 when none.
    int GetNamedData(const char* name, zRecord& out);

    // Writes the named sections, then the assets, the chroma-key
    // configurations and the shots. 0, or the stream's failure. The document
    // records where it was saved: DOCUMENTPATH when given, else the stream's name.
    int Save(zStream& stream, int version, const char* documentPath = nullptr);
    // Parses the file and checks its version: kErrNewerVersion or
    // kErrOlderVersion with the tree kept (for conversion), the parser's -1
    // for a malformed file. Elements whose tag the full-text record names
    // keep their text; the others lose it.
    int Load(zStream& stream, int expectedVersion, const zRecord& fullTextSections);
    int LoadedVersion(int def) const;
    // The parsed tree; never null.
    zRecord* Root() { return fRoot; }
    // Builds the assets, chroma-key configurations and shots of the tree;
    // 0 or the first error. The show may hold some of them after an error.
    int Parse(int expectedVersion);
    // The live sources present now that no saved live-source asset names;
    // -1 when the tree has no assets.
    int GetNewCaptureDevices(zList<int>& assetIDs);

    const char* OldPath() const { return fOldPath.Str(); }
    const char* NewPath() const { return fNewPath.Str(); }

private:
    void resolve_shot_for_saving(zRecord& record, bool dropSources);
    void resolve_shot_for_loading(int shotID);
    void resolve_filters_for_loading(zRecord& owner);
    void map_chroma_key_id(zRecord& channel);
    void resolve_channel_for_loading(zRecord& channel);
    // Registered asset variables of the subtree: ids to unique ids, or back.
    void asset_variables_to_unique_ids(zRecord& record);
    void asset_variables_to_ids(zRecord& record);
    // The unique id of the asset table's record of that id; false when the
    // record is missing or has none.
    bool unique_id_of(int assetID, zString& out);
    // The URL of a missing media file moved along with the document; false
    // when the URL lies outside the old document's folder.
    bool rebase_missing_file(const char* url, zString& out);
    int parse_assets();
    void parse_chroma_keys();
    int parse_shots();

    bAssetManager& fAssets;
    bTheaterShow& fShow;
    zRecord* fRoot;
    zString fOldPath;
    zString fNewPath;
    bool fForeignPaths = false;
    zList<unsigned> fAssetVariables;
};
