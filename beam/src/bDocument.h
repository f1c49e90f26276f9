#pragma once

#include "zString.h"

class bAssetManager;
class bIconShow;
class bSceneList;
class bTheaterDocument;
class bTheaterShow;
class bWorkspace;
class roBufferGroup;
class roRendererFactory;
class roTheater;
class zRecord;
class zTable;
template <class T> class zList;

// The base of a show document: it owns the show's asset manager, scene list,
// theater, live show, icon show and workspace; keeps the file path, the dirty
// flag and the display name in a small table windows observe; keeps the
// export settings and the window records a saved show carries; and loads
// and saves the file through bTheaterDocument, bringing files of older
// versions up to date on the way. The application's document supplies the
// extension, the current version and its own sections.
//
// Main thread only.
class bDocument {
public:
    // Load flags.
    enum : int {
        kLoadConvertOlder = 1, // bring older files up to date instead of refusing them
        kLoadSettingsOnly = 2, // apply the file's settings, leave assets and shots alone
    };

    bDocument();
    virtual ~bDocument();
    bDocument(const bDocument&) = delete;
    bDocument& operator=(const bDocument&) = delete;

    // Takes a reference to the group; uses the given asset manager (owned
    // once this succeeds) or makes one over the factory. 0, or -1 without a
    // group or when already initialised.
    virtual int Initialize(roBufferGroup* group, roRendererFactory* factory, bAssetManager* assets);
    // The file extension, without a dot.
    virtual const char* get_save_document_extension() = 0;
    // Registers the variables that hold asset ids; the base: "border_decor".
    virtual void setup_document_asset_resolving(bTheaterDocument& document);
    virtual int current_version_number() = 0;
    // The subclass's own sections, read and written under the table's
    // write lock.
    virtual int load_document_data(bTheaterDocument& document) = 0;
    virtual int save_document_data(bTheaterDocument& document) = 0;
    // Changes of the document after it was read; true when it changed.
    virtual bool perform_minor_document_updates(bTheaterDocument& document);
    // The sections whose text is kept as written (none in the base).
    virtual void full_text_objects(zRecord& sections);
    // Brings a parsed tree of an older version up to date; 0 or the first
    // failing step's code.
    virtual int convert_document(zRecord& root, int version);
    virtual int convert_document_1_to_2(zRecord& root);
    virtual int convert_document_2_to_3(zRecord& root);
    virtual int convert_document_3_to_4(zRecord& root);

    int TableID() const;
    zTable& Table() { return *fTable; }
    roBufferGroup* BufferGroup() const { return fBufferGroup; }
    bSceneList* SceneList() const { return fScenes; }
    roTheater* Theater() const { return fTheater; }
    bAssetManager* AssetManager() const { return fAssets; }
    bTheaterShow* LiveShow() const { return fShow; }
    bIconShow* IconShow() const { return fIconShow; }
    bWorkspace* Workspace() const { return fWorkspace; }
    zRecord& TransitionDataStorage() { return *fTransitionData; }
    int DirtyID() const { return fDirtyID; }
    int PrettyNameID() const { return fPrettyNameID; }
    bool IsLoaded() const { return fLoaded; }

    // Observers hear of every change of that record of the table.
    int StartObserving(int observerID, int recordID);
    int StopObserving(int observerID, int recordID);

    void SetDirty(bool dirty);
    bool IsDirty();
    // Null removes the name.
    void SetPrettyName(const char* name);
    // The name set, else the file's name without extension, else the
    // localised "untitled" with the document's number.
    void GetPrettyName(zString& out);

    void SetFilename(const char* path);
    // -1 when the document has no file.
    int Filename(zString& out) const;
    bool CanSave() const;
    // Copies the path and appends "." and the extension (the document's when
    // none is given) unless the path already ends in it or in the
    // document's; answers whether it appended.
    bool AppendExtensionToFilename(zString& out, const char* path, const char* extension);

    // A copy with every destination given a unique id of its own.
    void GetExportSettings(zString& presetName, zRecord& settings);
    bool HasExportSettings() const;
    void SetOpenWindowInformation(const zRecord& record);
    void GetOpenWindowInformation(zRecord& out) const;
    void SetWindowInformation(const zRecord& record);
    void GetWindowInformation(zRecord& out) const;

    // The asset id of the default scene; 0 when absent.
    int GetDefaultSceneID();
    // Whether any event uses a scene other than the default one.
    bool HasVersion3Scenes();

    // 0, the file's open failure, -11301 for a newer file, -11302 for an
    // older one without kLoadConvertOlder, or the parser's error.
    int Load(const char* path, int flags, int* loadedVersion, zList<int>* newCaptureDevices);
    // -1 without a path; the open or write failure (the document stays
    // dirty), else 0.
    int Save();
    int SaveAs(const char* path);
    // What needs the renderers of a loaded older document.
    int Convert_PostRendererCreation(int loadedVersion, bool large);

    // Destinations keep distinct ids: duplicates lose theirs, and those
    // without one get the next ids above the highest.
    static void ensureExportDestinationUniqueIDs(zRecord& settings);

protected:
    // A record of the table as a named section, and back.
    int save_record(bTheaterDocument& document, const char* name, int recordID);
    int load_record(bTheaterDocument& document, const char* name, int recordID);

private:
    // The document's file as a whole, written at PATH and naming DOCUMENTPATH as where it was
    // saved: 0 or the first failure.
    int write_file(const char* path, const char* documentPath);

    zTable* fTable;
    int fDirtyID = 0;
    int fPrettyNameID = 0;
    bool fDirty = false;
    bAssetManager* fAssets = nullptr;
    bSceneList* fScenes = nullptr;
    roTheater* fTheater = nullptr;
    bTheaterShow* fShow = nullptr;
    bIconShow* fIconShow = nullptr;
    bWorkspace* fWorkspace = nullptr;
    roBufferGroup* fBufferGroup = nullptr;
    zRecord* fTransitionData;
    zString fExportPreset;
    zRecord* fExportSettings;
    zRecord* fOpenWindows;
    zRecord* fWindowInfo;
    zString fPath;
    bool fHasPath = false;
    bool fLoaded = false;
    long fUntitledNumber = -1;
};
