#pragma once

#include "gxVidmoorAPI.h"

#include <memory>
#include <string>
#include <vector>

class gxOAuth2SignIn;

// The client of the video service's live-streaming API (JSON over HTTPS):
// loads the account's broadcasts, streams, video data and categories into
// cached records and creates, updates, deletes, starts and stops broadcasts
// and their ingestion streams. Every request runs on a background HTTP
// session and returns at once; its result reaches the observer given at
// sign-in, which hands it to HandleResponse on the main thread. Statuses tell
// the observer what a chain of requests is doing and how it ended.
class gxVidmoorAPI_v3 : public gxVidmoorAPI {
public:
    // Results per page of every listing.
    static constexpr int kMaxResults = 50;

    gxVidmoorAPI_v3();
    ~gxVidmoorAPI_v3() override;

    gxVidmoorEventRec* EventFactory(zRecord& record) override;
    gxVidmoorDestinationRec* DestinationFactory(zRecord& record) override;
    gxVidmoorIngestionStreamRec* StreamFactory(zRecord& record) override;
    gxVidmoorFlatEventRec* FlatEventFactory(zRecord& record) override;
    gxVidmoorCategoryRec* CategoryFactory(zRecord& record) override;

    void LoginOAuth2(int observerID, unsigned what, bool useSaved) override;
    bool IsLoggedIn() override;

    void GetLiveStreamingEvents(const char* filter, int page) override;
    void ClearEvents() override;
    void GetResultInfo(const zRecord& answer, int& totalResults, int& startIndex, int& perPage) override;
    void StartLiveEvent(const char* id) override;
    void StopLiveEvent(const char* id) override;
    void UpdateLiveStreamingInfo(const zRecord& flatEvent) override;
    void DeleteEvent(const char* id) override;
    void CreateNewEvent(const zRecord& flatEvent, int streamFormat) override;
    void CreateNewIngestionStream(const char* title, const char* description, int format,
                                  const char* bindToEventID) override;
    zRecord* FindUnboundedStreamWithFormat(int format) override;
    zRecord* FindUnboundedStream() override;
    bool IsStreamBoundedToEvent(const char* streamID) override;
    void BindEventWithStream(const char* eventID, const char* streamID) override;
    void UnbindEventFromStream(const char* eventID) override;
    void DeleteIngestionStream(const char* id) override;
    void FillDefaultEventParameters(zRecord& out) override;
    bool GetFlatEventInfo(int index, zRecord& out) override;
    zRecord* GetStreamAt(unsigned index) override;
    unsigned GetStreamCount() override;
    void RequestUserProfile() override;
    bool HandleResponse(unsigned what, zRecord* message, zRecord* result, zRecord* extra) override;

    // ids given: those streams; none: the account's own streams.
    void GetLiveStreamingObjects(const std::vector<std::string>* ids, int page);
    // Asks for the streams the cached broadcasts are bound to; false when none is.
    bool GetBoundedStream(int page);
    void GetVideoData(int page);
    void GetVideoCategories();
    void TransitionToTest(const char* id);
    void TransitionToLive(const char* id);
    void CheckBroadcastStatus(const char* id);
    void UpdateLiveBroadcastData(const zRecord& flatEvent);
    void UpdateVideoData(const zRecord& flatEvent);
    zRecord* StreamWithID(const char* id);
    zRecord* GetAssociatedLiveStream(zRecord& broadcast);
    const zRecord& Categories() const { return *fCategories; }

    // A time rounded up to the next half hour (minute 0 stays), carried into
    // the day, month and year; a new event starts at now (UTC) so rounded.
    static void RoundUpToHalfHour(int& year, int& month, int& day, int& hour, int& minute);

    // The JSON body of a new stream; the texts are written as JSON strings.
    static std::string StreamBody(const char* title, const char* description, const char* formatName);

protected:
    // Starts the sign-in component; a test replaces it.
    virtual void start_sign_in(int observerID, const zRecord& request, bool useSaved);

private:
    void addStreamsToStreamRecord(const zRecord& answer);
    void addVideoDataToEventsRecord(const zRecord& answer);
    void on_events(const zRecord& answer);
    void on_streams(const zRecord& answer);
    void on_videos(const zRecord& answer);
    void on_categories(const zRecord& answer);
    void on_video_updated(const zRecord& answer);
    void on_stream_created(const zRecord& answer);
    void ask_own_streams_or_data();
    void create_stream_for(const char* eventID, const char* eventTitle, int format);
    std::string broadcast_body(const zRecord& flat, bool withID, bool cachedDetails);
    // Counts a first page from zero; later pages go on from the running count.
    bool next_page(const zRecord& answer);

    std::vector<std::unique_ptr<zRecord>> fStreams;
    int fResultCount = 0;
    zString fPageToken;
    std::unique_ptr<zRecord> fCategories;
    std::unique_ptr<zRecord> fPendingEvent;
    bool fFetchingBoundStreams = false;
    std::unique_ptr<zRecord> fPlaceholderStream;
    zString fBroadcastToBind;
    int fPendingFormat = kFormatUnknown;
    // The first-page address of the stream listing in progress, and the status polls of a start.
    std::string fStreamListing;
    int fStatusPolls = 0;
    std::shared_ptr<gxOAuth2SignIn> fSignIn;
};
