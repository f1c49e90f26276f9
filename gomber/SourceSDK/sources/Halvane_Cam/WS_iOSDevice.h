#pragma once

// The phones running the camera app, as the sources of one device: found by DNS-SD or typed in by
// the operator, each an engine player; the phones found are remembered in a cache kept in the
// host's preferences, so that they come back at the next start.

#include "BonjourBrowser.h"
#include "HVPSourceSDK.h"

#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>

class FFMpegDevice;
class zRecord;

namespace CSDK {
class ThreadManager;
}

namespace WS_iOS {

class Player;

class Device {
public:
    static constexpr const char* DisplayName = "Halvane Cam";
    static constexpr const char* ID = "Halvane_Cam_Device";
    static constexpr const char* kDefault_iOS_SourceName = "Halvane Cam";

    static void initialize();
    static void uninitialzie();
    static Device* instance();

    bool Connect();
    void Disconnect();
    bool IsConnected() const;
    void RegisterDeviceStateChange(HVP_DeviceStateChangedCallback callback, void* context);
    void RegisterLogCallback(HVP_LogCallback callback, void* context);

    int SourceCount() const;
    Player* SourceByIndex(int index) const;
    Player* SourceByID(const std::string& id) const;
    void SourceIDByIndex(std::string& id, int index) const;
    Player* AddSource(const std::string& id);
    bool RemoveSource(const std::string& id);

    class Priv;
    Priv* priv() const { return fPriv.get(); }

    Device();
    ~Device();

private:
    std::unique_ptr<Priv> fPriv;
};

class Device::Priv : public Bonjour::Observer {
public:
    static constexpr const char* kHalvaneCam_CacheKey = "HalvaneCam_Cache";
    static constexpr const char* kGUIDMarker = "HalvaneCamGUIDForDevice=";

    explicit Priv(Device* device);
    ~Priv() override;

    bool discoveredDevice(Bonjour::Device* device) override;
    Player* AddSource(const std::string& displayName, const std::string& id);
    bool hasSourceWithDisplayName(const std::string& name) const;
    Player* findPlayer(const std::string& name, const std::string& id) const;
    void loadCachedSources();
    void ReadFromCache(const zRecord& entry);
    void AddToCache(const Bonjour::Device* device, const std::string& guid);
    void saveCachedSources();

    FFMpegDevice& sources() { return *fSources; }
    const zRecord& cache() const { return *fCache; }
    int reachabilityTimeout() const { return fTimeout; }
    // The port the phones are tested and authorised on (554; tests move it).
    void setAppPort(int port) { fAppPort = port; }
    // Waits until a cache load dispatched by Connect has ended.
    void waitForCacheLoad();

    Device* fDevice;

private:
    std::unique_ptr<FFMpegDevice> fSources;
    int fTimeout = 1;
    int fAppPort = 554;
    mutable std::recursive_mutex fLock;
    std::unique_ptr<zRecord> fCache;
    std::unique_ptr<CSDK::ThreadManager> fThreads;
    std::mutex fLoadLock;
    std::condition_variable fLoaded;
    int fLoadsRunning = 0;
    friend class Device;
};

} // namespace WS_iOS
