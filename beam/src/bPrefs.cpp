#include "bPrefs.h"

#include "system/SysRecentDocuments.h"
#include "zRecord.h"
#include "zStringID.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr unsigned kPathID = z4CC("path");
constexpr unsigned kNotify = 1;

bool tagged(const zRecord* record, const char* name) {
    const char* tag = record->AsCString(zRecord::kXMLTagID, nullptr);
    return tag && std::strcmp(tag, name) == 0;
}

// The stored text, copied into the caller's buffer (at most 63 bytes).
const char* copy_text(const zRecord* group, unsigned id, const char* def, char (*buffer)[64]) {
    if (!group || !group->ExistsID(id) || !buffer) return def;
    char scratch[64];
    const char* text = group->AsCString(id, nullptr, &scratch);
    if (!text) return def;
    std::snprintf(*buffer, sizeof(*buffer), "%s", text);
    return *buffer;
}

} // namespace

void bPrefs::RegisterKeyNames() {
    static const struct {
        unsigned id;
        const char* name;
    } kNames[] = {
        {General::kCheckerboard, "pref_editor_use_background_checkerboard"},
        {General::kOpenLast, "pref_open_last_document"},
        {General::kFeedback, "pref_feedback_detection"},
        {General::kMaxReconnect, "pref_max_reconnect"},
        {Performance::kDropShadows, "performance_drop_shadows"},
        {Performance::kInterpIcons, "performance_icons_interpolate"},
        {Performance::kPreviewFPS, "performance_preview_fps"},
        {Performance::kDisplayRate, "pref_video_display_rate"},
        {Performance::kPresenterQuality, "pref_presenter_quality"},
        {Performance::kPresenterFPS, "pref_presenter_fps"},
        {Performance::kLiveIconState, "performance_live_icon_state"},
        {Performance::kLiveIconRate, "performance_live_icon_rate"},
        {Update::kAutoCheck, "pref_update_automatic"},
        {Update::kLastCheck, "pref_update_last_secs_since_1970"},
        {Update::kSeenVersion, "pref_update_seen_version"},
        {Update::kDownloadURL, "pref_direct_download_url"},
        {Advanced::kHighQuality, "performance_scale_video"},
        {Advanced::kCaptureSize, "pref_capture_device_size"},
        {Advanced::kDeinterlace, "pref_device_deinterlace"},
        {Advanced::kNoYUV, "pref_yuv_texture"},
        {Advanced::kGPUCompression, "pref_gpu_compression"},
        {Advanced::kMultitexturing, "pref_multitexturing"},
        {Advanced::kNoVSync, "pref_disable_vertical_sync"},
        {kPathID, "path"},
    };
    zStringID* names = zStringID::Default();
    for (const auto& entry : kNames)
        names->Add(static_cast<int>(entry.id), entry.name);
}

bool bPrefs::_base::get_bool(unsigned id, bool def) const {
    return fGroup ? fGroup->AsBool(id, def) : def;
}
int bPrefs::_base::get_int(unsigned id, int def) const {
    return fGroup ? fGroup->AsInt32(id, def) : def;
}

int bPrefs::_base::set_bool(unsigned id, bool value) {
    if (!fGroup) return -1;
    fGroup->SetBool(id, value, kNotify);
    return 0;
}

int bPrefs::_base::set_int(unsigned id, int value) {
    if (!fGroup) return -1;
    fGroup->SetInt32(id, value, kNotify);
    return 0;
}

int bPrefs::MRU::Count() const {
    return fGroup ? fGroup->ChildCount() : 0;
}

const char* bPrefs::MRU::FileByIndex(int index, const char* def) const {
    if (!fGroup || index < 0 || index >= fGroup->ChildCount()) return def;
    return fGroup->Child(index)->AsCString(kPathID, def);
}

void bPrefs::MRU::RemoveFile(const char* path) {
    if (!fGroup || !path) return;
    for (int i = fGroup->ChildCount() - 1; i >= 0; --i) {
        const char* stored = fGroup->Child(i)->AsCString(kPathID, nullptr);
        if (stored && std::strcmp(stored, path) == 0) delete fGroup->RemoveChild(i);
    }
}

int bPrefs::MRU::AddFile(const char* path, int maximum) {
    if (!fGroup || !path || !*path) return -1;
    RemoveFile(path);
    zRecord* entry = new zRecord("mru_file");
    entry->SetCString(kPathID, path);
    fGroup->AddChild(entry, 0);
    while (fGroup->ChildCount() > maximum && fGroup->ChildCount() > 0)
        delete fGroup->RemoveChild(fGroup->ChildCount() - 1);
    // The desktop's own list learns of it too; failing to tell it changes nothing here.
    const char* dot = std::strrchr(path, '.');
    const bool document = dot && strcasecmp(dot, ".hlvd") == 0;
    hsys::NoteRecentDocument(path, document ? "application/x-halvane-document" : nullptr);
    return 0;
}

long long bPrefs::Update::LastCheckTime1970(long long def) const {
    return fGroup ? fGroup->AsInt64(kLastCheck, def) : def;
}

int bPrefs::Update::SetLastCheckTime1970(long long v) {
    if (!fGroup) return -1;
    fGroup->SetInt64(kLastCheck, v, kNotify);
    return 0;
}

const char* bPrefs::Update::SeenServerVersion(const char* def, char (*buffer)[64]) const {
    return copy_text(fGroup, kSeenVersion, def, buffer);
}

int bPrefs::Update::SetSeenServerVersion(const char* v) {
    if (!fGroup) return -1;
    fGroup->SetCString(kSeenVersion, v ? v : "", kNotify);
    return 0;
}

const char* bPrefs::Update::DirectDownloadURL(const char* def, char (*buffer)[64]) const {
    return copy_text(fGroup, kDownloadURL, def, buffer);
}

int bPrefs::Update::SetDirectDownloadURL(const char* v) {
    if (!fGroup) return -1;
    fGroup->SetCString(kDownloadURL, v ? v : "", kNotify);
    return 0;
}

bPrefs::bPrefs(zRecord* record) : fRecord(record) {
    if (fRecord) convert_versions();
}

void bPrefs::convert_versions() {
    fRecord->SetCString(zRecord::kXMLTagID, "preferences", kNotify);
    int version = fRecord->AsInt32("version", 0);
    if (version <= 0) convert_v0_v1();
    if (version != kVersion) fRecord->SetInt32("version", kVersion, kNotify);
}

void bPrefs::convert_v0_v1() {
    zRecord* performance = find_by_name("performance", true);
    for (const char* prefix : {"gx_", "ke_"})
        for (const char* key :
             {"performance_drop_shadows", "performance_icons_interpolate", "performance_preview_fps"}) {
            char old[96];
            std::snprintf(old, sizeof(old), "%s%s", prefix, key);
            do_replace(performance, old, key);
        }
    zRecord* advanced = find_by_name("advanced", true);
    do_replace(advanced, "gx_performance_scale_video", "performance_scale_video");
    do_replace(advanced, "ke_performance_scale_video", "performance_scale_video");
}

void bPrefs::do_replace(zRecord* group, const char* oldName, const char* newName) {
    if (!group || !group->ExistsName(oldName)) return;
    char buffer[64];
    const char* text = group->AsCString(oldName, "", &buffer);
    char value[64];
    std::snprintf(value, sizeof(value), "%s", text ? text : "");
    group->RemoveVariable(oldName);
    group->SetCString(newName, value);
}

zRecord* bPrefs::find_by_name(const char* name, bool create) {
    if (!fRecord || !name) return nullptr;
    for (int i = 0; i < fRecord->ChildCount(); ++i)
        if (tagged(fRecord->Child(i), name)) return fRecord->Child(i);
    if (!create) return nullptr;
    zRecord* group = new zRecord(name);
    fRecord->AddChild(group);
    return group;
}

void bPrefs::GetNamedRecord(const char* name, zRecord& out) {
    zRecord* group = find_by_name(name, false);
    if (group) out.Copy(*group, true, false);
}

void bPrefs::SetNamedRecord(const char* name, const zRecord& record) {
    zRecord* group = find_by_name(name, true);
    if (!group || group == &record) return;
    group->Copy(record, true, false);
    group->SetCString(zRecord::kXMLTagID, name);
}

void bPrefs::SetChildRecord(const char* groupName, const char* childTag, const zRecord& record) {
    zRecord* group = find_by_name(groupName, true);
    if (!group || group == &record) return;
    zRecord* child = new zRecord(record);
    child->SetCString(zRecord::kXMLTagID, childTag);
    group->AddChild(child);
}

bool bPrefs::GetDialogCheckbox(const char* key) {
    zRecord* group = find_by_name("dialog_checkboxes", true);
    return group && key ? group->AsBool(key, false) : false;
}

void bPrefs::SetDialogCheckbox(const char* key, bool value) {
    zRecord* group = find_by_name("dialog_checkboxes", true);
    if (group && key) group->SetBool(key, value, kNotify);
}
