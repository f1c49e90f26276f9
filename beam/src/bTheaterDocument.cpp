#include "bTheaterDocument.h"

#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bFilterGlassHelper.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roTheater.h"
#include "zFSPath.h"
#include "zOS.h"
#include "zRecord.h"
#include "zStream.h"
#include "zTable.h"
#include "zXML.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr const char* kRootTag = "document";
constexpr const char* kAssetsTag = "assets";
constexpr const char* kAssetTag = "asset";
constexpr const char* kChromaKeysTag = "chroma_key_configurations";
constexpr const char* kChromaKeyTag = "chroma_key_configuration";
constexpr const char* kShotsTag = "shots";
constexpr const char* kShotTag = "shot";
constexpr const char* kEventTag = "event";
constexpr const char* kTextTag = "text";
constexpr const char* kUntaggedName = "xml_tag";
constexpr const char* kFilterListTag = "filter_list";
constexpr const char* kVersionName = "version";
constexpr const char* kOSName = "os";
constexpr const char* kOriginalPathName = "original_document_path";
constexpr const char* kTextValueName = "text";

// The character a title's text cannot keep as it is, and what stands for it
// in the file.
constexpr int kHashCode = 35;

// Run-time keys of an asset that a file never holds.
constexpr unsigned kRunTimeAssetKeys[] = {kBeIconChanged, kBeIsUnlinked, kBeShotID, kBeDataFlowState,
                                          kRoDeviceAspectRatio};

bool has_tag(const zRecord& record, const char* tag) {
    char buffer[64];
    const char* value = record.AsCString(zXML::kTagID, nullptr, &buffer);
    return value && std::strcmp(value, tag) == 0;
}

// Character data of the parsed file.
bool is_text_record(const zRecord& record) {
    return has_tag(record, "_xml_text");
}

bool is_saved_live_source(int mediaType) {
    return mediaType == 2 || mediaType == 3 || mediaType == 4;
}

bool media_file_exists(const char* path) {
    struct stat info;
    return path && *path && ::stat(path, &info) == 0;
}

std::string hash_reference() {
    char reference[16];
    std::snprintf(reference, sizeof reference, "&#%d;", kHashCode);
    return reference;
}

// Replaces every occurrence of one text in the record's "text" by another.
void replace_in_text(zRecord& record, const std::string& from, const std::string& to) {
    if (!record.ExistsName(kTextValueName)) return;
    std::string text = record.AsCString(kTextValueName, "");
    bool changed = false;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        changed = true;
    }
    if (changed) record.SetCString(kTextValueName, text.c_str());
}

// Calls visit(record) for the record and every record below it.
template <class Visit> void for_each_record(zRecord& record, Visit&& visit) {
    visit(record);
    for (zRecord* child : record.ChildList())
        for_each_record(*child, visit);
}

void unique_id_to_text(zRecord& record) {
    if (record.ExistsID(kRoUniqueID)) record.VariableConvert(kRoUniqueID, zVariable::kText);
}

class document_theater_lock {
public:
    document_theater_lock(roTheater& theater, bool write) : fTheater(theater), fWrite(write) {
        if (fWrite)
            fTheater.LockWrite();
        else
            fTheater.LockRead();
    }
    ~document_theater_lock() {
        if (fWrite)
            fTheater.UnlockWrite();
        else
            fTheater.UnlockRead();
    }
    document_theater_lock(const document_theater_lock&) = delete;
    document_theater_lock& operator=(const document_theater_lock&) = delete;

private:
    roTheater& fTheater;
    bool fWrite;
};

} // namespace

bTheaterDocument::bTheaterDocument(bAssetManager& assets, bTheaterShow& show)
    : fAssets(assets), fShow(show), fRoot(new zRecord) {}

bTheaterDocument::~bTheaterDocument() {
    delete fRoot;
}

int bTheaterDocument::RegisterAssetVariableID(unsigned variableID) {
    const int index = static_cast<int>(fAssetVariables.Count());
    fAssetVariables.Append(variableID);
    return index;
}

int bTheaterDocument::SetNamedData(const char* name, const zRecord& record) {
    if (!name) return -1;
    auto* copy = new zRecord;
    copy->Copy(record, true, false);
    copy->SetCString(zXML::kTagID, name);
    fRoot->AddChild(copy);
    return 0;
}

int bTheaterDocument::GetNamedData(const char* name, zRecord& out) {
    const zRecord* found = name ? zXML::LocateTag(*fRoot, zXML::kTagID, name) : nullptr;
    if (!found) return -1;
    out.Copy(*found, true, false);
    return 0;
}

int bTheaterDocument::LoadedVersion(int def) const {
    return fRoot ? fRoot->AsInt32(kVersionName, def) : def;
}

// ---------------------------------------------------------------------------
// Asset ids and unique ids

bool bTheaterDocument::unique_id_of(int assetID, zString& out) {
    if (assetID <= 0) return false;
    zTableAutoLockRead lock(&fAssets);
    const zRecord* record = fAssets.GetRecord(assetID);
    if (!record || !record->ExistsID(kRoUniqueID)) return false;
    out = record->AsCString(kRoUniqueID, "");
    return true;
}

void bTheaterDocument::asset_variables_to_unique_ids(zRecord& record) {
    for_each_record(record, [&](zRecord& r) {
        for (unsigned id : fAssetVariables) {
            if (r.VariableTypeByID(id) == zVariable::kText) continue;
            const int assetID = r.AsInt32(id, 0);
            zString uniqueID;
            if (assetID != 0 && unique_id_of(assetID, uniqueID)) r.SetCString(id, uniqueID.Str());
        }
    });
}

void bTheaterDocument::asset_variables_to_ids(zRecord& record) {
    for_each_record(record, [&](zRecord& r) {
        for (unsigned id : fAssetVariables) {
            if (!r.ExistsID(id)) continue;
            char buffer[64];
            const zString text(r.AsCString(id, "", &buffer));
            r.SetInt32(id, fAssets.FindAssetForUniqueID(text.Str()));
        }
    });
}

// ---------------------------------------------------------------------------
// Writing

int bTheaterDocument::Save(zStream& stream, int version, const char* documentPath) {
    fRoot->SetCString(zXML::kTagID, kRootTag);
    fRoot->SetInt32(kVersionName, version);
    char os[16] = {};
    zOS::GetShortName(os);
    fRoot->SetCString(kOSName, os);
    const char* path = documentPath ? documentPath : stream.Name();
    if (path && *path) fRoot->SetCString(kOriginalPathName, path);

    // Assets: the public ones that are to be kept, without their renderer
    // slots and run-time state; live sources say what they are.
    auto* assets = new zRecord;
    {
        zTableAutoLockRead lock(&fAssets);
        if (const zRecord* root = fAssets.GetRecord(fAssets.AssetsRootID())) assets->Copy(*root, true, true);
    }
    assets->SetCString(zXML::kTagID, kAssetsTag);
    for (int i = assets->ChildCount() - 1; i >= 0; --i) {
        zRecord* asset = assets->Child(static_cast<unsigned>(i));
        if (asset->AsBool(kBeDontSave, false)) {
            delete assets->RemoveChild(static_cast<unsigned>(i));
            continue;
        }
        asset->SetCString(zXML::kTagID, kAssetTag);
        asset->RemoveAndDeleteAllChildren();
        for (unsigned key : kRunTimeAssetKeys)
            asset->RemoveID(key);
        if (is_saved_live_source(asset->AsInt32(kBeMediaType, 0)))
            fAssets.GetRendererDescription(asset->RecordID(), *asset);
    }
    fRoot->AddChild(assets);

    // Chroma keys: each configuration keeps its record id, which channels
    // refer to, as 'rcid'.
    auto* chroma = new zRecord;
    {
        fShow.LockRead();
        const zRecord* configurations = fShow.GetChromaConfigRecord();
        if (configurations && configurations->HasChildren()) {
            chroma->Copy(*configurations, true, true);
            chroma->SetCString(zXML::kTagID, kChromaKeysTag);
            for (zRecord* child : chroma->ChildList()) {
                child->SetCString(zXML::kTagID, kChromaKeyTag);
                child->SetInt32(kRoChromaConfigID, child->RecordID());
            }
        }
        fShow.UnlockRead();
    }
    fRoot->AddChild(chroma);

    // Shots: those a public asset stands for, naming their asset and
    // everything they show by unique id.
    auto* shots = new zRecord;
    {
        roTheater& theater = fShow.Theater();
        document_theater_lock lock(theater, false);
        if (const zRecord* archive = theater.GetRecord(theater.ArchiveContainer()))
            shots->Copy(*archive, true, true);
    }
    shots->SetCString(zXML::kTagID, kShotsTag);
    for (int i = shots->ChildCount() - 1; i >= 0; --i) {
        zRecord* shot = shots->Child(static_cast<unsigned>(i));
        shot->SetCString(zXML::kTagID, kShotTag);
        shot->RemoveID(kRoTimestamp);
        int assetID = 0;
        zRecord asset;
        if (fAssets.AssetIDForShotID(shot->RecordID(), &assetID) != 0 ||
            fAssets.GetAssetInformation(assetID, asset) != 0 || asset.AsBool(kBeDontSave, false)) {
            delete shots->RemoveChild(static_cast<unsigned>(i));
            continue;
        }
        shot->RemoveID(kRoSourceID);
        shot->SetCString(kRoUniqueID, asset.AsCString(kRoUniqueID, ""));
        resolve_shot_for_saving(*shot, false);
        asset_variables_to_unique_ids(*shot);
    }
    fRoot->AddChild(shots);

    return zXML::WriteStream(zXML::kAttributes | zXML::kText | zXML::kIndent | zXML::kTrim, *fRoot, stream,
                             "\n", 0);
}

void bTheaterDocument::resolve_shot_for_saving(zRecord& record, bool dropSources) {
    if (has_tag(record, kTextTag)) replace_in_text(record, "#", hash_reference());
    for (zRecord* child : record.ChildList()) {
        const int type = child->AsInt32(kRoEventType, 0);
        const int source = child->AsInt32(kRoSourceID, 0);
        if (!child->ExistsID(zXML::kTagID) && (type == 1 || type == 2 || type == 4 || type == 7))
            child->SetCString(zXML::kTagID, kEventTag);
        if (dropSources) child->RemoveID(kRoSourceID);
        zString uniqueID;
        switch (type) {
        case kRoEventLayer: {
            const int scene = child->AsInt32(kRoSceneID, 0);
            if (scene != 0) {
                unique_id_of(scene, uniqueID);
                child->SetCString(kRoUniqueID, uniqueID.Str());
                child->RemoveID(kRoSourceID);
            }
            child->RemoveID(kRoSceneID);
            resolve_shot_for_saving(*child, false);
            break;
        }
        case kRoEventFilter:
            child->RemoveID(kRoSourceID);
            child->RemoveID(kRoTimestamp);
            for (zRecord* data : child->ChildList())
                if (has_tag(*data, kFilterListTag))
                    bFilterGlassHelper::ResolveImageAssetsIntoUniqueIDs(*data, fAssets);
            resolve_shot_for_saving(*child, false);
            break;
        case kRoEventGroup:
            if (source != 0) {
                unique_id_of(source, uniqueID);
                child->SetCString(kRoUniqueID, uniqueID.Str());
                child->RemoveID(kRoSourceID);
                resolve_shot_for_saving(*child, true);
                break;
            }
            resolve_shot_for_saving(*child, false);
            break;
        default:
            resolve_shot_for_saving(*child, false);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Reading

int bTheaterDocument::Load(zStream& stream, int expectedVersion, const zRecord& fullTextSections) {
    const char* path = stream.Name();
    fNewPath = path ? path : "";
    delete fRoot;
    fRoot = new zRecord;
    const bool fullText = fullTextSections.VariableCount() > 0 || fullTextSections.HasChildren();
    int options = zXML::kAttributes | zXML::kText;
    if (!fullText) options |= zXML::kTrim;
    if (zXML::ParseStream(options, fRoot, stream) != 0) return -1;
    if (fullText) {
        // Only the sections that asked for it keep their text.
        for (int i = fRoot->ChildCount() - 1; i >= 0; --i)
            if (is_text_record(*fRoot->Child(static_cast<unsigned>(i))))
                delete fRoot->RemoveChild(static_cast<unsigned>(i));
        for (zRecord* section : fRoot->ChildList()) {
            char buffer[64];
            const char* tag = section->AsCString(zXML::kTagID, "", &buffer);
            if (!zXML::LocateTag(fullTextSections, zXML::kTagID, tag)) zXML::StripText(*section, true);
        }
    }
    const int version = fRoot->AsInt32(kVersionName, 0);
    if (version > expectedVersion) return kErrNewerVersion;
    if (version < expectedVersion) return kErrOlderVersion;
    return 0;
}

int bTheaterDocument::Parse(int /*expectedVersion*/) {
    zXML::StripNamedTags(*fRoot, kUntaggedName, true);
    fOldPath = fRoot->AsCString(kOriginalPathName, "");
    char os[16] = {};
    zOS::GetShortName(os);
    fForeignPaths = fRoot->ExistsName(kOSName) && std::strcmp(fRoot->AsCString(kOSName, ""), os) != 0;

    const int assets = parse_assets();
    if (assets != 0) return assets;
    parse_chroma_keys();
    return parse_shots();
}

bool bTheaterDocument::rebase_missing_file(const char* url, zString& out) {
    zFSPath oldFolder(fOldPath);
    if (fForeignPaths) oldFolder.ConvertStringToLocalPathStyle();
    oldFolder.GoParent();
    zFSPath newFolder(fNewPath);
    newFolder.GoParent();
    const size_t length = oldFolder.Length();
    // Only files inside the old folder moved with the document.
    if (length == 0 || !url || std::strncmp(url, oldFolder.Str(), length) != 0 ||
        (url[length] != '/' && url[length] != '\\'))
        return false;
    std::string remainder(url + length);
    if (fForeignPaths)
        zFSPath::ConvertStringToLocalPathStyle(remainder.data(), static_cast<int>(remainder.size()));
    newFolder.GoChild(remainder.c_str());
    out = newFolder.Str();
    return true;
}

int bTheaterDocument::parse_assets() {
    zRecord* assets = zXML::LocateTag(*fRoot, zXML::kTagID, kAssetsTag);
    if (!assets) return -1;
    zXML::StripText(*assets, true);
    for (zRecord* element : assets->ChildList()) {
        if (is_text_record(*element) || !has_tag(*element, kAssetTag)) continue;
        unique_id_to_text(*element);
        if (!element->ExistsID(kRoUniqueID)) continue;
        const int present = fAssets.FindAssetForUniqueID(element->AsCString(kRoUniqueID, ""));
        if (present != 0) {
            // A source the machine has now: it takes the saved description.
            fShow.SetAssetSource(present, *element, nullptr, 0);
            continue;
        }
        const int type = element->AsInt32(kBeMediaType, 0);
        if (type == 12 || type == 13) continue;
        int assetID = 0;
        if (type == 1) {
            const char* url = element->AsCString(kBeURL, "");
            zString rebased;
            if (!media_file_exists(url) && rebase_missing_file(url, rebased) &&
                media_file_exists(rebased.Str())) {
                zRecord moved;
                moved.Copy(*element, true, false);
                moved.SetCString(kBeURL, rebased.Str());
                if (fAssets.AddAsset(moved, &assetID, nullptr, false) == 0) continue;
            }
        }
        // What cannot be opened shows the missing-media picture.
        fAssets.AddAsset(*element, &assetID, nullptr, true);
    }
    return 0;
}

void bTheaterDocument::parse_chroma_keys() {
    zRecord* element = zXML::LocateTag(*fRoot, zXML::kTagID, kChromaKeysTag);
    fShow.LockWrite();
    zRecord* configurations = fShow.GetChromaConfigRecord();
    if (configurations && element && element->HasChildren()) {
        // The record keeps its own tag: the theater finds it by that.
        char buffer[64];
        const zString tag(configurations->AsCString(zXML::kTagID, "", &buffer));
        configurations->Copy(*element, true, false);
        configurations->SetCString(zXML::kTagID, tag.Str());
    }
    fShow.UnlockWrite();
}

int bTheaterDocument::parse_shots() {
    zRecord* shots = zXML::LocateTag(*fRoot, zXML::kTagID, kShotsTag);
    if (!shots) return -1;
    zXML::StripText(*shots, true);
    roTheater& theater = fShow.Theater();
    {
        document_theater_lock lock(theater, true);
        zRecord* archive = theater.GetRecord(theater.ArchiveContainer());
        for (zRecord* element : shots->ChildList()) {
            if (is_text_record(*element) || !archive) continue;
            unique_id_to_text(*element);
            auto* shot = new zRecord;
            shot->Copy(*element, true, false);
            const int shotID = archive->AddChild(shot);
            resolve_shot_for_loading(shotID);
        }
    }
    // Later section lookups must not find anything inside the shots.
    zXML::StripTags(*shots, true);
    zXML::StripText(*shots, true);
    return 0;
}

void bTheaterDocument::resolve_shot_for_loading(int shotID) {
    roTheater& theater = fShow.Theater();
    zRecord* shot = theater.GetRecord(shotID);
    if (!shot) return;
    if (shot->ExistsID(kRoUniqueID)) {
        const zString uniqueID(shot->AsCString(kRoUniqueID, ""));
        fAssets.set_shot_id_for_unique_id(uniqueID.Str(), shotID);
        shot->SetInt32(kRoSourceID, fAssets.FindAssetForUniqueID(uniqueID.Str()));
    }

    int index = 0;
    for (zRecord* layer : shot->ChildList()) {
        if (layer->AsInt32(kRoEventType, 0) != kRoEventLayer) continue;
        if (layer->ExistsID(kRoUniqueID)) {
            const int scene = fAssets.FindAssetForUniqueID(layer->AsCString(kRoUniqueID, ""));
            if (scene != 0) layer->SetInt32(kRoSceneID, scene);
            layer->RemoveID(kRoUniqueID);
        }
        for (zRecord* channel : layer->ChildList())
            if (channel->AsInt32(kRoEventType, 0) == kRoEventGroup) resolve_channel_for_loading(*channel);
        resolve_filters_for_loading(*layer);
        roEventAccessor(layer->RecordID(), &theater, roEventAccessor::kLockPerCall, nullptr)
            .SetZOrder((index + 1) * 5, true);
        ++index;
    }
    bShot(shotID, &theater, roEventAccessor::kLockPerCall, nullptr).SortLayersByZOrder();

    const std::string reference = hash_reference();
    for_each_record(*shot, [&](zRecord& r) {
        if (has_tag(r, kTextTag)) replace_in_text(r, reference, "#");
    });
    asset_variables_to_ids(*shot);
}

void bTheaterDocument::resolve_channel_for_loading(zRecord& channel) {
    if (has_tag(channel, kEventTag) && channel.ExistsID(kRoUniqueID)) {
        const zString uniqueID(channel.AsCString(kRoUniqueID, ""));
        int asset = fAssets.FindAssetForUniqueID(uniqueID.Str());
        if (asset == 0) asset = fAssets.FindPrivateAssetForUniqueID(uniqueID.Str());
        const int slots = asset ? fAssets.CountRendererForAsset(asset) : 0;
        if (slots > 0) {
            channel.SetInt32(kRoSourceID, asset);
            for (zRecord* info : channel.ChildList()) {
                const int type = info->AsInt32(kRoEventType, 0);
                if (type != kRoEventMedia && type != kRoEventGroup) continue;
                const int mediaType = info->AsInt32(kRoMediaType, 0);
                for (int slot = 0; slot < slots; ++slot) {
                    const int rendererID = fAssets.GetIDForAssetRenderer(asset, slot);
                    moMediaRecord format;
                    if (fAssets.GetFormatForRenderer(rendererID, format) != 0) {
                        info->SetInt32(kRoSourceID, 0);
                        continue;
                    }
                    if (format.AsInt32(kMoType, 0) == mediaType) {
                        info->SetInt32(kRoSourceID, rendererID);
                        break;
                    }
                }
            }
            roEventAccessor view(channel.RecordID(), &fShow.Theater(), roEventAccessor::kLockPerCall,
                                 nullptr);
            zRecord title;
            if (view.GetVeilRecord(title) == 0) fShow.SetAssetSource(asset, title, nullptr, 0);
        }
    }
    resolve_filters_for_loading(channel);
    map_chroma_key_id(channel);
}

void bTheaterDocument::resolve_filters_for_loading(zRecord& owner) {
    for (zRecord* filter : owner.ChildList()) {
        if (filter->AsInt32(kRoEventType, 0) != kRoEventFilter) continue;
        const int asset = fAssets.FindAssetForUniqueID(filter->AsCString(kRoUniqueID, ""));
        const int rendererID = asset ? fAssets.GetIDForAssetRenderer(asset, 0) : 0;
        if (rendererID != 0) filter->SetInt32(kRoSourceID, rendererID);
        for (zRecord* data : filter->ChildList())
            if (has_tag(*data, kFilterListTag))
                bFilterGlassHelper::ResolveUniqueIDsIntoImageAssets(*data, fAssets);
    }
}

void bTheaterDocument::map_chroma_key_id(zRecord& channel) {
    const int saved = channel.AsInt32(kRoChromaConfigID, 0);
    if (saved < 1) return;
    zRecord* configurations = fShow.GetChromaConfigRecord();
    zRecord* found = configurations ? configurations->FindChildByInt32Variable(kRoChromaConfigID, saved, true,
                                                                               zXML::kMaxDepth)
                                    : nullptr;
    if (found)
        channel.SetInt32(kRoChromaConfigID, found->RecordID());
    else
        channel.RemoveID(kRoChromaConfigID);
}

int bTheaterDocument::GetNewCaptureDevices(zList<int>& assetIDs) {
    const zRecord* assets = zXML::LocateTag(*fRoot, zXML::kTagID, kAssetsTag);
    if (!assets) return -1;
    std::set<std::string> saved;
    for (const zRecord* element : assets->ChildList())
        if (has_tag(*element, kAssetTag) && is_saved_live_source(element->AsInt32(kBeMediaType, 0))) {
            char buffer[64];
            saved.insert(element->AsCString(kRoUniqueID, "", &buffer));
        }
    bAssetFilter* sources = bAssetUtils::FilterForCaptureSources(&fAssets);
    if (!sources) return 0;
    const int count = sources->CountAssets();
    for (int i = 0; i < count; ++i) {
        const int asset = sources->AssetAt(i);
        zString uniqueID;
        if (unique_id_of(asset, uniqueID) && saved.count(uniqueID.Str())) continue;
        assetIDs.Append(asset);
    }
    sources->Release();
    return 0;
}
