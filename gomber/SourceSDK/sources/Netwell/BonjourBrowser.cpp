#include "BonjourBrowser.h"

#include "cBonjour.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <chrono>
#include <thread>

namespace Bonjour {

namespace {

WSBonjour* g_pBonjourManager = nullptr;

struct Handover {
    WSBonjour* browser;
    Device* device;
};

void discoverBonjour(void* argument) {
    auto* handover = static_cast<Handover*>(argument);
    handover->browser->discover(handover->device);
    delete handover;
}

bool beginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

} // namespace

WSBonjour::WSBonjour(Observer* observer, unsigned types)
    : fObserver(observer), fBonjour(std::make_unique<cBonjour>()),
      fThreads(std::make_unique<CSDK::ThreadManager>()) {
    zObserverHandler::AddObserverToMainThreadHandler(this);
    static const char* const kNames[] = {"axis-video", "rtsp", "halvcapture"};
    for (int bit = 0; bit < 3; ++bit) {
        if (!(types & (1u << bit))) continue;
        zString type;
        fBonjour->StartObserving(ObserverID(), cBonjour::TCPServiceType(type, kNames[bit]), 0);
    }
}

WSBonjour::~WSBonjour() {
    fStopping = true;
    zObserverHandler::RemoveObserverFromMainThreadHandler(ObserverID());
    fBonjour->StopObserving(ObserverID());
    registerObserver(nullptr);
    fBonjour.reset();
    // Waits for the hand-overs still under way (each ends within a pause once stopping).
    fThreads.reset();
}

void WSBonjour::registerObserver(Observer* observer) {
    fCritical.lock();
    fObserver = observer;
    fCritical.unlock();
}

void WSBonjour::HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) {
    if (!message || !fObserver) return;
    if (what != cBonjour::kServiceAppeared) return;
    Device* device = deviceFromRecord(*message);
    if (!device) return;
    fThreads->dispatchThread(discoverBonjour, new Handover{this, device});
}

Device* WSBonjour::deviceFromRecord(const zRecord& message) {
    char buffer[64];
    Device* device = newDevice();
    device->host = message.AsCString("host", "", &buffer);
    device->name = message.AsCString("name", "", &buffer);
    device->port = message.AsCString("port", "", &buffer);
    device->service = message.AsCString("service", "", &buffer);
    device->txt = cBonjour::TxtData(message);
    if (beginsWith(device->host, "ORVELLE")) {
        freeDevice(device);
        return nullptr;
    }
    setURL(device);
    return device;
}

std::string WSBonjour::pathFromTxt(const Device* device) {
    if (!beginsWith(device->name, "AXIS")) return "img/media.sav";
    const std::string& txt = device->txt;
    for (size_t at = 0; at < txt.size();) {
        const size_t length = static_cast<unsigned char>(txt[at]);
        const std::string entry = txt.substr(at + 1, length);
        if (beginsWith(entry, "path=")) return entry.substr(5);
        at += 1 + length;
    }
    return "";
}

void WSBonjour::setURL(Device* device) {
    std::string path = std::string("/") + "img/media.sav";
    if (device->service.find("axis-video") != std::string::npos) {
        if (beginsWith(device->name, "AXIS 211W"))
            path = "/mpeg4/media.amp";
        else if (beginsWith(device->name, "AXIS"))
            path = "/axis-media/media.amp";
    } else if (device->service.find("halvcapture") != std::string::npos) {
        path.clear();
    } else {
        const std::string fromTxt = "/" + pathFromTxt(device);
        if (fromTxt.size() > 1) path = fromTxt;
    }
    device->url = "rtsp://" + device->host + ":" + device->port + path;
}

void WSBonjour::discover(Device* device) {
    fCritical.lock();
    bool kept = false;
    if (!fStopping) {
        for (int attempts = 0;;) {
            Observer* observer = fObserver;
            if (!observer) break;
            if ((kept = observer->discoveredDevice(device))) break;
            if (++attempts >= 10 || fStopping) break;
            for (int wait = 0; wait < 4 && !fStopping; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(fRetryPause / 4));
            if (fStopping) break;
        }
    }
    if (!kept) freeDevice(device);
    fCritical.unlock();
}

int startBonjour(Observer* observer, unsigned types) {
    if (!g_pBonjourManager) g_pBonjourManager = new WSBonjour(observer, types);
    return 0;
}

void stopBonjour() {
    delete g_pBonjourManager;
    g_pBonjourManager = nullptr;
}

bool isRunning() {
    return g_pBonjourManager != nullptr;
}

WSBonjour* browser() {
    return g_pBonjourManager;
}

Device* newDevice() {
    return new Device;
}

void freeDevice(Device*& device) {
    delete device;
    device = nullptr;
}

} // namespace Bonjour
