#pragma once

// The generic device of the plug-ins whose sources are players of the playback engine: the source
// table (id to player, plus the order of adding, which gives indexes), the connected flag, the
// host's device-state callback and the bridge of the engine's log to the host's log.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FFLog.h"
#include "HVPSourceSDK.h"

class FFPlayer;

class FFMpegDevice {
public:
    // Forwards the engine's log lines to the host's log callback.
    class FFHalvaneLog : public FFLogObserver {
    public:
        FFHalvaneLog(HVP_LogCallback callback, void* context) : fCallback(callback), fContext(context) {}
        void receiveLog(const char* text, int level) override;
        ~FFHalvaneLog() override;
        // The host level of an engine level; -1 for a line that is dropped.
        static int hostLevel(int engineLevel);

    private:
        HVP_LogCallback fCallback;
        void* fContext;
    };

    FFMpegDevice() = default;
    ~FFMpegDevice();
    FFMpegDevice(const FFMpegDevice&) = delete;
    FFMpegDevice& operator=(const FFMpegDevice&) = delete;

    int addSource(FFPlayer* player, const std::string& id);
    int appendSource(FFPlayer* player, std::string& id);
    std::string getNewSourceID();
    static std::string sourceID(int index);
    static std::string createSourceID(int index) { return sourceID(index); }
    static std::string deviceID() { return "FFMpeg Device"; }
    FFPlayer* getSource(const std::string& id) const;
    FFPlayer* getSource(int index) const;
    int getSourceIndex(const std::string& id) const;
    int getSourceCount() const { return static_cast<int>(fOrder.size()); }
    int removeSource(const std::string& id);
    // Takes the source out of the table and hands its player to the caller; null when none.
    FFPlayer* takeSource(const std::string& id);
    int removeAllSource();

    void setDeviceConnected(bool connected);
    bool isDeviceConnected() const { return fConnected; }
    void registerDeviceStateChange(HVP_DeviceStateChangedCallback callback, void* context);
    // True when a callback and its context were there to be called.
    bool notifyDeviceStateChange(int state);

    void registerLogCallback(HVP_LogCallback callback, void* context);
    void unregisterLogCallback();
    bool isRegistered() const;

    // Source settings as text: the "Source URL" parameters of the text go to the source's player.
    int configureSource(const char* settings, int length, const std::string& id);
    static int parseConfigurations(const char* settings, int length,
                                   std::vector<std::pair<std::string, std::string>>& pairs);
    static const char* getErrorString(int code, FFPlayer* player);

private:
    unsigned fCounter = 0;
    std::map<std::string, FFPlayer*> fSources;
    std::vector<FFPlayer*> fOrder;
    std::mutex fCallbackLock;
    HVP_DeviceStateChangedCallback fStateCallback = nullptr;
    void* fStateContext = nullptr;
    bool fConnected = false;
    FFHalvaneLog* fLog = nullptr;
};
