#pragma once

class zRecord;
class zString;

// What the live-event automation of the output panel asks of the video
// service: its client (sign-in, event cache, start and stop) and its
// destination glass (settings of one output, event reload, last status).
class gxmLiveEventService {
public:
    static constexpr const char* kStatusDone = "Done";
    static constexpr const char* kStatusError = "Error";

    virtual ~gxmLiveEventService() = default;
    virtual bool IsLoggedIn() = 0;
    // The event's record in the client's cache; false when it is not there.
    virtual bool GetEventForID(const char* eventID, zRecord& out) = 0;
    // The id, title and status ("live", "liveStarting", ...) of an event
    // record as the service's client caches it.
    virtual void DescribeEvent(const zRecord& event, zString& id, zString& title, zString& status);
    virtual void StartLiveEvent(const char* eventID) = 0;
    virtual void StopLiveEvent(const char* eventID) = 0;
    // The status of the last request ("" while it runs); clear empties it.
    virtual void GetLastStatus(zString& out, bool clear) = 0;
    virtual void ReloadEvent() = 0;
    virtual void SetGlassSettings(const zRecord& output) = 0;
    virtual void GetGlassSettings(zRecord& output) = 0;
    virtual bool FullyConfigured(const zRecord& output) = 0;
};
