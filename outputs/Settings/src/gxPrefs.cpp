#include "gxPrefs.h"

#include "zKeyValueRecord.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kDestinationDoc = "destination_doc";
const char* const kDestinationDocVersion = "destination_doc_version";
const char* const kDestinationVisibility = "destinations_visibility_list";
const char* const kPresetVisibility = "preset_visibility_list";
const char* const kUserDestinations = "user_destination_list";
const char* const kUserDestination = "user_destination";

bool is_tagged(const zRecord* record, const char* tag) {
    const char* t = record->AsCString(zRecord::kXMLTagID, nullptr);
    return t && std::strcmp(t, tag) == 0;
}

bool same_id(const zRecord* record, const char* id) {
    return std::strcmp(record->AsCString("id", ""), id ? id : "") == 0;
}

// The first record tagged "settings": the entry itself or any descendant.
const zRecord* find_settings(const zRecord* record) {
    if (is_tagged(record, "settings")) return record;
    for (int i = 0; i < record->ChildCount(); ++i)
        if (const zRecord* found = find_settings(record->Child(i))) return found;
    return nullptr;
}

} // namespace

int gxPrefs::SetAffiliateCache(const char* data) {
    if (zRecord* group = find_by_name("ATADLFA", true)) group->SetCString("DATA", data ? data : "");
    return 0;
}

const char* gxPrefs::GetAffiliateCache(const char* def, char (*buffer)[64]) {
    zRecord* group = find_by_name("ATADLFA", false);
    if (!group || !group->ExistsName("DATA")) return def;
    return group->AsCString("DATA", def, buffer);
}

bool gxPrefs::read_pairs(const char* group, zKeyValueRecord& pairs, bool create) {
    zRecord* record = find_by_name(group, create);
    return record && pairs.Read(*record, 0) == 0;
}

void gxPrefs::write_pairs(const char* group, zKeyValueRecord& pairs) {
    zRecord* record = find_by_name(group, true);
    if (!record) return;
    record->MakeEmpty();
    record->SetCString(zRecord::kXMLTagID, group);
    pairs.Write(*record, true);
}

void gxPrefs::GetCachedDestinationDoc(const char* name, zString& out, const char* key) {
    zKeyValueRecord pairs;
    if (!name || !read_pairs(kDestinationDoc, pairs, false) || !pairs.HasKey(name)) return;
    pairs.AsCString(name, out, "");
    out.TeanDecode(key);
}

void gxPrefs::SetCachedDestinationDoc(const char* name, zString& document, float version, const char* key) {
    if (!name) return;
    zKeyValueRecord pairs;
    if (!read_pairs(kDestinationDoc, pairs, true)) pairs.MakeEmpty();
    document.TeanEncode(key);
    pairs.SetCString(name, document.Str());
    write_pairs(kDestinationDoc, pairs);
    zKeyValueRecord versions;
    if (!read_pairs(kDestinationDocVersion, versions, true)) versions.MakeEmpty();
    versions.SetDouble(name, version);
    write_pairs(kDestinationDocVersion, versions);
}

float gxPrefs::GetDestinationDocVersion(const char* name) {
    zKeyValueRecord versions;
    if (!name || !read_pairs(kDestinationDocVersion, versions, false) || !versions.HasKey(name)) return -1;
    return static_cast<float>(versions.AsDouble(name, -1));
}

void gxPrefs::SetDestinationVisibilityState(const char* name, bool shown) {
    if (!name) return;
    zKeyValueRecord pairs;
    if (!read_pairs(kDestinationVisibility, pairs, true)) pairs.MakeEmpty();
    pairs.SetBool(name, shown);
    write_pairs(kDestinationVisibility, pairs);
}

bool gxPrefs::DestinationIsVisible(const char* name) {
    zKeyValueRecord pairs;
    if (!name || !read_pairs(kDestinationVisibility, pairs, true) || !pairs.HasKey(name)) return false;
    return pairs.AsBool(name, false);
}

bool gxPrefs::DestinationVisibilityWasSet(const char* name) {
    zKeyValueRecord pairs;
    return name && read_pairs(kDestinationVisibility, pairs, false) && pairs.HasKey(name);
}

int gxPrefs::GetVisibilityCount() {
    zKeyValueRecord pairs;
    return read_pairs(kDestinationVisibility, pairs, false) ? pairs.Count() : 0;
}

bool gxPrefs::IsPresetVisible(const char* name) {
    zKeyValueRecord pairs;
    if (!name || !read_pairs(kPresetVisibility, pairs, true) || !pairs.HasKey(name)) return true;
    return pairs.AsBool(name, true);
}

void gxPrefs::SetPresetVisiblityState(const char* name, bool shown) {
    if (!name) return;
    zKeyValueRecord pairs;
    if (!read_pairs(kPresetVisibility, pairs, true)) pairs.MakeEmpty();
    pairs.SetBool(name, shown);
    write_pairs(kPresetVisibility, pairs);
}

void gxPrefs::AddUserDestination(const char* name) {
    zRecord entry;
    entry.SetCString(kUserDestination, name ? name : "");
    SetChildRecord(kUserDestinations, kUserDestination, entry);
}

void gxPrefs::RemoveUserDestination(const char* name) {
    zRecord* group = find_by_name(kUserDestinations, true);
    if (!group || !name) return;
    for (int i = group->ChildCount() - 1; i >= 0; --i)
        if (std::strcmp(group->Child(i)->AsCString(kUserDestination, ""), name) == 0)
            delete group->RemoveChild(i);
}

void gxPrefs::GetUserDestinationList(zList<const char*>& out) {
    zRecord* group = find_by_name(kUserDestinations, true);
    if (!group) return;
    for (int i = 0; i < group->ChildCount(); ++i) {
        const char* name = group->Child(i)->AsCString(kUserDestination, "missing");
        if (name && *name && std::strcmp(name, "missing") != 0) out.Append(name);
    }
}

zRecord* gxPrefs::find_source(const char* device, const char* source, zRecord** deviceOut) {
    zRecord* group = find_by_name("SourceSDK", true);
    zRecord* foundDevice = nullptr;
    zRecord* foundSource = nullptr;
    for (int i = 0; group && i < group->ChildCount(); ++i) {
        zRecord* d = group->Child(i);
        if (!is_tagged(d, "device") || !same_id(d, device)) continue;
        // The last matching device wins.
        foundDevice = d;
        foundSource = nullptr;
        for (int j = 0; j < d->ChildCount(); ++j)
            if (is_tagged(d->Child(j), "source") && same_id(d->Child(j), source)) {
                foundSource = d->Child(j);
                break;
            }
    }
    if (deviceOut) *deviceOut = foundDevice;
    return foundSource;
}

int gxPrefs::SaveSDKSourceSettings(const char* device, const char* source, const zRecord& settings) {
    zRecord* group = find_by_name("SourceSDK", true);
    if (!group) return -1;
    zRecord* deviceEntry = nullptr;
    zRecord* sourceEntry = find_source(device, source, &deviceEntry);
    if (sourceEntry) delete deviceEntry->RemoveChildPtr(sourceEntry);
    if (!deviceEntry) {
        deviceEntry = new zRecord("device");
        deviceEntry->SetCString("id", device ? device : "");
        group->AddChild(deviceEntry);
    }
    sourceEntry = new zRecord("source");
    sourceEntry->SetCString("id", source ? source : "");
    deviceEntry->AddChild(sourceEntry);
    zRecord* copy = new zRecord(settings);
    // Loading looks for the "settings" tag: an untagged record would be saved
    // but never found again.
    if (!copy->ExistsID(zRecord::kXMLTagID)) copy->SetCString(zRecord::kXMLTagID, "settings");
    sourceEntry->AddChild(copy);
    return 0;
}

int gxPrefs::LoadSDKSourceSettings(const char* device, const char* source, zRecord& out) {
    zRecord* sourceEntry = find_source(device, source, nullptr);
    if (!sourceEntry) return -1;
    out.MakeEmpty();
    const zRecord* settings = find_settings(sourceEntry);
    if (!settings) return -1;
    out.Copy(*settings, true, false);
    return 0;
}

void gxPrefs::GetSourceSettingsDimensions(int& width, int& height) {
    zRecord* group = find_by_name("source_settings", false);
    if (!group) {
        group = find_by_name("source_settings", true);
        if (group) {
            group->SetInt32("width", 460);
            group->SetInt32("height", 610);
        }
    }
    width = group ? group->AsInt32("width", 460) : 460;
    height = group ? group->AsInt32("height", 610) : 610;
}
