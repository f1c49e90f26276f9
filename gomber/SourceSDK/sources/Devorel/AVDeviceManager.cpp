#include "AVDeviceManager.h"

#include "AVCDeviceManager.h"
#include "AVDevice.h"
#include "AVLog.h"
#include "CSDK.h"
#include "capture/cdCapture.h"
#include "zXML.h"

#include <algorithm>
#include <cstdlib>

namespace AV {

namespace {
DeviceManager* gInstance = nullptr;
constexpr int kSourcesAdded = 0x6B647361;   // 'kdsa'
constexpr int kSourcesRemoved = 0x6B647372; // 'kdsr'
} // namespace

CapturePrefs::CapturePrefs() {
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : "";
    if (!folder.empty() && folder.back() != '/') folder += '/';
    fPath = folder + "Library/Preferences/net.orvelle.halvane.avcaptureprefs.xml";
    // A missing or unreadable file leaves the record empty.
    if (zXML::ParseFile(255, &fRecord, fPath.c_str()) != 0) fRecord.MakeEmpty();
}

void DeviceManager::initialize() {
    // Screen-capture devices need no permission here: the system lists none among capture devices.
}

DeviceManager* DeviceManager::instance() {
    if (!gInstance) gInstance = new DeviceManager;
    return gInstance;
}

DeviceManager* DeviceManager::existing() {
    return gInstance;
}

DeviceManager::DeviceManager() {
    fAVCManager = std::make_unique<AVCDeviceManager>();
    fAlive = std::make_shared<DeviceManager*>(this);
    std::weak_ptr<DeviceManager*> alive = fAlive;
    fObservers.push_back(cd::AddObserver(cd::kDeviceWasConnected, [alive](const std::string&) {
        if (auto manager = alive.lock()) (*manager)->deviceConnected();
    }));
    fObservers.push_back(cd::AddObserver(cd::kDeviceWasDisconnected, [alive](const std::string&) {
        if (auto manager = alive.lock()) (*manager)->deviceDisconnected();
    }));
    fPrefs = std::make_unique<CapturePrefs>();
}

DeviceManager::~DeviceManager() {
    fAlive.reset();
    for (int token : fObservers)
        cd::RemoveObserver(token);
    fObservers.clear();
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        while (!fList.empty())
            _RemoveDevice(fList.front());
        fPrefs.reset();
        fCallback = nullptr;
        fCallbackContext = nullptr;
        fAVCManager.reset();
    }
    if (gInstance == this) gInstance = nullptr;
}

// The notifications run on the main loop, after each connection or disconnection.
void DeviceManager::deviceConnected() {
    HVP_DeviceStateChangedCallback callback;
    void* context;
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        detectDeviceConnect();
        callback = fCallback;
        context = fCallbackContext;
    }
    if (callback) callback(context, kSourcesAdded);
}

void DeviceManager::deviceDisconnected() {
    HVP_DeviceStateChangedCallback callback;
    void* context;
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        _DetectDeviceDisconnect();
        callback = fCallback;
        context = fCallbackContext;
    }
    if (callback) callback(context, kSourcesRemoved);
}

bool DeviceManager::_AllowDevice(const std::string& name) {
    for (const char* refused : {"Decklink", "Blackmagic", "Intensity", "Halvane", "AJA "})
        if (name.find(refused) != std::string::npos) return false;
    return true;
}

void DeviceManager::_AddDevice(Device* device) {
    if (!device) return;
    auto it = fNameTable.find(device->getDeviceName());
    if (it != fNameTable.end() && it->second) return;
    fNameTable[device->getDeviceName()] = device;
    fList.push_back(device);
}

void DeviceManager::_RemoveDevice(Device* device) {
    if (!device) return;
    device->stopDevice();
    _removeFromTotalDeviceTable(device);
    auto named = fNameTable.find(device->getDeviceName());
    if (named != fNameTable.end() && named->second == device) fNameTable.erase(named);
    fList.erase(std::remove(fList.begin(), fList.end(), device), fList.end());
    delete device;
}

void DeviceManager::_addToTotalDeviceTable(Device* device) {
    if (!device) return;
    if (device->hasVideoStream() && !device->getVideoDeviceID().empty())
        fIDTable.emplace(device->getVideoDeviceID(), device); // an id held by another device keeps it
    if (device->hasAudioStream() && !device->getAudioDeviceID().empty())
        fIDTable.emplace(device->getAudioDeviceID(), device);
}

void DeviceManager::_removeFromTotalDeviceTable(Device* device) {
    // Only the entries that are this device's: an id another device holds stays with it.
    for (const std::string& id : {device->getVideoDeviceID(), device->getAudioDeviceID()}) {
        auto it = fIDTable.find(id);
        if (it != fIDTable.end() && it->second == device) fIDTable.erase(it);
    }
}

Device* DeviceManager::getDeviceWithIndex(int index) const {
    return index >= 0 && index < int(fList.size()) ? fList[size_t(index)] : nullptr;
}

Device* DeviceManager::getDeviceWithName(const std::string& name) const {
    auto it = fNameTable.find(name);
    return it == fNameTable.end() ? nullptr : it->second;
}

Device* DeviceManager::getDeviceWithID(const std::string& id) const {
    for (const auto& [name, device] : fNameTable)
        if (device && (device->getVideoDeviceID() == id || device->getAudioDeviceID() == id)) return device;
    return nullptr;
}

int DeviceManager::getIndexOfDeviceWithName(const std::string& name) const {
    for (size_t i = 0; i < fList.size(); ++i)
        if (fList[i]->getDeviceName() == name) return int(i);
    return -1;
}

std::string DeviceManager::getDeviceName() {
    const char* text = CSDK::TranslateString("av_source_systemdevices");
    return text ? text : "av_source_systemdevices";
}

void DeviceManager::setStateChangeCallback(HVP_DeviceStateChangedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fCallback = callback;
    fCallbackContext = context;
}

void DeviceManager::stopAllDevices() {
    for (auto& [name, device] : fNameTable)
        if (device) device->stopDevice();
}

void DeviceManager::detectDeviceConnect() {
    auto create = [this](const cd::DeviceRef& capture, const char* message, bool fireWire) {
        Device* device = new Device(this, capture);
        if (device->getErrorString(fLastError)) {
            AV_LOG(4, message, capture->localizedName().c_str(), fLastError.c_str());
            _removeFromTotalDeviceTable(device);
            delete device;
            return;
        }
        _AddDevice(device);
        if (getDeviceWithName(device->getDeviceName()) != device) { // the name was taken meanwhile
            _removeFromTotalDeviceTable(device);
            delete device;
            return;
        }
        if (!fireWire || !fAVCManager) return;
        const std::string& id = capture->uniqueID();
        char* end = nullptr;
        const unsigned long long guid = id.size() > 1 ? std::strtoull(id.c_str() + 1, &end, 16) : 0;
        if (guid && fAVCManager->hasDeviceWithUID(guid)) device->setIsHDV(fAVCManager->isDeviceHDV(guid));
    };
    auto listed = [this](const cd::DeviceRef& capture) {
        auto it = fIDTable.find(capture->uniqueID());
        return it != fIDTable.end() && it->second;
    };

    std::vector<cd::DeviceRef> pass1 = cd::DevicesWithMediaType(cd::kMediaVideo);
    for (const cd::DeviceRef& d : cd::DevicesWithMediaType(cd::kMediaMuxed))
        if (std::find(pass1.begin(), pass1.end(), d) == pass1.end()) pass1.push_back(d);
    for (const cd::DeviceRef& capture : pass1) {
        if (!_AllowDevice(capture->localizedName()) || listed(capture)) continue;
        const std::vector<cd::DeviceRef> linked = capture->linkedDevices();
        if (linked.empty()) {
            create(capture, "Error Loading Video Source %s: %s\n", true);
            continue;
        }
        auto audio = std::find_if(linked.begin(), linked.end(),
                                  [](const cd::DeviceRef& l) { return l->hasMediaType(cd::kMediaAudio); });
        if (audio == linked.end()) continue;
        if (Device* owner = getDeviceWithID((*audio)->uniqueID()))
            owner->setVideoTrackDevice(capture);
        else
            create(capture, "Error Loading Video Source %s: %s\n", true);
    }

    for (const cd::DeviceRef& capture : cd::DevicesWithMediaType(cd::kMediaAudio)) {
        if (!_AllowDevice(capture->localizedName()) || listed(capture)) continue;
        const std::vector<cd::DeviceRef> linked = capture->linkedDevices();
        bool unlistedVideo = false;
        for (const cd::DeviceRef& l : linked) {
            if (!l->hasMediaType(cd::kMediaVideo)) continue;
            if (Device* owner = getDeviceWithID(l->uniqueID()))
                owner->setAudioTrackDevice(capture);
            else
                unlistedVideo = true;
        }
        if (!linked.empty() && !unlistedVideo) continue;
        create(capture, "Error Loading Audio Source %s: %s\n", false);
    }
}

void DeviceManager::_DetectDeviceDisconnect() {
    const std::vector<cd::DeviceRef> present = cd::Devices();
    auto isPresent = [&present](const Device* device) {
        for (const cd::DeviceRef& d : present)
            if (d->uniqueID() == device->getVideoDeviceID() || d->uniqueID() == device->getAudioDeviceID())
                return true;
        return false;
    };
    bool again = true;
    while (again && !fIDTable.empty()) {
        again = false;
        for (auto& [id, device] : fIDTable) {
            if (device && !isPresent(device)) {
                _RemoveDevice(device);
                again = true;
                break;
            }
        }
    }
}

} // namespace AV
