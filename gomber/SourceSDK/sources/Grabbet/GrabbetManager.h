#pragma once

// The heart of the screen capture plug-in: its sources by id, each with its
// capture settings and the host's callbacks; it turns the settings into the
// capture's rectangle, display and window, wraps every frame and sound block
// into the host's records and applies the chooser's answers.

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "GrabbetSelectionDialog.h"
#include "GrabbetSource.h"
#include "HVPSourceSDKBuffers.h"
#include "zRect.h"

class SDKParameterValues;

namespace MC {

class SystemAudioDriver;

enum eCaptureType { kCaptureMonitor = 0, kCaptureWindow = 1, kCaptureGame = 2 };

class GrabbetManager {
public:
    class GrabbetSourceSDKInfo : public GrabbetObserver {
    public:
        explicit GrabbetSourceSDKInfo(const std::string& id);
        ~GrabbetSourceSDKInfo() override;
        void ProcessAudioData(void* data, int length) override;
        void receivedScreenFrame(int width, int height, uint64_t timeStamp, pxSurface* surface) override;

        void enableRegionCapture(const zRect* region);
        void disableRegionCapture() { captureMode = kCaptureFullScreen; }
        bool isCapturingRegion() const { return captureMode == kCaptureRegion; }
        int getCaptureMode() const { return captureMode; }

        HVP_SourceChangedCallback sourceChanged = nullptr;
        void* sourceChangedContext = nullptr;
        // A host that takes its callback away frees what the context points at: a delivery
        // holds its lock while it calls, so a new callback waits for one under way.
        std::recursive_mutex videoDelivery, audioDelivery;
        HVP_VideoDataArrivedCallback video = nullptr;
        void* videoContext = nullptr;
        HVP_VideoBuffer videoBuffer{};
        HVP_AudioDataArrivedCallback audio = nullptr;
        void* audioContext = nullptr;
        HVP_AudioBuffer audioBuffer{};
        GrabbetSource* source;
        int captureType = kCaptureMonitor;
        bool showCursor = true;
        bool captureAudio = false;
        bool active = true;
        int windowNumber = 0;
        uint32_t displayID = 0;
        int displayIndex = 0;
        zRect region{0, 0, -1, -1};
        int captureMode = kCaptureFullScreen;

    private:
        uint32_t fSurfaceID = 0;
    };

    GrabbetManager();
    ~GrabbetManager();
    GrabbetManager(const GrabbetManager&) = delete;
    GrabbetManager& operator=(const GrabbetManager&) = delete;

    GrabbetSource* addSource(std::string& id);
    bool removeSource(const std::string& id);
    GrabbetSource* getSource(const std::string& id);
    const char* getSource(unsigned index);
    int sourceCount() const { return int(fSources.size()); }
    void stopAllSources();

    void setCaptureType(const std::string& id, int type, const zRect* region);
    int getCaptureType(const std::string& id);
    void setCaptureDisplayIndex(const std::string& id, int index);
    int getCaptureDisplayIndex(const std::string& id);
    void setCaptureMode(const std::string& id, int mode, const zRect* region);
    int getCaptureMode(const std::string& id);
    void setCaptureWindow(const std::string& id, int window);
    int getCaptureWindow(const std::string& id);
    void setCaptureRegion(const std::string& id, const zRect& region);
    void getCaptureRegion(const std::string& id, zRect& region);
    void setShowCursor(const std::string& id, bool show);
    bool showCursor(const std::string& id);
    void setCaptureAudio(const std::string& id, bool on);
    bool isCapturingAudio(const std::string& id);
    void setActive(const std::string& id, bool active);
    bool isActive(const std::string& id);
    void registerNotifySourceChange(const std::string& id, HVP_SourceChangedCallback callback, void* context);
    void registerVideoCallback(const std::string& id, HVP_VideoDataArrivedCallback callback, void* context);
    void registerAudioCallback(const std::string& id, HVP_AudioDataArrivedCallback callback, void* context);
    static std::string getDeviceName();

    void promptWindowMonitorSelection(const char* id, int button, SDKParameterValues* values);
    void handleWindowMonitorSelection(const char* id, SDKParameterValues* values, int type,
                                      GrabbetSelectionDialog::eUserResponse response, int chosen,
                                      const zRect* region);
    bool isChooserOpen() const { return fChooserOpen; }
    SystemAudioDriver* audioDriver() { return fAudio; }
    GrabbetSelectionDialog* selectionDialog() { return fDialog; }
    // Stops and starts an active source again; stops an inactive one.
    void restart(const std::string& id);
    // The record of a source; null when none.
    GrabbetSourceSDKInfo* info(const std::string& id);

private:
    std::string generateUniqueName();
    static void windowMonitorSelectionCallback(GrabbetSelectionDialog::eUserResponse response, int chosen,
                                               const zRect* region, void* context);

    SystemAudioDriver* fAudio;
    std::map<std::string, GrabbetSourceSDKInfo*> fSources;
    std::list<GrabbetSourceSDKInfo*> fOrder;
    uint32_t fNextName = 0;
    bool fChooserOpen = false;
    GrabbetSelectionDialog* fDialog;
};

} // namespace MC
