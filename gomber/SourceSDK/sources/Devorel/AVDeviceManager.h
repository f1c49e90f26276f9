#pragma once

// The plug-in's one list of capture devices: built from the cameras, muxed devices and sound
// inputs the system lists, a camera and the microphone linked to it paired into one source,
// followed as devices come and go, which the host is told with 'kdsa' and 'kdsr'.

#include "HVPSourceSDK.h"
#include "zRecord.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace AV {

class AVCDeviceManager;
class Device;

// The plug-in's preferences file, read into a record at start (no key of it is used).
class CapturePrefs {
public:
    CapturePrefs();
    const std::string& path() const { return fPath; }
    const zRecord& record() const { return fRecord; }

private:
    std::string fPath;
    zRecord fRecord;
};

class DeviceManager {
public:
    // Lets the system list its screen-capture devices (nothing to allow on this system).
    static void initialize();
    static DeviceManager* instance();
    // The singleton, when there is one.
    static DeviceManager* existing();
    ~DeviceManager();

    void detectDeviceConnect();
    void _DetectDeviceDisconnect();
    static bool _AllowDevice(const std::string& name);
    void _AddDevice(Device* device);
    void _RemoveDevice(Device* device);
    void _addToTotalDeviceTable(Device* device);
    void _removeFromTotalDeviceTable(Device* device);

    int getDeviceCount() const { return int(fList.size()); }
    Device* getDeviceWithIndex(int index) const;
    Device* getDeviceWithName(const std::string& name) const;
    Device* getDeviceWithID(const std::string& id) const;
    int getIndexOfDeviceWithName(const std::string& name) const;
    static std::string getDeviceName();
    void setStateChangeCallback(HVP_DeviceStateChangedCallback callback, void* context);
    void stopAllDevices();
    void setLanguageCode(const std::string& code) { fLanguageCode = code; }
    const std::string& getLanguageCode() const { return fLanguageCode; }
    const std::string& lastError() const { return fLastError; }

    // Entry points and the device notifications take this lock: the list changes under it.
    std::recursive_mutex& lock() { return fLock; }

private:
    DeviceManager();
    void deviceConnected();
    void deviceDisconnected();

    std::map<std::string, Device*> fNameTable;
    std::vector<Device*> fList;
    std::map<std::string, Device*> fIDTable;
    std::string fLanguageCode;
    std::string fLastError;
    HVP_DeviceStateChangedCallback fCallback = nullptr;
    void* fCallbackContext = nullptr;
    std::vector<int> fObservers;
    std::unique_ptr<CapturePrefs> fPrefs;
    std::unique_ptr<AVCDeviceManager> fAVCManager;
    std::recursive_mutex fLock;
    // Notifications already posted to the main loop find the manager through this while it lives.
    std::shared_ptr<DeviceManager*> fAlive;
};

} // namespace AV
