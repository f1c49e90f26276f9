#pragma once

#include "bApp.h"
#include "gxAppFunctions.h"
#include "moAppFunctions.h"
#include "zBuffer.h"

#include <string>
#include <vector>

class eFilePanel;
class eWindow;
class gxBasket;
class gxmShotGlass;
class gxmWindowGlass;
class moDestination;
class gxDocument;
class gxMediaSystem;
class gxSourcesManager;
class gxSourceSDKLink;
class gxAssetManagerDocuments;
class bShotTemplateManager;
class gxScripting;
class roRendererFactory;
template <class T> class zList;
class zRecord;

// The application object of the main program: its start-up sequence, the
// command line, the end of the launch with the crash marker, quitting and
// shut-down. Subsystems that are not part of the program yet (output
// destinations, encoder presets, sources, the buffer groups)
// appear as the named steps of the sequence, so the order stays fixed.
class gxApp : public bApp, public gxAppFunctions, public moAppFunctions {
public:
    static constexpr const char* kCrashMarker = "halvane_check_crash.txt";
    static constexpr int kReplayMissingWidth = 854;
    static constexpr int kReplayMissingHeight = 480;

    gxApp();
    ~gxApp() override;

    static void string_defines();
    // The destination manager's start of the output plug-ins, from the folders it gives.
    static void start_output_plugins(gxAppFunctions* app, const std::vector<std::string>& folders);
    // A source plug-in's settings into the frontmost document: 0, or -1 without one.
    static int store_source_settings(gxAppFunctions* functions, const char* uniqueID,
                                     const zRecord& settings);
    // The localised text of a key, or the key itself.
    static std::string Localised(const char* key);

    void Initialize(zRecord* commandLine) override;
    int Startup() override;
    int ProcessCmdLine(zRecord* commandLine) override;
    const char* AppTypeString() override { return "pro"; }
    bool IsFullScreen() override { return fFullScreen; }
    void Startup_OSDoneLoadingDocuments() override;
    int Shutdown() override;
    void Quit_Request() override;
    // A quit nobody can answer (a terminate signal): every document's outputs
    // stop (their files finished), every document with unsaved changes is
    // kept as a copy in the recovery folder, then the application quits
    // without asking. The next start opens the copies again.
    void Quit_Unattended();
    bool IsQuittingUnattended() override { return fQuitUnattended; }
    void OneShot_Fire(int id) override;
    // Ends the event loop at once, whatever the windows are waiting for.
    void Quit_StopEventLoop();
    static constexpr const char* kRecoveryFolder = "Halvane Recovered Documents";
    // With no window and no document left the program quits: this desktop
    // shows no menu bar of the application's own, so nothing could reach it.
    void NoWindowsLeft() override;
    void FillAppInfo(zRecord& info) override;
    int OpenDocument(const char* path, bool atLaunch) override;
    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool HandleCommand(const char* command) override;
    void Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) override;
    void ModifierKeysModified(int modifiers) override;
    // The window manager the application's own windows and commands go to.
    eWindowManager* Windows() const override { return window_manager(); }
    // Documents, layers and shots become scriptable while the application runs.
    void Scripting_Startup() override;
    void Scripting_Shutdown() override;

    virtual void handle_prefs_changed() override;
    virtual bool IsHelvorySupported() { return true; }
    // Whether the partner list is fetched from the affiliate server.
    bool SupportsDynamicAffiliates() override { return false; }
    // The enciphered copy of the last good partner list ("" when none).
    void SetAffiliateCache(const char* data) override;
    void GetAffiliateCache(zString& out) override;
    virtual int OpenMostRecentDocument();
    virtual bool LoadPhoenixXML() = 0;
    virtual const char* GetXMLFilename(int number);
    virtual int OpenEmptyDocument(bool atLaunch);
    virtual void modifyDocumentOnLoad(gxBasket*, bool& modified) { modified = false; }
    virtual void configureDevicesForDocument(gxBasket*) {}

    // bBeamFunctions, where the application object gives the body.
    void ShowHelpHTML(const char* page, const char* anchor) override;
    int OpenWindowWithGlass(const char* window, const char* gui, eGlass* glass, int options) override;

    // gxAppFunctions
    bool IsOutputtingAnything() override;
    zRecord* ApplicationInfo() override;
    gxBasket* FrontmostBasket() override;
    void SetFrontmostBasket(gxBasket* basket) override;
    int OpenTutorialDocument() override;
    void OpenTutorialHTML() override { ShowHelpHTML("tutorials", nullptr); }
    void OpenHelpHTML() override { ShowHelpHTML("index.html", nullptr); }
    int OpenDocumentWindow(gxBasket* basket) override;
    void AddObserverToMainThread(zObserver* observer) override;
    void RemoveObserverFromMainThread(zObserver* observer) override;
    bool GetDialogCheckbox(const char* key) override;
    void ForceRedrawWindow(int windowID) override;
    void SetDialogCheckbox(const char* key, bool value) override;
    int MaxShotLayerCount() override { return 7; }
    void GetPresenterSettings(int& quality, int& fps) override;
    bool DestinationIsVisible(const char* name) override;
    void SetDestinationVisibilityState(const char* name, bool shown) override;
    void SetDestinationVisibilityDefaultState(const char* name, bool shown) override;
    int GetVisibiltyCount() override;
    void AddUserDestination(const char* name) override;
    void RemoveUserDestination(const char* name) override;
    void GetUserDestinationList(zList<const char*>& out) override;
    bool IsPresetVisible(const char* name) override;
    void SetPresetVisiblityState(const char* name, bool shown, bool save) override;
    bool IsVirtualMicrophoneInstalled() override { return false; }
    int SaveSourceSettings(const char* device, const char* source, const zRecord& settings) override;
    int GetSourceSettings(const char* device, const char* source, zRecord& out) override;
    bool GetLiveIconState() override { return fLiveIconState; }
    void SetLiveIconCacheState(bool state) override { fLiveIconState = state; }
    int GetLiveIconFPS() override { return fLiveIconFPS; }
    bool RestartMicOnBroadcast() override { return fRestartMic; }
    void GetSourceSettingsDimensions(int& width, int& height) override;
    void SetReplayPreferences(const zRecord& replay) override { Prefs_SetGroup("replay", replay); }
    void GetReplayPreferences(zRecord& out) override;
    int ConvertToScreen(int window, zRect* screen, const zRect& local) override;
    const zRecord* GetVirtualCameraApplicationRestrictions() override { return nullptr; }
    int CreateVirtualCameraPrefs() override;
    int GetVirtualCameraVideoPrefs(unsigned& width, unsigned& height, bool& matchCanvas) override;
    int SetVirtualCameraVideoPrefs(unsigned width, unsigned height, bool matchCanvas) override;
    int GetVirtualCameraAudioPrefs(bool* sharedMemory, bool* virtualMicrophone) override;
    int SetVirtualCameraAudioPrefs(const bool* sharedMemory, const bool* virtualMicrophone) override;
    static constexpr const char* kVirtualCameraPreset = "HalvaneInternalVirtualCameraPreset";

    // moAppFunctions
    int DrawPlimResourceImage(int image, void* data, unsigned length, int32_t width, int32_t height,
                              int32_t rowBytes) override;

    roRendererFactory* GetRendererFactory() override { return fRendererFactory; }
    // The shared media clocks, made by Startup (none before).
    gxMediaSystem* GetMediaSystem() override { return fMediaSystem; }
    gxSourcesManager* GetSourcesManager() const { return fSourcesManager; }
    gxAssetManagerDocuments* GetSourceDocuments() const { return fSourceDocuments; }
    bShotTemplateManager* GetShotTemplates() const { return fShotTemplates; }

    // Help pages: the address of a topic under the help base (an anchor is
    // folded into the address the topic gives); empty without a base.
    static constexpr const char* kAppHelpStart = "index.html";
    static constexpr const char* kAppHelpTutorial = "tutorials";
    static constexpr const char* kAppHelpDirectory = "#Halvane_Users_Guide";
    static constexpr const char* kAppHelpAck = "Acknowledgements";
    static constexpr const char* kAppHelpVersion = "6.0.4";
    static std::string HelpAddress(const char* base, const char* topic);
    void ShowHelpHTML(const char* topic) { ShowHelpHTML(topic, nullptr); }

    // Makes the window foremost unless it already is; false (and the id set
    // to -1 when it named a closed window) when there is no such window.
    bool bringWindowToFrontMost(int& windowID);
    // The stored window is made foremost when it is open (true); otherwise
    // a window is made, the glass embedded, the preferences and the class
    // placement applied, and it is shown. -1 when no window was made (the
    // glass is then deleted).
    int open_single_window(int& storedID, const char* window, const char* view, unsigned windowClass,
                           int parentID, bool floating, eGlass* glass, bool applyPrefs,
                           const zRecord* windowInfo = nullptr);
    // The preferences window, one at a time; a command reaches its glass
    // before it is shown, only when the window is made.
    int OpenPreferences(const char* command) override;
    // Opens the preferences window (or fronts it); a command reaches the
    // window's glass before the window shows.
    int do_preferences(const char* command);
    // Opening a document: the shot editors and layer windows it was saved with come back.
    void open_saved_editor_windows(gxBasket& basket);
    void open_saved_layer_windows(gxBasket& basket);
    // The encoder presets window: brought to the front when open; the presets
    // offered follow the destination (all kinds without one). With saveAs the
    // window asks for a new preset's name at once.
    int OpenEncoderPresetWindow(const char* presetName, bool saveAs, moDestination* destination) override;
    int EncoderPresetWindowID() const { return fEncoderPresetWindow; }
    // The audio inspector and the sync measurement window: one each, fronted when open.
    int showAudioInspector();
    // The camera alias selector of a document: one, fronted when open.
    int OpenCameraAliasSelector(gxBasket* basket) override;
    int OpenSyncWindow();
    int AudioInspectorWindowID() const { return fAudioWindow; }
    int SyncWindowID() const { return fSyncWindow; }
    int PreferencesWindowID() const { return fPrefsWindow; }
    // The controller of the preferences window's pages.
    virtual eGlass* make_prefs_glass();

    // Kinds of encoder presets a destination offers: 6 without one.
    static int EncoderPresetKindMask(bool hasDestination, const char* brand, int formatType,
                                     int destinationType);
    // A shot editor's frame: centred across the document window, its top at
    // a third of the free height, its size kept.
    static zRect ShotEditorPlacement(const zRect& parent, const zRect& window);

    // Entries of the new-source menu: the sources manager's factories in order.
    struct NewSourceEntry {
        std::string identifier;
        std::string displayName;
        bool listed = false;
    };
    virtual void new_source_entries(std::vector<NewSourceEntry>& out);
    // Whether the support assistant is there to run.
    virtual bool support_assistant_can_run();
    bool SpecialKeysDown() const { return fSpecialKeys; }

    // The list of open documents, in the order they were made.
    int BasketCount() const override { return static_cast<int>(fBaskets.size()); }
    int BasketByIndex(int index, gxBasket** out) const override;
    int BasketByID(int id, gxBasket** out) const;
    int BasketByName(const char* name, int length, gxBasket** out) const;

    // A new basket over a new, initialised document, in the list of open
    // documents and registered with the sources' document list; none (after
    // the start-up alert) when the document or its resources fail.
    gxBasket* create_empty_document();
    // The same with the factory's assets, a blank shot per master layer and
    // the splash shot built.
    gxBasket* create_initalized_document();
    virtual gxDocument* allocateDocument();
    void create_blank_shots(gxDocument& document);
    // Shots of the capture devices (all of them for asset 0) in the document's
    // show, unless the GPU cannot capture (then the user is told, once).
    void add_capture_device_shots(gxDocument& document, int deviceAsset);
    // The companion-program quality and rate of the preferences, for every open document.
    void update_glimmerpost_global_settings_from_prefs(zRecord& prefs);
    // Each file of the folder (not its sub-folders) whose name lacks `exclude`
    // and holds `require` (each may be null) becomes a shot of its own with
    // the default scene, or only a file asset; in the order the folder lists them.
    void open_media_dir_on_startup(gxDocument& document, const char* folder, bool asShots,
                                   const char* exclude, const char* require);
    // The shot editor's checkerboard background: the private checkerboard
    // picture, shown as the general preference says.
    static constexpr const char* kCheckerboardAsset = "private_checkerboard_png";
    void checkerboard_install(gxBasket& basket);
    // Asks whether an older document may be converted: the button value
    // (eDialog::kButton1 converts).
    int ask_to_convert_document();
    // Every open document's checkerboard shows as the general preference says.
    void checkerboard_follow_prefs();
    // The scene objects of the video buffer group draw with a second texture
    // (mattes, edge masks) only while the advanced preference allows it.
    void apply_multitexturing_pref();
    // The shots that were live when the document was saved go live again.
    void take_saved_shots_live(gxBasket& basket);

    int startup_choke_point(const char* key, const char* url = nullptr, const char* button = nullptr);
    // Start-up fails with an already localised text.
    int startup_fail_with(std::string text, const char* url = nullptr, const char* button = nullptr);
    int get_video_display_rate_pref();
    // That the program has no sound output: told without holding the launch up.
    void show_audio_error_dialogue();
    // The spinner over pending icons and the companion source's waiting picture, from the resources.
    void load_pending_pictures();
    // The spinner strip read at start-up (empty without one).
    const zBuffer& PendingSpinner() const { return fSpinner; }
    bool DevicesAllowed() const { return fDevicesAllowed; }
    bool SystemDeviceFlag() const { return fSystemDevice; }
    void SetSystemDeviceFlag(bool on) { fSystemDevice = on; }
    bool IsKiosk() const { return fKiosk; }

    // The crash marker's path in the user's Preferences folder.
    static int crash_marker_path(zString& path);
    // The user's own titles folder in the Preferences folder: 0 when it exists, else non-zero.
    static int user_titles_get_path(zString& path);
    // Where titles find their pictures, in order: the "graphics" resources, the folder above
    // them and the user's own titles folder when it exists (the caller deletes the strings).
    static void title_search_paths(zList<zString*>& out);

protected:
    // Reads the shot templates from the resources, in place of any read before.
    void load_shot_templates();
    void trace_step(const char* step);
    void check_no_device_keys_held_down();
    void setFullScreen(bool on);
    void initialize_live_icon_state_cache();
    void initialize_resource_images_for_plim();
    // The replay-missing picture as 2vuy bytes of its fixed size (others are refused).
    bool set_replay_missing_picture(const std::vector<unsigned char>& picture);
    void open_support_assistant();
    // The recovery copies an unattended quit left, opened as documents with
    // unsaved changes: how many opened.
    int open_recovered_documents();
    // Opens a document file; a recovery copy (with the name it is shown
    // under) opens with its changes unsaved and without a file.
    int open_document(const char* path, const char* recoveredName);
    // The recovery copies this run opened, once it ends cleanly: their
    // documents were saved or let go by the user, or copied anew.
    void remove_recovered_copies();
    // The last step of an unattended quit, once the dialogs on the screen are gone.
    void quit_once_no_dialogs_are_open();
    static constexpr int kQuitOneShot = 0x71754E71; // 'quNq'

    // That the last run did not end cleanly: in the trace log, and asked
    // beside the document window without holding the launch up.
    void tell_last_run_ended_abruptly();
    // The audio inspector comes back when it was open at the last quit.
    void showAudioPanelOnStartup();
    // The open panel of "cmd_open"; its answer comes back as 'vPnl'.
    void open_document_panel();
    // The user guide: an address opens in the browser, a path in its program.
    void ShowManualPDF();
    // A new source of the factory with that id, shown in the source settings window.
    void addSourceByFactoryGUID(const char* factoryID);
    // Out of the list and the sources' document lists, then released.
    void remove_basket(gxBasket* basket);
    // The sources manager with its source-SDK link and the list of open
    // documents it reaches; start-up makes them once.
    void make_sources_manager();
    // The shared media clocks; made (not ticking) when start-up has not yet.
    gxMediaSystem* media_system();
    // The preferences record, loaded when none is in memory yet.
    zRecord* prefs();

private:
    bool fDevicesAllowed = true;
    bool fSystemDevice = false;
    bool fKiosk = false;
    bool fFullScreen = false;
    bool fRestartMic = false;
    bool fDocumentListMade = false;
    bool fAskedAudioPanel = false;
    bool fDocumentWindowOpened = false;
    bool fQuitUnattended = false;
    // Recovery copies opened by this run, removed once it ends cleanly.
    std::vector<std::string> fRecoveredCopies;
    eFilePanel* fFilePanel = nullptr;
    int fDisplayRate = 30;
    bool fLiveIconState = true;
    int fLiveIconFPS = 15;
    roRendererFactory* fRendererFactory;
    gxMediaSystem* fMediaSystem = nullptr;
    gxSourcesManager* fSourcesManager = nullptr;
    gxSourceSDKLink* fSourceSDK = nullptr;
    bool fEncoderPresetsStarted = false;
    gxAssetManagerDocuments* fSourceDocuments = nullptr;
    bShotTemplateManager* fShotTemplates = nullptr;
    std::vector<gxBasket*> fBaskets;
    // The replay-missing picture, 2vuy, kReplayMissingWidth x kReplayMissingHeight.
    std::vector<unsigned char> fReplayMissing;
    zBuffer fSpinner;
    gxBasket* fFrontmost = nullptr;
    int fPrefsWindow = 0;
    int fEncoderPresetWindow = 0;
    int fAudioWindow = 0;
    int fCameraAliasWindow = 0;
    int fSyncWindow = 0;
    // The descriptions loaded when their window first opens.
    bool fExportGuiLoaded = false;
    gxScripting* fScripting = nullptr;
    bool fSpecialKeys = false;

    // ---- Source settings, USB devices, device manager, output settings and
    // the document windows' dialogs; start-up registrations (gxAppDialogs.cpp)
public:
    int ShowSourceSettingsWindow(const char* sourceID) override;
    int ShowUSBDevicesWindow(const char* deviceID) override;
    // Nothing opens when the window's description cannot be loaded; the
    // record is not used. The window id is kept in the basket.
    int OpenOutputSettingsWindow(gxBasket* basket, const char* outputName, zRecord* record) override;
    int OpenVisiblePresetsFilter() override;
    // What the output settings, the destinations and their editors reach through the function table.
    zRecord* LoadPreferences() override { return prefs_load(); }
    int SavePreferences() override { return prefs_save(); }
    ePhoenix* GuiStore() override { return GetPhoenix(); }
    const char* ProductType() override { return AppTypeString(); }
    int OpenSingleWindow(int& storedID, const char* window, const char* view, unsigned windowClass,
                         eGlass* glass) override {
        return open_single_window(storedID, window, view, windowClass, 0, false, glass, true);
    }
    eWindow* NewAppWindow(const char* window, const char* view, int parentID, bool floating) override {
        return NewWindow(window, view, nullptr, parentID, floating, nullptr);
    }
    int showDeviceManagerWindow();
    int SourceSettingsWindowID() const { return fSourceSettingsWindow; }
    int USBDevicesWindowID() const { return fUSBDevicesWindow; }
    int DeviceManagerWindowID() const { return fDeviceManagerWindow; }

    // A document window's dialogs, window-modal on the asking glass (its
    // answers come to that glass): 0 once asked; -1 when the dialog's
    // description is missing or the glass cannot show dialogs.
    static int OpenCanvasSizeDialog(eGlass& owner, gxBasket& basket);
    static int OpenInstantReplayDialog(eGlass& owner, gxBasket& basket);
    static int OpenAssetManagerDialog(eGlass& owner, gxBasket& basket, unsigned mode);
    // The instant replay dialog's answer: confirmed settings become the document's.
    static void InstantReplayDialogAnswered(gxBasket& basket, const zRecord& response);

    // Start-up: the source list's draw cell and the application the
    // destination list editor opens its window with.
    void RegisterWindowProviders();
    // The destination manager's window providers: the partner destinations'
    // settings glass and the destination list editor.
    using PartnerDestinationMaker = class gxDestination* (*)(ePurse&, class gxDynamicDestination*);
    using DestinationEditorOpener = void (*)(ePurse&, class gxDestinationManager&);
    static void DestinationWindowProviders(PartnerDestinationMaker& partner, DestinationEditorOpener& editor);

protected:
    // A window from the application's descriptions (null when none is made).
    virtual eWindow* new_app_window(const char* window, const char* view, int parentID, bool floating);
    // Loads a description file the first time it is needed: true once loaded.
    bool load_description_once(bool& loaded, const char* file);
    // The controllers of these windows.
    virtual eGlass* make_source_settings_glass();
    virtual eGlass* make_usb_devices_glass(const char* markedDevice);
    virtual eGlass* make_output_settings_glass(gxBasket& basket, const char* outputName);

private:
    int fSourceSettingsWindow = 0;
    int fUSBDevicesWindow = 0;
    int fDeviceManagerWindow = 0;
    bool fUSBGuiLoaded = false;
    bool fOutputSettingsGuiLoaded = false;
    // ---- document windows: layers, camera preview, shot and playlist editors, transitions
public:
    int OpenShotEditor(gxBasket* basket, int asset, bool inspector, gx_master_layer layer,
                       const zRecord* windowInfo) override;
    int OpenPlaylistEditor(gxBasket* basket, int asset, gx_master_layer layer, gxShotGlass* shotGlass,
                           const zRecord* windowInfo) override;
    int OpenLayerWindow(gxBasket* basket, gx_master_layer layer, const zRecord* windowInfo) override;
    int OpenCameraPreviewWindow(gxBasket* basket, const zRecord* windowInfo) override;
    int OpenTransitionParamsWindow(gxDocument* document, bMediaDisplay* display, int parentID,
                                   int transition) override;
    void SaveWindowInfoToDocument(gxBasket* basket, int windowID) override;
    void SyncDocumentLocation(gxBasket* basket) override;
    int SaveDocumentAs(gxBasket* basket, const char* path) override;
    // The destination lists of the output menus: the visible destinations for
    // the basket's purse, none for transport 5 (the "update" form asks the
    // manager to merge).
    void CreateDestinationList(gxBasket* basket, int transport, std::vector<gxDestination*>& out) override;
    void CreateCompleteDestinationList(gxBasket* basket, int transport,
                                       std::vector<gxDestination*>& out) override;
    void UpdateDestinationList(gxBasket* basket, int transport, std::vector<gxDestination*>& out) override;
    gxDestinationManager* GetDestinationManager() override;
    gxSourcesManager* SourceManager() override { return fSourcesManager; }
    bShotTemplateManager* TemplateManager() override { return fShotTemplates; }
    void SetWindowAsDirty(int windowID, bool dirty) override;
    void SetLiveWindowResizing(bool live) override;
    // The title positions of the frontmost document's title preview (none without a document).
    void ResetTitlePosiiton() override;
    // Warnings about an opened document: there are none to give.
    void throwAnyOpenDocumentWarnings(gxDocument*, bool) {}
    void ChangeNameForAssetByUniqueID(const char* uniqueID, const char* name) override;
    bool IsOutputSDKOutputting(const char* guid) override;
    // A shot glass of the basket ("inMainWindow" for the one of its main window).
    virtual gxmShotGlass* InstantiateShotGlass(gxBasket* basket, bool inMainWindow);
    virtual gxmWindowGlass* CreateMainWindowGlass(gxBasket* basket, gxmShotGlass* shotGlass,
                                                  const zRecord* windowInfo);
    // The shot editor opened last, while its window is open; null otherwise.
    eGlass* GetShotEditorGlass() override;
    void SetShotEditorGlass(eGlass* glass, int windowID);
    int CameraPreviewWindowID() const { return fCameraPreviewWindow; }
    int InspectorWindowID() const { return fInspectorWindow; }
    // The stored id a layer's window goes by: 'mscp' shares the camera
    // preview's, 'mst0' to 'mst4' have one each, any other layer the first.
    int& LayerWindowSlot(gx_master_layer layer);

protected:
    // Makes the window from its description (the tests make theirs without a display).
    virtual eWindow* make_window(const char* window, const char* view, int parentID, bool floating);
    // Whether the display can show transitions; tells the operator when not.
    virtual bool transitions_available(const zRecord* device);
    // Loads a description file into the store once, unless the store holds
    // the window already; false while neither is so (a later call tries again).
    bool load_gui_once(const char* file, const char* window, bool& loaded);
    // The open window whose information holds this basket and the asset's unique id, or 0.
    int window_for_asset(gxBasket* basket, int asset);

private:
    static constexpr int kLayerWindowCount = 5;
    int fCameraPreviewWindow = 0;
    int fInspectorWindow = 0;
    int fLayerWindows[kLayerWindowCount] = {};
    int fShotEditorWindow = 0;
    eGlass* fShotEditorGlass = nullptr;
    bool fLayerGuiLoaded = false;
    bool fCameraGuiLoaded = false;
    bool fEditorGuiLoaded = false;
    bool fPlaylistGuiLoaded = false;
    bool fTransitionGuiLoaded = false;
    // ---- end of document windows
};
