#pragma once

#include "gxmReplayCallbackInterface.h"

#include "zList.h"
#include "zRecord.h"
#include "zSignalThread.h"
#include "ReplayOutputTargetFactory.h"
#include "gxMasterLayer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class bMediaDisplay;
class bShot;
class bTheaterShow;
class moClock;
class bOutputManager;
class gxAppFunctions;
class gxBasket;
class ReplayOutputTargetFactory;
class gxDocument;
class moOutputAccessor;
struct b_output_stats;
struct gxActions_GoQueue;
class Playlist_Playback_Timer;
class bAssetAccessorRO;
class moOutputAccessor;

class OutputSDKLibrary;
class zString;

// What the main window, the shot bins, the output controls and scripting ask
// of one open document's action layer.
class gxActionsInterface {
public:
    // The action layer's output kinds; an output record's "output_type" is
    // the kind plus one.
    enum gx_output_type : int {
        gx_output_disk = 0,
        gx_output_broadcast = 1,
        gx_output_unused = 2,
        gx_output_virtual_camera = 3,
        gx_output_sdk = 4,
        gx_output_replay = 5,
    };

    virtual ~gxActionsInterface() = default;

    // Does nothing.
    virtual void EmbedHRef(const char* ref) = 0;
    // Appends an observer id to the receivers of 'gxO+', 'gxO~' and 'gxO-';
    // never removed, and an id added twice hears every message twice.
    virtual void ObserveOutputStateChanges(int observer) = 0;
    // Queues a start of every enabled output of the kind in the document's
    // output list: 0, or -1 when the document has no outputs at all.
    virtual int StartOutputting(gx_output_type type, zRecord& error, moOutputAccessor* failed,
                                int observer) = 0;
    // Queues a start of one output on the signal thread: 0, or -1 when the
    // accessor is bound to no record. Results arrive at the observer as
    // 'gxOs' or 'gxOE'; the error record and failed accessor are not used.
    virtual int StartOutputting(const moOutputAccessor& output, zRecord& error, moOutputAccessor* failed,
                                int observer) = 0;
    // An output of the kind is starting or running.
    // Stops every active output of the kind: 0 (also without a session), an
    // error code, or -1 when nothing of the kind is active in the session.
    virtual int StopOutputting(gx_output_type type, zRecord& error, moOutputAccessor* failed) = 0;
    // Stops one output: 0 or an error code (the error record is filled).
    virtual int StopOutputting(moOutputAccessor& output, zRecord& error, moOutputAccessor* failed) = 0;
    virtual bool IsOutputting(gx_output_type type) = 0;
    // Any output is running (starting ones do not count).
    virtual bool IsOutputtingAnything() = 0;
    // The output (by its unique id) is starting or running.
    virtual bool IsOutputting(const moOutputAccessor& output) = 0;
    virtual bool IsStarting(const moOutputAccessor& output) = 0;
    virtual bool IsStartingAnything() = 0;
    // Every starting or running output other than a disk recording streams to
    // a host that ends with the domain (case-insensitive), and there is at
    // least one; an entry without a URL that splits makes it false.
    virtual bool IsOutputtingOnlyToDomain(const char* domain) = 0;
    virtual bool IsStarting(gx_output_type type) = 0;
    // Appends the unique id of every enabled output of the document's list
    // that is starting or running.
    virtual void OutputtingUniqueIDs(zList<int>& out) = 0;
    // Copies the document's first output with the unique id / the GUID (exact).
    virtual bool OutputForUniqueID(zRecord& out, int uniqueID) = 0;
    virtual bool OutputForGUID(zRecord& out, const char* guid) = 0;

    // Forwards to the document's output session; without one: -1 / false.
    // Statistics are -1 too while a recording or a broadcast is starting.
    virtual int GetStatistics(b_output_stats& out) = 0;
    virtual bool OutputRPC(int uniqueID, zRecord& request, zRecord& reply) = 0;
    virtual bool OutputStatisticsControl(int uniqueID, zRecord& request, zRecord& reply) = 0;
    virtual bool OutputInsertMetaDataIntoStream(int uniqueID, int mediaType, zRecord& metadata) = 0;
    virtual bool OutputDoesAutoReconnectOnError(int uniqueID, int code) = 0;
    // Enabled outputs of the kind among the document's own output settings.
    virtual int GetCountOfStreamToOutput(gx_output_type type) = 0;
    // Opens each running enabled broadcast of the session in the movie player.
    virtual void OpenAllRTSPStreams() = 0;
};

// The action layer of one open document. Output starts run one request at a
// time on its own "signal thread"; everything else runs on the caller's thread.
// Lock order: session lock, then state lock; messages are posted, never waited on.
class gxActions : public gxActionsInterface, public zSignalThread, public ReplaySegmentHousekeeper {
public:
    // One queued output start.
    struct Fuse {
        Fuse(gx_output_type t, const zRecord& list, const zRecord* notes, int obs);
        ~Fuse();
        Fuse(const Fuse&) = delete;
        Fuse& operator=(const Fuse&) = delete;

        gx_output_type type;
        zRecord outputs;      // one child output record per output
        zRecord* annotations; // owned, may be null
        int observer;         // receives 'gxOs' / 'gxOE'
        unsigned serial = 0;  // told in each answer as kStartSerialName
    };

    // Message kinds posted by the action layer.
    static constexpr unsigned int kOutputStarting = z4CC("gxO+");
    static constexpr unsigned int kOutputRunning = z4CC("gxO~");
    static constexpr unsigned int kOutputStopped = z4CC("gxO-");
    static constexpr unsigned int kOutputStarted = z4CC("gxOs");
    static constexpr unsigned int kOutputStartFailed = z4CC("gxOE");
    // The answers' number of the start they answer: an answer that arrives
    // after a later start of its output was asked for is told apart by it.
    static constexpr const char* kStartSerialName = "start_serial";

    // Starts the signal thread. The document, the program display, the live
    // show with the master clock and the application functions are the
    // basket's (a basket without a document leaves them to the setters).
    explicit gxActions(gxBasket& basket);
    // Stops the signal thread (waiting for a running start) and deletes every request.
    ~gxActions() override;
    gxActions(const gxActions&) = delete;
    gxActions& operator=(const gxActions&) = delete;

    // The output record's "output_type" for an action kind (outside 0..5: 1)
    // and back (outside 1..6: 0).
    static int ToOutputType(int actionType);
    static gx_output_type FromOutputType(int outputType);

    void EmbedHRef(const char* ref) override;
    void ObserveOutputStateChanges(int observer) override;
    int StartOutputting(gx_output_type type, zRecord& error, moOutputAccessor* failed, int observer) override;
    int StartOutputting(const moOutputAccessor& output, zRecord& error, moOutputAccessor* failed,
                        int observer) override;
    int StopOutputting(gx_output_type type, zRecord& error, moOutputAccessor* failed) override;
    int StopOutputting(moOutputAccessor& output, zRecord& error, moOutputAccessor* failed) override;
    bool IsOutputting(gx_output_type type) override;
    bool IsOutputtingAnything() override;
    bool IsOutputting(const moOutputAccessor& output) override;
    bool IsStarting(const moOutputAccessor& output) override;
    bool IsStartingAnything() override;
    bool IsOutputtingOnlyToDomain(const char* domain) override;
    bool IsStarting(gx_output_type type) override;
    void OutputtingUniqueIDs(zList<int>& out) override;
    bool OutputForUniqueID(zRecord& out, int uniqueID) override;
    bool OutputForGUID(zRecord& out, const char* guid) override;
    int GetStatistics(b_output_stats& out) override;
    bool OutputRPC(int uniqueID, zRecord& request, zRecord& reply) override;
    bool OutputStatisticsControl(int uniqueID, zRecord& request, zRecord& reply) override;
    bool OutputInsertMetaDataIntoStream(int uniqueID, int mediaType, zRecord& metadata) override;
    bool OutputDoesAutoReconnectOnError(int uniqueID, int code) override;
    int GetCountOfStreamToOutput(gx_output_type type) override;
    void OpenAllRTSPStreams() override;

    // Copies the document's first enabled virtual-camera output: 0, or -1
    // when there is none and create is false. With create one is added to
    // the document (its preset made by the application when missing).
    int GetVirtualCameraOutput(zRecord& out, bool create);
    // After a shot with replay recordings is deleted: the segments of those
    // recordings that no shot uses any more are removed, after a delay in
    // microseconds, on a thread of their own. 0 when the clean-up started.
    int RemoveUnusedReplaySegmentsLater(const zList<zString>& paths, unsigned delayMicros);
    // Deletes the segments of the recording that no shot of the live show
    // uses and that ended before time: 0 or the first error; 0 without a show.
    int ReplayDeleteNonActiveSegments(const char* manifestPath, long long time) override;
    ReplayOutputTargetFactory* ReplayFactory() const { return fReplayFactory; }

    // --- Going live ---------------------------------------------------------
    // How a go runs: at once on the caller's thread, or queued at the front
    // of the basket's worker thread (any value other than kGoSync).
    static constexpr int kGoSync = static_cast<int>(z4CC("sync"));
    static constexpr int kGoAsync = static_cast<int>(z4CC("asnc"));
    // Which shot of a layer a view names.
    static constexpr int kViewPreview = 1;
    static constexpr int kViewLive = 2;
    // IsShotInPreviewOrLive's answers.
    static constexpr int kShotLive = static_cast<int>(z4CC("live"));
    static constexpr int kShotInPreview = static_cast<int>(z4CC("prev"));

    // Takes the preview live. Transition 0 is the document's current one; a
    // negative duration is the document's transition duration. A queued go
    // with the same non-zero transition as one still waiting is dropped.
    void Go(gx_master_layer layer, bool allLayers, int transition, int mode, long long duration);
    // Takes the given shot assets live, one per layer 'mst0' to 'mst5'; a
    // value below 1 keeps that layer's live shot. -1, with nothing taken
    // live, when a shot cannot be read or was made for another layer.
    int GoLiveShot(const int shots[6], int transition, long long duration);
    // Puts each layer's selected shot into the preview.
    void GoPreview();
    // Puts a shot asset into the preview of a layer.
    void SendShotToLayer(int shotAsset, gx_master_layer layer);
    // Binds the view to the layer's live (kViewLive) or preview (kViewPreview)
    // shot; other views leave it unbound. Both answer 0.
    int GetShotForLayer(bShot& out, gx_master_layer layer, int view);
    int GetOriginalShotForLayer(bShot& out, gx_master_layer layer, int view);
    bool GetLayerVisiblity(gx_master_layer layer, int view);
    // The live view is changed by a transition to a copy of the live shot;
    // the preview's flag is set and, with auto-live on, the layer goes live.
    void SetLayerVisiblity(gx_master_layer layer, bool visible, int view);
    // Takes a live shot live again, without build-out and without duration.
    void FlushShotByShotID(int shotID);
    void FlushShotByShotAssetID(int shotAsset);
    // kShotLive, kShotInPreview or 0.
    int IsShotInPreviewOrLive(int shotAsset);
    // Items 2 and 3 of the switch menu name the two transition popups' choices.
    void RebuildSwitchMenu(zRecord& menu);

    // The program's current picture saved through the program display's
    // video ticker: its answer, 0 when the display has no video ticker.
    int SaveSnapshotOfStreamToFile(const char* path);
    // The program display's speaker mute (false without a display).
    bool IsAudioMutedToSpeaker();
    void SetAudioMutedToSpeaker(bool muted);

    // Hands the statistics observer to the output sessions.
    void SetStatisticsObserver(int observer);

    // Takes the oldest request and starts its outputs one at a time.
    void SignalThread_Tick() override;

    gxBasket& Basket() const { return fBasket; }
    // The document whose outputs are started and whose shots go live (not owned; null: none).
    void SetDocument(gxDocument* document) { fDocument = document; }
    gxDocument* Document() const { return fDocument; }
    // The program display output sessions are made over (not owned).
    void SetDisplay(bMediaDisplay* display) { fDisplay = display; }
    // The live show and the master clock replay housekeeping looks at (not owned).
    void SetLiveShow(bTheaterShow* show, moClock* clock) {
        fLiveShow = show;
        fClock = clock;
    }
    // The application's functions (not owned; null: none).
    void SetAppFunctions(gxAppFunctions* app) { fApp = app; }
    // The document's output list, one child per output: false when it has none.
    bool GetOutputList(zRecord& out);
    // The number of the latest start asked for the output (as its answers
    // carry it); 0 when none was asked.
    unsigned LatestStartSerial(int uniqueID);
    // Requests not yet taken by the signal thread.
    int QueuedRequestCount();
    // Requests not yet finished (a request is deleted when its tick ends).
    int OwnedRequestCount();

    // --- Output plug-in outputs and output menus ---------------------------
    // What a plug-in's create and delete callbacks get: this layer, the
    // plug-in's library and a scratch text. One per library, owned here.
    struct OutputSDKCreateRec {
        gxActions* actions;
        OutputSDKLibrary* library;
        std::string text;
    };
    // Registers for the outputs every loaded output plug-in announces.
    void LoadOutputSDKOutputs();
    // Adds an announced output to the document with its own hidden preset: 0 or -1.
    int OutputSDKCreateOutput(const char* guid, const char* displayName, const char* presetXML,
                              const char* description, OutputSDKLibrary& library);
    // The plug-in outputs' part of a menu: a separator and one item per enabled plug-in output.
    void OutputSDKRebuildOutputMenus(zRecord& menu);
    // The plug-in output a menu command names, and the action it carries.
    bool OutputForOutputSDKMenuCommand(zRecord& out, const char* command, zString& action);
    // The menu a plug-in output's plug-in gives for it: 0, or -1 (the menu left empty).
    int OutputSDKRebuildMenuForOutput(zRecord& menu, const char* guid);
    // "start" toggles the output, "disabled" does nothing, anything else goes to the plug-in.
    void HandleOutputSDKMenuCommand(const char* command, zRecord& error, moOutputAccessor* failed,
                                    int observer);
    // One start/stop item per enabled output of the kind after the menu's first item.
    void RebuildBroadcastSubMenu(zRecord& menu, gx_output_type type, zList<unsigned>& reconnecting);
    // The output a toggle item's command names.
    bool OutputForMenuCommand(zRecord& out, const char* command);
    // Contexts handed to the plug-ins; they live as long as this layer.
    const std::vector<std::unique_ptr<OutputSDKCreateRec>>& OutputSDKContexts() const {
        return fOutputSDKContexts;
    }

private:
    std::vector<std::unique_ptr<OutputSDKCreateRec>> fOutputSDKContexts;

public:
    // --- end of output plug-in outputs and output menus ---------------------

protected:
    // The six entries of one transition of the master layers.
    struct GoEntries;
    // The go itself, on whichever thread runs it.
    void go(gx_master_layer layer, bool allLayers, int transition, long long duration);
    // Builds out the outgoing plug-in sources, then schedules the
    // transition and signals a go action.
    void transition(GoEntries& entries, long long duration, int programTransition, const zRecord* data);
    // The source plug-ins' build-out: the duration a source asks for
    // (microseconds, 0 for none), its build-out event, and the wait between
    // two events. Tests replace them to watch the schedule.
    virtual long long build_out_duration(const char* uniqueID);
    virtual void send_build_out(const char* uniqueID);
    virtual void build_out_wait(long long microseconds);

    // Every enabled output of the list and kind becomes starting, then the
    // request joins the queue and the signal thread is woken.
    void queue_request(gx_output_type type, const zRecord& list, const zRecord* annotations, int observer);
    // Starts one output of a request on the signal thread, under the session
    // lock: makes the session when there is none, then adds and starts the
    // output's destination: 0, or an output error code (the error record may
    // gain the destination's fields). A class that replaces it stops the
    // signal thread in its own destructor, before its part of the object is gone.
    virtual int start_output(const Fuse& request, zRecord& output, zRecord& error);
    // Creates the output-target outputs of the enabled outputs of the kind.
    void create_target_outputs(const zRecord& list, int outputType);
    // Adds and starts the destination of one output (session lock held).
    int start_output_with_list(zRecord& list, int outputType, const zRecord* annotations, zRecord& error,
                               moOutputAccessor* failed);
    void add_destination_fields(const moOutputAccessor& output, zRecord& error);
    // The output plug-in's own words for why its output failed, as "output_sdk_error".
    void add_output_sdk_error(const moOutputAccessor& output, zRecord& error);
    void end_session();

    // Output state changes, each told to every state observer.
    void output_starting(const zRecord& output);
    void output_running(const zRecord& output);
    void output_stopped(const zRecord& output);

    std::recursive_mutex& SessionLock() { return fSessionLock; }
    // Both used only under the session lock; the id is 0 without a session.
    bOutputManager* OutputManager() const { return fOutputManager; }
    int SessionID() const { return fSessionID; }
    void set_session_id(int id) { fSessionID = id; }

private:
    bool find_in(const zRecord* outputs, int uniqueID, int outputType) const;
    bool fTickHadSession = false; // signal thread only
    void tell_observers(unsigned int what, const zRecord& output);
    bTheaterShow* live_show() const;
    // The document's current transition asset, or 0.
    int current_transition();
    // Program transition (media type 12: its id and data) or per-layer one.
    void split_transition(int transition, int& program, int& perLayer, const zRecord*& data);
    void prepare_entry(GoEntries& entries, int index, int showLayer, int takenLayer, bool allLayers,
                       int perLayer, bShot& view);
    void warm(bShot& shot, int showLayer);
    // Warms the shot just put in preview on the worker thread, behind any go,
    // so that its go finds its renderers ready.
    void queue_preview_warm(int shotID, int showLayer);
    static void run_queued_go(void* item, int key);
    static void run_queued_warm(void* item, int key);

    gxBasket& fBasket;
    gxDocument* fDocument = nullptr;
    bMediaDisplay* fDisplay = nullptr;
    bTheaterShow* fLiveShow = nullptr;
    moClock* fClock = nullptr;
    gxAppFunctions* fApp = nullptr;
    ReplayOutputTargetFactory* fReplayFactory; // one reference
    bOutputManager* fOutputManager;
    int fSessionID = 0;
    zList<Fuse*> fRequestOwners;
    zList<Fuse*> fRequests;
    // Under the request lock: the last start number given, and each output's latest.
    unsigned fLastStartSerial = 0;
    std::map<int, unsigned> fLatestStart;
    std::recursive_mutex fRequestLock;
    std::recursive_mutex fSessionLock;
    std::recursive_mutex fStateLock;
    zList<int> fStateObservers;
    zRecord* fStarting;
    zRecord* fRunning;
    // Queued gos not yet run; the basket's worker thread stops before this
    // layer is deleted.
    gxActions_GoQueue* fGoQueue;

public:
    // --- Playlists, duplication, workspace defaults and replay ----------------
    // (gxActionsPlaylist.cpp, gxActionsReplay.cpp)
    enum gx_workspace_type : unsigned {
        gx_workspace_filter = 0x76466C74u,   // 'vFlt'
        gx_workspace_document = 0x76446F63u, // 'vDoc'
        gx_workspace_editor = 0x76456474u,   // 'vEdt'
    };
    // Plays the playlist on its layer's slot, starting the timer first: 0,
    // or -1 for an unreadable playlist, a layer without slot or one already playing.
    int StartPlaylistPlayback(int playlistAsset);
    int ResetCurentPlaybackTime(int playlistAsset);
    int StopPlaylistPlaybackByAssetID(int playlistAsset);
    // How long the live member of the layer's playlist has played (0: none).
    int GetCurrentPlaylistShotPlaybackTime(gx_master_layer layer, long long* out);
    // The playback timer, made on first use.
    Playlist_Playback_Timer* PlaylistTimer();
    // A copy of the shot asset (a playlist with copies of its members): the
    // new asset id, or 0. Without a name the copy gets a "copy of" name.
    int DuplicateShot(int shotAsset, const char* name);
    // The named entry of the resources' "filters.xml" / first child of the
    // entry of "criteria.xml": 0 or -1.
    int LoadFilterPopoup(const char* name, zRecord& out);
    int LoadCriteriaByName(const char* name, zRecord& out);
    int GetWorkspaceDefault(gx_workspace_type workspace, zRecord& filterState);
    int GetSocialMediaSettings(zRecord& out, bool fillDefaults);
    // The document's replay output (made from the preferences or the
    // defaults when create is set): 0 or -1.
    int GetReplaySettings(zRecord& out, bool create);
    int SetReplaySettings(const zRecord& settings);
    bool ToggleReplay(zRecord& error, moOutputAccessor* failed, int observer);
    void ReplayMarkIn();
    long long GetReplayMarkIn();
    void ReplayMarkInClear();
    // A shot playing the end of the replay recording (from the mark-in when
    // one is set): 0, or -1 when no recorder runs or no shot could be made.
    int CreateReplayShot(bShot& shot, int* fileAsset, gxmReplayCallbackInterface& callback);

private:
    // Stops and deletes the playback timer when the action layer goes.
    struct PlaylistState {
        Playlist_Playback_Timer* timer = nullptr;
        std::recursive_mutex lock; // guards making the timer
        int replayFile = 0;        // the replay manifest's file asset
        long long markIn = -1;
        PlaylistState();
        ~PlaylistState();
        PlaylistState(const PlaylistState&) = delete;
        PlaylistState& operator=(const PlaylistState&) = delete;
    } fPlaylists;
    // The playlist side of a go: a member keeps or becomes its playlist's
    // choice (gxActionsLive.cpp).
    void prepare_playlist_entry(int showLayer, bShot& view);
    void make_active_in_playlist(int asset);
    // The shot id to take live for a given shot asset: a playlist that is
    // not live starts playing and gives its active member's.
    int playlist_shot_to_take(int shotAsset, const bAssetAccessorRO& asset);
    // --- end of playlists, duplication and replay ---
};
