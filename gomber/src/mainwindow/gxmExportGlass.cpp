#include "gxmExportGlass.h"
#include "gxVidmoorLiveEventService.h"
#include "gxVidmoorDestinationGlass.h"
#include "bShot.h"

#include "bDocument.h"
#include "bLauncher.h"
#include "bOutputManager.h"
#include "eCocoa.h"
#include "eDialog.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eResources.h"
#include "eView.h"
#include "eWindowManager.h"
#include "gxApp.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxOutputErrors.h"
#include "gxOutputUtils.h"
#include "moOutputAccessor.h"
#include "zColor.h"
#include "zTime.h"
#include "zTrace.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned kAlt = z4CC("alt.");
constexpr unsigned kIcon = z4CC("icon");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kButton = z4CC("bttn");
constexpr char kQuiet = 2;

constexpr const char* kToggleOnePrefix = "cmd_broadcast_toggle_";
constexpr const char* kVideoSizePrefix = "cmd_virtualcamera_video_";
constexpr const char* kMatchCanvas = "cmd_virtualcamera_video_matchcanvas";
constexpr const char* kOutputItemPrefix = "cmd_output_sdk_item";
constexpr const char* kOutputMenuPrefix = "cmd_output_sdk_menu";

// Holds a lock for one scope.
using Hold = std::lock_guard<std::recursive_mutex>;

// The glass's GUI write lock over a scope.
class WriteLock {
public:
    explicit WriteLock(eGlass& glass) : fGlass(glass) { fGlass.LockWrite(); }
    ~WriteLock() { fGlass.UnlockWrite(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    eGlass& fGlass;
};

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

void remove_value(zList<unsigned>& list, unsigned value) {
    while (list.Contains(value))
        list.Remove(value);
}

const zColor kGrey(106, 106, 106, 255);

} // namespace

gxmExportGlass::gxmExportGlass(gxBasket& basket, gxmReplayCallbackInterface* replay)
    : gxGlass(basket), fReplay(replay) {}

gxmExportGlass::~gxmExportGlass() {
    delete fOwnedService;
}

gxActions& gxmExportGlass::actions() const {
    return *Basket().Actions();
}

gxAppFunctions* gxmExportGlass::app() const {
    return Basket().AppFunctions();
}

int gxmExportGlass::app_int(const char* key, int dflt) {
    zRecord* info = app() ? app()->ApplicationInfo() : nullptr;
    return info ? info->AsInt32(key, dflt) : dflt;
}

bool gxmExportGlass::app_bool(const char* key, bool dflt) {
    zRecord* info = app() ? app()->ApplicationInfo() : nullptr;
    return info ? info->AsBool(key, dflt) : dflt;
}

// ---- Installing ------------------------------------------------------------

void gxmExportGlass::InstallHandlers() {
    LockRead();
    fBroadcastingLight = ViewIDByName("gxm_broadcasting_led");
    fRecordingLight = ViewIDByName("gxm_recording_led");
    UnlockRead();
    if (sizeof(void*) == 8) {
        WriteLock hold(*this);
        if (int group = ViewIDByName("gxm_memory_group")) DataToScreen_SetVisibility(group, false);
    }
    actions().ObserveOutputStateChanges(SashObserverID());
    // The live-event automation talks to the video service through a
    // destination glass of its own, embedded so that its requests report here.
    if (!fService && Purse())
        if (gxAppFunctions* application = app()) {
            auto* service = new gxVidmoorDestinationGlass(*Purse(), application);
            service->SetShowErrorDialogs(false);
            EmbedGlass(service);
            fOwnedService = new gxVidmoorLiveEventService(*service);
            SetLiveEventService(fOwnedService);
        }
}

void gxmExportGlass::RemoveHandlers() {
    fCandidates.RemoveAndDeleteAllChildren();
    fStartedEvents.RemoveAndDeleteAllChildren();
}

// ---- Commands --------------------------------------------------------------

bool gxmExportGlass::HandleCommand(const char* command) {
    if (!command) return false;
    zRecord error;
    moOutputAccessor panel(&fPanelOutput);
    if (same(command, "cmd_open_broadcast_settings")) {
        open_output_settings();
    } else if (same(command, "cmd_edit_encoder")) {
        zString preset;
        zRecord settings;
        if (Document()) Document()->GetExportSettings(preset, settings);
        if (gxAppFunctions* application = app())
            application->OpenEncoderPresetWindow(preset.Str() && *preset.Str() ? preset.Str() : nullptr,
                                                 false, nullptr);
    } else if (same(command, "cmd_broadcast_toggle")) {
        if (actions().IsOutputting(gxActionsInterface::gx_output_broadcast) && !broadcast_toggle_questions())
            return true;
        // A broadcast waiting to reconnect shows as on: the button ends the
        // wait and stops what else broadcasts, and starts nothing (an attempt
        // under way counts as broadcasting, so the plain toggle could start
        // the broadcast again once the attempt failed).
        if (cancel_broadcast_reconnects()) {
            if (actions().IsOutputting(gxActionsInterface::gx_output_broadcast)) {
                fAlertsEnabled = false;
                actions().StopOutputting(gxActionsInterface::gx_output_broadcast, error, &panel);
                fAlertsEnabled = true;
            }
            update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
            update_broadcast_recording_icons(gxActionsInterface::gx_output_disk);
            return true;
        }
        toggle_output(gxActionsInterface::gx_output_broadcast, nullptr);
    } else if (same(command, "cmd_virtualcamera_toggle")) {
        virtual_camera_toggle();
    } else if (starts_with(command, kVideoSizePrefix)) {
        if (!app()) return true;
        if (same(command, kMatchCanvas)) {
            app()->SetVirtualCameraVideoPrefs(100, 100, true);
        } else {
            int width = 0, height = 0;
            if (std::sscanf(command, "cmd_virtualcamera_video_%dx%d", &width, &height) == 2 && width > 0 &&
                height > 0)
                app()->SetVirtualCameraVideoPrefs(static_cast<unsigned>(width), static_cast<unsigned>(height),
                                                  false);
        }
    } else if (same(command, "cmd_virtualcamera_audio_toggle")) {
        bool audio = false;
        if (app() && app()->GetVirtualCameraAudioPrefs(&audio, nullptr) == 0) {
            audio = !audio;
            app()->SetVirtualCameraAudioPrefs(&audio, nullptr);
        }
    } else if (same(command, "cmd_virtualmicrophone_toggle")) {
        bool microphone = false;
        if (app() && app()->GetVirtualCameraAudioPrefs(nullptr, &microphone) == 0) {
            microphone = !microphone;
            app()->SetVirtualCameraAudioPrefs(nullptr, &microphone);
            eDialogOptions options(0, ePatois::Lookup("p_restart_to_apply_change"), "", true);
            alert(options);
        }
    } else if (starts_with(command, kOutputItemPrefix)) {
        actions().HandleOutputSDKMenuCommand(command, error, &panel, SashObserverID());
    } else if (starts_with(command, kToggleOnePrefix)) {
        toggle_one_output(command);
    } else if (same(command, "cmd_save_to_disk_toggle")) {
        toggle_output(gxActionsInterface::gx_output_disk, nullptr);
    } else if (same(command, "cmd_activate_replay")) {
        replay_toggle();
    } else if (same(command, "cmd_create_replay_shot")) {
        create_replay_shot();
    } else if (same(command, "cmd_replay_mark_in")) {
        if (actions().IsOutputting(gxActionsInterface::gx_output_replay)) {
            if (actions().GetReplayMarkIn() == -1)
                actions().ReplayMarkIn();
            else
                actions().ReplayMarkInClear();
        }
        update_replay_buttons();
    } else if (same(command, "cmd_replay_settings")) {
        throwInstantReplayDialog();
    } else {
        return false;
    }
    return true;
}

void gxmExportGlass::open_output_settings() {
    if (gxAppFunctions* application = app())
        application->OpenOutputSettingsWindow(&Basket(), nullptr, nullptr);
}

void gxmExportGlass::trigger(const char* command) {
    TriggerCommand(command);
}

int gxmExportGlass::alert(eDialogOptions& options) {
    return WindowModalAlert(options);
}

long long gxmExportGlass::now_microseconds() {
    return zTime::MicroNow();
}

bool gxmExportGlass::virtual_camera_installed() {
    return eCocoa::IsHalvaneVirtualCameraInstalled();
}

void gxmExportGlass::open_path(const char* path) {
    bLauncher::OpenPath(path);
}

void gxmExportGlass::toggle_output(gx_output_type type, bool* failed) {
    zRecord error;
    moOutputAccessor panel(&fPanelOutput);
    auto* doc = dynamic_cast<gxDocument*>(Document());
    zString eventID;
    if (doc) doc->GetVidmoorLiveEventID_fromOutputSetting(eventID);
    // Replay may follow this output (the replay settings say so).
    const bool replayFollows = replay_activation(type);
    const bool replayRuns = actions().IsOutputting(gxActionsInterface::gx_output_replay);
    if (actions().IsOutputting(type)) {
        const int result = actions().StopOutputting(type, error, &panel);
        if (replayFollows && replayRuns) replay_toggle();
        if (doc) doc->UpdateVidmoorLiveEventIDs("");
        if (result != 0 && fAlertsEnabled) {
            show_output_error_alert(error, true);
            if (failed) *failed = true;
        }
        update_broadcast_recording_icons(type);
        return;
    }
    const bool configured = doc && (doc->HasExportSettings() || doc->HasUserAdvancedOutputSettings());
    if (!configured || actions().GetCountOfStreamToOutput(type) == 0) {
        trigger("cmd_open_broadcast_settings");
        return;
    }
    const int result = actions().StartOutputting(type, error, &panel, SashObserverID());
    if (replayFollows && !replayRuns) replay_toggle();
    if (eventID.Str() && *eventID.Str()) doc->UpdateVidmoorLiveEventIDs(eventID.Str());
    if (result != 0 && fAlertsEnabled) {
        show_output_error_alert(error, true);
        if (failed) *failed = true;
    }
    update_broadcast_recording_icons(type);
}

void gxmExportGlass::toggle_one_output(const char* command) {
    zRecord found;
    if (!actions().OutputForMenuCommand(found, command)) return;
    moOutputAccessor output(&found);
    if (removeOutputFromReconnectList(output.OutputUniqueID())) {
        update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
        update_broadcast_recording_icons(gxActionsInterface::gx_output_disk);
        return;
    }
    zRecord error;
    moOutputAccessor panel(&fPanelOutput);
    int result;
    if (actions().IsOutputting(static_cast<const moOutputAccessor&>(output))) {
        result = actions().StopOutputting(output, error, &panel);
        update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
        update_broadcast_recording_icons(gxActionsInterface::gx_output_disk);
    } else {
        result = actions().StartOutputting(static_cast<const moOutputAccessor&>(output), error, &panel,
                                           SashObserverID());
    }
    if (result != 0 && fAlertsEnabled) show_output_error_alert(error, true);
}

void gxmExportGlass::set_view_icon(const char* view, const char* icon) {
    if (eView* v = ViewFindByName(view)) {
        v->SetCString(kIcon, icon, kQuiet);
        v->NeedsRedraw();
    }
}

void gxmExportGlass::virtual_camera_toggle() {
    zRecord camera;
    if (actions().GetVirtualCameraOutput(camera, true) != 0) return;
    moOutputAccessor output(&camera);
    if (removeOutputFromReconnectList(output.OutputUniqueID())) return;
    bool audio = false, microphone = false;
    if (!app() || app()->GetVirtualCameraAudioPrefs(&audio, &microphone) != 0) audio = microphone = false;
    zRecord error;
    moOutputAccessor panel(&fPanelOutput);
    if (actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera)) {
        actions().StopOutputting(gxActionsInterface::gx_output_virtual_camera, error, &panel);
        WriteLock hold(*this);
        if (audio || microphone) set_view_icon("gxm_master_audio_out_mute", "headphone");
        if (eView* mute = ViewFindByName("gxm_master_audio_out_mute")) mute->NeedsRedraw();
        return;
    }
    if (!virtual_camera_installed()) {
        // The installer, where this build carries one, then the reason the camera did not start.
        zString installer;
        if (eResources* resources = eResources::Default())
            if (resources->GetResourcePath("InstallHalvaneVirtualCamera.pkg", installer) == 0 &&
                installer.Length())
                open_path(installer.Str());
        eDialogOptions options(0, ePatois::Lookup("p_macvirtualcamera_missing"),
                               ePatois::Lookup("p_macvirtualcamera_missing2"), true);
        alert(options);
        return;
    }
    unsigned width = 0, height = 0;
    bool match = false;
    if (app() && app()->GetVirtualCameraVideoPrefs(width, height, match) == 0 && match) {
        int w = 640, h = 480;
        if (auto* doc = dynamic_cast<gxDocument*>(Document())) doc->CalculateWidthHeightForAspectType(&w, &h);
        app()->SetVirtualCameraVideoPrefs(static_cast<unsigned>(w), static_cast<unsigned>(h), true);
    }
    actions().StartOutputting(static_cast<const moOutputAccessor&>(output), error, &panel, SashObserverID());
    WriteLock hold(*this);
    if (audio || microphone) set_view_icon("gxm_master_audio_out_mute", "microphone");
    if (eView* mute = ViewFindByName("gxm_master_audio_out_mute")) mute->NeedsRedraw();
}

void gxmExportGlass::sdk_dynamic_output_toggle() {
    zRecord error;
    moOutputAccessor panel(&fPanelOutput);
    if (actions().IsOutputting(gxActionsInterface::gx_output_sdk))
        actions().StopOutputting(gxActionsInterface::gx_output_sdk, error, &panel);
    else
        actions().StartOutputting(gxActionsInterface::gx_output_sdk, error, &panel, SashObserverID());
}

void gxmExportGlass::replay_toggle() {
    {
        zRecord error;
        moOutputAccessor panel(&fPanelOutput);
        WriteLock hold(*this);
        actions().ToggleReplay(error, &panel, SashObserverID());
    }
    update_replay_buttons();
}

void gxmExportGlass::create_replay_shot() {
    if (fReplay) {
        bShot shot;
        int fileAsset = 0;
        actions().CreateReplayShot(shot, &fileAsset, *fReplay);
    }
    {
        WriteLock hold(*this);
        if (eView* v = ViewFindByName("replay_mark_in")) {
            v->SetBool(kAlt, false, kQuiet);
            v->ForceReLayout(0, 0);
        }
    }
    update_replay_buttons();
}

void gxmExportGlass::throwInstantReplayDialog() {
    gxApp::OpenInstantReplayDialog(*this, Basket());
}

bool gxmExportGlass::replay_activation(gx_output_type type) {
    zRecord settings;
    if (actions().GetReplaySettings(settings, true) != 0) return false;
    if (type == gxActionsInterface::gx_output_disk)
        return settings.AsBool("replay_activate_on_record", false);
    if (type == gxActionsInterface::gx_output_broadcast)
        return settings.AsBool("replay_activate_on_broadcast", false);
    return false;
}

void gxmExportGlass::update_replay_buttons() {
    const bool running = actions().IsOutputting(gxActionsInterface::gx_output_replay);
    WriteLock hold(*this);
    for (const char* name : {"create_replay_shot", "replay_mark_in"}) {
        eView* v = ViewFindByName(name);
        if (!v) continue;
        v->SetVisibility(running);
        v->ForceReLayout(0, 0);
    }
    if (!running) return;
    if (eView* v = ViewFindByName("replay_mark_in")) {
        const long long markIn = actions().GetReplayMarkIn();
        zString text;
        FormatMarkIn(markIn == -1 ? 0 : markIn, text);
        v->SetBool(kAlt, markIn != -1, kQuiet);
        v->SetCString(kTitle, text.Str(), kQuiet);
        v->ForceReLayout(0, 0);
    }
}

void gxmExportGlass::FormatMarkIn(long long t, zString& out) {
    const long long hours = t / 3600000000LL;
    const long long minutes = t / 60000000LL - hours * 60;
    const long long seconds = t / 1000000LL - (t / 60000000LL) * 60;
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(hours), static_cast<int>(minutes),
                  static_cast<int>(seconds));
    out = text;
}

void gxmExportGlass::set_broadcast_recording_icons(gx_output_type type, bool on) {
    const bool broadcast = type == gxActionsInterface::gx_output_broadcast;
    {
        WriteLock hold(*this);
        if (eView* v = ViewFindByName(broadcast ? "wb_broadcast" : "wb_save_to_disk")) {
            v->SetBool(kAlt, on, kQuiet);
            v->NeedsRedraw();
        }
        // The camera's button shows whether the camera runs, whatever the broadcast does: a
        // producer reads it to know what the camera's viewers get.
        if (eView* k = ViewFindByName("gxm_k_button")) {
            const char* icon =
                actions().IsStarting(gxActionsInterface::gx_output_virtual_camera)     ? "K_starting.png"
                : actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera) ? "k_stop"
                                                                                       : "k_start";
            if (std::strcmp(k->AsCString(kIcon, ""), icon) != 0) {
                k->SetCString(kIcon, icon, kQuiet);
                k->NeedsRedraw();
            }
        }
    }
    if (fBroadcastingLight == 0 && fRecordingLight == 0) return;
    const int light = broadcast                                    ? fBroadcastingLight
                      : type == gxActionsInterface::gx_output_disk ? fRecordingLight
                                                                   : 0;
    if (light == 0) return;
    WriteLock hold(*this);
    if (eView* v = ViewByID(light)) {
        v->SetColor(kColour, zColor(224, 32, 32), kQuiet); // the light of an output on air
        v->SetVisibility(on);
        v->ForceReLayout(0, 0);
    }
}

void gxmExportGlass::update_broadcast_recording_icons(gx_output_type type) {
    fBlinkRestart = true;
    gxAppFunctions* application = app();
    if (type == gxActionsInterface::gx_output_broadcast && isAnyOutputReconnecting()) {
        set_broadcast_recording_icons(type, true);
        if (application) application->SetLiveWindowResizing(false);
        return;
    }
    set_broadcast_recording_icons(type, actions().IsOutputting(type));
    // Windows resize live only while nothing is output.
    if (application) application->SetLiveWindowResizing(!IsDoingAnyOutput());
}

void gxmExportGlass::show_output_error_alert(const zRecord& error, bool editAllowed) {
    const bool replay = error.AsInt32(moOutputAccessor::kOutputType, 0) == 6;
    eDialogOptions options(static_cast<unsigned>(replay ? kReplayAlert : kOutputErrorAlert),
                           error.AsCString("first_error", ""), "", true);
    const char* name = error.AsCString("name", "");
    if (!same(name, "output_sdk_error")) {
        options.informative = error.AsCString("second_error", "");
        if (editAllowed) options.button3 = "edit";
    }
    alert(options);
}

bool gxmExportGlass::IsDoingAnyOutput() {
    for (gx_output_type type : {gxActionsInterface::gx_output_disk, gxActionsInterface::gx_output_broadcast,
                                gxActionsInterface::gx_output_virtual_camera,
                                gxActionsInterface::gx_output_sdk, gxActionsInterface::gx_output_replay})
        if (actions().IsOutputting(type)) return true;
    return false;
}

void gxmExportGlass::StopAllOutput(bool* pending) {
    if (pending) *pending = false;
    if (actions().IsOutputting(gxActionsInterface::gx_output_broadcast)) trigger("cmd_broadcast_toggle");
    if (actions().IsOutputting(gxActionsInterface::gx_output_disk))
        toggle_output(gxActionsInterface::gx_output_disk, pending);
    if (actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera)) virtual_camera_toggle();
    if (actions().IsOutputting(gxActionsInterface::gx_output_sdk)) sdk_dynamic_output_toggle();
    if (actions().IsOutputting(gxActionsInterface::gx_output_replay)) replay_toggle();
    if (pending && events_pending()) *pending = true;
}

bool gxmExportGlass::events_pending() const {
    if (fStartedEvents.ChildCount() > 0) return true;
    return fEventState >= 1 && fEventState <= 6 && fCurrentEventID.Str() && *fCurrentEventID.Str();
}

// ---- Messages and answers --------------------------------------------------

bool gxmExportGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    switch (what) {
    case kStreamError:
        if (message) stream_error_received(*message);
        return true;
    case gxActions::kOutputStartFailed: {
        if (!message) return true;
        const unsigned id = message->AsUInt32(moOutputAccessor::kUniqueIDName, 0);
        if (take_attempt_answer(id, *message)) {
            Hold hold(fListLock);
            if (fReconnect.Contains(id)) {
                fReconnectErrors.erase(id);
                fReconnectErrors[id].Copy(*message, true, false);
            }
        } else if (!isOutputInReconnectList(id)) {
            show_output_error_alert(*message, true);
        }
        return true;
    }
    case gxActions::kOutputStarted:
        // Only the answer of the attempt under way ends a wait to reconnect:
        // the late answer of an earlier start (the one whose stream was then
        // lost) says nothing about the output now; a start asked after the
        // loss (the user's own) does.
        if (message && message->ExistsName(moOutputAccessor::kUniqueIDName)) {
            const unsigned id = message->AsUInt32(moOutputAccessor::kUniqueIDName, 0);
            if (take_attempt_answer(id, *message) ||
                started_after_loss(id, message->AsUInt32(gxActions::kStartSerialName, 0))) {
                removeOutputFromReconnectList(id);
                removeOutputFromReconnectInProgressList(id);
            }
        }
        [[fallthrough]];
    case gxActions::kOutputStarting:
    case gxActions::kOutputStopped:
    case gxActions::kOutputRunning:
        update_replay_buttons();
        update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
        update_broadcast_recording_icons(gxActionsInterface::gx_output_disk);
        return true;
    default:
        return false;
    }
}

void gxmExportGlass::State_CloseRequest() {
    if (app() && app()->IsQuittingUnattended()) {
        stop_all_without_questions();
        State_CloseResponse(true);
        return;
    }
    if (actions().IsOutputting(gxActionsInterface::gx_output_replay)) replay_toggle();
    if (!IsDoingAnyOutput()) {
        State_CloseResponse(true);
        return;
    }
    eDialogOptions options(static_cast<unsigned>(kCloseAlert), "app_ask_close_broadcast", "", true);
    options.button1 = "dialog_stop_broadcast";
    options.button2 = "dialog_cancel";
    alert(options);
}

void gxmExportGlass::stop_all_without_questions() {
    // Nothing waits to reconnect any more, and no stop shows an alert.
    zList<unsigned> waiting;
    ReconnectIDs(waiting);
    for (unsigned id : waiting)
        removeOutputFromReconnectList(id);
    fAlertsEnabled = false;
    zRecord error;
    moOutputAccessor panel(&fPanelOutput);
    for (gx_output_type type : {gxActionsInterface::gx_output_disk, gxActionsInterface::gx_output_broadcast,
                                gxActionsInterface::gx_output_virtual_camera,
                                gxActionsInterface::gx_output_sdk, gxActionsInterface::gx_output_replay})
        if (actions().IsOutputting(type)) actions().StopOutputting(type, error, &panel);
    fAlertsEnabled = true;
}

void gxmExportGlass::WindowModalAlert_Response(int what, int button, bool) {
    if (what == kCloseAlert) {
        if (button != 1) {
            State_CloseResponse(false);
            return;
        }
        bool pending = false;
        StopAllOutput(&pending);
        if (pending)
            fClosing = true;
        else
            State_CloseResponse(true);
    } else if (what == kStopEventsAlert) {
        stop_events_answer(button == 1);
        if (fClosing) State_CloseResponse(true);
    } else if (what == kEventStartingAlert) {
        if (button == 1) {
            toggle_output(gxActionsInterface::gx_output_broadcast, nullptr);
            if (fClosing) State_CloseResponse(true);
        } else if (fClosing) {
            State_CloseResponse(false);
        }
    } else if (what == kOutputErrorAlert || what == kReplayAlert) {
        if (button == 4) {
            trigger(what == kOutputErrorAlert ? "cmd_open_broadcast_settings" : "cmd_replay_settings");
            if (fClosing) State_CloseResponse(false);
        } else if (fClosing) {
            State_CloseResponse(true);
        }
        fClosing = false;
    }
}

void gxmExportGlass::WindowModalCustom_Response(int what, const zRecord& response) {
    if (what == kReplayAlert) gxApp::InstantReplayDialogAnswered(Basket(), response);
}

// ---- Reconnects ------------------------------------------------------------

void gxmExportGlass::stream_error_received(const zRecord& message) {
    const int code = message.AsInt32("error", -1);
    if (zTrace::Default())
        zTrace::Default()->TraceNote("stream error %d (network output %u, file output %u)\n", code,
                                     message.AsUInt32("network_unique_id", 0),
                                     message.AsUInt32("file_unique_id", 0));
    if (!IsDoingAnyOutput()) return;
    zRecord error;
    if (code == kVirtualCameraWriterError) {
        fAlertsEnabled = false;
        if (actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera)) virtual_camera_toggle();
        fAlertsEnabled = true;
        gxOutputErrors::FillErrorRecordForCode(code, error);
        show_output_error_alert(error, false);
        return;
    }
    const unsigned network = message.AsUInt32("network_unique_id", 0);
    const unsigned file = message.AsUInt32("file_unique_id", 0);
    if (network) stop_or_reconnect_output(code, network);
    if (file) stop_or_reconnect_output(code, file);
    if (network || file) return;
    fAlertsEnabled = false;
    StopAllOutput(nullptr);
    fAlertsEnabled = true;
    gxOutputErrors::FillErrorRecordForCode(code, error);
    show_output_error_alert(error, true);
}

void gxmExportGlass::stop_or_reconnect_output(int code, unsigned uniqueID) {
    zRecord found;
    if (!actions().OutputForUniqueID(found, static_cast<int>(uniqueID))) {
        if (zTrace::Default()) zTrace::Default()->TraceNote("stream error: no output %u\n", uniqueID);
        return;
    }
    moOutputAccessor output(&found);
    // Every stream of a lost output reports the loss with each sample until
    // the stop lands (and a writer may report one failure twice), so most
    // errors arrive for an output already stopped or waiting to reconnect. Taken as new losses they would
    // stop a reconnect attempt under way, or clear its mark so that its failure shows as the final alert
    // after one attempt.
    if (isOutputInReconnectList(uniqueID) ||
        !actions().IsOutputting(static_cast<const moOutputAccessor&>(output))) {
        if (zTrace::Default())
            zTrace::Default()->TraceNote("stream error: output %u has stopped already\n", uniqueID);
        return;
    }
    const bool reconnect = actions().OutputDoesAutoReconnectOnError(static_cast<int>(uniqueID), code) &&
                           !app_bool("disableFlashNetReconnect", false);
    if (zTrace::Default())
        zTrace::Default()->TraceNote("stream error: output %u stops%s\n", uniqueID,
                                     reconnect ? " and waits to reconnect" : "");
    zRecord error;
    moOutputAccessor panel(&fPanelOutput);
    fAlertsEnabled = false;
    actions().StopOutputting(output, error, &panel);
    fAlertsEnabled = true;
    if (!reconnect) {
        zRecord shown;
        gxOutputErrors::FillErrorRecordForCode(code, shown);
        show_output_error_alert(shown, true);
    } else {
        addOutputToReconnectList(uniqueID);
        Hold hold(fListLock);
        fReconnectErrors.erase(uniqueID);
        gxOutputErrors::FillErrorRecordForCode(code, fReconnectErrors[uniqueID]);
    }
    update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
    update_broadcast_recording_icons(gxActionsInterface::gx_output_disk);
    update_replay_buttons();
}

void gxmExportGlass::addOutputToReconnectList(unsigned uniqueID) {
    Hold hold(fListLock);
    fLostSerial[uniqueID] = actions().LatestStartSerial(static_cast<int>(uniqueID));
    if (!fReconnect.Contains(uniqueID)) {
        fReconnect.Append(uniqueID);
        fReconnectCount.fetch_add(1);
        fAttempts[uniqueID] = 0;
    }
    removeOutputFromReconnectInProgressList(uniqueID);
}

bool gxmExportGlass::cancel_broadcast_reconnects() {
    zList<unsigned> ids;
    ReconnectIDs(ids);
    bool cancelled = false;
    for (unsigned id : ids) {
        zRecord found;
        const bool known = actions().OutputForUniqueID(found, static_cast<int>(id));
        if (known && moOutputAccessor(&found).OutputType() == moOutputAccessor::kFileRecording) continue;
        bool attempting = false;
        {
            Hold hold(fListLock);
            attempting = fInProgress.Contains(id);
        }
        if (!removeOutputFromReconnectList(id)) continue;
        cancelled = true;
        if (!attempting || !known) continue;
        // An attempt under way keeps its in-progress mark, so that its failure
        // shows no alert; if it succeeds, the stop queued behind it ends it.
        zRecord error;
        moOutputAccessor output(&found);
        moOutputAccessor panel(&fPanelOutput);
        fAlertsEnabled = false;
        actions().StopOutputting(output, error, &panel);
        fAlertsEnabled = true;
    }
    return cancelled;
}

bool gxmExportGlass::removeOutputFromReconnectList(unsigned uniqueID) {
    Hold hold(fListLock);
    if (!fReconnect.Contains(uniqueID)) return false;
    remove_value(fReconnect, uniqueID);
    fReconnectErrors.erase(uniqueID);
    fReconnectCount.fetch_sub(1);
    return true;
}

bool gxmExportGlass::removeOutputFromReconnectInProgressList(unsigned uniqueID) {
    Hold hold(fListLock);
    fAttemptSerial.erase(uniqueID);
    if (!fInProgress.Contains(uniqueID)) return false;
    remove_value(fInProgress, uniqueID);
    return true;
}

bool gxmExportGlass::take_attempt_answer(unsigned uniqueID, const zRecord& answer) {
    Hold hold(fListLock);
    const auto attempt = fAttemptSerial.find(uniqueID);
    if (!fInProgress.Contains(uniqueID) || attempt == fAttemptSerial.end() ||
        answer.AsUInt32(gxActions::kStartSerialName, 0) != attempt->second)
        return false;
    return removeOutputFromReconnectInProgressList(uniqueID);
}

bool gxmExportGlass::started_after_loss(unsigned uniqueID, unsigned serial) {
    Hold hold(fListLock);
    const auto lost = fLostSerial.find(uniqueID);
    return serial != 0 && (lost == fLostSerial.end() || serial > lost->second);
}

bool gxmExportGlass::isOutputInReconnectList(unsigned uniqueID) {
    Hold hold(fListLock);
    return fReconnect.Contains(uniqueID);
}

int gxmExportGlass::incrementReconnectCount(unsigned uniqueID) {
    Hold hold(fListLock);
    return ++fAttempts[uniqueID];
}

void gxmExportGlass::ReconnectIDs(zList<unsigned>& out) {
    Hold hold(fListLock);
    for (unsigned id : fReconnect)
        out.Append(id);
}

void gxmExportGlass::InProgressIDs(zList<unsigned>& out) {
    Hold hold(fListLock);
    for (unsigned id : fInProgress)
        out.Append(id);
}

void gxmExportGlass::HandleReconnect() {
    if (fReconnectCount.load() == 0) return;
    const int maximum = app_int("maxReconnectCount", 0);
    const long long now = now_microseconds();
    if (fLastReconnectPass != 0 && now - fLastReconnectPass < 1000000) return;
    fLastReconnectPass = now;
    // Outputs whose attempts ran out stop for good: the operator is told why.
    std::vector<std::unique_ptr<zRecord>> given;
    {
        Hold hold(fListLock);
        zList<unsigned> ids;
        for (unsigned id : fReconnect)
            ids.Append(id);
        for (unsigned id : ids) {
            if (fInProgress.Contains(id)) continue;
            if (maximum > 0 && incrementReconnectCount(id) > maximum) {
                auto why = std::make_unique<zRecord>();
                if (auto found = fReconnectErrors.find(id); found != fReconnectErrors.end())
                    why->Copy(found->second, true, false);
                else
                    gxOutputErrors::FillErrorRecordForCode(-1, *why);
                given.push_back(std::move(why));
                removeOutputFromReconnectList(id);
                removeOutputFromReconnectInProgressList(id);
                continue;
            }
            zRecord found;
            if (!actions().OutputForUniqueID(found, static_cast<int>(id))) continue;
            fInProgress.Append(id);
            fInProgressCount.fetch_add(1);
            zRecord scratch;
            moOutputAccessor panel(&fPanelOutput);
            actions().StartOutputting(moOutputAccessor(&found), scratch, &panel, SashObserverID());
            fAttemptSerial[id] = actions().LatestStartSerial(static_cast<int>(id));
        }
    }
    if (given.empty()) return;
    update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
    update_broadcast_recording_icons(gxActionsInterface::gx_output_disk);
    for (const auto& why : given)
        show_output_error_alert(*why, true);
}

// ---- Statistics ------------------------------------------------------------

void gxmExportGlass::FormatFrameRate(float rate, zString& out) {
    if (!(rate > 0.0f)) {
        out = "";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(rate));
    std::string s = text;
    if (s.size() > 3 && s.compare(s.size() - 3, 3, ".00") == 0) s.resize(s.size() - 3);
    out = s.c_str();
}

int gxmExportGlass::KilobitsPerSecond(int bytesPerSecond) {
    // 32-bit arithmetic, as the statistics line always showed it.
    return static_cast<int>(static_cast<unsigned>(bytesPerSecond) * 8u) / 1000;
}

unsigned gxmExportGlass::LoadColour(float percent, bool cpu) {
    const float red = cpu ? 80.0f : 90.0f, orange = cpu ? 70.0f : 80.0f, yellow = cpu ? 60.0f : 65.0f;
    if (percent >= red) return 0xFF0000FFu;
    if (percent >= orange) return 0xFF8000FFu;
    if (percent >= yellow) return 0xFFFF00FFu;
    return 0x6A6A6AFFu;
}

void gxmExportGlass::HandleStatsDisplay() {
    const long long now = now_microseconds();
    if (now - fLastStats < 999000) return;
    eView* fps = ViewFindByName("gxm_fps");
    eView* cpu = ViewFindByName("gxm_cpu");
    eView* stream = ViewFindByName("gxm_stream_timeclock");
    eView* record = ViewFindByName("gxm_record_timeclock");
    eView* rate = ViewFindByName("gxm_datarate");
    eView* memory = ViewFindByName("gxm_memory");
    zColor cpuColour = kGrey, memoryColour = kGrey;
    b_output_stats stats;
    if (actions().GetStatistics(stats) != 0) {
        if (fStatsUnavailableShown) return;
        fStatsUnavailableShown = true;
        for (eView* v : {cpu, memory})
            if (v) {
                v->SetColor(kColour, kGrey, kQuiet);
                v->SetCString(kTitle, "- %", kQuiet);
                v->NeedsRedraw();
            }
        char text[256];
        if (fps) {
            std::snprintf(text, sizeof text, ePatois::Lookup("output_fps"), "-");
            fps->SetCString(kTitle, text, kQuiet);
            fps->NeedsRedraw();
        }
        if (rate) {
            std::snprintf(text, sizeof text, ePatois::Lookup("output_datarate"), "-");
            rate->SetCString(kTitle, text, kQuiet);
            rate->NeedsRedraw();
        }
        return;
    }
    fStatsUnavailableShown = false;
    if (stream && actions().IsOutputting(gxActionsInterface::gx_output_broadcast))
        stream->SetCString(
            kTitle, stats.broadcast_elapsed_text.Str() ? stats.broadcast_elapsed_text.Str() : "", kQuiet);
    if (record && actions().IsOutputting(gxActionsInterface::gx_output_disk))
        record->SetCString(kTitle, stats.record_elapsed_text.Str() ? stats.record_elapsed_text.Str() : "",
                           kQuiet);
    char text[256];
    cpuColour = zColor(LoadColour(stats.cpu_load, true));
    memoryColour = zColor(LoadColour(stats.memory_use, false));
    if (cpu) {
        std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(stats.cpu_load));
        cpu->SetCString(kTitle, text, kQuiet);
        cpu->SetColor(kColour, cpuColour, kQuiet);
    }
    if (memory) {
        std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(stats.memory_use));
        memory->SetCString(kTitle, text, kQuiet);
        memory->SetColor(kColour, memoryColour, kQuiet);
    }
    if (now - fLastStats > 1100000) {
        fLastStats = now;
        return;
    }
    if (fps) {
        zString shown;
        FormatFrameRate(stats.frame_rate, shown);
        std::snprintf(text, sizeof text, ePatois::Lookup("output_fps"), shown.Str() ? shown.Str() : "");
        fps->SetCString(kTitle, text, kQuiet);
    }
    if (rate) {
        const std::string kbits = std::to_string(KilobitsPerSecond(stats.data_rate));
        std::snprintf(text, sizeof text, ePatois::Lookup("output_datarate"), kbits.c_str());
        rate->SetCString(kTitle, text, kQuiet);
    }
    fLastStats += 1000000;
}

// ---- Blinking --------------------------------------------------------------

void gxmExportGlass::Ticker_Tick(long long t) {
    if (fLastBlink == -1 && !fBlinkRestart) return;
    if (fBlinkRestart) {
        fLastBlink = t;
        fBlinkRestart = false;
    }
    if (t - fLastBlink < 500) return;
    fLastBlink = t;
    if (actions().IsStarting(gxActionsInterface::gx_output_broadcast))
        fBlinkPhase = !fBlinkPhase;
    else
        fBlinkPhase = actions().IsOutputting(gxActionsInterface::gx_output_broadcast);
    set_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast, fBlinkPhase);
    // The blink refreshed the controls: that is no restart of the period.
    fBlinkRestart = false;
    LiveEventStep(t);
}

// ---- Menus -----------------------------------------------------------------

bool gxmExportGlass::plugin_output_elsewhere(const char* guid) {
    const gxAppFunctions* application = app();
    if (!application || !guid || !*guid) return false;
    for (int i = 0; i < application->BasketCount(); ++i) {
        gxBasket* other = nullptr;
        if (application->BasketByIndex(i, &other) != 0 || !other || other == &Basket() || !other->Actions())
            continue;
        zRecord found;
        if (other->Actions()->OutputForGUID(found, guid) &&
            other->Actions()->IsOutputting(static_cast<const moOutputAccessor&>(moOutputAccessor(&found))))
            return true;
    }
    return false;
}

void gxmExportGlass::Menu_RebuildItem(zRecord& item, const char* menuName, const char* command) {
    eMenuRecord menu(item);
    gxActions& a = actions();
    if (menuName && (same(menuName, "menu_broadcast") || same(menuName, "menu_NetworkBroadcast") ||
                     same(menuName, "menu_RecordToDisk") || same(menuName, "menu_VirtualCamera"))) {
        if (same(menuName, "menu_broadcast")) {
            a.OutputSDKRebuildOutputMenus(item);
        } else if (same(menuName, "menu_VirtualCamera")) {
            bool has = false;
            for (int i = 0; i < menu.ItemCount(); ++i)
                if (same(menu.Item_Command(i), "cmd_virtualmicrophone_toggle")) has = true;
            if (!has && app() && app()->IsVirtualMicrophoneInstalled())
                menu.Item_Add(ePatois::Lookup("menu_VirtualMicrophone"), false,
                              "cmd_virtualmicrophone_toggle", nullptr);
            menu.SetDimmed(false);
        } else {
            const bool broadcast = same(menuName, "menu_NetworkBroadcast");
            if (menu.ItemCount() == 0)
                menu.Item_Add(ePatois::Lookup(broadcast ? "menu_ToggleBroadcast" : "menu_ToggleRecord"),
                              false, broadcast ? "cmd_broadcast_toggle" : "cmd_save_to_disk_toggle", nullptr);
            item.RemoveVariable("command");
            item.RemoveID(z4CC("cmd."));
            zList<unsigned> ids;
            if (broadcast) ReconnectIDs(ids);
            a.RebuildBroadcastSubMenu(item,
                                      broadcast ? gxActionsInterface::gx_output_broadcast
                                                : gxActionsInterface::gx_output_disk,
                                      ids);
            menu.SetDimmed(false);
        }
        return;
    }
    if (!command) return;
    const bool cameraRuns = a.IsOutputting(gxActionsInterface::gx_output_virtual_camera);
    const bool replayRuns = a.IsOutputting(gxActionsInterface::gx_output_replay);
    if (starts_with(command, kToggleOnePrefix)) {
        zRecord found;
        if (!a.OutputForMenuCommand(found, command)) return;
        moOutputAccessor output(&found);
        const bool reconnecting = isOutputInReconnectList(output.OutputUniqueID());
        const bool starting = a.IsStarting(static_cast<const moOutputAccessor&>(output));
        const bool running = a.IsOutputting(static_cast<const moOutputAccessor&>(output));
        menu.SetChecked(reconnecting || (running && !starting));
        menu.SetDimmed(starting && !reconnecting);
    } else if (starts_with(command, kOutputMenuPrefix)) {
        zRecord found;
        zString action;
        if (!a.OutputForOutputSDKMenuCommand(found, command, action)) return;
        if (a.OutputSDKRebuildMenuForOutput(item, moOutputAccessor(&found).OutputGUID()) == 0)
            menu.SetDimmed(false);
    } else if (starts_with(command, kOutputItemPrefix)) {
        zRecord found;
        zString action;
        if (!a.OutputForOutputSDKMenuCommand(found, command, action)) return;
        moOutputAccessor output(&found);
        const char* what = action.Str() ? action.Str() : "";
        const bool reconnecting = isOutputInReconnectList(output.OutputUniqueID());
        const bool starting = a.IsStarting(static_cast<const moOutputAccessor&>(output));
        const bool running = a.IsOutputting(static_cast<const moOutputAccessor&>(output));
        if (!running && plugin_output_elsewhere(output.OutputGUID())) {
            // The plug-in's output runs for another document.
            menu.SetDimmed(true);
            if (same(what, "start")) menu.SetTitle("Busy outputting in other document");
            return;
        }
        if (same(what, "start"))
            menu.SetDimmed(reconnecting || starting);
        else if (same(what, "disabled"))
            menu.SetDimmed(true);
        else
            menu.SetDimmed(reconnecting || starting || running);
    } else if (same(command, "cmd_virtualcamera_audio_toggle") ||
               same(command, "cmd_virtualmicrophone_toggle")) {
        menu.SetDimmed(cameraRuns);
        bool audio = false, microphone = false;
        if (app() && app()->GetVirtualCameraAudioPrefs(&audio, &microphone) == 0)
            menu.SetChecked(same(command, "cmd_virtualcamera_audio_toggle") ? audio : microphone);
    } else if (starts_with(command, kVideoSizePrefix)) {
        menu.SetDimmed(cameraRuns);
        int width = 0, height = 0;
        if (!same(command, kMatchCanvas) &&
            std::sscanf(command, "cmd_virtualcamera_video_%dx%d", &width, &height) != 2)
            width = height = -1;
        unsigned storedWidth = 0, storedHeight = 0;
        bool match = false;
        if (app() && app()->GetVirtualCameraVideoPrefs(storedWidth, storedHeight, match) == 0)
            menu.SetChecked(match ? same(command, kMatchCanvas)
                                  : !same(command, kMatchCanvas) && width >= 0 &&
                                        static_cast<unsigned>(width) == storedWidth &&
                                        static_cast<unsigned>(height) == storedHeight);
    } else if (same(command, "cmd_virtualcamera_toggle")) {
        menu.SetTitle(ePatois::Lookup(cameraRuns ? "output_stop_one" : "output_start_one"));
        menu.SetDimmed(false);
    } else if (same(command, "cmd_broadcast_toggle")) {
        menu.SetTitle(ePatois::Lookup(a.IsOutputting(gxActionsInterface::gx_output_broadcast)
                                          ? "output_stop_all"
                                          : "output_start_all"));
        menu.SetDimmed(false);
    } else if (same(command, "cmd_save_to_disk_toggle")) {
        menu.SetTitle(ePatois::Lookup(
            a.IsOutputting(gxActionsInterface::gx_output_disk) ? "output_stop_all" : "output_start_all"));
        menu.SetDimmed(false);
    } else if (same(command, "cmd_stop_export")) {
        menu.SetDimmed(true);
    } else if (same(command, "cmd_encoded_preview")) {
        zRecord list;
        if (auto* doc = dynamic_cast<gxDocument*>(Document())) doc->GetAdvancedOutputSettings(list);
        gxOutputUtils::CreateUIMenuForEncodedDisplay(list, item);
        menu.SetDimmed(false);
    } else if (starts_with(command, gxOutputUtils::kEncodedPreviewPrefix)) {
        menu.SetDimmed(false);
    } else if (same(command, "cmd_replay_settings")) {
        menu.SetDimmed(replayRuns);
    } else if (same(command, "cmd_create_replay_shot") || same(command, "cmd_replay_mark_in")) {
        menu.SetDimmed(!replayRuns);
    } else if (same(command, "cmd_activate_replay")) {
        menu.SetTitle(ePatois::Lookup(replayRuns ? "menu_DeactivateReplay" : "menu_ActivateReplay"));
        menu.SetDimmed(false);
    }
}
