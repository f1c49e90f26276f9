#include "RiverletSession.h"

#include "moOutputAccessor.h"
#include "zKeyValueRecord.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdlib>
#include <cstring>
#include <string>

const char* const RiverletSession::kRecordTag = "riverlet_session";
const char* const RiverletSession::kServerListTag = "server_list";

namespace {

constexpr mo_transport kRTMP = 7;

bool has_tag(const zRecord& record, const char* tag) {
    return std::strcmp(record.AsCString(zRecord::kXMLTagID, ""), tag) == 0;
}

// The first record tagged so in the subtree, the record included, depth first.
const zRecord* find_tag(const zRecord& record, const char* tag) {
    if (has_tag(record, tag)) return &record;
    for (const zRecord* child : record.ChildList())
        if (const zRecord* hit = find_tag(*child, tag)) return hit;
    return nullptr;
}

// The first record whose text variable has the value, the record included, depth first.
const zRecord* find_text(const zRecord& record, const char* name, const char* value) {
    const char* mine = record.AsCString(name, nullptr);
    if (mine && std::strcmp(mine, value) == 0) return &record;
    for (const zRecord* child : record.ChildList())
        if (const zRecord* hit = find_text(*child, name, value)) return hit;
    return nullptr;
}

} // namespace

RiverletSession::RiverletSession()
    : fSession(new zRecord()), fBrandID(new zString("1")), fSelected(new zString()), fUserName(new zString()),
      fServers(new zKeyValueRecord()), fEvents(new zRecord()), fCurrentEvent(new zRecord()) {}

RiverletSession::~RiverletSession() {
    delete fSession;
    delete fBrandID;
    delete fSelected;
    delete fUserName;
    delete fServers;
    delete fEvents;
    delete fCurrentEvent;
}

RiverletSession& RiverletSession::operator=(const RiverletSession& other) {
    if (&other == this) return *this;
    zRecord scratch;
    other.write_form(scratch);
    Read(scratch, 0);
    return *this;
}

void RiverletSession::select_single_channel() {
    const zRecord* channels = Channels();
    if (channels && channels->ChildCount() == 1) {
        const char* code = channels->Child(0)->AsCString("channelCode", nullptr);
        if (code) *fSelected = code;
    }
}

void RiverletSession::SetRecord(const zRecord& answer) {
    if (&answer == fSession) return;
    delete fSession;
    fSession = new zRecord(answer);
    select_single_channel();
}

zRecord* RiverletSession::Channels() const {
    return const_cast<zRecord*>(find_tag(*fSession, "channels"));
}

int RiverletSession::ChannelCount() const {
    const zRecord* channels = Channels();
    return channels ? channels->ChildCount() : 0;
}

const char* RiverletSession::BrandID() const {
    return fBrandID->Str();
}

bool RiverletSession::HasValidSessionID() const {
    const char* id = SessionID();
    return id && *id;
}

const char* RiverletSession::SessionID() const {
    return fSession->AsCString("sessionId", nullptr);
}
bool RiverletSession::HasValidUserID() const {
    return fSession->ExistsName("userId");
}
const char* RiverletSession::UserID() const {
    return fSession->AsCString("userId", nullptr);
}

void RiverletSession::SelectChannel(const char* code) {
    if (std::strcmp(fSelected->Str(), code ? code : "") != 0) *fSelected = code ? code : "";
}

const char* RiverletSession::SelectedChannelCode() const {
    return fSelected->Str();
}

zRecord* RiverletSession::SelectedChannelRecord() const {
    if (fSelected->Length() == 0) return nullptr;
    return const_cast<zRecord*>(find_text(*fSession, "channelCode", fSelected->Str()));
}

const char* RiverletSession::SelectedChannelTitle() const {
    const zRecord* channel = SelectedChannelRecord();
    return channel ? channel->AsCString("title", nullptr) : nullptr;
}

void RiverletSession::SetCredentials(const char* userName) {
    *fUserName = userName ? userName : "";
}
const char* RiverletSession::UserName() const {
    return fUserName->Str();
}

void RiverletSession::AddServer(const char* code, const char* url) {
    fServers->SetCString(code, url);
}
void RiverletSession::ClearServers() {
    fServers->MakeEmpty();
}
int RiverletSession::ServerCount() const {
    return fServers->Count();
}

const char* RiverletSession::GetServer(zString& url) const {
    if (fSelected->Length() == 0) {
        url = "";
        return url.Str();
    }
    return fServers->AsCString(fSelected->Str(), url, "");
}

void RiverletSession::SetEventsRecord(const zRecord& events) {
    if (&events != fEvents) {
        delete fEvents;
        fEvents = new zRecord(events);
    }
    fCurrentEvent->MakeEmpty();
    fCurrentEvent->RemoveAndDeleteAllChildren();
    const zRecord* list = EventsForSelectedChannel();
    if (list && list->ChildCount() > 0) fCurrentEvent->Copy(*list->Child(0), true, false);
}

zRecord* RiverletSession::EventsForSelectedChannel() const {
    if (fSelected->Length() == 0) return nullptr;
    const zRecord* channel = find_text(*fEvents, "channelId", fSelected->Str());
    return channel && channel->ChildCount() > 0 ? channel->Child(0) : nullptr;
}

void RiverletSession::PrepareOutputNetworkRecord(zRecord& record) const {
    const int n = std::rand() % 1000;
    moOutputAccessor output(record);
    output.SetOutputEnabled(true);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetStreamingTransport(kRTMP);
    zString url;
    output.SetURL(GetServer(url));
    output.SetOutputBranding("riverlet");
    record.SetCString("flash_user_agent", "HalvaneRIVERLET/6.0.4");
    record.SetCString("rtmp_connection_param_type", "broadcaster");
    record.SetCString("rtmp_connection_param_application", "broadcaster");
    record.SetInt32("rtmp_connection_param_streamNamePrefix", n);
    record.SetCString("rtmp_connection_param_sessionId", SessionID() ? SessionID() : "");
    output.SetLocationOnServer(("broadcaster/live" + std::to_string(n)).c_str());
    record.SetCString("rtmp_startPublishCommand", "startPublish");
    record.SetCString("rtmp_stopPublishCommand", "stopPublish");
    record.SetCString("rtmp_publishCommandParameter", "");
    record.SetBool("rtmp_never_authenticates", true);
}

void RiverletSession::write_form(zRecord& record) const {
    // Only the first "riverlet_session" child is read back: earlier ones go.
    for (int i = record.ChildCount() - 1; i >= 0; --i)
        if (has_tag(*record.Child(unsigned(i)), kRecordTag)) delete record.RemoveChild(unsigned(i));
    zRecord* copy = new zRecord(*fSession);
    copy->SetCString(zRecord::kXMLTagID, kRecordTag);
    if (fServers->Count() > 0) {
        zRecord* list = new zRecord(kServerListTag);
        fServers->Write(*list, true);
        copy->AddChild(list);
    }
    record.AddChild(copy);
}

int RiverletSession::Read(const zRecord& record, unsigned int) {
    const zRecord* form = find_tag(record, kRecordTag);
    zRecord* session = new zRecord(form ? *form : record);
    delete fSession;
    fSession = session;
    select_single_channel();
    for (int i = 0; i < fSession->ChildCount(); ++i) {
        zRecord* child = fSession->Child(unsigned(i));
        if (!has_tag(*child, kServerListTag)) continue;
        fServers->MakeEmpty();
        fServers->Read(*child, 0);
        // The list lives in the server list, not in the session record.
        delete fSession->RemoveChild(unsigned(i));
        break;
    }
    return 0;
}

int RiverletSession::Write(zRecord& record, bool append) {
    if (!append) return -1;
    PrepareOutputNetworkRecord(record);
    write_form(record);
    return 0;
}
