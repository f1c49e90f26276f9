#pragma once

#include "zString.h"

#include <memory>
#include <vector>

class gxVidmoorCategoryRec;
class gxVidmoorDestinationRec;
class gxVidmoorEventRec;
class gxVidmoorFlatEventRec;
class gxVidmoorIngestionStreamRec;
class zRecord;

// The video service's client: the enumerations and their texts, shared by the
// service's records, its client and its dialogs, and the state every client
// keeps (status, sign-in results, cached broadcasts, busy flag, the four HTTP
// verbs). The instance operations live with the concrete client
// (gxVidmoorAPI_v3, outputs/Settings/src). Main thread only.
class gxVidmoorAPI {
public:
    // Ingestion formats; -1 stands for an unrecognised format.
    enum eFormatType : int {
        kFormatUnknown = -1,
        kFormat240p = 17,
        kFormat360p = 18,
        kFormat480p = 19,
        kFormat720p = 27,
        kFormat1080p = 29,
    };
    // Privacy of a broadcast; -1 for an unrecognised status.
    enum ePrivacyStatus : int {
        kPrivacyUnknown = -1,
        kPrivacyPublic = 0,
        kPrivacyUnlisted = 1,
        kPrivacyPrivate = 2,
    };

    static constexpr const char* kStatusDone = "Done";
    static constexpr const char* kStatusError = "Error";
    static constexpr const char* kStatusUser = "UserProfile";
    static constexpr const char* kStatusNotLoggedIn = "Not Logged In";
    // Seconds without progress before a request fails.
    static constexpr int kRequestTimeout = 10;

    // "240p" ... "1080p", compared exactly; -1 for anything else (and no text).
    static int formatTypeForName(const char* name);
    // The name of a format; null for a value without one.
    static const char* nameForFormatType(int format);
    // "public", "unlisted" or "private" in any case; -1 for anything else.
    static int status_from_string(const char* text);
    // The lower-case text of a status; null outside 0 to 2.
    static const char* status_to_string(int status);

    gxVidmoorAPI();
    virtual ~gxVidmoorAPI();
    gxVidmoorAPI(const gxVidmoorAPI&) = delete;
    gxVidmoorAPI& operator=(const gxVidmoorAPI&) = delete;

    // New wrappers over the record (the caller deletes them; they never own it).
    virtual gxVidmoorEventRec* EventFactory(zRecord& record) = 0;
    virtual gxVidmoorDestinationRec* DestinationFactory(zRecord& record) = 0;
    virtual gxVidmoorIngestionStreamRec* StreamFactory(zRecord& record) = 0;
    virtual gxVidmoorFlatEventRec* FlatEventFactory(zRecord& record) = 0;
    virtual gxVidmoorCategoryRec* CategoryFactory(zRecord& record) = 0;

    // Starts a sign-in whose result record goes to the observer with 'what' =
    // the kind; every later request result goes to that observer too.
    virtual void LoginOAuth2(int observerID, unsigned what, bool useSaved) = 0;
    // Keeps a copy of a sign-in result record.
    virtual void SetLoginResults(const zRecord* results);
    virtual bool IsLoginResultsEmpty();
    virtual bool IsLoggedIn() = 0;
    virtual bool IsBusy() { return fBusy; }

    virtual void GetLiveStreamingEvents(const char* filter, int page) = 0;
    virtual void ClearEvents() = 0;
    virtual int GetEventCount();
    virtual bool HasEvents();
    // The paging of an answer: adds its "resultsPerPage" to the running count.
    virtual void GetResultInfo(const zRecord& answer, int& totalResults, int& startIndex, int& perPage) = 0;
    virtual void StartLiveEvent(const char* id) = 0;
    virtual void StopLiveEvent(const char* id) = 0;
    virtual void UpdateLiveStreamingInfo(const zRecord& flatEvent) = 0;
    virtual void DeleteEvent(const char* id) = 0;
    virtual void CreateNewEvent(const zRecord& flatEvent, int streamFormat) = 0;
    virtual void CreateNewIngestionStream(const char* title, const char* description, int format,
                                          const char* bindToEventID) = 0;
    virtual zRecord* FindUnboundedStreamWithFormat(int format) = 0;
    virtual zRecord* FindUnboundedStream() = 0;
    virtual bool IsStreamBoundedToEvent(const char* streamID) = 0;
    virtual void BindEventWithStream(const char* eventID, const char* streamID) = 0;
    virtual void UnbindEventFromStream(const char* eventID) = 0;
    virtual void DeleteIngestionStream(const char* id) = 0;
    virtual void FillDefaultEventParameters(zRecord& out) = 0;
    virtual bool GetFlatEventInfo(int index, zRecord& out) = 0;
    virtual zRecord* GetStreamAt(unsigned index) = 0;
    virtual unsigned GetStreamCount() = 0;
    // The cached broadcast whose "id" equals (any letter case); none for no id.
    virtual zRecord* GetEventForID(const char* id);
    virtual void RequestUserProfile() = 0;
    // One request result; the base step settles the busy flag. Always true.
    virtual bool HandleResponse(unsigned what, zRecord* message, zRecord* result, zRecord* extra);

    const char* username() const { return fUsername.Str(); }
    // The status, handed over once: it is empty afterwards.
    zString status();
    const char* GetStatusMessage() const { return fStatusMessage.Str(); }
    int ObserverID() const { return fObserverID; }

protected:
    // Requests to the service: the path is appended to the API endpoint.
    virtual void execute_get(unsigned what, const char* path);
    virtual void execute_put(unsigned what, const char* path, const char* body);
    virtual void execute_post(unsigned what, const char* path, const char* body);
    virtual void execute_delete(unsigned what, const char* path);
    // Appends the listed broadcasts of an answer that have not ended.
    virtual void addEventsToEventRecord(const zRecord& answer);
    void execute(unsigned method, unsigned what, const char* path, const char* body);
    void set_status(const char* status, const char* message = nullptr);

    zString fUsername;
    zString fStatus{kStatusNotLoggedIn};
    zString fStatusMessage;
    std::unique_ptr<zRecord> fLoginResults;
    int fObserverID = 0;
    std::vector<std::unique_ptr<zRecord>> fEvents;
    bool fBusy = false;
};
