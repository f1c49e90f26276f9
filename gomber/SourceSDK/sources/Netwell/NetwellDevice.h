#pragma once

// The one device of the network camera plug-in: its sources (players in the generic source
// device), its preferences document kept in the host's preferences, the play queue while
// connected, and the coordination of removing a source with a connection attempt in progress.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FFMpegDevice.h"
#include "HVPSourceSDK.h"
#include "BonjourBrowser.h"
#include "ONVIFWrapper.h"

class WSAuthenticationDialog;
class WSPlayDispatcher;
class WSPlayer;
class WSPreferences;
namespace CSDK {
class ThreadManager;
}

class NetwellDevice : public ONVIF::Observer, public Bonjour::Observer {
public:
    struct SourceState {
        bool removing = false;
        bool connecting = false;
    };
    // A discovered or remembered camera: its source, its identity and the camera object.
    struct IPDevice {
        bool answered = false;
        std::string sourceId;
        std::string mac;
        WSPlayer* player = nullptr; // the source table's
        // Shared with a request under way, which may outlast the record (the
        // source removed meanwhile); its requests one at a time.
        std::shared_ptr<ONVIF::Device> onvif;
        std::shared_ptr<std::mutex> requests = std::make_shared<std::mutex>();
        Bonjour::Device* bonjour = nullptr; // freed with the record
        ~IPDevice() { Bonjour::freeDevice(bonjour); }
    };

    // The context of one open authentication dialog.
    struct AuthUserData {
        NetwellDevice* device = nullptr;
        std::string user, password;
        bool remember = false;
        int response = 0;
        std::string sourceId;
        int failures = 0;
        WSAuthenticationDialog* dialog = nullptr;
    };

    explicit NetwellDevice(CSDK::ThreadManager* threads);
    ~NetwellDevice() override;
    NetwellDevice(const NetwellDevice&) = delete;
    NetwellDevice& operator=(const NetwellDevice&) = delete;

    void setDeviceConnected(bool connected);
    void disconnectDevice() { setDeviceConnected(false); }
    bool isDeviceConnected() const { return fDevice.isDeviceConnected(); }
    void registerDeviceStateChange(HVP_DeviceStateChangedCallback callback, void* context);
    // Tells the host that sources were added, or keeps it until a callback is registered.
    void notifySourcesAdded();
    void registerLogCallback(HVP_LogCallback callback, void* context) {
        fDevice.registerLogCallback(callback, context);
    }
    void unregisterLogCallback() { fDevice.unregisterLogCallback(); }

    // The source table is read under the device lock: the loader and discovery add to it.
    int getSourceCount() const;
    WSPlayer* getSource(int index) const;
    WSPlayer* getSource(const std::string& id) const;
    std::string sourceID(int index) const;
    // The first "<name> Source <n>" no source uses; the counter never goes back.
    std::string getNewSourceID();
    int appendSource(std::string& id);
    int addSource(WSPlayer* player, const std::string& id);
    int removeSource(const std::string& id);
    int removeAllSource() {
        std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
        return fDevice.removeAllSource();
    }
    bool playSource(const std::string& id);

    // Settings text from the host; startPlayback is set when the text asks to start the source.
    int configureSource(const char* settings, int length, const std::string& id, bool& startPlayback);
    // The settings document of a source (two-call).
    void getSourceSettings(const std::string& id, char* buffer, int* length);
    std::string getValidOptionParameters(const std::string& id);
    std::string getProfiles(const std::string& id, const std::string& parameter);
    const char* getErrorString(int code, int formatOption);
    void setLocalizationCode(const char* code);
    const std::string& localizationCode() const { return fLanguage; }
    static std::string deviceID();

    // Sources of discovered or remembered cameras.
    bool isAutoConfigured(const std::string& id) const;
    ONVIF::Device* getONVIFDevice(const std::string& id) const;
    Bonjour::Device* getBonjourDevice(const std::string& id) const;
    bool getServiceURL(const std::string& id, std::string& out) const;
    // The camera's requests (up to its time-out) are made without the device
    // lock: the source table and the other cameras stay reachable meanwhile.
    int authenticate(const std::string& id, const std::string& user, const std::string& password,
                     bool remember);
    // When the source's camera still wants credentials: tries the source's own,
    // or asks the operator without them. The caller's entry lock is held while
    // the plug-in's state is read, never through the camera's requests.
    void checkAuthentication(const std::string& id, std::recursive_mutex& entry);
    bool isAuthenticated(const std::string& id) const;
    // Asks the operator for the camera's user name and password (the message says why, if at all).
    void showUserAuthentication(const std::string& id, const std::string& message, int failures = 0);
    void authenticationDialogHandler(AuthUserData* context);
    // The open dialogs (for tests and the presenter).
    std::vector<WSAuthenticationDialog*> openDialogs() const;
    // A camera found by ONVIF: kept (true) when it is reachable, has a MAC address and is new.
    bool discoveredDevice(ONVIF::Device* camera) override;
    // The part of discoveredDevice after the network checks, for a camera of that MAC address.
    bool addONVIFCamera(ONVIF::Device* camera, const std::string& mac);
    // A camera found by DNS-SD, likewise.
    bool discoveredDevice(Bonjour::Device* camera) override;
    bool addBonjourCamera(Bonjour::Device* camera, const std::string& mac);
    // Cameras remembered in the preferences, offered again when they answer (the loader thread).
    void loadCachedDevices();

    void setConnecting(const std::string& id, bool connecting);
    bool isRemovingSource(const std::string& id);
    void waitRemoveSource(const std::string& id);
    void signalRemoveSource(const std::string& id);

    bool savePreferences();
    bool loadPreferences();
    void prefsChanged(const char* key, const char* value);
    WSPreferences* preferences() const { return fPreferences.get(); }
    // The legacy preferences file read once at connecting.
    static std::string legacyPreferencesPath();

private:
    // Deletes a player that left the source table, or leaves that to the play queue while its
    // attempt runs.
    void retirePlayer(WSPlayer* player);
    std::map<int, bool> fPendingStates;
    FFMpegDevice fDevice;
    std::unique_ptr<WSPreferences> fPreferences;
    std::string fLanguage = "en";
    std::map<std::string, SourceState> fStates;
    std::mutex fStateLock;
    std::condition_variable fStateChanged;
    mutable std::recursive_mutex fDeviceLock;
    std::map<std::string, std::unique_ptr<IPDevice>> fCameras;
    std::map<std::string, bool> fStreamPlayingTaken;
    unsigned fSourceCounter = 0;
    std::unique_ptr<WSPlayDispatcher> fDispatcher;
    CSDK::ThreadManager* fThreads;
    std::mutex fPendingLock;
    std::vector<std::unique_ptr<WSAuthenticationDialog>> fDialogs;
    mutable std::recursive_mutex fDialogLock;
    std::unique_ptr<std::thread> fLoader;
    std::atomic<bool> fLoading{false};
    void stop_loader();
    void start_discovery();
    void stop_discovery();
    void add_camera_record(const std::string& id, const std::string& mac, WSPlayer* player,
                           ONVIF::Device* onvif, Bonjour::Device* bonjour);
    std::string camera_source_id(const std::string& name) const;
};
