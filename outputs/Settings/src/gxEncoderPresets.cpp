#include "gxEncoderPresets.h"

#include "bBeamFunctions.h"
#include "bEncoderFormat.h"
#include "eDialog.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePrefs.h"
#include "eResources.h"
#include "gxAppFunctions.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moStream.h"
#include "moOutputAccessor.h"
#include "moUtils.h"
#include "moXINetworkPush.h"
#include "moXIMovieFile.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

gxEncoderPresets* gDefault = nullptr;
gxEncoderPresets::PluginFormatProc gPluginFormat = nullptr;
gxEncoderPresets::DestinationPresetsProc gDestinationPresets = nullptr;

constexpr const char* kUserGroup = "encoder_presets_v2";
constexpr const char* kOldUserGroup = "encoder_presets";
constexpr const char* kLegacyFile = "encoder_presets_v5.xml";
constexpr unsigned kPresetNameID = 0x6D505253; // 'mPRS'

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool same_no_case(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

const char* tag_of(const zRecord& record) {
    return record.AsCString(zXML::kTagID, "");
}

const zRecord* child_tagged(const zRecord& record, const char* tag) {
    for (const zRecord* child : record.ChildList())
        if (same(tag_of(*child), tag)) return child;
    return nullptr;
}

unsigned kind_of(const zRecord& track) {
    return static_cast<unsigned>(track.AsInt32(kMoType, 0));
}

// Every track of a format record (single-track formats hold them directly, multi-stream ones in streams).
template <class F> void for_each_track(zRecord& movie, F&& f) {
    for (zRecord* child : movie.ChildList()) {
        if (child->ExistsID(kMoType))
            f(*child);
        else
            for (zRecord* track : child->ChildList())
                if (track->ExistsID(kMoType)) f(*track);
    }
}

// The built-in format names and the classes they select.
bEncoderFormat* builtin_format(const char* name) {
    const size_t length = std::strlen(name);
    struct Entry {
        const char* name;
        bEncoderFormat* (*make)();
    };
    static const Entry kBuiltIn[] = {
        {"Flash", []() -> bEncoderFormat* { return new bEncoderFormatFlash; }},
        {"QuickTime", []() -> bEncoderFormat* { return new bEncoderFormatQt; }},
        {"Windows Media", []() -> bEncoderFormat* { return new bEncoderFormatWm; }},
        {"Virtual Camera", []() -> bEncoderFormat* { return new bEncoderFormatVirtualCamera; }},
        {"Replay", []() -> bEncoderFormat* { return new bEncoderFormatReplay; }},
    };
    for (const Entry& entry : kBuiltIn)
        if (length <= std::strlen(entry.name) && strncasecmp(entry.name, name, length) == 0)
            return entry.make();
    return nullptr;
}

const char* lookup_text(const char* key) {
    return ePatois::Lookup(key);
}

} // namespace

// --- one preset

gxEncoderFormatPreset::gxEncoderFormatPreset(bEncoderFormat* format) : fFormat(format) {
    zIDGenerator::GenerateUUID(fID);
}

gxEncoderFormatPreset::~gxEncoderFormatPreset() {
    delete fFormat;
}

const char* gxEncoderFormatPreset::FormatName() const {
    return fFormat ? fFormat->FormatName() : "";
}

unsigned gxEncoderFormatPreset::FormatType() const {
    return fFormat ? fFormat->FormatType() : 0;
}

int gxEncoderFormatPreset::Read(const zRecord& record, unsigned index) {
    if (!same(tag_of(record), "preset") || !record.HasChildren()) return -1;
    fName = record.AsCString("name", "");
    fMergeVersion = record.AsUInt32("merge_version", 5);
    const char* uuid = record.AsCString("uuid", "");
    if (uuid && *uuid) fID = uuid;
    fSupported = record.AsBool("supported", true);
    fGroup = record.AsCString("group", "");
    fIsDefault = record.AsBool("isDefault", false);
    fShowInGui = record.AsBool("show_in_gui", true);
    fSaveToDisk = record.AsBool("save_to_disk", true);
    fDefaultInGUI = record.AsBool("isDefaultInGUI", false);
    return fFormat ? fFormat->Read(record, index) : -1;
}

int gxEncoderFormatPreset::Write(zRecord& record, bool append) {
    if (append) return -1;
    record.SetCString(zXML::kTagID, "preset");
    record.SetCString("type", "encoder");
    record.SetCString("name", fName.Str());
    record.SetUInt32("merge_version", fMergeVersion);
    record.SetCString("uuid", fID.Str());
    record.SetBool("supported", fSupported);
    record.SetCString("group", fGroup.Str());
    record.SetBool("isDefault", fIsDefault);
    record.SetBool("show_in_gui", fShowInGui);
    record.SetBool("save_to_disk", fSaveToDisk);
    record.SetBool("isDefaultInGUI", fDefaultInGUI);
    if (!fFormat) return -1;
    auto* movie = new zRecord;
    const int result = fFormat->Write(*movie, false);
    record.AddChild(movie);
    return result;
}

// --- the store: life and set-up

void gxEncoderPresets::SetPluginFormatProc(PluginFormatProc proc) {
    gPluginFormat = proc;
}

void gxEncoderPresets::SetDestinationPresetsProc(DestinationPresetsProc proc) {
    gDestinationPresets = proc;
}

gxEncoderPresets::gxEncoderPresets(gxAppFunctions* app) : fApp(app) {}

gxEncoderPresets::~gxEncoderPresets() {
    for (PresetList* list : {&fUser, &fApplication, &fLegacy, &fDocumentLegacy})
        for (gxEncoderFormatPreset* preset : *list)
            delete preset;
}

void gxEncoderPresets::Startup(gxAppFunctions* app) {
    delete gDefault;
    gDefault = new gxEncoderPresets(app);
}

gxEncoderPresets* gxEncoderPresets::Default() {
    if (!gDefault) {
        // Without the application's start-up the user presets live in a file of their own.
        gDefault = new gxEncoderPresets(nullptr);
        gDefault->fOwnFile = true;
        zRecord group;
        if (gDefault->prefs_get(kUserGroup, group) == 0 && group.HasChildren())
            gDefault->loadPresetsFromRecord(group, gDefault->fUser);
        gDefault->loadPresetsFromCache();
    }
    return gDefault;
}

void gxEncoderPresets::Shutdown() {
    delete gDefault;
    gDefault = nullptr;
}

void gxEncoderPresets::SetFileNames(const char* legacyUserFile, const char* presetFile) {
    fLegacyUserFile = legacyUserFile ? legacyUserFile : "";
    fPresetFile = presetFile && *presetFile ? presetFile : "encoder_presets.xml";
}

void gxEncoderPresets::SetAppInfo(const zRecord& info) {
    fForceMainConcept = info.AsBool("forceAllQTH264toMainConcept", true);
    fX264Disabled = info.AsBool("disableEncoderX264", false);
    fDisableX264 = fX264Disabled;
    fDisableVP6 = info.AsBool("disableEncoderVP6", false);
    fDisableProRes = info.AsBool("disableEncoderProRes", false);
    fDisableMJPEG = info.AsBool("disableEncoderMJPEG", false);
}

int gxEncoderPresets::prefs_get(const char* group, zRecord& out) {
    if (fFunctions) return fFunctions->Prefs_GetGroup(group, out);
    if (!fOwnFile) return -1;
    zRecord file;
    if (ePrefs::LoadPrefs(0, file, kDefaultUserFile) != 0) return -1;
    return ePrefs::GetGroup(file, group, out);
}

void gxEncoderPresets::prefs_set(const char* group, const zRecord& record) {
    if (fFunctions) {
        fFunctions->Prefs_SetGroup(group, record);
        return;
    }
    if (!fOwnFile) return;
    zRecord file("preferences");
    ePrefs::SetGroup(file, group, record);
    ePrefs::SavePrefs(0, file, kDefaultUserFile);
}

int gxEncoderPresets::read_preset_file(const char* file, PresetList& out) {
    zString path;
    if (!fResources || fResources->GetResourcePath(file, path) != 0) return -1;
    zRecord list;
    if (zXML::ParseFile(1, &list, path.Str()) != 0) return -1;
    // The parser's outer record holds the document element.
    const zRecord* top = &list;
    if (!list.ExistsID(zXML::kTagID) && list.ChildCount() == 1) top = list.Child(0);
    return loadPresetsFromRecord(*top, out);
}

int gxEncoderPresets::LoadEncoderFromResources(eResources* resources, bool) {
    fResources = resources;
    ReloadDynamicPresets();
    int result = read_preset_file(fPresetFile.Str(), fApplication);
    if (result == 0) result = read_preset_file(kLegacyFile, fLegacy);
    zRecord group;
    if (result == 0 && prefs_get(kUserGroup, group) == 0 && group.HasChildren())
        result = loadPresetsFromRecord(group, fUser);
    if (result == 0) move_old_user_presets();
    // Lists and lookups agree on whatever was read, also after a failure.
    loadPresetsFromCache();
    return result;
}

void gxEncoderPresets::ReloadDynamicPresets() {
    fDestination.clear();
    if (gDestinationPresets) gDestinationPresets(fDestination);
    loadPresetsFromCache();
}

const gxEncoderFormatPreset* gxEncoderPresets::legacy_named(const char* name) const {
    for (const gxEncoderFormatPreset* preset : fLegacy)
        if (same(preset->Name(), name)) return preset;
    return nullptr;
}

void gxEncoderPresets::move_old_user_presets() {
    zRecord group;
    if (prefs_get(kOldUserGroup, group) != 0 || !group.HasChildren()) return;
    PresetList old;
    const int result = loadPresetsFromRecord(group, old);
    for (gxEncoderFormatPreset* preset : old) {
        if (legacy_named(preset->Name()) || IsUserPreset(preset->Name())) {
            delete preset;
            continue;
        }
        fUser.push_back(preset);
    }
    if (result == 0) SaveEncoderToResources();
}

gxEncoderFormatPreset* gxEncoderPresets::CreatePreset(const char* formatName) {
    if (!formatName || !*formatName) return nullptr;
    bEncoderFormat* format = builtin_format(formatName);
    if (!format && gPluginFormat) format = gPluginFormat(formatName);
    return format ? new gxEncoderFormatPreset(format) : nullptr;
}

int gxEncoderPresets::loadPresetsFromRecord(const zRecord& list, PresetList& out,
                                            std::vector<const zRecord*>* sources) {
    const bool userList = same_no_case(tag_of(list), kUserGroup);
    bool upgraded = false;
    int status = 0;
    for (const zRecord* element : list.ChildList()) {
        if (element->ExistsName("only_for_os") && !same(element->AsCString("only_for_os", ""), "mac"))
            continue;
        if (!child_tagged(*element, "movie")) {
            status = -1;
            continue;
        }
        zRecord copy(*element);
        zRecord* movie = const_cast<zRecord*>(child_tagged(copy, "movie"));
        const char* formatName = movie->AsCString("format", "");
        if (userList && same_no_case(formatName, "QuickTime")) {
            for_each_track(*movie, [&](zRecord& track) {
                const unsigned kind = kind_of(track);
                const char* want = kind == kMoVideo   ? "H.264"
                                   : kind == kMoAudio ? "MPEG 4 Low Complexity AAC"
                                                      : nullptr;
                if (want && !same_no_case(track.AsCString(kMoCodecName, ""), want)) {
                    track.SetCString(kMoCodecName, want);
                    upgraded = true;
                }
            });
        }
        gxEncoderFormatPreset* preset = CreatePreset(formatName);
        if (!preset) continue;
        preset->SetName(copy.AsCString("name", ""));
        status = preset->Read(copy, 0);
        if (status != 0) {
            delete preset;
            continue;
        }
        out.push_back(preset);
        if (sources) sources->push_back(element);
    }
    if (upgraded) {
        eDialog::AppModalAlert(lookup_text("p_rtp_preset_update_msg_1"),
                               lookup_text("p_rtp_preset_update_msg_2"));
        // The upgraded presets are stored once they are the store's own.
        if (&out != &fUser) {
            PresetList kept = fUser;
            fUser = out;
            SaveEncoderToResources();
            fUser = kept;
        } else {
            SaveEncoderToResources();
        }
    }
    return status;
}

void gxEncoderPresets::loadPresetsFromCache() {
    fCache.clear();
    fIndex.clear();
    for (const PresetList* list : {&fApplication, &fDestination, &fUser, &fLegacy})
        for (gxEncoderFormatPreset* preset : *list) {
            fCache.push_back(preset);
            fIndex[preset->Name()] = preset;
        }
}

void gxEncoderPresets::SaveEncoderToResources() {
    if (!fFunctions && !fOwnFile) return;
    zRecord group(kUserGroup);
    for (gxEncoderFormatPreset* preset : fUser) {
        if (!preset->SaveToDisk()) continue;
        auto* element = new zRecord;
        preset->Write(*element, false);
        group.AddChild(element);
    }
    prefs_set(kUserGroup, group);
}

void gxEncoderPresets::notify(int message) {
    Notify(static_cast<int>(kMessage), "exportPresetMsg", message, nullptr);
}

// --- lookups

gxEncoderFormatPreset* gxEncoderPresets::GetPresetForName(const char* name) const {
    if (!name) return nullptr;
    auto it = fIndex.find(name);
    return it == fIndex.end() ? nullptr : it->second;
}

bEncoderFormat* gxEncoderPresets::GetEncoderPresetForName(const char* name) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    return preset ? preset->GetFormat() : nullptr;
}

int gxEncoderPresets::GetFormatNameForEncoderPreset(const char* name, zString& out) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    if (!preset) return -1;
    out = preset->FormatName();
    return 0;
}

const char* gxEncoderPresets::GetIDForName(const char* name) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    return preset ? preset->ID() : nullptr;
}

int gxEncoderPresets::GetMediaRecordForName(const char* name, zRecord& out) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    if (!preset || !preset->GetFormat()) return -1;
    zRecord movie;
    const int result = preset->GetFormat()->Write(movie, false);
    for_each_track(movie, [&](zRecord& track) {
        if (kind_of(track) != kMoVideo) return;
        if (fForceMainConcept) track.SetBool("main_concept", true);
        if (fX264Disabled) track.SetBool("disable_x264", true);
    });
    out.Copy(movie, true, false);
    return result;
}

int gxEncoderPresets::GetTrackForPreset(const char* name, unsigned kind, zRecord& out) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    if (!preset || !preset->GetFormat()) return -1;
    zRecord movie;
    if (int result = preset->GetFormat()->Write(movie, false)) return result;
    const zRecord* found = nullptr;
    for_each_track(movie, [&](zRecord& track) {
        if (!found && kind_of(track) == kind) found = &track;
    });
    if (!found) return -1;
    out.Copy(*found, true, false);
    return 0;
}

bool gxEncoderPresets::IsUserPreset(const char* name) const {
    for (const gxEncoderFormatPreset* preset : fUser)
        if (same(preset->Name(), name)) return true;
    return false;
}

int gxEncoderPresets::CreateSummary(const char* name, zString& out) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    if (!preset || !preset->GetFormat()) return -1;
    moXIMovieFile* plugin = nullptr;
    if (moFiles::GetMovieFileInterface(preset->FormatName(), &plugin) != 0 || !plugin) return -1;
    zRecord movie;
    int result = preset->GetFormat()->Write(movie, false);
    if (result == 0) result = plugin->GenerateSummaryString(movie, out, lookup_text);
    plugin->Release();
    return result;
}

int gxEncoderPresets::GetBitRateForPreset(const char* name, int* out) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    if (!preset || !preset->GetFormat()) return -1;
    moXIMovieFile* plugin = nullptr;
    if (moFiles::GetMovieFileInterface(preset->FormatName(), &plugin) != 0 || !plugin) return -1;
    zRecord movie;
    preset->GetFormat()->Write(movie, false);
    const int result = plugin->GetEstimatedBitRate(movie, out);
    plugin->Release();
    return result;
}

// --- lists and menus

bool gxEncoderPresets::IsPresetCodecsEnabledWithFlags(unsigned codecFlags,
                                                      const gxEncoderFormatPreset* preset) const {
    bEncoderFormat* format = preset ? preset->GetFormat() : nullptr;
    bEncoderFormatVideo* video = format ? format->GetVideoFormat(0) : nullptr;
    if (!video) return true;
    const char* codec = video->CodecName();
    if (!moUtils::IsVideoCodecEnabledWithFlags(codecFlags, codec)) return false;
    if (same_no_case(codec, "x264") && fDisableX264) return false;
    if (same_no_case(codec, "VP6") && fDisableVP6) return false;
    if (same_no_case(codec, "ProRes") && fDisableProRes) return false;
    if (same_no_case(codec, "MJPEG") && fDisableMJPEG) return false;
    return true;
}

void gxEncoderPresets::GetEncoderList(PresetList& out, bool onlyGui, bool includeRiverletLegacy) const {
    for (const PresetList* list : {&fUser, &fApplication, &fDestination, &fDocumentLegacy})
        for (gxEncoderFormatPreset* preset : *list) {
            if (!includeRiverletLegacy &&
                same(preset->GroupName(), gxEncoderFormatPreset::kGroupRiverletLegacy))
                continue;
            if (onlyGui && (!preset->ShowInGui() || !IsPresetCodecsEnabledWithFlags(0, preset))) continue;
            out.push_back(preset);
        }
}

void gxEncoderPresets::BuildEncoderMenu(zRecord& menu, unsigned codecFlags, bool withFormatName) const {
    eMenuRecord items(menu);
    int index = 0;
    bool first = true;
    std::string lastGroup;
    for (const PresetList* list : {&fUser, &fApplication, &fDestination, &fDocumentLegacy})
        for (gxEncoderFormatPreset* preset : *list) {
            const int walkIndex = index++;
            if (first) {
                // Before anything is listed, the group to compare with is the walk's first.
                lastGroup = preset->GroupName();
                first = false;
            }
            if (same(preset->GroupName(), gxEncoderFormatPreset::kGroupRiverletLegacy) ||
                !preset->ShowInGui() || !IsPresetCodecsEnabledWithFlags(codecFlags, preset))
                continue;
            if (lastGroup != preset->GroupName() && items.ItemCount() > 0)
                items.Item_Add("---", false, "", nullptr);
            lastGroup = preset->GroupName();
            std::string title = preset->Name();
            if (withFormatName) {
                title += " (";
                title += preset->FormatName();
                title += ")";
            }
            zRecord* item = items.Item_Add(title.c_str(), false, preset->Name(), nullptr);
            if (item) item->SetInt32("idx", walkIndex);
        }
}

bool gxEncoderPresets::IsVisible(const gxEncoderFormatPreset* preset) const {
    if (!preset || !fApp) return true;
    return fApp->IsPresetVisible(preset->Name());
}

void gxEncoderPresets::StoreVisibleState(const gxEncoderFormatPreset* preset, bool visible, bool last) {
    if (preset && fApp) fApp->SetPresetVisiblityState(preset->Name(), visible, last);
    if (last) notify(kPresetsRemoved);
}

// --- changes

bool gxEncoderPresets::take_out_of_user(gxEncoderFormatPreset* preset) {
    for (auto it = fUser.begin(); it != fUser.end(); ++it)
        if (*it == preset) {
            fUser.erase(it);
            return true;
        }
    return false;
}

int gxEncoderPresets::CreateNewUserPreset(const char* formatName, const char* name) {
    gxEncoderFormatPreset* preset = CreatePreset(formatName);
    if (!preset) return -1;
    preset->SetName(name);
    fUser.push_back(preset);
    loadPresetsFromCache();
    notify(kPresetsAdded);
    SaveEncoderToResources();
    return 0;
}

int gxEncoderPresets::readMediaRecord(gxEncoderFormatPreset& preset, const zRecord& formatRecord) {
    zRecord element("preset");
    element.SetCString("type", "encoder");
    element.SetCString("name", preset.Name());
    auto* movie = new zRecord(formatRecord);
    // The record is the format's own: it is the movie record whatever its tag.
    movie->SetCString(zXML::kTagID, "movie");
    element.AddChild(movie);
    return preset.Read(element, 0);
}

int gxEncoderPresets::CreateNewPreset(const char* name, const zRecord& formatRecord, void*) {
    gxEncoderFormatPreset* preset = CreatePreset(formatRecord.AsCString("format", "Flash"));
    if (!preset) return -1;
    preset->SetName(name);
    if (int result = readMediaRecord(*preset, formatRecord)) {
        delete preset;
        return result;
    }
    preset->SetGroupName("");
    fUser.push_back(preset);
    loadPresetsFromCache();
    notify(kPresetsAdded);
    SaveEncoderToResources();
    return 0;
}

int gxEncoderPresets::SetPresetRecordForName(const char* name, const zRecord& formatRecord) {
    if (!IsUserPreset(name) && !same(name, kVirtualCameraPreset)) return -1;
    gxEncoderFormatPreset* old = GetPresetForName(name);
    if (!old) return -1;
    gxEncoderFormatPreset* preset = CreatePreset(formatRecord.AsCString("format", "Flash"));
    if (!preset) return -1;
    preset->SetName(name);
    if (int result = readMediaRecord(*preset, formatRecord)) {
        delete preset;
        return result;
    }
    // Only a preset the store owns as a user preset is deleted.
    if (take_out_of_user(old)) delete old;
    fUser.push_back(preset);
    loadPresetsFromCache();
    notify(kPresetReplaced);
    SaveEncoderToResources();
    return 0;
}

int gxEncoderPresets::SetEncoderPresetForName(const char* name, gxEncoderFormatPreset* preset) {
    gxEncoderFormatPreset* old = GetPresetForName(name);
    if (!old) return -1;
    if (!IsUserPreset(name) || !preset) return 0;
    if (old != preset) {
        if (take_out_of_user(old)) delete old;
        fUser.push_back(preset);
        loadPresetsFromCache();
    }
    notify(kPresetReplaced);
    SaveEncoderToResources();
    return 0;
}

int gxEncoderPresets::RemovePreset(const char* name) {
    for (auto it = fUser.begin(); it != fUser.end(); ++it)
        if (same((*it)->Name(), name)) {
            gxEncoderFormatPreset* preset = *it;
            fUser.erase(it);
            loadPresetsFromCache();
            delete preset;
            notify(kPresetsRemoved);
            SaveEncoderToResources();
            return 0;
        }
    return -1;
}

void gxEncoderPresets::MergeOutputPresetsFromDocument(const zRecord& section) {
    PresetList read;
    std::vector<const zRecord*> sources;
    if (loadPresetsFromRecord(section, read, &sources) != 0) {
        for (gxEncoderFormatPreset* preset : read)
            delete preset;
        return;
    }
    for (size_t i = 0; i < read.size(); ++i)
        read[i]->SetName(sources[i]->AsCString(kPresetNameID, ""));
    for (gxEncoderFormatPreset* preset : read) {
        if (const gxEncoderFormatPreset* legacy = legacy_named(preset->Name())) {
            // A document opened again brings its legacy presets again: the first stays.
            bool known = false;
            for (const gxEncoderFormatPreset* taken : fDocumentLegacy)
                known = known || same(taken->Name(), preset->Name());
            if (known) {
                delete preset;
                continue;
            }
            preset->SetGroupName(legacy->GroupName());
            fDocumentLegacy.push_back(preset);
        } else if (!GetPresetForName(preset->Name())) {
            fUser.push_back(preset);
            // A later preset of the same name in the section is then known.
            fIndex[preset->Name()] = preset;
        } else {
            delete preset;
        }
    }
    if (read.empty()) return;
    loadPresetsFromCache();
    SaveEncoderToResources();
    notify(kPresetsAdded);
}

// --- session description

int gxEncoderPresets::GenerateSDPFileNameForPreset(const char* name, const zRecord& output,
                                                   zRecord& outRecord, const char* path) const {
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) return -1;
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    if (!preset || !preset->GetFormat()) {
        std::fclose(file);
        return -1;
    }
    moMovie* movie = nullptr;
    if (moFiles::CreateMovieWithName(&movie, preset->FormatName()) == 0 && movie) {
        zRecord format;
        preset->GetFormat()->Write(format, false);
        std::vector<moStream*> streams;
        for_each_track(format, [&](zRecord& track) {
            if (!track.AsBool(kMoEnabled, false)) return;
            moMediaRecord media(track);
            moStream* stream = nullptr;
            if (movie->CreateWriteStream(media, &stream) == 0 && stream) streams.push_back(stream);
        });
        if (!streams.empty()) {
            zRecord outputs;
            auto* enabled = new zRecord(output);
            moOutputAccessor(*enabled).SetOutputEnabled(true);
            outputs.AddChild(enabled);
            if (movie->BeginWritingFromDestination(outputs, &format, outRecord) == 0) {
                void* answer = nullptr;
                if (movie->QueryInterface("moXINetworkPush", &answer) == 0 && answer) {
                    auto* push = static_cast<moXINetworkPush*>(answer);
                    zString text;
                    if (push->GetSessionDescription(text) == 0)
                        std::fwrite(text.Str(), 1, text.Length(), file);
                    push->Release();
                }
            }
        }
        for (moStream* stream : streams)
            stream->Release();
        movie->Release();
    }
    std::fclose(file);
    return 0;
}
