#include "gxVidmoorAPI_v3.h"

#include "bJSON.h"
#include "bSilentHttpSession.h"
#include "cHttpSession.h"
#include "ePatois.h"
#include "gxOAuth2SignIn.h"
#include "gxServiceTexts.h"
#include "gxVidmoorAPIStructure.h"
#include "gxVidmoorISO8601_Date.h"
#include "gxVidmoorSettings.h"
#include "zRecord.h"
#include "zTrace.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

constexpr unsigned kValu = z4CC("valu");
// Status polls of one start before it is given up.
constexpr int kMaxStatusPolls = 300;

const char* const kListBroadcasts =
    "/vidmoor/v3/liveBroadcasts?part=id%2Csnippet%2CcontentDetails%2Cstatus&broadcastStatus=all&maxResults=";
const char* const kStreamsPart = "/vidmoor/v3/liveStreams?part=id%2Csnippet%2Ccdn%2Cstatus";
const char* const kBroadcastsPart = "/vidmoor/v3/liveBroadcasts?part=id%2Csnippet%2CcontentDetails%2Cstatus";
const char* const kTransition =
    "/vidmoor/v3/liveBroadcasts/transition?part=id%2Csnippet%2CcontentDetails%2Cstatus&id=";
const char* const kBind = "/vidmoor/v3/liveBroadcasts/bind?part=id%2Csnippet%2CcontentDetails%2Cstatus&id=";

zRecord* find(const zRecord* record, const char* tag) {
    if (!record) return nullptr;
    return const_cast<zRecord*>(record)->FindChildByStrVariable(zRecord::kXMLTagID, tag, true, UINT_MAX,
                                                                zRecord::kMatchWhole);
}

const char* text(const zRecord* record, const char* name) {
    return record ? record->AsCString(name, nullptr) : nullptr;
}

bool same(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

bool has_text(const char* t) {
    return t && *t;
}

// Ids and tokens of the service go into addresses: anything but letters,
// digits and "-._~" is percent-encoded, so an answer cannot change the request.
std::string url_part(const char* value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = value ? value : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A JSON string literal.
std::string jstr(const char* value) {
    zString encoded;
    bJSON::Encode(encoded, value ? value : "");
    return std::string("\"") + (encoded.Str() ? encoded.Str() : "") + "\"";
}

// A value that came from the service, written back as the JSON reader gave it:
// "true", "false" and plain digits bare, anything else as a string.
std::string jscalar(const char* value) {
    if (!value) return "null";
    if (strcasecmp(value, "true") == 0 || strcasecmp(value, "false") == 0) return value;
    bool digits = *value != 0;
    for (const char* p = value; *p; ++p)
        if (*p < '0' || *p > '9') digits = false;
    return digits ? std::string(value) : jstr(value);
}

std::string jrecord(const zRecord& record) {
    zString out;
    bJSON::RecordToJSON(out, record);
    return out.Str() ? out.Str() : "{}";
}

// Members joined into an object.
class JObject {
public:
    JObject& add(const char* key, const std::string& json) {
        fText += fText.empty() ? "{" : ",";
        fText += jstr(key) + ":" + json;
        return *this;
    }
    std::string str() const { return fText.empty() ? "{}" : fText + "}"; }

private:
    std::string fText;
};

std::string iso_now() {
    gxVidmoorISO8601_Date now;
    zString out;
    now.ToIOS8601String(out);
    return out.Str() ? out.Str() : "";
}

const char* answer_text(const zRecord* result) {
    return result ? result->AsCString("response", nullptr) : nullptr;
}

// The texts of every item of the record tagged "items".
const zRecord* items_of(const zRecord& answer) {
    return find(&answer, "items");
}

} // namespace

// --------------------------------------------------------------------------- the base

gxVidmoorAPI::gxVidmoorAPI() : fLoginResults(new zRecord()) {}

gxVidmoorAPI::~gxVidmoorAPI() = default;

void gxVidmoorAPI::SetLoginResults(const zRecord* results) {
    fLoginResults->MakeEmpty();
    fLoginResults->RemoveAndDeleteAllChildren();
    if (results) fLoginResults->Copy(*results, true, false);
}

bool gxVidmoorAPI::IsLoginResultsEmpty() {
    return fLoginResults->VariableCount() == 0 && fLoginResults->ChildCount() == 0;
}

int gxVidmoorAPI::GetEventCount() {
    return int(fEvents.size());
}

bool gxVidmoorAPI::HasEvents() {
    return !fEvents.empty();
}

zRecord* gxVidmoorAPI::GetEventForID(const char* id) {
    if (!id) return nullptr;
    for (const auto& event : fEvents)
        if (same(text(event.get(), "id"), id)) return event.get();
    return nullptr;
}

zString gxVidmoorAPI::status() {
    zString out = fStatus;
    fStatus = "";
    return out;
}

void gxVidmoorAPI::set_status(const char* status, const char* message) {
    fStatus = status ? status : "";
    if (message) fStatusMessage = message;
}

bool gxVidmoorAPI::HandleResponse(unsigned, zRecord*, zRecord*, zRecord*) {
    if (fStatus.Length() > 0)
        fBusy = !(same(fStatus.Str(), kStatusDone) || same(fStatus.Str(), kStatusError));
    return true;
}

void gxVidmoorAPI::execute_get(unsigned what, const char* path) {
    execute(cHttpSession::kGet, what, path, nullptr);
}
void gxVidmoorAPI::execute_put(unsigned what, const char* path, const char* body) {
    execute(cHttpSession::kPut, what, path, body);
}
void gxVidmoorAPI::execute_post(unsigned what, const char* path, const char* body) {
    execute(cHttpSession::kPost, what, path, body);
}
void gxVidmoorAPI::execute_delete(unsigned what, const char* path) {
    execute(cHttpSession::kDelete, what, path, nullptr);
}

void gxVidmoorAPI::execute(unsigned method, unsigned what, const char* path, const char* body) {
    fBusy = true;
    zRecord request;
    request.SetUInt32(zRecord::kWhatID, what);
    zRecord headers;
    const char* token = fLoginResults->AsCString("OAuthAccessToken", "");
    // No token is sent before a sign-in gave one.
    if (*token) headers.SetCString("Authorization", (std::string("Bearer ") + token).c_str());
    headers.SetCString("X-VmData-Key",
                       ("key=" + gxVidmoorSettings::Get(gxVidmoorSettings::kDeveloperKey)).c_str());
    headers.SetCString("X-User-Agent", "Halvane");
    if (method == cHttpSession::kPut || method == cHttpSession::kPost)
        headers.SetCString("Content-Type", "application/json");
    const std::string url = gxVidmoorSettings::Get(gxVidmoorSettings::kAPIEndpoint) + (path ? path : "");
    auto* session = new bSilentHttpSession(true);
    session->SetHeaders(headers);
    const int size = body ? int(std::strlen(body)) : 0;
    switch (method) {
    case cHttpSession::kPost:
        session->StartPost(url.c_str(), body, size, fObserverID, request, kRequestTimeout);
        break;
    case cHttpSession::kPut:
        session->StartPut(url.c_str(), body, size, fObserverID, request, kRequestTimeout);
        break;
    case cHttpSession::kDelete:
        session->StartDelete(url.c_str(), fObserverID, request, kRequestTimeout);
        break;
    default:
        session->Start(url.c_str(), fObserverID, request, kRequestTimeout);
        break;
    }
}

void gxVidmoorAPI::addEventsToEventRecord(const zRecord& answer) {
    const zRecord* items = items_of(answer);
    if (!items) return;
    for (const zRecord* item : items->ChildList()) {
        const zRecord* snippet = find(item, "snippet");
        if (snippet && snippet->ExistsName("actualEndTime")) continue;
        fEvents.push_back(std::make_unique<zRecord>(*item));
    }
}

// --------------------------------------------------------------------------- the client

gxVidmoorAPI_v3::gxVidmoorAPI_v3()
    : fCategories(new zRecord("categories")), fPendingEvent(new zRecord()),
      fPlaceholderStream(new zRecord()) {
    zRecord& p = *fPlaceholderStream;
    p.SetCString("kind", "vidmoor#liveStream");
    p.SetCString("id", "default_stream_id");
    auto* snippet = new zRecord("snippet");
    snippet->SetCString("title", "no_stream");
    snippet->SetCString("description", "no_stream_description");
    p.AddChild(snippet);
    auto* cdn = new zRecord("cdn");
    cdn->SetCString("ingestionType", "rtmp");
    cdn->SetCString("format", "720p");
    auto* info = new zRecord("ingestionInfo");
    info->SetCString("ingestionAddress", "no_ingestion_addresss");
    info->SetCString("backupIngestionAddress", "no_backup_ingestion_addresss");
    cdn->AddChild(info);
    p.AddChild(cdn);
}

gxVidmoorAPI_v3::~gxVidmoorAPI_v3() {
    if (fSignIn) fSignIn->Cancel();
}

gxVidmoorEventRec* gxVidmoorAPI_v3::EventFactory(zRecord& record) {
    return new gxVidmoorEventRec_v3(&record);
}
gxVidmoorDestinationRec* gxVidmoorAPI_v3::DestinationFactory(zRecord& record) {
    return new gxVidmoorDestinationRec_v3(&record);
}
gxVidmoorIngestionStreamRec* gxVidmoorAPI_v3::StreamFactory(zRecord& record) {
    return new gxVidmoorIngestionStreamRec_v3(&record);
}
gxVidmoorFlatEventRec* gxVidmoorAPI_v3::FlatEventFactory(zRecord& record) {
    return new gxVidmoorFlatEventRec_v3(&record);
}
gxVidmoorCategoryRec* gxVidmoorAPI_v3::CategoryFactory(zRecord& record) {
    return new gxVidmoorCategoryRec_v3(&record);
}

void gxVidmoorAPI_v3::LoginOAuth2(int observerID, unsigned what, bool useSaved) {
    fObserverID = observerID;
    zRecord request;
    request.SetUInt32(zRecord::kWhatID, what);
    start_sign_in(observerID, request, useSaved);
}

void gxVidmoorAPI_v3::start_sign_in(int observerID, const zRecord& request, bool useSaved) {
    if (fSignIn) fSignIn->Cancel();
    fSignIn = HVOAuth2CallbackController::Start(request, observerID, useSaved);
}

bool gxVidmoorAPI_v3::IsLoggedIn() {
    return fCategories->ChildCount() > 0;
}

void gxVidmoorAPI_v3::ClearEvents() {
    fEvents.clear();
    fStreams.clear();
    fCategories->RemoveAndDeleteAllChildren();
}

// --- listings

void gxVidmoorAPI_v3::GetLiveStreamingEvents(const char*, int page) {
    std::string path = kListBroadcasts + std::to_string(kMaxResults);
    if (page == 1)
        fResultCount = 0;
    else
        path += "&pageToken=" + url_part(fPageToken.Str());
    execute_get(z4CC("vmBA"), path.c_str());
}

void gxVidmoorAPI_v3::GetLiveStreamingObjects(const std::vector<std::string>* ids, int page) {
    if (page <= 1) {
        fResultCount = 0;
        fStreamListing = kStreamsPart;
        if (ids) {
            std::string joined;
            for (const std::string& id : *ids)
                joined += (joined.empty() ? "" : "%2C") + url_part(id.c_str());
            fStreamListing += "&id=" + joined;
        } else {
            fStreamListing += "&mine=true";
        }
        fStreamListing += "&maxResults=" + std::to_string(kMaxResults);
        execute_get(z4CC("vmSA"), fStreamListing.c_str());
        return;
    }
    execute_get(z4CC("vmSA"), (fStreamListing + "&pageToken=" + url_part(fPageToken.Str())).c_str());
}

bool gxVidmoorAPI_v3::GetBoundedStream(int page) {
    std::vector<std::string> ids;
    for (const auto& event : fEvents) {
        const char* id = text(find(event.get(), "contentDetails"), "boundStreamId");
        if (has_text(id)) ids.push_back(id);
    }
    if (ids.empty()) {
        fFetchingBoundStreams = false;
        GetLiveStreamingObjects(nullptr, 1);
        return false;
    }
    fFetchingBoundStreams = true;
    GetLiveStreamingObjects(&ids, page);
    return true;
}

void gxVidmoorAPI_v3::GetVideoData(int page) {
    std::string joined;
    for (const auto& event : fEvents)
        joined += (joined.empty() ? "" : "%2C") + url_part(text(event.get(), "id"));
    std::string path = "/vidmoor/v3/videos?part=id%2Csnippet%2Cstatus%2CrecordingDetails&id=" + joined +
                       "&maxResults=" + std::to_string(kMaxResults);
    if (page == 1)
        fResultCount = 0;
    else
        path += "&pageToken=" + url_part(fPageToken.Str());
    execute_get(z4CC("vmVD"), path.c_str());
}

void gxVidmoorAPI_v3::GetVideoCategories() {
    const char* region = ePatois::Default() ? ePatois::Default()->CurrentRegion() : "";
    const std::string path = "/vidmoor/v3/videoCategories?part=id%2Csnippet&regionCode=" + url_part(region);
    execute_get(z4CC("vmVC"), path.c_str());
}

void gxVidmoorAPI_v3::RequestUserProfile() {
    execute_get(z4CC("vmFU"), "/vidmoor/v3/channels?part=snippet&mine=true");
}

void gxVidmoorAPI_v3::GetResultInfo(const zRecord& answer, int& totalResults, int& startIndex, int& perPage) {
    const zRecord* info = find(&answer, "pageInfo");
    perPage = info ? info->AsInt32("resultsPerPage", 0) : 0;
    totalResults = info ? info->AsInt32("totalResults", 0) : 0;
    fResultCount += perPage;
    startIndex = fResultCount;
}

bool gxVidmoorAPI_v3::next_page(const zRecord& answer) {
    int total = 0, start = 0, perPage = 0;
    GetResultInfo(answer, total, start, perPage);
    // A page that adds nothing would ask for itself again.
    if (fResultCount >= total || perPage <= 0) return false;
    const char* token = text(&answer, "nextPageToken");
    if (!has_text(token)) return false;
    fPageToken = token;
    return true;
}

// --- queries over the cache

unsigned gxVidmoorAPI_v3::GetStreamCount() {
    return unsigned(fStreams.size());
}

zRecord* gxVidmoorAPI_v3::GetStreamAt(unsigned index) {
    return index < fStreams.size() ? fStreams[index].get() : nullptr;
}

zRecord* gxVidmoorAPI_v3::StreamWithID(const char* id) {
    if (!id) return nullptr;
    for (const auto& stream : fStreams)
        if (same(text(stream.get(), "id"), id)) return stream.get();
    return nullptr;
}

zRecord* gxVidmoorAPI_v3::GetAssociatedLiveStream(zRecord& broadcast) {
    return StreamWithID(text(find(&broadcast, "contentDetails"), "boundStreamId"));
}

bool gxVidmoorAPI_v3::IsStreamBoundedToEvent(const char* streamID) {
    for (const auto& event : fEvents)
        if (same(text(find(event.get(), "contentDetails"), "boundStreamId"), streamID)) return true;
    return false;
}

zRecord* gxVidmoorAPI_v3::FindUnboundedStreamWithFormat(int format) {
    for (const auto& stream : fStreams) {
        if (formatTypeForName(text(find(stream.get(), "cdn"), "format")) != format) continue;
        if (stream->AsBool("custom_stream", false) && !IsStreamBoundedToEvent(text(stream.get(), "id")))
            return stream.get();
    }
    return nullptr;
}

zRecord* gxVidmoorAPI_v3::FindUnboundedStream() {
    for (const auto& stream : fStreams)
        if (stream->AsBool("custom_stream", false) && !IsStreamBoundedToEvent(text(stream.get(), "id")))
            return stream.get();
    return nullptr;
}

bool gxVidmoorAPI_v3::GetFlatEventInfo(int index, zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    if (fEvents.empty()) return false;
    int listable = 0;
    for (const auto& event : fEvents) {
        zRecord* broadcast = event.get();
        gxVidmoorEventRec_v3 rec(broadcast);
        const zRecord* snippet = find(broadcast, "snippet");
        if (!rec.IsValid() || !text(snippet, "title") || !text(snippet, "description") || !rec.EventID() ||
            !text(snippet, "scheduledStartTime"))
            continue;
        zRecord* stream = GetAssociatedLiveStream(*broadcast);
        if (!stream) stream = fPlaceholderStream.get();
        gxVidmoorIngestionStreamRec_v3 streamRec(stream);
        if (!streamRec.IsValid()) continue;
        auto destinations = std::make_unique<zRecord>("destinations");
        const char* address = streamRec.IngestionAddress();
        if (!address) continue;
        {
            auto* url = new zRecord();
            url->SetCString("rtmp_url", address);
            if (const char* backup = streamRec.BackupIngestionAddress())
                url->SetCString("rtmp_url_backup", backup);
            if (const char* format = nameForFormatType(streamRec.Format())) url->SetCString("format", format);
            if (const char* name = streamRec.IngestionStreamName()) {
                url->SetCString("streamName", name);
                url->SetCString("streamName_backup", name);
                if (streamRec.IngestionStreamID())
                    destinations->SetCString("stream_id", streamRec.IngestionStreamID());
            } else {
                const std::string placeholder = std::string("no_stream_name_") + rec.EventID();
                url->SetCString("streamName", placeholder.c_str());
                url->SetCString("streamName_backup", placeholder.c_str());
            }
            destinations->AddChild(url);
        }
        if (listable++ != index) continue;
        gxVidmoorFlatEventRec_v3 flat(&out);
        flat.SetDesination(destinations.release());
        flat.SetTitle(rec.Title());
        flat.SetSummary(rec.Description());
        out.SetCString("scheduledStartTime", text(snippet, "scheduledStartTime"));
        flat.SetEventID(rec.EventID());
        flat.SetPartner(false);
        if (const char* end = text(snippet, "scheduledEndTime")) out.SetCString("scheduledEndTime", end);
        if (const char* life = rec.EventStatus()) flat.SetEventStatus(life);
        flat.SetPrivacyStatus(rec.PrivacyStatus());
        if (zRecord* tags = find(snippet, "tags")) flat.AddTags(tags);
        flat.SetCategories(*fCategories);
        gxVidmoorFlatEventRec_v3 filled(&out);
        filled.SetCategoryID(rec.CategoryID());
        return true;
    }
    return false;
}

void gxVidmoorAPI_v3::RoundUpToHalfHour(int& year, int& month, int& day, int& hour, int& minute) {
    if (minute == 0) return;
    if (minute <= 29) {
        minute = 30;
        return;
    }
    minute = 0;
    if (++hour < 24) return;
    hour = 0;
    if (++day <= gxVidmoorISO8601_Date::days_in_month(month, year)) return;
    day = 1;
    if (++month <= 12) return;
    month = 1;
    ++year;
}

void gxVidmoorAPI_v3::FillDefaultEventParameters(zRecord& out) {
    gxVidmoorFlatEventRec_v3 flat(&out);
    flat.SetTitle("My Event Title");
    flat.SetSummary("My Event Description");
    gxVidmoorISO8601_Date start;
    RoundUpToHalfHour(start.year, start.month, start.day, start.hour, start.minute);
    start.second = 0;
    flat.SetStartDate(start);
    flat.SetPartner(false);
    out.SetCString("status", "public");
    if (fCategories->ChildCount() > 0) {
        flat.SetCategories(*fCategories);
        gxVidmoorFlatEventRec_v3 filled(&out);
        filled.SetCategoryID(0);
    }
}

// --- changes

std::string gxVidmoorAPI_v3::broadcast_body(const zRecord& flatEvent, bool withID, bool cachedDetails) {
    zRecord copy(flatEvent);
    gxVidmoorFlatEventRec_v3 flat(&copy);
    JObject snippet;
    snippet.add("title", jstr(flat.Title()));
    snippet.add("description", jstr(flat.Summary()));
    zString start;
    flat.StartDate().ToIOS8601String(start);
    snippet.add("scheduledStartTime", jstr(start.Str()));
    if (flat.HasEndDate()) {
        zString end;
        flat.EndDate().ToIOS8601String(end);
        snippet.add("scheduledEndTime", jstr(end.Str()));
    }
    JObject status;
    status.add("privacyStatus", jstr(status_to_string(flat.PrivacyStatus())));
    JObject body;
    if (withID && flat.EventID()) body.add("id", jstr(flat.EventID()));
    body.add("snippet", snippet.str());
    body.add("status", status.str());
    if (cachedDetails && flat.EventID()) {
        const zRecord* details = find(GetEventForID(flat.EventID()), "contentDetails");
        if (details) body.add("contentDetails", jrecord(*details));
    } else {
        JObject monitor;
        monitor.add("enableMonitorStream", "true").add("broadcastStreamDelayMs", "0");
        JObject details;
        details.add("enableEmbed", "true")
            .add("enableDvr", "true")
            .add("enableContentEncryption", "false")
            .add("startWithSlate", "false")
            .add("recordFromStart", "true")
            .add("enableClosedCaptions", "false")
            .add("monitorStream", monitor.str());
        body.add("contentDetails", details.str());
    }
    return body.str();
}

void gxVidmoorAPI_v3::CreateNewEvent(const zRecord& flatEvent, int streamFormat) {
    fPendingEvent = std::make_unique<zRecord>(flatEvent);
    const std::string body = broadcast_body(flatEvent, false, false);
    fPendingFormat = streamFormat;
    execute_post(z4CC("vlBC"), kBroadcastsPart, body.c_str());
}

void gxVidmoorAPI_v3::UpdateLiveStreamingInfo(const zRecord& flatEvent) {
    fPendingEvent = std::make_unique<zRecord>(flatEvent);
    UpdateLiveBroadcastData(flatEvent);
}

void gxVidmoorAPI_v3::UpdateLiveBroadcastData(const zRecord& flatEvent) {
    if (!find(&flatEvent, "destinations") || !find(&flatEvent, "categories")) return;
    const std::string body = broadcast_body(flatEvent, true, flatEvent.ExistsName("id"));
    execute_put(z4CC("vlBU"), "/vidmoor/v3/liveBroadcasts?part=id%2Csnippet%2Cstatus%2CcontentDetails",
                body.c_str());
}

void gxVidmoorAPI_v3::UpdateVideoData(const zRecord& flatEvent) {
    zRecord copy(flatEvent);
    gxVidmoorFlatEventRec_v3 flat(&copy);
    JObject snippet;
    snippet.add("title", jstr(flat.Title()));
    snippet.add("categoryId", jstr(flat.CategoryID()));
    snippet.add("description", jstr(flat.Summary()));
    if (flat.HasTags()) {
        std::string tags = "[";
        for (int i = 0; i < flat.TagCount(); ++i)
            tags += (i ? "," : "") + jstr(flat.TagAtIndex(i));
        snippet.add("tags", tags + "]");
    }
    const zRecord* cached = GetEventForID(flat.EventID());
    const zRecord* cachedStatus = cached ? find(cached, "status") : nullptr;
    JObject status;
    status.add("privacyStatus", jstr(status_to_string(flat.PrivacyStatus())));
    for (const char* key : {"embeddable", "license", "publicStatsViewable", "publishAt"})
        if (const char* value = text(cachedStatus, key)) status.add(key, jscalar(value));
    JObject body;
    if (flat.EventID()) body.add("id", jstr(flat.EventID()));
    body.add("snippet", snippet.str());
    body.add("status", status.str());
    if (const zRecord* recording = cached ? find(cached, "recordingDetails") : nullptr)
        body.add("recordingDetails", jrecord(*recording));
    execute_put(z4CC("vmVU"), "/vidmoor/v3/videos?part=id%2Csnippet%2Cstatus%2CrecordingDetails",
                body.str().c_str());
}

void gxVidmoorAPI_v3::DeleteEvent(const char* id) {
    execute_delete(z4CC("vlBD"), ("/vidmoor/v3/liveBroadcasts?id=" + url_part(id)).c_str());
}

void gxVidmoorAPI_v3::DeleteIngestionStream(const char* id) {
    execute_delete(z4CC("vlSD"), ("/vidmoor/v3/liveStreams?id=" + url_part(id)).c_str());
}

std::string gxVidmoorAPI_v3::StreamBody(const char* title, const char* description, const char* formatName) {
    return "{\"snippet\":{\"title\":" + jstr(title) + ",\"description\":" + jstr(description) +
           "},\"cdn\":{\"format\":" + jstr(formatName) + ",\"ingestionType\":\"rtmp\"}}";
}

void gxVidmoorAPI_v3::CreateNewIngestionStream(const char* title, const char* description, int format,
                                               const char* bindToEventID) {
    const std::string body = StreamBody(title, description, nameForFormatType(format));
    if (bindToEventID) fBroadcastToBind = bindToEventID;
    fFetchingBoundStreams = false;
    execute_post(z4CC("vlSC"), kStreamsPart, body.c_str());
}

void gxVidmoorAPI_v3::create_stream_for(const char* eventID, const char* eventTitle, int format) {
    const std::string iso = iso_now();
    const char* name = nameForFormatType(format);
    char title[128];
    std::snprintf(title, sizeof title, "hv:vm_%s_stream_%s", name ? name : "", iso.c_str());
    const std::string description =
        gxServiceTexts::Format("vidmoor_stream_create_desc", {iso.c_str(), eventTitle});
    CreateNewIngestionStream(title, description.c_str(), format, eventID);
}

void gxVidmoorAPI_v3::BindEventWithStream(const char* eventID, const char* streamID) {
    std::string path = kBind + url_part(eventID);
    if (streamID) path += "&streamId=" + url_part(streamID);
    execute_post(z4CC("vlSB"), path.c_str(), nullptr);
}

void gxVidmoorAPI_v3::UnbindEventFromStream(const char* eventID) {
    BindEventWithStream(eventID, nullptr);
}

void gxVidmoorAPI_v3::TransitionToTest(const char* id) {
    execute_post(z4CC("vlBT"), (kTransition + url_part(id) + "&broadcastStatus=testing").c_str(), nullptr);
}

void gxVidmoorAPI_v3::TransitionToLive(const char* id) {
    execute_post(z4CC("vlBS"), (kTransition + url_part(id) + "&broadcastStatus=live").c_str(), nullptr);
}

void gxVidmoorAPI_v3::CheckBroadcastStatus(const char* id) {
    execute_get(z4CC("vmBS"), ("/vidmoor/v3/liveBroadcasts?part=id%2Cstatus&id=" + url_part(id)).c_str());
}

void gxVidmoorAPI_v3::StartLiveEvent(const char* id) {
    const zRecord* broadcast = GetEventForID(id);
    fStatusPolls = 0;
    if (same(text(find(broadcast, "status"), "lifeCycleStatus"), "ready") &&
        same(text(find(broadcast, "monitorStream"), "enableMonitorStream"), "true"))
        TransitionToTest(id);
    else
        TransitionToLive(id);
}

void gxVidmoorAPI_v3::StopLiveEvent(const char* id) {
    const char* life = text(find(GetEventForID(id), "status"), "lifeCycleStatus");
    if (!same(life, "live") && !same(life, "liveStarting")) return;
    execute_post(z4CC("vlBs"), (kTransition + url_part(id) + "&broadcastStatus=complete").c_str(), nullptr);
}

// --- answers

void gxVidmoorAPI_v3::addStreamsToStreamRecord(const zRecord& answer) {
    std::vector<const zRecord*> streams;
    if (same(text(&answer, "kind"), "vidmoor#liveStream")) {
        streams.push_back(&answer);
    } else if (const zRecord* items = items_of(answer)) {
        for (const zRecord* item : items->ChildList())
            streams.push_back(item);
    }
    const bool custom = !fFetchingBoundStreams;
    for (const zRecord* stream : streams) {
        if (zRecord* cached = StreamWithID(text(stream, "id"))) {
            cached->SetBool("custom_stream", custom);
            continue;
        }
        auto copy = std::make_unique<zRecord>(*stream);
        copy->SetBool("custom_stream", custom);
        fStreams.push_back(std::move(copy));
    }
}

void gxVidmoorAPI_v3::addVideoDataToEventsRecord(const zRecord& answer) {
    const zRecord* items = items_of(answer);
    if (!items) return;
    for (const zRecord* video : items->ChildList()) {
        zRecord* broadcast = GetEventForID(text(video, "id"));
        const zRecord* videoStatus = find(video, "status");
        zRecord* status = broadcast ? find(broadcast, "status") : nullptr;
        if (!broadcast || !videoStatus || !status) return;
        zRecord* snippet = find(broadcast, "snippet");
        const zRecord* videoSnippet = find(video, "snippet");
        if (snippet) {
            if (const zRecord* tags = find(videoSnippet, "tags")) {
                if (zRecord* old = find(snippet, "tags")) delete snippet->RemoveChildPtr(old);
                snippet->AddChild(new zRecord(*tags));
            }
            if (const char* category = text(videoSnippet, "categoryId"))
                snippet->SetCString("categoryId", category);
        }
        for (const char* key : {"embeddable", "license", "publicStatsViewable", "publishAt"})
            if (const char* value = text(videoStatus, key)) status->SetCString(key, value);
        if (const zRecord* recording = find(video, "recordingDetails")) {
            if (zRecord* old = find(status, "recordingDetails")) delete old->Parent()->RemoveChildPtr(old);
            status->AddChild(new zRecord(*recording));
        }
    }
}

void gxVidmoorAPI_v3::ask_own_streams_or_data() {
    if (!fEvents.empty()) {
        set_status("vidmoor_fetch_event_data");
        GetVideoData(1);
    } else {
        set_status("vidmoor_fetch_video_categories");
        GetVideoCategories();
    }
}

void gxVidmoorAPI_v3::on_events(const zRecord& answer) {
    addEventsToEventRecord(answer);
    if (next_page(answer)) {
        set_status("vidmoor_fetch_active_event");
        GetLiveStreamingEvents(nullptr, 2);
        return;
    }
    fPageToken = "";
    fResultCount = 0;
    set_status("vidmoor_fetch_live_stream");
    if (!fEvents.empty())
        GetBoundedStream(1);
    else
        GetLiveStreamingObjects(nullptr, 1);
}

void gxVidmoorAPI_v3::on_streams(const zRecord& answer) {
    addStreamsToStreamRecord(answer);
    if (next_page(answer)) {
        set_status("vidmoor_fetch_live_stream");
        GetLiveStreamingObjects(nullptr, 2);
        return;
    }
    if (fFetchingBoundStreams) {
        fFetchingBoundStreams = false;
        set_status("vidmoor_fetch_live_stream");
        GetLiveStreamingObjects(nullptr, 1);
        return;
    }
    ask_own_streams_or_data();
}

void gxVidmoorAPI_v3::on_videos(const zRecord& answer) {
    addVideoDataToEventsRecord(answer);
    if (next_page(answer)) {
        set_status("vidmoor_fetch_event_data");
        GetVideoData(2);
        return;
    }
    set_status("vidmoor_fetch_video_categories");
    GetVideoCategories();
}

void gxVidmoorAPI_v3::on_categories(const zRecord& answer) {
    fCategories->MakeEmpty();
    fCategories->RemoveAndDeleteAllChildren();
    if (const zRecord* items = items_of(answer))
        for (const zRecord* item : items->ChildList())
            if (same(text(find(item, "snippet"), "assignable"), "true"))
                fCategories->AddChild(new zRecord(*item));
    fCategories->SetCString(zRecord::kXMLTagID, "categories");
    set_status(kStatusDone);
}

void gxVidmoorAPI_v3::on_video_updated(const zRecord& answer) {
    if (fPendingFormat == kFormatUnknown) {
        set_status(kStatusDone);
        return;
    }
    const char* id = text(&answer, "id");
    const int format = fPendingFormat;
    fPendingFormat = kFormatUnknown;
    if (const zRecord* stream = FindUnboundedStreamWithFormat(format))
        BindEventWithStream(id, text(stream, "id"));
    else
        create_stream_for(id, text(find(&answer, "snippet"), "title"), format);
    set_status("vidmoor_binding_stream");
}

void gxVidmoorAPI_v3::on_stream_created(const zRecord& answer) {
    addStreamsToStreamRecord(answer);
    if (fBroadcastToBind.Length() > 0) {
        const std::string broadcast = fBroadcastToBind.Str();
        fBroadcastToBind = "";
        BindEventWithStream(broadcast.c_str(), text(&answer, "id"));
        set_status("vidmoor_binding_stream");
    } else {
        set_status(kStatusDone);
    }
}

bool gxVidmoorAPI_v3::HandleResponse(unsigned what, zRecord* message, zRecord* result, zRecord* extra) {
    if (!message || !result) return gxVidmoorAPI::HandleResponse(what, message, result, extra);
    const char* response = answer_text(result);
    zRecord answer;
    // An answer that is not JSON counts as a failed request.
    const bool ok = response && bJSON::RecordFromUTF8(answer, response);
    if (response && *response && !ok)
        zTrace::Default()->TraceNote("gxVidmoorAPI_v3> answer to %08x is not JSON\n", what);
    auto fail = [&](const char* statusMessage, bool clearFormat) {
        set_status(kStatusError, statusMessage);
        if (clearFormat) fPendingFormat = kFormatUnknown;
    };
    switch (what) {
    case z4CC("vmBA"):
        ok ? on_events(answer) : fail("vidmoor_fetch_error_requesting_events", false);
        break;
    case z4CC("vmSA"):
        ok ? on_streams(answer) : fail("Error requesting streams from server", false);
        break;
    case z4CC("vmVD"):
        ok ? on_videos(answer) : fail("vidmoor_fetch_error_request_vid_data", false);
        break;
    case z4CC("vmVC"):
        ok ? on_categories(answer) : fail("vidmoor_fetch_error_request_vid_cat", false);
        break;
    case z4CC("vmFU"): {
        if (!ok) {
            fail("vidmoor_fetch_user_error_profile", false);
        } else if (const zRecord* snippet = find(&answer, "snippet")) {
            fUsername = snippet->AsCString("title", "Vidmoor User");
            set_status(kStatusUser);
        } else {
            fail("vidmoor_fetch_user_error_no_channel", false);
        }
        // The channel answer leaves the busy flag as it was.
        return true;
    }
    case z4CC("vlBC"):
        if (!ok) {
            fail("vidmoor_update_error", true);
            break;
        }
        fPendingEvent->SetCString("id", text(&answer, "id") ? text(&answer, "id") : "");
        UpdateVideoData(*fPendingEvent);
        set_status(
            gxServiceTexts::Format("vidmoor_new_event_creating", {fPendingEvent->AsCString("title", "")})
                .c_str());
        break;
    case z4CC("vmVU"):
        ok ? on_video_updated(answer) : fail("vidmoor_update_error", false);
        break;
    case z4CC("vlBU"):
        if (!ok) {
            fail("Error updating Video data to the server", false);
            break;
        }
        set_status("vidmoor_update_broadcast_settings");
        UpdateVideoData(*fPendingEvent);
        break;
    case z4CC("vlSC"):
        ok ? on_stream_created(answer) : fail("vidmoor_update_error", false);
        break;
    case z4CC("vlSB"): {
        if (!ok) {
            fail("vidmoor_update_error", false);
            break;
        }
        zRecord* broadcast = GetEventForID(text(&answer, "id"));
        zRecord* details = find(broadcast, "contentDetails");
        const char* bound = text(find(&answer, "contentDetails"), "boundStreamId");
        if (details) {
            if (bound)
                details->SetCString("boundStreamId", bound);
            else
                details->RemoveVariable("boundStreamId");
        }
        set_status(kStatusDone);
        break;
    }
    case z4CC("vlBT"): {
        if (!ok) {
            fail("vidmoor_start_error", true);
            break;
        }
        const char* id = text(&answer, "id");
        const char* life = text(find(&answer, "status"), "lifeCycleStatus");
        if (zRecord* status = find(GetEventForID(id), "status"))
            if (life) status->SetCString("lifeCycleStatus", life);
        if (same(life, "testing"))
            TransitionToLive(id);
        else
            CheckBroadcastStatus(id);
        set_status(ePatois::Lookup("vm_starting_event"));
        break;
    }
    case z4CC("vmBS"): {
        const zRecord* items = ok ? items_of(answer) : nullptr;
        const zRecord* item = items && items->ChildCount() > 0 ? items->Child(0) : nullptr;
        // A broadcast the service no longer lists, or one that never reaches
        // testing, ends the start instead of polling for ever.
        if (!item || ++fStatusPolls > kMaxStatusPolls) {
            fail("vm_start_error", true);
            break;
        }
        const char* id = text(item, "id");
        if (same(text(find(item, "status"), "lifeCycleStatus"), "testing"))
            TransitionToLive(id);
        else
            CheckBroadcastStatus(id);
        set_status(ePatois::Lookup("vidmoor_wait_for_testing_complete"));
        break;
    }
    case z4CC("vlBS"): {
        if (!ok) {
            fail("vm_start_error", true);
            break;
        }
        const char* life = text(find(&answer, "status"), "lifeCycleStatus");
        if (zRecord* status = find(GetEventForID(text(&answer, "id")), "status"))
            if (life) status->SetCString("lifeCycleStatus", life);
        set_status(kStatusDone);
        break;
    }
    case z4CC("vlBs"):
        ok ? set_status(kStatusDone) : fail("vm_start_error", true);
        break;
    case z4CC("vlBD"):
    case z4CC("vlSD"):
        // A deletion answers with no body.
        response ? set_status(kStatusDone) : fail("vidmoor_update_error", false);
        break;
    default:
        break;
    }
    return gxVidmoorAPI::HandleResponse(what, message, result, extra);
}
