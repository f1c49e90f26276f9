#pragma once

#include "bApp.h"
#include "gxAppFunctions.h"
#include "moAppFunctions.h"

#include <vector>

class gxBasket;
class roRendererFactory;
class zRecord;

// The application object of the main program: its start-up sequence, the
// command line, the end of the launch with the crash marker, quitting and
// shut-down. Subsystems that are not part of the program yet (output
// destinations, encoder presets, sources, the render engine's media system)
// appear as the named steps of the sequence, so the order stays fixed.
class gxApp : public bApp, public gxAppFunctions, public moAppFunctions {
public:
    static constexpr const char* kCrashMarker = "halvane_check_crash.txt";
    static constexpr int kReplayMissingWidth = 854;
    static constexpr int kReplayMissingHeight = 480;

    gxApp();
    ~gxApp() override;

    static void string_defines();

    void Initialize(zRecord* commandLine) override;
    int Startup() override;
    int ProcessCmdLine(zRecord* commandLine) override;
    const char* AppTypeString() override { return "pro"; }
    bool IsFullScreen() override { return fFullScreen; }
    void Startup_OSDoneLoadingDocuments() override;
    int Shutdown() override;
    void Quit_Request() override;
    void FillAppInfo(zRecord& info) override;
    int OpenDocument(const char* path, bool atLaunch) override;
    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool HandleCommand(const char* command) override;

    virtual void handle_prefs_changed() override;
    virtual bool IsHelvorySupported() { return true; }
    // Whether the partner list is fetched from the affiliate server.
    virtual bool SupportsDynamicAffiliates() { return false; }
    // The enciphered copy of the last good partner list ("" when none).
    void SetAffiliateCache(const char* data);
    void GetAffiliateCache(zString& out);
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
    bool IsOutputtingAnything() override { return false; }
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
    void GetReplayPreferences(zRecord& out) override { Prefs_GetGroup("replay", out); }
    int ConvertToScreen(int window, zRect* screen, const zRect& local) override;

    // moAppFunctions
    int DrawPlimResourceImage(int image, void* data, unsigned length, int32_t width, int32_t height,
                              int32_t rowBytes) override;

    roRendererFactory* GetRendererFactory() const { return fRendererFactory; }

    // The list of open documents, in the order they were made.
    int BasketCount() const { return static_cast<int>(fBaskets.size()); }
    int BasketByIndex(int index, gxBasket** out) const;
    int BasketByID(int id, gxBasket** out) const;
    int BasketByName(const char* name, int length, gxBasket** out) const;

    gxBasket* create_empty_document();
    gxBasket* create_initalized_document();

    int startup_choke_point(const char* key, const char* url = nullptr, const char* button = nullptr);
    int get_video_display_rate_pref();
    bool DevicesAllowed() const { return fDevicesAllowed; }
    bool SystemDeviceFlag() const { return fSystemDevice; }
    void SetSystemDeviceFlag(bool on) { fSystemDevice = on; }
    bool IsKiosk() const { return fKiosk; }

    // The crash marker's path in the user's Preferences folder.
    static int crash_marker_path(zString& path);

protected:
    void trace_step(const char* step);
    void check_no_device_keys_held_down();
    void setFullScreen(bool on);
    void initialize_live_icon_state_cache();
    void initialize_resource_images_for_plim();
    void open_support_assistant();
    void remove_basket(gxBasket* basket);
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
    int fDisplayRate = 30;
    bool fLiveIconState = true;
    int fLiveIconFPS = 15;
    roRendererFactory* fRendererFactory;
    std::vector<gxBasket*> fBaskets;
    // The replay-missing picture, 2vuy, kReplayMissingWidth x kReplayMissingHeight.
    std::vector<unsigned char> fReplayMissing;
    gxBasket* fFrontmost = nullptr;
};
