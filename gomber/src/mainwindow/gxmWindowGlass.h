#pragma once

#include "gxGlass.h"
#include "gxMasterLayer.h"
#include "zRecord.h"
#include "zString.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class bAudioMeterUpdater;
class bDecibelConverter;
class eDialogGlass;
class eDialogOptions;
class eFilePanel;
class ePopup_XI;
class eView;
class gx3DViewGlass;
class gxDocument;
class gxmExportGlass;
class gxmPopupInfo;
class gxmPreviewControlGlass;
class gxmShotGlass;
class gxSocialMediaGlass;
class moMediaRecord;
class RiverletSession;
class SocialTimelineAggregator;
class roOutputDevice;
class roXIExternalDisplay;

// The glass of a document's main window: the program and preview views, the
// shot bins, the preview and output controls, the volume sliders, meters and
// monitors, the transition buttons and the panels the operator shows and
// hides. Its commands run the document's saving, canvas size, mutes,
// external display and layer windows. One per open document; main thread.
class gxmWindowGlass : public gxGlass {
public:
    static constexpr const char* kInfoTag = "gxmWindowGlass";
    static constexpr const char* kSplitterName = "gxm_main_splitter";
    static constexpr float kDefaultSplitter = 0.65f;
    // View variables the window reads and writes.
    static constexpr unsigned kValue = 0x76616C75;           // 'valu'
    static constexpr unsigned kDecibels = 0x6442766C;        // 'dBvl'
    static constexpr unsigned kSelection = 0x73656C65;       // 'sele'
    static constexpr unsigned kTitle = 0x7469746C;           // 'titl'
    static constexpr unsigned kIcon = 0x69636F6E;            // 'icon'
    static constexpr unsigned kSavedValue = 0x73765661;      // 'svVa'
    static constexpr unsigned kUniqueID = 0x72756E69;        // 'runi'
    static constexpr unsigned kMenuCommandFlag = 0x6D694364; // 'miCd'
    static constexpr const char* kPreviousSelection = "previous_selection";
    // Alert kinds whose answers come back to the window.
    static constexpr unsigned kAlertV3Scenes = 0x76536874;         // 'vSht'
    static constexpr unsigned kAlertUpgrade = 0x76557067;          // 'vUpg'
    static constexpr unsigned kAlertTutorial = 0x7475746F;         // 'tuto'
    static constexpr unsigned kAlertUSB = 0x76555342;              // 'vUSB'
    static constexpr unsigned kSavePanel = 0x67786D53;             // 'gxmS'
    static constexpr unsigned kImportPanel = 0x69506E6C;           // 'iPnl'
    static constexpr unsigned kAssetManagerDialog = 0x6778414D;    // 'gxAM'
    static constexpr unsigned kCanvasSizeDialog = 0x67784353;      // 'gxCS'
    static constexpr unsigned kSocialSettingsDialog = 0x6D734467;  // 'msDg'
    static constexpr unsigned kTwitterSettingsDialog = 0x74774467; // 'twDg'
    static constexpr int kUnlinkedCheckTicks = 10;
    // The Riverlet account of the window: its login dialog, the recording
    // dialog, and the answers of the session's refresh and logout requests.
    static constexpr unsigned kRiverletLoginDialog = z4CC("rvLg");
    static constexpr unsigned kRiverletRecordingDialog = z4CC("savR");
    static constexpr unsigned kRiverletRefresh = z4CC("rfrS");
    static constexpr unsigned kRiverletLogout = z4CC("lgoS");
    // Ticker milliseconds between two refreshes of a signed-in session.
    static constexpr long long kRiverletRefreshPeriod = 600000;

    // Per output: when its queue was last reported, the seconds it holds and its dropped frames.
    struct QueueMapData {
        long long time = 0;
        double seconds = 0.0;
        int dropped = 0;
    };

    // The USB device last reported as out of bandwidth, and whether the
    // operator asked not to be warned again in this run.
    static zString fUSBOutBandwidthDevice;
    static bool fUSBDevicesDialogIgnore;
    static void Shutdown();
    // The localised text of the key with the value in place of its "%s".
    static std::string LocalisedWith(const char* key, const char* value);
    // The address of a page of the video service for a live event; empty without a base or an event.
    static std::string VideoServicePage(const char* base, const char* path, const char* eventID);

    gxmWindowGlass(gxBasket& basket, gxmShotGlass* shotGlass, const zRecord* windowInfo);
    ~gxmWindowGlass() override;

    // eGlass
    void SetOwnerSash(eSash* sash) override;
    void GetWindowInformation(zRecord& info) override;
    void SetWindowInformation(const zRecord& info) override;
    void WindowShown(bool shown) override;
    void Activate(bool active) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void Prefs_Changed(zRecord& prefs) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* change, zRecord* previous) override;
    void Ticker_Tick(long long now) override;
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
    void State_CloseRequest() override;
    void WindowModalAlert_Response(int what, int button, bool checked) override;
    void WindowModalCustom_Response(int what, const zRecord& result) override;
    void Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) override;
    void DataToScreen() override;

    // Titles, the save-when-dirty question and the queue meter of this kind of window.
    virtual void MakeWindowTitle(zString& title, const char* prettyName);
    virtual void buildSaveWhenDirtyDialog(eDialogOptions&) {}
    virtual bool hasQueueMeter() { return true; }
    virtual void setQueueMeter(double seconds);

    // Panels: each takes the wanted state (-1 flips) and answers the visibility afterwards.
    bool toggle_preview(int wanted, bool relayout);
    bool toggle_stats(int wanted, bool relayout);
    bool toggle_layer_helpers(int wanted, bool relayout);
    bool toggle_master_audio(int wanted, bool relayout);
    bool toggle_gxm_shot(int wanted, bool relayout);
    void toggle_layer_panel();
    bool is_layer_panel_open();
    bool toggle_view(eView* view, bool relayout, eView* splitter);
    bool set_view_visibility(eView* view, bool visible, bool relayout, eView* splitter);
    void toggle_audio_controls(bool show, roOutputDevice* device, bAudioMeterUpdater* updater,
                               const char* left, const char* right, float linearVolume);
    void adjust_audio_volume(float linearVolume, roOutputDevice* device);
    void set_window_title();

    // Commands.
    void start_save_as();
    void show_asset_mgr(int flag);
    void setAspectRatioType(unsigned type);
    // The largest picture of the presets of the operator's outputs; 1280 x 720 without one.
    void getAutoAspectRatioDimensions(int& width, int& height);
    void throwCustomCanvasSizeDialog();
    void aspectRatioChanged();
    void handle_mute_speaker_command(bool mute);
    void handle_mute_preview_speaker_command(bool mute);
    void handle_mute_command();
    // The live view's device as an external display (a reference), or null.
    roXIExternalDisplay* external_display();
    void change_external_display(unsigned display);
    // Turns the external display off when the system no longer lists its screen.
    void forget_gone_external_display();
    void configure_capture_device(int asset);
    void changeScore(int team, int change);
    bool anyOutputsSupportAdInsertion();
    void hideShowInsertAdvertisement();
    bool sendAdInsertToAllOutputs();
    void sendVidmoorAdInsertToOutputID(int outputID);

    // Transition buttons.
    void transition_init_one(int index, const char* viewName);
    void transition_build_menu(zRecord& menu);
    static void transition_check_and_add(const zRecord& fresh, zRecord& stored);
    void state_initialize();
    void restore_saved_transition();
    void transition_default_state();
    void transition_button_to_screen(int index);
    void transition_select_button();
    void select_transition_popup(int button);
    void go_using_transition_popup();
    bool handle_TransitionPopup(int viewID, const zRecord* change);

    // Messages.
    void save_panel_answered(const zRecord& answer);
    void finish_save_as(const char* path);
    // Tells the user the document could not be written.
    void alert_not_written();
    void import_with_file_panel_record(zRecord& answer);
    void feedbackDetected();
    void hideShowFlashQueue();
    void outputQueueNotification(const zRecord& report);
    void updateQueueMeter();
    bool handle_LayerVisibility(const zRecord* message);
    // The queue meter's level, 0 to 6, for the longest queue and the outputs' states.
    static int QueueMeterLevel(double seconds, bool broadcasting, bool starting, bool reconnecting);
    const char* SaveAsPath() const { return fSaveAsPath.Str(); }
    // The queued seconds last kept for an output; -1 when it never reported.
    double QueuedSeconds(int outputID) const {
        auto it = fQueueLevels.find(outputID);
        return it == fQueueLevels.end() ? -1.0 : it->second.seconds;
    }

    // What the countdown clock counts: mode -1 nothing, 0 a media asset of the live shot,
    // 1 a playlist's time to completion, 2 a playlist shot chosen by command, 3 the time until
    // the playlist reaches its next shot with a live source.
    struct Countdown {
        int mode = -1;
        int shot = 0;
        int asset = 0;
        int layer = 0;
    };
    void updateCountdownClock();
    // The text of a "cmd_switch_asset_" command after that prefix.
    void switch_countdown(const char* rest);
    void checkShotChanged();
    const Countdown& CurrentCountdown() const { return fCountdown; }
    const Countdown& SavedCountdown() const { return fSavedCountdown; }
    // In mode 3: the playlist reached the counted shot, whose own remaining time shows.
    bool CountingActiveAsset() const { return fCountingActiveAsset; }
    // The countdown popup's menu: the counted media of the live shots, then each visible
    // layer's playlist with its time to completion and its next live source.
    void BuildCountdownMenu(zRecord& menu);
    void handle_CountdownPopup();
    // A replay shot whose recording has played out leaves the layer for its blank shot.
    void replay_go_blankshot_if_finished();

    // Social posts in the titles: "$social_name", "$social_message",
    // "$social_origin" and "$social_profile_img" of the live and preview shows,
    // one post at a time or a queue of posts rotating at a period.
    void pushSocialPostToTitleShot(const zRecord& post);
    void pushBlankSocialTitle();
    void enqueueSocialPost(const zRecord& post);
    void removeSocialPostFromQueue(const zRecord& post);
    void makeQueueEmpty();
    void enableRotationOfSocialPost(bool on);
    // The first queued post (the caller deletes it), or a new blank post when
    // the queue is empty (blank then true).
    zRecord* getSocialPostFromQueue(bool& blank);
    void updateDisplayButtonOnSocialMediaWindow(const zRecord& post);
    void pushSocialPostToTitleShotPeriodically(long long nowMs);
    zRecord& socialMediaSettings() { return fSocialSettings; }
    SocialTimelineAggregator* socialTimelineAggregator() { return fAggregator.get(); }
    int OpenSocialMediaTimelinevWindow();
    int OpenTwitterSettingsWindow();
    // A title shot of the document's social title on the first layer; -1 when a step fails.
    int createSocialShot();
    bool SocialRotationOn() const { return fRotationOn; }
    long long NextSocialRotation() const { return fNextRotation; }
    int SocialRotationPeriod() const { return fRotationPeriod; }
    const std::deque<std::unique_ptr<zRecord>>& SocialQueue() const { return fSocialQueue; }
    int TimelineWindowID() const { return fTimelineWindowID; }
    gxSocialMediaGlass* TimelineGlass() const { return fTimelineGlass; }
    static zRecord* NewBlankSocialPost();

    // Menus.
    // The window's Riverlet session: refreshed by the ticker while signed in,
    // logged out when the window goes.
    RiverletSession& Riverlet() { return *fRiverlet; }
    long long RiverletRefreshDue() const { return fRiverletRefreshDue; }
    int OpenRiverletLoginDialog();
    // After a broadcast the service recorded: asks for the recording's title and the rest.
    int OpenRiverletRecordingDialog();
    void LogoutRiverlet();

    void load_all_capture_devices_into_menu(zRecord& menu);
    void update_external_display_menu(zRecord& menu);

    gx3DViewGlass* LiveView() const { return fLiveView; }
    gx3DViewGlass* PreviewView() const { return fPreviewView; }
    gxmShotGlass* ShotGlass() const { return fShotGlass; }
    gxmExportGlass* ExportGlass() const { return fExportGlass; }
    gxmPreviewControlGlass* PreviewControls() const { return fPreviewControls; }
    const std::vector<gxmPopupInfo*>& PopupInfos() const { return fPopups; }
    unsigned ExternalDisplay() const { return fExternalDisplay; }
    int TickerPeriod() const { return fTickerPeriod; }
    int AssetCheckCountdown() const { return fAssetCheckCountdown; }
    long long AdvertButtonDeadline() const { return fAdvertDeadline; }
    bool GoPreviewPending() const { return fGoPreviewPending; }
    bool IsShown() const { return fShown; }
    bool CloseAfterSave() const { return fCloseAfterSave; }
    void SetCloseAfterSave(bool on) { fCloseAfterSave = on; }
    bAudioMeterUpdater* MasterMeterUpdater() const { return fMasterMeters; }
    bAudioMeterUpdater* PreviewMeterUpdater() const { return fPreviewMeters; }
    // The panels other glasses provide that this window could not make (its
    // class names); empty when the shot bins, preview and output controls are all there.
    std::vector<const char*> MissingPanels() const;

protected:
    gxDocument* doc() const;
    // Children in command order: the views, the shot bins, the preview and the output controls.
    virtual void AddGlasses();
    int Initalize3DSystem(const moMediaRecord& format);
    // The child panels made by the other parts of the window.
    void add_panels();
    // What the shot bins answer for the window (nothing without them).
    gx_master_layer shot_glass_selected_layer();
    void shot_glass_update_auto_live();
    void shot_glass_optional_auto_live_dialog();
    void shot_glass_prepare_splash_replacement();

    // The ways out of the window, kept apart so that the window can be driven without a screen.
    virtual int show_alert(eDialogOptions& options);
    virtual int show_request_panel(unsigned what, bool save, const zRecord& request);
    virtual int open_layer_window(gx_master_layer layer);
    virtual int open_camera_preview_window();
    virtual int open_transition_params_window(int asset);
    virtual int open_custom_dialog(unsigned what, const char* window, const char* gui);
    virtual void open_web_page(const char* path, const char* eventID);
    // The timeline window and the account dialog (tests record them instead).
    virtual int open_social_timeline_window();
    virtual int open_twitter_settings_dialog();
    // Opens a Riverlet dialog (kRiverletLoginDialog, kRiverletRecordingDialog) over the window.
    virtual int open_riverlet_dialog(unsigned what, eDialogGlass* glass, const char* guiFile);
    // Sends the session's refresh or logout request.
    virtual void send_riverlet_request(unsigned what);
    // Whether the window of that id is still open.
    virtual bool window_open(int windowID);
    virtual int system_performance();
    virtual long long now_ms();
    virtual long long now_us();
    // Whether the output controls are reconnecting an output (never without them).
    bool output_controls_reconnecting();
    // The output controls' statistics line and reconnects, once a tick.
    void output_controls_tick();
    void promptForApplicationUpdate();
    void configureFeedbackDetection(roOutputDevice* device, bool registerObserver);
    void set_audio_shot_playing(const char* viewName, int view);
    const char* document_extension();

private:
    void trace_title_expressions(gxDocument& d);
    void riverlet_tick(long long now);
    void riverlet_login_answered(const zRecord& result);
    void riverlet_recording_answered(const zRecord& result);
    void riverlet_output_stopped(int uniqueID);
    bool toggle_by_id(int viewID, int wanted, bool relayout, eView* splitter);
    bool view_visible(int viewID, bool inherit);
    void install_slider_handlers();
    void observe_document(bool on);

    std::vector<gxmPopupInfo*> fPopups;
    ePopup_XI* fDurationPopup = nullptr;
    unsigned fExternalDisplay = 0;
    bAudioMeterUpdater* fMasterMeters;
    bAudioMeterUpdater* fPreviewMeters;
    // The program meters are fed by the program audio output.
    bool fMasterMetersAttached = false;
    // The preview view renders (picture, sound, meters) while its panel shows.
    bool fPreviewTicking = false;
    gx3DViewGlass* fLiveView = nullptr;
    // How the asset manager dialog was asked for (show_asset_mgr).
    unsigned fAssetManagerMode = 0;
    gx3DViewGlass* fPreviewView = nullptr;
    gxmShotGlass* fShotGlass;
    gxmExportGlass* fExportGlass = nullptr;
    gxmPreviewControlGlass* fPreviewControls = nullptr;
    int fShotListArea = 0;
    int fPreviewContainer = 0;
    int fPreviewAudioGroup = 0;
    int fPreviewLayerHelpers = 0;
    int fLiveLayerHelpers = 0;
    int fMasterAudioGroup = 0;
    int fStatsContainer = 0;
    bool fCloseAfterSave = false;
    zString fSaveAsPath;
    bDecibelConverter* fDecibels;
    // The last file panel; kept while its sheet may still answer.
    eFilePanel* fFilePanel = nullptr;
    long long fQueueMeterRefresh = 0;
    int fAssetCheckCountdown = -1;
    long long fAdvertDeadline = 0;
    bool fShown = false;
    std::map<int, QueueMapData> fQueueLevels;
    int fCountdownView = 0;
    int fCountdownClock = 0;
    int fCountdownShotClock = 0;
    int fCountdownPopup = 0;
    bool fGoPreviewPending = false;
    int fTickerPeriod = 0;
    Countdown fCountdown;
    Countdown fSavedCountdown;
    std::vector<int> fCountdownAssets;
    long long fCountdownRefresh = 0;
    bool fCountingActiveAsset = false;
    long long fReplayCheck = 0;
    bool fObserving = false;
    bool fInstalled = false;
    zRecord fSocialSettings;
    std::unique_ptr<SocialTimelineAggregator> fAggregator;
    bool fRotationOn = false;
    long long fNextRotation = 0;
    int fRotationPeriod = 0;
    std::deque<std::unique_ptr<zRecord>> fSocialQueue;
    RiverletSession* fRiverlet;
    // The broadcast and recording outputs the login dialog fills.
    zRecord fRiverletOutputs;
    long long fRiverletRefreshDue = 0;
    // The recording dialog is open (a stop can be told twice: to the window and its output controls).
    bool fRiverletAsking = false;

protected:
    int fTimelineWindowID = -1;
    gxSocialMediaGlass* fTimelineGlass = nullptr;
};
