#pragma once

#include "gxActions.h"
#include "gxGlass.h"
#include "gxmLiveEventService.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <atomic>
#include <map>
#include <mutex>

class eDialogOptions;
class gxmReplayCallbackInterface;

// The output controls of one document window: broadcast, record, virtual
// camera, plug-in outputs and replay controls, their menus, the reconnects
// of outputs that stopped on a stream error, the statistics line and the
// live-event automation. Every start and stop goes to the document's action
// layer, which reports back by posted messages. Main thread only.
class gxmExportGlass : public gxGlass {
public:
    using gx_output_type = gxActionsInterface::gx_output_type;

    // Dialog ids.
    static constexpr int kOutputErrorAlert = static_cast<int>(z4CC("bBxx"));
    static constexpr int kReplayAlert = static_cast<int>(z4CC("gxIS"));
    static constexpr int kCloseAlert = static_cast<int>(z4CC("clsB"));
    static constexpr int kStopEventsAlert = static_cast<int>(z4CC("eVMS"));
    static constexpr int kEventStartingAlert = static_cast<int>(z4CC("VMsB"));
    // Messages besides the action layer's output states.
    static constexpr unsigned kStreamError = z4CC("stER");
    // The virtual camera's shared-memory writer failed.
    static constexpr int kVirtualCameraWriterError = -61301;

    // The replay callback (may be null) is handed on unchanged to the replay shots it creates.
    gxmExportGlass(gxBasket& basket, gxmReplayCallbackInterface* replay);
    ~gxmExportGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void Ticker_Tick(long long milliseconds) override;
    void Menu_RebuildItem(zRecord& item, const char* menuName, const char* command) override;
    void State_CloseRequest() override;
    void WindowModalAlert_Response(int what, int button, bool checked) override;
    void WindowModalCustom_Response(int what, const zRecord& response) override;

    // Starts or stops every output of a type; failed (may be null) is set
    // only when a start or stop failed and its alert was shown.
    void toggle_output(gx_output_type type, bool* failed);
    void broadcast_toggle(bool* failed) { toggle_output(gxActionsInterface::gx_output_broadcast, failed); }
    void virtual_camera_toggle();
    void sdk_dynamic_output_toggle();
    void replay_toggle();
    void update_replay_buttons();
    void throwInstantReplayDialog();
    void create_replay_shot();
    // Whether replay starts and stops with this output (the replay settings).
    bool replay_activation(gx_output_type type);
    void set_broadcast_recording_icons(gx_output_type type, bool on);
    void update_broadcast_recording_icons(gx_output_type type);
    void show_output_error_alert(const zRecord& error, bool editAllowed);
    void StopAllOutput(bool* pending);
    // For a quit nobody answers: every output stops at once (files finished),
    // nothing waits to reconnect and no alert shows.
    void stop_all_without_questions();
    bool IsDoingAnyOutput();

    // Reconnects and statistics.
    void stream_error_received(const zRecord& error);
    void stop_or_reconnect_output(int code, unsigned uniqueID);
    void addOutputToReconnectList(unsigned uniqueID);
    bool removeOutputFromReconnectList(unsigned uniqueID);
    // Takes every broadcast output off the reconnect lists, stopping an
    // attempt under way: true when one was waiting.
    bool cancel_broadcast_reconnects();
    bool removeOutputFromReconnectInProgressList(unsigned uniqueID);
    // Whether a start's answer is that of the output's reconnect attempt
    // under way (which it then ends); false for the answer of an earlier start.
    bool take_attempt_answer(unsigned uniqueID, const zRecord& answer);
    // Whether an answer numbered SERIAL answers a start asked after the output was lost.
    bool started_after_loss(unsigned uniqueID, unsigned serial);
    bool isOutputInReconnectList(unsigned uniqueID);
    bool isAnyOutputReconnecting() const { return fReconnectCount.load() != 0; }
    int incrementReconnectCount(unsigned uniqueID);
    // From the main window's ticker; the statistics under the GUI write lock.
    void HandleReconnect();
    void HandleStatsDisplay();
    // Copies of the lists, in order.
    void ReconnectIDs(zList<unsigned>& out);
    void InProgressIDs(zList<unsigned>& out);
    int InProgressCount() const { return fInProgressCount.load(); }
    bool AlertsEnabled() const { return fAlertsEnabled; }

    // The live-event automation's service (not owned; null: none).
    void SetLiveEventService(gxmLiveEventService* service) { fService = service; }
    int LiveEventState() const { return fEventState; }
    // One step of the automation at the time t in milliseconds.
    void LiveEventStep(long long t);
    int StartedEventCount() const { return fStartedEvents.ChildCount(); }

    // Texts of the panel's views.
    // A replay mark-in (microseconds) as "hh:mm:ss".
    static void FormatMarkIn(long long microseconds, zString& out);
    // A frame rate with "%.2f", a trailing ".00" cut; empty at 0 or below.
    static void FormatFrameRate(float rate, zString& out);
    // Bytes per second as kilobits per second, in 32-bit arithmetic.
    static int KilobitsPerSecond(int bytesPerSecond);
    // The colour of a CPU (cpu true) or memory load in percent.
    static unsigned LoadColour(float percent, bool cpu);

protected:
    // The window's alert; a test replaces it to see what would be asked.
    virtual int alert(eDialogOptions& options);
    // Runs a command of the window (through the window's command path).
    virtual void trigger(const char* command);
    // The output settings window for this document.
    virtual void open_output_settings();
    // Microseconds now, for the reconnect passes and the statistics.
    virtual long long now_microseconds();
    // Whether the system offers what the virtual camera needs (eCocoa).
    virtual bool virtual_camera_installed();
    // Opens a file with the desktop's application for it.
    virtual void open_path(const char* path);

private:
    gxActions& actions() const;
    gxAppFunctions* app() const;
    int app_int(const char* key, int dflt);
    bool app_bool(const char* key, bool dflt);
    void toggle_one_output(const char* command);
    void stop_events_answer(bool stop);
    bool events_pending() const;
    void set_view_icon(const char* view, const char* icon);
    bool broadcast_toggle_questions();
    // Another open document runs the plug-in output with that GUID.
    bool plugin_output_elsewhere(const char* guid);

    gxmReplayCallbackInterface* fReplay;
    zRecord fPanelOutput;
    int fBroadcastingLight = 0;
    int fRecordingLight = 0;
    bool fClosing = false;
    bool fAlertsEnabled = true;

    // Reconnects.
    zList<unsigned> fReconnect;
    std::atomic<int> fReconnectCount{0};
    zList<unsigned> fInProgress;
    std::atomic<int> fInProgressCount{0};
    std::recursive_mutex fListLock;
    long long fLastReconnectPass = 0;
    std::map<unsigned, int> fAttempts;
    // The start number of each attempt under way (the action layer's).
    std::map<unsigned, unsigned> fAttemptSerial;
    // Each waiting output's latest start when its stream was lost: an answer
    // to a later start (the user's own) ends the wait as well.
    std::map<unsigned, unsigned> fLostSerial;
    // Why each waiting output is not running: the stream error that stopped
    // it, then the failure of its latest attempt. Shown when the attempts run out.
    std::map<unsigned, zRecord> fReconnectErrors;

    // Statistics and blinking.
    long long fLastStats = 0;
    bool fStatsUnavailableShown = false;
    bool fBlinkRestart = false;
    long long fLastBlink = -1;
    bool fBlinkPhase = false;

    // Live events.
    gxmLiveEventService* fService = nullptr;
    // The service the panel made for itself in the program (none in tests).
    gxmLiveEventService* fOwnedService = nullptr;
    int fEventState = 0;
    zRecord fCandidates;
    zRecord fStartedEvents;
    int fNextCandidate = 0;
    long long fLastStep = 0;
    long long fStepInterval = 0;
    zString fLastStartedID;
    zString fCurrentEventID;
};
