#pragma once

#include "eGlass.h"
#include "zString.h"

class bApp;
class bBeamFunctions;
class bPrefsPageGlass;
class gxAppFunctions;
class zRecord;

// The preferences window: a page list beside one view per page. Each
// transfer reads the preference file into a fresh record and each save
// writes it back, after which the application applies the preferences.
class gxPrefsGlass : public eGlass {
public:
    static constexpr int kMonitor = 0x6D6F6E2E; // 'mon.'

    gxPrefsGlass(ePurse* purse, gxAppFunctions* app, bBeamFunctions* beam);
    ~gxPrefsGlass() override;

    bool WindowPositionIsPointInPrefs() override { return true; }
    void GetWindowInformation(zRecord& info) override;
    void SetWindowInformation(const zRecord& info) override;
    void State_CloseRequest() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void Prefs_Changed(zRecord& prefs) override;
    void OneShot_Fire() override;
    void WindowModalAlert_Response(int, int, bool) override {}
    void WindowModalRequest_Response(int what, int button, const char* text) override;

    void ScreenToData();
    void DataToScreen();
    void go_to_page(int pageID, const char* command);
    void NetwellPrefs_ScreenToData();
    void NetwellPrefs_DataToScreen();
    void status_data_to_screen();
    const char* getDirectDownloadURL();

    // Pop-up item command to stored value.
    static int video_display_rate_by_sub_command(const char* command);
    static int capture_device_size_by_sub_command(const char* command);
    static int deinterlacing_by_sub_command(const char* command);
    static int presenter_quality_by_sub_command(const char* command);
    static int presenter_fps_by_sub_command(const char* command);
    // Stored value to the command of the item that shows it.
    static zString video_display_rate_command(int rate);
    static const char* capture_device_size_command(int value);
    static const char* deinterlacing_command(int value);
    static const char* presenter_quality_command(int value);
    static const char* presenter_fps_command(int value);

    // The discovery flags of the network-camera plug-in's XML preference:
    // false when the text holds no "Netwell" element.
    static bool NetwellFlags_Read(const char* xml, unsigned long long& flags);
    // The text with the flags stored, the rest kept; empty when it has no "Netwell" element.
    static zString NetwellFlags_Write(const char* xml, unsigned long long flags);

    int ShownPage() const { return fShownPage; }
    const char* ShownCommand() const;
    bPrefsPageGlass* PageGlass() const { return fPages; }

protected:
    // The application-modal question before a display rate change: true for yes.
    virtual bool ask_display_rate_restart();
    // The network-camera plug-in's preference store: false when it holds nothing.
    virtual bool netwell_get_preference(zString& xml);
    virtual void netwell_set_preference(const char* xml);
    // A window-modal alert with no action to follow.
    virtual void window_alert(const char* message, const char* informative);

private:
    bool load(zRecord& prefs);
    const char* prefs_file() const;
    bApp* base() const;
    void save_locked();
    void reconnect_changed();

    gxAppFunctions* fApp;
    bBeamFunctions* fBeam;
    bPrefsPageGlass* fPages = nullptr;
    int fShownPage = 0;
    int fGeneral = 0, fPerformance = 0, fUpdate = 0, fAdvanced = 0, fMisc = 0;
    int fMaxReconnect = 0;
    zString fDownloadURL;
};
