#include "bDocument.h"

#include "bAssetManager.h"
#include "bAssetUniqueIDConverter.h"
#include "bIconShow.h"
#include "bSceneList.h"
#include "bShowKeys.h"
#include "bTheaterDocument.h"
#include "bTheaterShow.h"
#include "bWorkspace.h"
#include "ePatois.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roMotionSettings.h"
#include "roPositionSettings.h"
#include "roTheater.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zList.h"
#include "zRecord.h"
#include "zTable.h"
#include "zXML.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kDocumentTableName = "bDocument";
constexpr const char* kTransitionDataTag = "transition_data";
constexpr const char* kOutputSection = "output";
constexpr const char* kPresetName = "preset";
constexpr const char* kOpenWindowsSection = "open_windows";
constexpr const char* kWindowInfoSection = "window_info";
constexpr const char* kUntitledKey = "document_untitled";
constexpr long long kTheaterTimescale = 1000000;

// Untitled documents are numbered 1, 2, ... over the life of the process.
long next_untitled_number() {
    static std::atomic<long> counter{0};
    return ++counter;
}

bool is_section(const zRecord& record, const char* tag) {
    char buffer[64];
    const char* value = record.AsCString(zXML::kTagID, nullptr, &buffer);
    return value && std::strcmp(value, tag) == 0;
}

// Walks every record before its children; true once one carries a scene
// other than the default.
bool uses_other_scene(const zRecord& record, int defaultScene) {
    if (record.ExistsID(kRoSceneID) && record.AsInt32(kRoSceneID, 0) != defaultScene) return true;
    for (const zRecord* child : record.ChildList())
        if (uses_other_scene(*child, defaultScene)) return true;
    return false;
}

} // namespace

bDocument::bDocument()
    : fTable(new zTable(kDocumentTableName, 0, nullptr)), fTransitionData(new zRecord(kTransitionDataTag)),
      fExportSettings(new zRecord), fOpenWindows(new zRecord), fWindowInfo(new zRecord) {
    zTableAutoLockWrite lock(fTable);
    auto* dirty = new zRecord;
    dirty->SetBool(kRoValue, false);
    fDirtyID = fTable->InsertRecord(dirty);
    fPrettyNameID = fTable->InsertRecord(new zRecord);
}

bDocument::~bDocument() {
    delete fExportSettings;
    delete fOpenWindows;
    delete fWindowInfo;
    delete fWorkspace;
    delete fShow;
    delete fIconShow;
    delete fTheater;
    delete fTransitionData;
    delete fScenes;
    delete fAssets;
    if (fBufferGroup) fBufferGroup->Release();
    delete fTable;
}

int bDocument::Initialize(roBufferGroup* group, roRendererFactory* factory, bAssetManager* assets) {
    if (!group || fTheater) return -1;
    group->AddRef();
    fBufferGroup = group;
    fAssets = assets ? assets : new bAssetManager(factory);
    fScenes = new bSceneList(*fAssets, *group);
    fAssets->InitalizeBufferGroup(group);
    fTheater = new roTheater(kTheaterTimescale);
    fShow = new bTheaterShow(*fAssets, fScenes, *fTheater);
    fIconShow = new bIconShow(*fAssets, fScenes, *fTheater);
    fWorkspace = new bWorkspace;
    return 0;
}

void bDocument::setup_document_asset_resolving(bTheaterDocument& document) {
    document.RegisterAssetVariableID(kBeBorderDecor);
}

bool bDocument::perform_minor_document_updates(bTheaterDocument&) {
    return false;
}

void bDocument::full_text_objects(zRecord&) {}

int bDocument::TableID() const {
    return fTable->TableID();
}

// ---------------------------------------------------------------------------
// Observed state

int bDocument::StartObserving(int observerID, int recordID) {
    zTableAutoLockWrite lock(fTable);
    return fTable->Observe(observerID, recordID, 0xFFFFFFFFu);
}

int bDocument::StopObserving(int observerID, int recordID) {
    zTableAutoLockWrite lock(fTable);
    return fTable->StopObserving(observerID, recordID, 0xFFFFFFFFu);
}

void bDocument::SetDirty(bool dirty) {
    if (dirty == fDirty) return;
    {
        zTableAutoLockWrite lock(fTable);
        if (zRecord* record = fTable->GetRecord(fDirtyID)) record->SetBool(kRoValue, dirty);
    }
    fDirty = dirty;
}

bool bDocument::IsDirty() {
    zTableAutoLockRead lock(fTable);
    const zRecord* record = fTable->GetRecord(fDirtyID);
    return record && record->AsBool(kRoValue, false);
}

void bDocument::SetPrettyName(const char* name) {
    zTableAutoLockWrite lock(fTable);
    zRecord* record = fTable->GetRecord(fPrettyNameID);
    if (!record) return;
    if (name)
        record->SetCString(kBePrettyName, name);
    else
        record->RemoveID(kBePrettyName);
}

void bDocument::GetPrettyName(zString& out) {
    {
        zTableAutoLockRead lock(fTable);
        const zRecord* record = fTable->GetRecord(fPrettyNameID);
        if (record && record->ExistsID(kBePrettyName)) {
            out = record->AsCString(kBePrettyName, "");
            return;
        }
    }
    if (fHasPath) {
        zFSPath leaf(zFSPath(fPath).GetLeaf());
        leaf.StripFileExtension();
        out = leaf.Str();
        return;
    }
    if (fUntitledNumber < 0) fUntitledNumber = next_untitled_number();
    char text[512];
    std::snprintf(text, sizeof text, "%s %ld", ePatois::Lookup(kUntitledKey), fUntitledNumber);
    out = text;
}

// ---------------------------------------------------------------------------
// File name

void bDocument::SetFilename(const char* path) {
    fHasPath = path != nullptr;
    fPath = path ? path : "";
}

int bDocument::Filename(zString& out) const {
    if (!fHasPath) return -1;
    out = fPath;
    return 0;
}

bool bDocument::CanSave() const {
    return fHasPath && fPath.Length() > 0;
}

bool bDocument::AppendExtensionToFilename(zString& out, const char* path, const char* extension) {
    out = path ? path : "";
    const char* own = get_save_document_extension();
    const char* current = zFSPath::GetExtension(out.Str(), -1);
    if (current && *current &&
        ((extension && std::strcmp(current, extension) == 0) || (own && std::strcmp(current, own) == 0)))
        return false;
    out += ".";
    out += extension ? extension : (own ? own : "");
    return true;
}

// ---------------------------------------------------------------------------
// Export settings and window records

void bDocument::ensureExportDestinationUniqueIDs(zRecord& settings) {
    int max = 0;
    for (zRecord* destination : settings.ChildList()) {
        const int v = destination->AsInt32(kRoUniqueID, 0);
        for (zRecord* other : settings.ChildList())
            if (other != destination && other->AsInt32(kRoUniqueID, -1) == v) other->RemoveID(kRoUniqueID);
        if (v > max) max = v;
    }
    for (zRecord* destination : settings.ChildList())
        if (!destination->ExistsID(kRoUniqueID)) destination->SetInt32(kRoUniqueID, ++max);
}

void bDocument::GetExportSettings(zString& presetName, zRecord& settings) {
    presetName = fExportPreset;
    settings.Copy(*fExportSettings, true, false);
    ensureExportDestinationUniqueIDs(settings);
}

bool bDocument::HasExportSettings() const {
    return !fExportSettings->IsEmpty() && fExportPreset.Length() > 0;
}

void bDocument::SetOpenWindowInformation(const zRecord& record) {
    fOpenWindows->Copy(record, true, false);
}

void bDocument::GetOpenWindowInformation(zRecord& out) const {
    out.Copy(*fOpenWindows, true, false);
}

void bDocument::SetWindowInformation(const zRecord& record) {
    fWindowInfo->Copy(record, true, false);
}

void bDocument::GetWindowInformation(zRecord& out) const {
    out.Copy(*fWindowInfo, true, false);
}

// ---------------------------------------------------------------------------
// Scenes

int bDocument::GetDefaultSceneID() {
    return fAssets ? fAssets->GetDefaultSceneID() : 0;
}

bool bDocument::HasVersion3Scenes() {
    if (!fTheater) return false;
    const int defaultScene = GetDefaultSceneID();
    fTheater->LockRead();
    const zRecord* root = fTheater->GetRoot();
    const bool found = root && uses_other_scene(*root, defaultScene);
    fTheater->UnlockRead();
    return found;
}

// ---------------------------------------------------------------------------
// Version conversion

int bDocument::convert_document(zRecord& root, int version) {
    int result = 0;
    if (version == 1) {
        result = convert_document_1_to_2(root);
        if (result != 0) return result;
        version = 2;
    }
    if (version == 2) {
        result = convert_document_2_to_3(root);
        if (result != 0) return result;
        version = 3;
    }
    if (version == 3) result = convert_document_3_to_4(root);
    return result;
}

int bDocument::convert_document_1_to_2(zRecord& root) {
    roPositionSettings::Convert_XML_1_to_2(root);
    return 0;
}

int bDocument::convert_document_2_to_3(zRecord& root) {
    roPositionSettings::Convert_XML_2_to_3(root);
    roMotionSettings::Convert_XML_2_to_3(root);
    return 0;
}

int bDocument::convert_document_3_to_4(zRecord& root) {
    if (fAssets) bAssetUniqueIDConverter::ConvertCaptureAssets(root, *fAssets);
    return 0;
}

int bDocument::Convert_PostRendererCreation(int loadedVersion, bool large) {
    if (!fShow || loadedVersion >= current_version_number()) return 0;
    return fShow->Convert_PostRendererCreation(loadedVersion, large);
}

// ---------------------------------------------------------------------------
// Loading and saving

int bDocument::Load(const char* path, int flags, int* loadedVersion, zList<int>* newCaptureDevices) {
    if (loadedVersion) *loadedVersion = 0;
    if (!fAssets || !fShow) return -1;
    zFileStream file(path, zStream::kRead | zStream::kSeek);
    const int opened = file.Open();
    if (opened != 0) return opened;

    bTheaterDocument document(*fAssets, *fShow);
    setup_document_asset_resolving(document);
    zRecord fullText;
    full_text_objects(fullText);
    const int current = current_version_number();
    int result = document.Load(file, current, fullText);
    file.Close();
    if (result != 0 && result != bTheaterDocument::kErrNewerVersion &&
        result != bTheaterDocument::kErrOlderVersion)
        return result;

    zRecord& root = *document.Root();
    if (flags & kLoadSettingsOnly) {
        for (int i = root.ChildCount() - 1; i >= 0; --i) {
            const zRecord* child = root.Child(static_cast<unsigned>(i));
            if (is_section(*child, "assets") || is_section(*child, "shots"))
                delete root.RemoveChild(static_cast<unsigned>(i));
        }
        root.AddChild(new zRecord("assets"));
        root.AddChild(new zRecord("shots"));
    }

    const int version = root.AsInt32("version", 0);
    bool converted = false;
    if (result == bTheaterDocument::kErrNewerVersion) return result;
    if (result == bTheaterDocument::kErrOlderVersion) {
        if (!(flags & kLoadConvertOlder)) return result;
        result = convert_document(root, version);
        converted = true;
    }
    if (loadedVersion) *loadedVersion = version;
    if (result == 0) result = document.Parse(current);
    if (result != 0) return result;

    zRecord output;
    if (document.GetNamedData(kOutputSection, output) == 0) {
        fExportPreset = output.AsCString(kPresetName, "");
        if (output.HasChildren())
            fExportSettings->Copy(*output.Child(0), true, false);
        else
            fExportSettings->MakeEmpty();
    }
    zRecord windows;
    if (document.GetNamedData(kOpenWindowsSection, windows) == 0) fOpenWindows->Copy(windows, true, false);
    zRecord info;
    if (document.GetNamedData(kWindowInfoSection, info) == 0) fWindowInfo->Copy(info, true, false);

    bool updated = false;
    {
        zTableAutoLockWrite lock(fTable);
        load_document_data(document);
        updated = perform_minor_document_updates(document);
    }
    SetFilename(path);
    SetDirty(converted || updated);
    if (newCaptureDevices) document.GetNewCaptureDevices(*newCaptureDevices);
    fLoaded = true;
    return 0;
}

int bDocument::SaveAs(const char* path) {
    // A file that could not be written does not become the document's.
    const zString previous = fPath;
    const bool hadPath = fHasPath;
    SetFilename(path);
    const int saved = Save();
    if (saved != 0) SetFilename(hadPath ? previous.Str() : nullptr);
    return saved;
}

int bDocument::Save() {
    if (!CanSave() || !fAssets || !fShow) return -1;
    // A plain file is written beside itself and moved over the old one once
    // complete, so a failed save leaves the earlier file as it was. Anything
    // else (a link, a device) is written where it is.
    struct stat info {};
    const bool exists = lstat(fPath.Str(), &info) == 0;
    int written = 0;
    if (exists && !S_ISREG(info.st_mode)) {
        written = write_file(fPath.Str(), fPath.Str());
    } else if (exists && access(fPath.Str(), W_OK) != 0) {
        written = -1;
    } else {
        zString partial(fPath);
        partial += ".saving";
        // The file records the document's own path, not the one it is written under first.
        written = write_file(partial.Str(), fPath.Str());
        if (written == 0 && std::rename(partial.Str(), fPath.Str()) != 0) written = -1;
        if (written != 0) std::remove(partial.Str());
    }
    if (written != 0) return written;
    SetDirty(false);
    return 0;
}

int bDocument::write_file(const char* path, const char* documentPath) {
    zFileStream file(path, zStream::kWrite);
    const int opened = file.Open();
    if (opened != 0) return opened;

    bTheaterDocument document(*fAssets, *fShow);
    setup_document_asset_resolving(document);
    if (HasExportSettings()) {
        zRecord output;
        output.SetCString(kPresetName, fExportPreset.Str());
        auto* settings = new zRecord;
        settings->Copy(*fExportSettings, true, false);
        output.AddChild(settings);
        document.SetNamedData(kOutputSection, output);
    }
    if (fOpenWindows->HasChildren()) document.SetNamedData(kOpenWindowsSection, *fOpenWindows);
    if (fWindowInfo->HasChildren()) document.SetNamedData(kWindowInfoSection, *fWindowInfo);
    {
        zTableAutoLockWrite lock(fTable);
        save_document_data(document);
    }
    const int written = document.Save(file, current_version_number(), documentPath);
    // Bytes still buffered reach the disk only on closing: a full disk shows here.
    const int closed = file.Close();
    if (written != 0) return written;
    return closed;
}

int bDocument::save_record(bTheaterDocument& document, const char* name, int recordID) {
    zTableAutoLockRead lock(fTable);
    const zRecord* record = fTable->GetRecord(recordID);
    if (!record) return -1;
    return document.SetNamedData(name, *record);
}

int bDocument::load_record(bTheaterDocument& document, const char* name, int recordID) {
    zRecord section;
    if (document.GetNamedData(name, section) != 0) return -1;
    zTableAutoLockWrite lock(fTable);
    zRecord* record = fTable->GetRecord(recordID);
    if (!record) return -1;
    record->Copy(section, true, false);
    return 0;
}
