#pragma once

#include "bApp.h"

class zRecord;

// The application object of the main program: its start-up sequence, the
// command line, the end of the launch with the crash marker, quitting and
// shut-down. Subsystems that are not part of the program yet (output
// destinations, encoder presets, sources, the render engine's media system)
// appear as the named steps of the sequence, so the order stays fixed.
class gxApp : public bApp {
public:
    static constexpr const char* kCrashMarker = "halvane_check_crash.txt";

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

    virtual bool IsHelvorySupported() { return true; }
    virtual int OpenMostRecentDocument();
    virtual bool LoadPhoenixXML() = 0;
    virtual const char* GetXMLFilename(int number);
    virtual int OpenEmptyDocument();

    int startup_choke_point(const char* key, const char* url = nullptr, const char* button = nullptr);
    int get_video_display_rate_pref();
    bool DevicesAllowed() const { return fDevicesAllowed; }
    bool SystemDeviceFlag() const { return fSystemDevice; }
    void SetSystemDeviceFlag(bool on) { fSystemDevice = on; }
    bool IsKiosk() const { return fKiosk; }
    bool RestartMicOnBroadcast() const { return fRestartMic; }
    int OpenDocumentCount() const { return fDocuments; }

    // The crash marker's path in the user's Preferences folder.
    static int crash_marker_path(zString& path);

protected:
    void trace_step(const char* step);
    void check_no_device_keys_held_down();
    void setFullScreen(bool on);

private:
    bool fDevicesAllowed = true;
    bool fSystemDevice = false;
    bool fKiosk = false;
    bool fFullScreen = false;
    bool fRestartMic = false;
    bool fDocumentListMade = false;
    bool fAskedAudioPanel = false;
    int fDocuments = 0;
    int fDisplayRate = 30;
};
