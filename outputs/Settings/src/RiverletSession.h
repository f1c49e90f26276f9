#pragma once

#include "zRecordable.h"
#include "zRefCount.h"

class zKeyValueRecord;
class zRecord;
class zString;

// The client-side state of one signed-in account of the Riverlet streaming
// service: the last accepted login answer (session id, user id, channels),
// the chosen channel, the publishing server of every channel and the user
// name (never the password). It writes itself into an output destination
// record, which is how the session reaches the output streaming to the
// service. Used on the main thread only; no lock.
class RiverletSession : public zRefCount, public zRecordable {
public:
    static const char* const kRecordTag;     // "riverlet_session"
    static const char* const kServerListTag; // "server_list"

    RiverletSession();
    ~RiverletSession() override;
    // Takes the other's session record and (when it has any) servers through
    // its record form; brand id, user name and events stay.
    RiverletSession& operator=(const RiverletSession& other);
    RiverletSession(const RiverletSession&) = delete;

    // The session record becomes a copy of the login answer; a single channel is selected.
    void SetRecord(const zRecord& answer);
    const zRecord& Record() const { return *fSession; }
    zRecord* Channels() const;
    int ChannelCount() const;
    const char* BrandID() const;
    bool HasValidSessionID() const;
    const char* SessionID() const;
    bool HasValidUserID() const;
    const char* UserID() const;

    void SelectChannel(const char* code);
    const char* SelectedChannelCode() const;
    zRecord* SelectedChannelRecord() const;
    const char* SelectedChannelTitle() const;

    void SetCredentials(const char* userName);
    const char* UserName() const;

    void AddServer(const char* code, const char* url);
    void ClearServers();
    int ServerCount() const;
    // The selected channel's server into url ("" when none); answers its text.
    const char* GetServer(zString& url) const;

    void SetEventsRecord(const zRecord& events);
    zRecord* EventsForSelectedChannel() const;
    const zRecord& CurrentEvent() const { return *fCurrentEvent; }

    // Writes the keys an output streaming to the service needs; every call
    // draws a new stream name number.
    void PrepareOutputNetworkRecord(zRecord& record) const;

    int Read(const zRecord& record, unsigned int index) override;
    // Without append nothing is written (-1).
    int Write(zRecord& record, bool append) override;

private:
    void select_single_channel();
    void write_form(zRecord& record) const;

    zRecord* fSession;
    zString* fBrandID;
    zString* fSelected;
    zString* fUserName;
    zKeyValueRecord* fServers;
    zRecord* fEvents;
    zRecord* fCurrentEvent;
};
