#include "WS_iOSDevice.h"

#include "CSDK.h"
#include "FFMpegDevice.h"
#include "ThreadManager.h"
#include "WS_iOSPlayer.h"
#include "zBuffer.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cstdlib>
#include <cstring>

namespace WS_iOS {

namespace {
Device* gInstance = nullptr;
constexpr int kSourcesAdded = 0x6B647361; // 'kdsa'
constexpr unsigned kHalvaneCaptureService = 4;
constexpr int kTuning = 5880;
} // namespace

// ---- the device

void Device::initialize() {
    if (!gInstance) gInstance = new Device;
}

void Device::uninitialzie() {
    delete gInstance;
    gInstance = nullptr;
}

Device* Device::instance() {
    return gInstance;
}

Device::Device() : fPriv(std::make_unique<Priv>(this)) {}

Device::~Device() {
    fPriv->sources().unregisterLogCallback();
    fPriv.reset();
}

namespace {
void loadJob(void* argument) {
    static_cast<Device::Priv*>(argument)->loadCachedSources();
}
} // namespace

bool Device::Connect() {
    fPriv->sources().setDeviceConnected(true);
    {
        std::lock_guard<std::mutex> hold(fPriv->fLoadLock);
        ++fPriv->fLoadsRunning;
    }
    fPriv->fThreads->dispatchThread(loadJob, fPriv.get());
    return fPriv->sources().isDeviceConnected();
}

void Device::Disconnect() {
    fPriv->sources().setDeviceConnected(false);
}

bool Device::IsConnected() const {
    return fPriv->sources().isDeviceConnected();
}

void Device::RegisterDeviceStateChange(HVP_DeviceStateChangedCallback callback, void* context) {
    fPriv->sources().registerDeviceStateChange(callback, context);
    if (callback && context)
        Bonjour::startBonjour(fPriv.get(), kHalvaneCaptureService);
    else
        Bonjour::stopBonjour();
}

void Device::RegisterLogCallback(HVP_LogCallback callback, void* context) {
    fPriv->sources().registerLogCallback(callback, context);
}

int Device::SourceCount() const {
    std::lock_guard<std::recursive_mutex> hold(fPriv->fLock);
    return fPriv->sources().getSourceCount();
}

Player* Device::SourceByIndex(int index) const {
    std::lock_guard<std::recursive_mutex> hold(fPriv->fLock);
    return static_cast<Player*>(fPriv->sources().getSource(index));
}

Player* Device::SourceByID(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fPriv->fLock);
    return static_cast<Player*>(fPriv->sources().getSource(id));
}

void Device::SourceIDByIndex(std::string& id, int index) const {
    Player* player = SourceByIndex(index);
    id = player ? player->id() : "";
}

Player* Device::AddSource(const std::string& id) {
    // One counter for the process: a number once given is not given again.
    static unsigned counter = 0;
    std::lock_guard<std::recursive_mutex> hold(fPriv->fLock);
    std::string name;
    do {
        name = counter == 0 ? kDefault_iOS_SourceName
                            : std::string(kDefault_iOS_SourceName) + " " + std::to_string(counter);
        ++counter;
    } while (fPriv->hasSourceWithDisplayName(name));
    return fPriv->AddSource(name, id);
}

bool Device::RemoveSource(const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(fPriv->fLock);
    return fPriv->sources().removeSource(id) == 1;
}

// ---- its private part

Device::Priv::Priv(Device* device)
    : fDevice(device), fSources(std::make_unique<FFMpegDevice>()),
      fCache(std::make_unique<zRecord>(kHalvaneCam_CacheKey)),
      fThreads(std::make_unique<CSDK::ThreadManager>()) {}

Device::Priv::~Priv() {
    if (Bonjour::isRunning()) {
        Bonjour::WSBonjour* browser = Bonjour::browser();
        if (browser) browser->registerObserver(nullptr);
    }
    // A cache load in progress ends first; then every player stops and goes.
    fThreads.reset();
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fSources->removeAllSource();
}

void Device::Priv::waitForCacheLoad() {
    std::unique_lock<std::mutex> hold(fLoadLock);
    fLoaded.wait(hold, [this] { return fLoadsRunning == 0; });
}

Player* Device::Priv::AddSource(const std::string& displayName, const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    std::string sourceID = id;
    if (sourceID.empty()) {
        zString uuid;
        zIDGenerator::GenerateUUID(uuid);
        sourceID = uuid.Str();
    }
    auto* player = new Player(sourceID.c_str());
    player->setTuning(kTuning);
    player->setDisplayName(displayName);
    player->setAppPort(fAppPort);
    if (fSources->addSource(player, sourceID) != 1) {
        delete player;
        return nullptr;
    }
    return player;
}

bool Device::Priv::hasSourceWithDisplayName(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    for (int i = 0; i < fSources->getSourceCount(); ++i)
        if (static_cast<Player*>(fSources->getSource(i))->displayName() == name) return true;
    return false;
}

Player* Device::Priv::findPlayer(const std::string&, const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return static_cast<Player*>(fSources->getSource(id));
}

bool Device::Priv::discoveredDevice(Bonjour::Device* device) {
    if (!device) return true;
    const std::string name = device->name, url = device->url, txt = device->txt;
    const size_t marker = txt.find(kGUIDMarker);
    const std::string guid = marker == std::string::npos ? "" : txt.substr(marker + std::strlen(kGUIDMarker));
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        if (!(guid.empty() || !findPlayer(name, guid))) {
            Bonjour::freeDevice(device);
            return true;
        }
    }
    if (CSDK::isURLReachable(url, short(fAppPort), fTimeout)) {
        bool added = false;
        {
            std::lock_guard<std::recursive_mutex> hold(fLock);
            // Checked again: another hand-over may have added the phone while this one tested it.
            if (guid.empty() || !findPlayer(name, guid)) {
                if (Player* player = AddSource(name, guid)) {
                    player->initializeSource(url.c_str(), nullptr);
                    player->setDiscovered(true);
                    AddToCache(device, guid);
                    added = true;
                }
            }
        }
        if (added) fSources->notifyDeviceStateChange(kSourcesAdded);
    }
    Bonjour::freeDevice(device);
    return true;
}

void Device::Priv::AddToCache(const Bonjour::Device* device, const std::string& guid) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    for (int i = 0; i < fCache->ChildCount(); ++i)
        if (guid == fCache->Child(unsigned(i))->AsCString("unique_id", "")) return;
    auto* entry = new zRecord("Entry");
    entry->SetCString("unique_id", guid.c_str());
    entry->SetCString("host", device->host.c_str());
    entry->SetCString("port", device->port.c_str());
    entry->SetCString("name", device->name.c_str());
    entry->SetCString("type", device->service.c_str());
    entry->SetCString("url", device->url.c_str());
    entry->SetCString("text", device->txt.c_str());
    fCache->AddChild(entry);
    saveCachedSources();
}

void Device::Priv::saveCachedSources() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    zBuffer text;
    if (zXML::RecordToBuffer(text, *fCache, 255, true, true) != 0 || !text.GetData()) return;
    CSDK::setPreferences(kHalvaneCam_CacheKey, reinterpret_cast<const char*>(text.GetData()));
}

void Device::Priv::ReadFromCache(const zRecord& entry) {
    Bonjour::Device* device = Bonjour::newDevice();
    // Text variables are read as text: a port or a name of digits stays as written.
    auto text = [&entry](const char* key) { return std::string(entry.AsCString(key, "")); };
    device->host = text("host");
    device->port = text("port");
    device->name = text("name");
    device->service = text("type");
    device->url = text("url");
    device->txt = text("text");
    discoveredDevice(device);
}

void Device::Priv::loadCachedSources() {
    fTimeout = 1;
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        fCache->RemoveAndDeleteAllChildren();
        fCache->MakeEmpty();
        char* value = nullptr;
        int length = 0;
        if (CSDK::getPreferences(kHalvaneCam_CacheKey, value, &length)) {
            zRecord read;
            // A cache that does not parse is dropped: it is written anew at the next discovery.
            if (zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &read, value) == 0) {
                // Every entry stays in the cache, also of a phone that is off now: it is offered
                // again at the next start rather than forgotten at the next save.
                for (int i = 0; i < read.ChildCount(); ++i) {
                    const zRecord* child = read.Child(unsigned(i));
                    if (std::string(child->AsCString(zXML::kTagID, "")) == "Entry")
                        fCache->AddChild(new zRecord(*child));
                }
                for (int i = 0; i < read.ChildCount(); ++i) {
                    const zRecord* child = read.Child(unsigned(i));
                    if (std::string(child->AsCString(zXML::kTagID, "")) == "Entry") ReadFromCache(*child);
                }
            }
            std::free(value);
        }
        fCache->SetCString(zXML::kTagID, kHalvaneCam_CacheKey);
    }
    fTimeout = 5;
    std::lock_guard<std::mutex> hold(fLoadLock);
    --fLoadsRunning;
    fLoaded.notify_all();
}

} // namespace WS_iOS
