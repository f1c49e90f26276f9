#pragma once

#include <functional>
#include <memory>
#include <string>

#include "appkit/akApplication.h"

class QMenu;
class QSystemTrayIcon;
class cBonjour;
class gnControlWindow;
class gnEngine;
class gnRegionSelector;
class zRect;
class gnHostApproval;
class gnFocusManager;
class zRecord;

// The program's owner: starts the core library, its texts, the capture
// engine with the HTTP server and the DNS-SD announcement, warns about a
// second copy, a firewall and missing system sound, and takes it all down
// again once when the program ends. Main thread only.
class gnController : public akApplicationDelegate {
public:
    static constexpr int kPort = 7272;

    struct Settings {
        int port = kPort;
        // Localisation files and installer packages.
        std::string resources;
        // The X server (empty: $DISPLAY).
        std::string display;
        // Opened by the help item.
        std::string helpAddress;
        // Hides the sound controls and skips every sound-driver prompt.
        bool disableAudio = false;
        // Whether the system-sound capture path is present; null: the
        // system's sound layer (/proc/asound) is there.
        std::function<bool()> driverInstalled;
        // The file of the receivers the user allowed (empty: the user's
        // configuration folder, gnHostApproval::DefaultPath).
        std::string receiversPath;
    };

    gnController();
    explicit gnController(const Settings& settings);
    ~gnController() override;
    gnController(const gnController&) = delete;
    gnController& operator=(const gnController&) = delete;

    void ApplicationDidFinishLaunching() override;
    void ApplicationWillTerminate() override;
    bool ShouldTerminateAfterLastWindowClosed() const { return true; }

    // The start-up sequence; false when the user chose to quit at the
    // second-copy warning (nothing was started then).
    bool StartUp();
    // Stops serving, withdraws the announcement and cleans up (once).
    void Quit();
    void DeallocController();

    // Another process listens on the TCP port (any address, IPv4 or IPv6).
    static bool PortHasListener(int port);
    // The display name as listed: the product name, or "Display #N".
    static std::string DisplayTitle(int index, const char* productName);

    // Menu actions: the help page in the desktop's browser (false without an
    // address or when it cannot be opened), and quitting like the quit item.
    bool ShowHelpWindow() const;
    void QuitMessage();

    bool AudioDriverInstalled() const;
    bool InstalledAudioDriverCompatibleWithHostOS() const { return true; }
    std::string KextPackagePathWithName(const char* name) const {
        return PackageIn(fSettings.resources, name);
    }
    std::string KextPackagePath() const { return InstallerIn(fSettings.resources); }
    // The named file of the folder when it is there and no folder, else "".
    static std::string PackageIn(const std::string& folder, const char* name);
    // The driver installer of the folder, "" without one.
    static std::string InstallerIn(const std::string& folder);
    bool AudioDriverInstallerExists() const { return !KextPackagePath().empty(); }
    bool LaunchKEXTInstaller();
    void InstallAudioDriverMessage();
    // The driver item's title key and whether it is enabled.
    const char* DriverMenuState(bool* enabled) const {
        return DriverMenuState(AudioDriverInstalled(), InstalledAudioDriverCompatibleWithHostOS(),
                               AudioDriverInstallerExists(), enabled);
    }
    static const char* DriverMenuState(bool installed, bool compatible, bool installerPresent, bool* enabled);

    // Set when the start-up turned the sound checkbox off or hid it.
    bool AudioCheckboxOn() const { return fAudioCheckboxOn; }
    bool AudioControlsHidden() const { return fAudioHidden; }
    const std::string& AddressLabel() const { return fAddressLabel; }
    zRecord* DeviceRecord() const { return fDeviceRecord; }

    // The receivers' source menu (main thread).
    gnFocusManager* FocusManager() const;
    void FillDeviceRecord(zRecord* out) const;
    // The current display's record, left untouched when there is none.
    void CurrentDeviceRecord(zRecord* out) const;
    // Applies a chosen menu item: a display's "Full Screen" or "Select
    // Screen Region", or one window of an application.
    void SetGuiFromMenuItemRecord(const zRecord& item);
    gnEngine* Engine() const { return fEngine; }
    unsigned short BoundPort() const { return fBoundPort; }
    bool IsRunning() const { return fIsZozaRunning; }
    gnHostApproval* Approval() const { return fApproval.get(); }
    // The question about a receiver on another computer (main thread):
    // "Allow" keeps it allowed, "Don't Allow" refuses it while the program
    // runs, and closing the question asks again on its next call.
    static void AskAboutReceiver(gnHostApproval& approval, const std::string& host);

    // ---- the control window and the status menu (main thread)
    // The status icon with its menu.
    void StatusOn();
    // Fills the status menu afresh (also whenever it is about to open).
    void BuildStatusMenu();
    gnControlWindow* Window() const { return fWindow; }
    QMenu* StatusMenu() const { return fStatusMenu; }
    QSystemTrayIcon* StatusItem() const { return fStatusItem; }
    gnRegionSelector* RegionSelector() const { return fRegionSelector; }
    void DeviceChangeMessage();
    void SelectChangeMessage();
    void WindowChangeMessage();
    void WidthOrHeightChangeMessage();
    void SelectRegionPressed();
    // The chooser's answer: x, y, width and height in its points (y upwards), empty when cancelled.
    void RegionSelectorSelectionComplete(float x, float y, float width, float height);
    void MuteMessage();
    void CaptureVideoMessage();
    void CaptureAudioMessage();
    void ShowAppWindow();
    // May narrow or widen the rectangle to the display.
    void SetFocusRect(zRect* rect);
    zRect CurrentScreenRegionRect() const;
    void GuiFillFromFocusManager();

private:
    void build_window();
    void destroy_window();
    void gui_hide_show_from_focus_manager();
    void update_focus_from_popups();
    void update_window_popup();
    void update_application_popup();
    void update_selection_popup();
    void focus_using_select_popup();
    void menu_app_window_selected(const std::string& application, const std::string& window);
    void broadcast_window(int index);
    void offer_installation(const char* titleKey, const char* messageKey);
    void fill_devices();

    Settings fSettings;
    bool fIsZozaRunning = false;
    bool fAudioCheckboxOn = true;
    bool fAudioHidden = false;
    unsigned short fBoundPort = 0;
    std::string fAddressLabel;
    gnEngine* fEngine = nullptr;
    cBonjour* fBonjour = nullptr;
    std::shared_ptr<gnHostApproval> fApproval;
    zRecord* fAppPopupData = nullptr;
    zRecord* fWinPopupData = nullptr;
    zRecord* fRectPopupData = nullptr;
    zRecord* fStatusAppRecord = nullptr;
    zRecord* fStatusWinList = nullptr;
    zRecord* fDeviceRecord = nullptr;
    gnControlWindow* fWindow = nullptr;
    QMenu* fStatusMenu = nullptr;
    QSystemTrayIcon* fStatusItem = nullptr;
    gnRegionSelector* fRegionSelector = nullptr;
};
