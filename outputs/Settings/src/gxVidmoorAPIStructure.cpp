#include "gxVidmoorAPIStructure.h"

#include "gxVidmoorAPI.h"
#include "gxVidmoorISO8601_Date.h"
#include "zRecord.h"
#include "zString.h"

#include <climits>
#include <cstring>
#include <strings.h>

namespace {

constexpr unsigned kValu = z4CC("valu");

// The first record tagged so in the subtree, the record itself included, depth first.
zRecord* find(zRecord* record, const char* tag) {
    if (!record) return nullptr;
    return record->FindChildByStrVariable(zRecord::kXMLTagID, tag, true, UINT_MAX, zRecord::kMatchWhole);
}

const char* text(const zRecord* record, const char* name) {
    return record ? record->AsCString(name, nullptr) : nullptr;
}

void set_text(zRecord* record, const char* name, const char* value) {
    if (record && value) record->SetCString(name, value);
}

// The cached sub-record, made as a new tagged child of the parent when missing.
zRecord* ensure(zRecord* parent, zRecord*& cached, const char* tag) {
    if (!cached && parent) {
        cached = new zRecord(tag);
        parent->AddChild(cached);
    }
    return cached;
}

bool same_text(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

bool kind_is(const zRecord* record, const char* kind) {
    return strcasecmp(text(record, "kind") ? text(record, "kind") : "", kind) == 0;
}

// Takes the record out of the tree it belongs to and deletes it.
void remove_and_delete(zRecord* record) {
    if (!record) return;
    if (zRecord* parent = record->Parent()) parent->RemoveChildPtr(record);
    delete record;
}

// Puts the record in place of the old one as a child of the parent (the
// parent takes it); the old one is deleted.
zRecord* adopt(zRecord* parent, zRecord* old, zRecord* record, const char* tag) {
    if (!parent || !record || record == old) return old;
    remove_and_delete(old);
    if (zRecord* former = record->Parent()) former->RemoveChildPtr(record);
    if (!record->ExistsID(zRecord::kXMLTagID)) record->SetCString(zRecord::kXMLTagID, tag);
    parent->AddChild(record);
    return record;
}

} // namespace

// ---------------------------------------------------------------------------

gxVidmoorAPIStructure::~gxVidmoorAPIStructure() = default;

const char* gxVidmoorAPIStructure::Kind() {
    return text(fRecord, "kind");
}

void gxVidmoorAPIStructure::Print() {
    if (fRecord) fRecord->Print(0, 0);
}

// --------------------------------------------------------------------------- broadcast

gxVidmoorEventRec_v3::gxVidmoorEventRec_v3(zRecord* record) : gxVidmoorEventRec(record) {
    find_children();
}

void gxVidmoorEventRec_v3::find_children() {
    fSnippet = find(fRecord, "snippet");
    fStatus = find(fRecord, "status");
    fContentDetails = find(fRecord, "contentDetails");
    fMonitorStream = find(fRecord, "monitorStream");
    fTags = find(fRecord, "tags");
}

bool gxVidmoorEventRec_v3::IsValid() {
    find_children();
    return fRecord && kind_is(fRecord, "vidmoor#liveBroadcast") && fRecord->ExistsName("id") && fSnippet &&
           fStatus && fContentDetails;
}

const char* gxVidmoorEventRec_v3::EventID() {
    return text(fRecord, "id");
}
void gxVidmoorEventRec_v3::SetEventID(const char* id) {
    set_text(fRecord, "id", id);
}
const char* gxVidmoorEventRec_v3::Title() {
    return text(fSnippet, "title");
}
void gxVidmoorEventRec_v3::SetTitle(const char* t) {
    if (t) set_text(ensure(fRecord, fSnippet, "snippet"), "title", t);
}
const char* gxVidmoorEventRec_v3::Description() {
    return text(fSnippet, "description");
}
void gxVidmoorEventRec_v3::SetDescription(const char* d) {
    if (d) set_text(ensure(fRecord, fSnippet, "snippet"), "description", d);
}

bool gxVidmoorEventRec_v3::StartTime(gxVidmoorISO8601_Date& date) {
    const char* t = text(fSnippet, "scheduledStartTime");
    if (!t) return false;
    date = t;
    return true;
}

bool gxVidmoorEventRec_v3::EndTime(gxVidmoorISO8601_Date& date) {
    const char* t = text(fSnippet, "scheduledEndTime");
    if (!t) return false;
    date = t;
    return true;
}

bool gxVidmoorEventRec_v3::HasEndDate() {
    return fSnippet && fSnippet->ExistsName("scheduledEndTime");
}
const char* gxVidmoorEventRec_v3::EventStatus() {
    return text(fStatus, "lifeCycleStatus");
}
void gxVidmoorEventRec_v3::SetEventStatus(const char* s) {
    if (s) set_text(ensure(fRecord, fStatus, "status"), "lifeCycleStatus", s);
}
int gxVidmoorEventRec_v3::PrivacyStatus() {
    return gxVidmoorAPI::status_from_string(text(fStatus, "privacyStatus"));
}
void gxVidmoorEventRec_v3::setPrivacyStatus(int status) {
    const char* t = gxVidmoorAPI::status_to_string(status);
    if (t) set_text(ensure(fRecord, fStatus, "status"), "privacyStatus", t);
}
const char* gxVidmoorEventRec_v3::BoundedStreamID() {
    return text(fContentDetails, "boundStreamId");
}
void gxVidmoorEventRec_v3::SetBoundedStreamID(const char* id) {
    if (id) set_text(ensure(fRecord, fContentDetails, "contentDetails"), "boundStreamId", id);
}
void gxVidmoorEventRec_v3::SetBoundedStreamRecord(zRecord& stream) {
    SetBoundedStreamID(text(&stream, "id"));
}
bool gxVidmoorEventRec_v3::MonitorStreamEnabled() {
    const char* t = text(fMonitorStream, "enableMonitorStream");
    return t && std::strcmp(t, "true") == 0;
}
void gxVidmoorEventRec_v3::SetMonitorStreamEnabled(bool enabled) {
    set_text(ensure(fRecord, fMonitorStream, "monitorStream"), "enableMonitorStream",
             enabled ? "true" : "false");
}
const char* gxVidmoorEventRec_v3::CategoryID() {
    return text(fSnippet, "categoryId");
}
void gxVidmoorEventRec_v3::SetCategoryID(const char* id) {
    if (id) set_text(ensure(fRecord, fSnippet, "snippet"), "categoryId", id);
}
zRecord* gxVidmoorEventRec_v3::GetTagsRecord() {
    return fTags;
}
void gxVidmoorEventRec_v3::SetTagsRecord(zRecord* tags) {
    fTags = adopt(fRecord, fTags, tags, "tags");
}

// --------------------------------------------------------------------------- destination

gxVidmoorDestinationRec_v3::gxVidmoorDestinationRec_v3(zRecord* record) : gxVidmoorDestinationRec(record) {}

zRecord* gxVidmoorDestinationRec_v3::url_record(bool create) {
    if (!fRecord) return nullptr;
    if (fRecord->ChildCount() > 0) return fRecord->Child(0);
    if (!create) return nullptr;
    zRecord* url = new zRecord();
    fRecord->AddChild(url);
    return url;
}

bool gxVidmoorDestinationRec_v3::IsValid() {
    return fRecord && std::strcmp(fRecord->AsCString(zRecord::kXMLTagID, ""), "destinations") == 0 &&
           fRecord->ChildCount() > 0;
}

const char* gxVidmoorDestinationRec_v3::IngestionStreamID() {
    return text(fRecord, "stream_id");
}
void gxVidmoorDestinationRec_v3::SetIngestionStreamID(const char* id) {
    set_text(fRecord, "stream_id", id);
}
const char* gxVidmoorDestinationRec_v3::IngestionStreamName() {
    return text(url_record(false), "streamName");
}
void gxVidmoorDestinationRec_v3::SetIngestionStreamName(const char* n) {
    if (n) set_text(url_record(true), "streamName", n);
}
const char* gxVidmoorDestinationRec_v3::BackupIngestionStreamName() {
    return text(url_record(false), "streamName_backup");
}
void gxVidmoorDestinationRec_v3::SetBackupIngestionStreamName(const char* n) {
    if (n) set_text(url_record(true), "streamName_backup", n);
}
const char* gxVidmoorDestinationRec_v3::IngestionAddress() {
    return text(url_record(false), "rtmp_url");
}
void gxVidmoorDestinationRec_v3::SetIngestionAddress(const char* a) {
    if (a) set_text(url_record(true), "rtmp_url", a);
}
const char* gxVidmoorDestinationRec_v3::BackupIngestionAddress() {
    return text(url_record(false), "rtmp_url_backup");
}
void gxVidmoorDestinationRec_v3::SetBackUpIngestionAddress(const char* a) {
    if (a) set_text(url_record(true), "rtmp_url_backup", a);
}
int gxVidmoorDestinationRec_v3::IngestionFormat() {
    return gxVidmoorAPI::formatTypeForName(text(url_record(false), "format"));
}
void gxVidmoorDestinationRec_v3::SetIngestionFormat(unsigned format) {
    const char* name = gxVidmoorAPI::nameForFormatType(int(format));
    if (name) set_text(url_record(true), "format", name);
}

// --------------------------------------------------------------------------- ingestion stream

gxVidmoorIngestionStreamRec_v3::gxVidmoorIngestionStreamRec_v3(zRecord* record)
    : gxVidmoorIngestionStreamRec(record) {
    find_children();
}

void gxVidmoorIngestionStreamRec_v3::find_children() {
    fSnippet = find(fRecord, "snippet");
    fCdn = find(fRecord, "cdn");
    fIngestionInfo = find(fCdn, "ingestionInfo");
    fStatus = find(fRecord, "status");
}

zRecord* gxVidmoorIngestionStreamRec_v3::ingestion_info(bool create) {
    if (!create) return fIngestionInfo;
    return ensure(ensure(fRecord, fCdn, "cdn"), fIngestionInfo, "ingestionInfo");
}

bool gxVidmoorIngestionStreamRec_v3::IsValid() {
    find_children();
    return fRecord && kind_is(fRecord, "vidmoor#liveStream") && fRecord->ExistsName("id") && fSnippet &&
           fCdn && fIngestionInfo;
}

const char* gxVidmoorIngestionStreamRec_v3::IngestionStreamID() {
    return text(fRecord, "id");
}
void gxVidmoorIngestionStreamRec_v3::SetIngestionStreamID(const char* id) {
    set_text(fRecord, "id", id);
}
const char* gxVidmoorIngestionStreamRec_v3::Title() {
    return text(fSnippet, "title");
}
void gxVidmoorIngestionStreamRec_v3::SetTitle(const char* t) {
    if (t) set_text(ensure(fRecord, fSnippet, "snippet"), "title", t);
}
const char* gxVidmoorIngestionStreamRec_v3::Description() {
    return text(fSnippet, "description");
}
void gxVidmoorIngestionStreamRec_v3::SetDescription(const char* d) {
    if (d) set_text(ensure(fRecord, fSnippet, "snippet"), "description", d);
}
int gxVidmoorIngestionStreamRec_v3::Format() {
    return gxVidmoorAPI::formatTypeForName(text(fCdn, "format"));
}
void gxVidmoorIngestionStreamRec_v3::SetFormat(unsigned format) {
    const char* name = gxVidmoorAPI::nameForFormatType(int(format));
    if (name) set_text(ensure(fRecord, fCdn, "cdn"), "format", name);
}
const char* gxVidmoorIngestionStreamRec_v3::IngestionType() {
    return text(fCdn, "ingestionType");
}
void gxVidmoorIngestionStreamRec_v3::SetIngestionType(const char* t) {
    if (t) set_text(ensure(fRecord, fCdn, "cdn"), "ingestionType", t);
}
const char* gxVidmoorIngestionStreamRec_v3::IngestionStreamName() {
    return text(fIngestionInfo, "streamName");
}
void gxVidmoorIngestionStreamRec_v3::SetIngestionStreamName(const char* n) {
    if (n) set_text(ingestion_info(true), "streamName", n);
}
const char* gxVidmoorIngestionStreamRec_v3::IngestionAddress() {
    return text(fIngestionInfo, "ingestionAddress");
}
void gxVidmoorIngestionStreamRec_v3::SetIngestionAddress(const char* a) {
    if (a) set_text(ingestion_info(true), "ingestionAddress", a);
}
const char* gxVidmoorIngestionStreamRec_v3::BackupIngestionAddress() {
    return text(fIngestionInfo, "backupIngestionAddress");
}
void gxVidmoorIngestionStreamRec_v3::SetBackUpIngestionAddress(const char* a) {
    if (a) set_text(ingestion_info(true), "backupIngestionAddress", a);
}

void gxVidmoorIngestionStreamRec_v3::GetDestination(zRecord& out) {
    if (!fRecord) return;
    out.MakeEmpty();
    out.SetCString(zRecord::kXMLTagID, "destinations");
    set_text(&out, "stream_id", IngestionStreamID());
    zRecord* url = new zRecord();
    out.AddChild(url);
    set_text(url, "format", gxVidmoorAPI::nameForFormatType(Format()));
    set_text(url, "rtmp_url", IngestionAddress());
    set_text(url, "rtmp_url_backup", BackupIngestionAddress());
    set_text(url, "streamName", IngestionStreamName());
}

void gxVidmoorIngestionStreamRec_v3::SetDesination(const zRecord& destination) {
    if (!fRecord || !same_text(text(&destination, "stream_id"), IngestionStreamID())) return;
    const zRecord* url = destination.ChildCount() > 0 ? destination.Child(0) : nullptr;
    if (!url) return;
    SetIngestionStreamName(text(url, "streamName"));
    SetIngestionAddress(text(url, "rtmp_url"));
    SetBackUpIngestionAddress(text(url, "rtmp_url_backup"));
    const int format = gxVidmoorAPI::formatTypeForName(text(url, "format"));
    if (format != gxVidmoorAPI::kFormatUnknown) SetFormat(unsigned(format));
}

bool gxVidmoorIngestionStreamRec_v3::IsCustomStream() {
    return fRecord && fRecord->AsBool("custom_stream", false);
}
void gxVidmoorIngestionStreamRec_v3::SetCustomStream(bool custom) {
    if (fRecord) fRecord->SetBool("custom_stream", custom);
}

// --------------------------------------------------------------------------- flat event

gxVidmoorFlatEventRec_v3::gxVidmoorFlatEventRec_v3(zRecord* record) : gxVidmoorFlatEventRec(record) {
    find_children();
}

void gxVidmoorFlatEventRec_v3::find_children() {
    fDestinations = find(fRecord, "destinations");
    fCategories = find(fRecord, "categories");
    fTags = find(fRecord, "tags");
}

zRecord* gxVidmoorFlatEventRec_v3::tags(bool create) {
    return create ? ensure(fRecord, fTags, "tags") : fTags;
}

bool gxVidmoorFlatEventRec_v3::IsValid() {
    find_children();
    return fRecord && fDestinations && fCategories;
}

const char* gxVidmoorFlatEventRec_v3::EventID() {
    return text(fRecord, "id");
}
void gxVidmoorFlatEventRec_v3::SetEventID(const char* id) {
    set_text(fRecord, "id", id);
}
const char* gxVidmoorFlatEventRec_v3::Title() {
    return text(fRecord, "title");
}
void gxVidmoorFlatEventRec_v3::SetTitle(const char* t) {
    set_text(fRecord, "title", t);
}
const char* gxVidmoorFlatEventRec_v3::Summary() {
    return text(fRecord, "description");
}
void gxVidmoorFlatEventRec_v3::SetSummary(const char* s) {
    set_text(fRecord, "description", s);
}
gxVidmoorISO8601_Date gxVidmoorFlatEventRec_v3::StartDate() {
    return gxVidmoorISO8601_Date(text(fRecord, "scheduledStartTime"));
}
void gxVidmoorFlatEventRec_v3::SetStartDate(const gxVidmoorISO8601_Date& date) {
    zString t;
    set_text(fRecord, "scheduledStartTime", date.ToIOS8601String(t));
}
gxVidmoorISO8601_Date gxVidmoorFlatEventRec_v3::EndDate() {
    return gxVidmoorISO8601_Date(text(fRecord, "scheduledEndTime"));
}
void gxVidmoorFlatEventRec_v3::SetEndDate(const gxVidmoorISO8601_Date& date) {
    zString t;
    set_text(fRecord, "scheduledEndTime", date.ToIOS8601String(t));
}
bool gxVidmoorFlatEventRec_v3::HasEndDate() {
    return fRecord && fRecord->ExistsName("scheduledEndTime");
}
void gxVidmoorFlatEventRec_v3::RemoveEndDate() {
    if (HasEndDate()) fRecord->RemoveVariable("scheduledEndTime");
}
const char* gxVidmoorFlatEventRec_v3::EventStatus() {
    return text(fRecord, "lifeCycleStatus");
}
void gxVidmoorFlatEventRec_v3::SetEventStatus(const char* s) {
    set_text(fRecord, "lifeCycleStatus", s);
}
bool gxVidmoorFlatEventRec_v3::Partner() {
    return fRecord && fRecord->AsBool("partner", false);
}
void gxVidmoorFlatEventRec_v3::SetPartner(bool partner) {
    if (fRecord) fRecord->SetBool("partner", partner);
}
int gxVidmoorFlatEventRec_v3::PrivacyStatus() {
    return gxVidmoorAPI::status_from_string(text(fRecord, "status"));
}
void gxVidmoorFlatEventRec_v3::SetPrivacyStatus(int status) {
    set_text(fRecord, "status", gxVidmoorAPI::status_to_string(status));
}
int gxVidmoorFlatEventRec_v3::Status() {
    return PrivacyStatus();
}
void gxVidmoorFlatEventRec_v3::SetStatus(int status) {
    SetPrivacyStatus(status);
}

bool gxVidmoorFlatEventRec_v3::HasTags() {
    return fTags && fTags->ChildCount() > 0;
}
int gxVidmoorFlatEventRec_v3::TagCount() {
    return fTags ? fTags->ChildCount() : 0;
}
const char* gxVidmoorFlatEventRec_v3::TagAtIndex(int index) {
    if (!fTags || index < 0 || index >= fTags->ChildCount()) return nullptr;
    return fTags->Child(unsigned(index))->AsCString(kValu, nullptr);
}
zRecord* gxVidmoorFlatEventRec_v3::GetTagsRecord() {
    return fTags;
}
void gxVidmoorFlatEventRec_v3::AddTag(const char* t) {
    if (!t || !tags(true)) return;
    zRecord* tag = new zRecord();
    tag->SetCString(kValu, t);
    fTags->AddChild(tag);
}
void gxVidmoorFlatEventRec_v3::AddTags(zRecord* given) {
    if (!given || given == fTags || !tags(true)) return;
    for (const zRecord* child : given->ChildList())
        fTags->AddChild(new zRecord(*child));
}
bool gxVidmoorFlatEventRec_v3::RemoveTag(const char* t) {
    if (!fTags || !t) return false;
    for (int i = 0; i < fTags->ChildCount(); ++i) {
        const char* value = fTags->Child(unsigned(i))->AsCString(kValu, nullptr);
        if (value && std::strcmp(value, t) == 0) return RemoveTag(i);
    }
    return false;
}
bool gxVidmoorFlatEventRec_v3::RemoveTag(int index) {
    if (!fTags || index < 0 || index >= fTags->ChildCount()) return false;
    delete fTags->RemoveChild(unsigned(index));
    return true;
}
void gxVidmoorFlatEventRec_v3::ClearTags() {
    if (fTags) fTags->RemoveAndDeleteAllChildren();
}

const char* gxVidmoorFlatEventRec_v3::CategoryID() {
    return text(fRecord, "categoryId");
}
void gxVidmoorFlatEventRec_v3::SetCategoryID(const char* id) {
    if (!fCategories || !id) return;
    for (const zRecord* category : fCategories->ChildList()) {
        const char* candidate = text(category, "id");
        if (candidate && std::strcmp(candidate, id) == 0) {
            fRecord->SetCString("categoryId", id);
            return;
        }
    }
}
void gxVidmoorFlatEventRec_v3::SetCategoryID(int index) {
    set_text(fRecord, "categoryId", text(CategoryAtIndex(index), "id"));
}
bool gxVidmoorFlatEventRec_v3::HasCategories() {
    return fCategories && fCategories->ChildCount() > 0;
}
int gxVidmoorFlatEventRec_v3::CategoryCount() {
    return fCategories ? fCategories->ChildCount() : 0;
}
zRecord* gxVidmoorFlatEventRec_v3::CategoryAtIndex(int index) {
    if (!fCategories || index < 0 || index >= fCategories->ChildCount()) return nullptr;
    return fCategories->Child(unsigned(index));
}
void gxVidmoorFlatEventRec_v3::SetCategories(const zRecord& categories) {
    if (!ensure(fRecord, fCategories, "categories") || &categories == fCategories) return;
    fCategories->Copy(categories, true, false);
    fCategories->SetCString(zRecord::kXMLTagID, "categories");
}
void gxVidmoorFlatEventRec_v3::ClearCategories() {
    if (fCategories) fCategories->RemoveAndDeleteAllChildren();
}

zRecord* gxVidmoorFlatEventRec_v3::GetDestination() {
    return fDestinations;
}
void gxVidmoorFlatEventRec_v3::SetDesination(zRecord* destinations) {
    fDestinations = adopt(fRecord, fDestinations, destinations, "destinations");
}
const char* gxVidmoorFlatEventRec_v3::BoundedStreamID() {
    const char* id = text(fDestinations, "stream_id");
    if (!id || std::strcmp(id, "default_stream_id") == 0) return nullptr;
    return id;
}

// --------------------------------------------------------------------------- category

gxVidmoorCategoryRec_v3::gxVidmoorCategoryRec_v3(zRecord* record) : gxVidmoorCategoryRec(record) {
    fSnippet = find(fRecord, "snippet");
}

bool gxVidmoorCategoryRec_v3::IsValid() {
    fSnippet = find(fRecord, "snippet");
    return fRecord && kind_is(fRecord, "vidmoor#videoCategory") && fRecord->ExistsName("id") && fSnippet;
}

const char* gxVidmoorCategoryRec_v3::CategoryID() {
    return text(fRecord, "id");
}
const char* gxVidmoorCategoryRec_v3::Title() {
    return text(fSnippet, "title");
}
bool gxVidmoorCategoryRec_v3::Assignable() {
    const char* t = text(fSnippet, "assignable");
    return t && std::strcmp(t, "true") == 0;
}
