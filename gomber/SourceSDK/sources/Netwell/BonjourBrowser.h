#pragma once

// Cameras announced over DNS-SD: the browser turns each resolved service into a device with an
// RTSP URL and hands it to one observer, retrying a refused device for a while.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ThreadManager.h"
#include "zObserver.h"

class cBonjour;
class zRecord;

namespace Bonjour {

enum eServiceType { kAxis = 1, kRTSP = 2, kHalvaneCapture = 4 };

struct Device {
    static constexpr const char* TypeName = "Bonjour";
    std::string host, port, name, service, url, txt;
};

class Observer {
public:
    virtual bool discoveredDevice(Device* device) = 0;
    virtual ~Observer() = default;
};

class WSBonjour : public zObserver {
public:
    static constexpr unsigned kAxisServiceType = kAxis;
    static constexpr unsigned kRTSPServiceType = kRTSP;

    WSBonjour(Observer* observer, unsigned types);
    ~WSBonjour() override;

    void HandleMessage(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void registerObserver(Observer* observer);
    // The camera a service's coming describes (the record cBonjour posts), its RTSP URL set;
    // null for our own program's services, which are no cameras.
    static Device* deviceFromRecord(const zRecord& message);
    static void setURL(Device* device);
    static std::string pathFromTxt(const Device* device);
    // Offers the device to the observer until it is kept, 10 times at most; frees it otherwise.
    void discover(Device* device);
    // Milliseconds between two offers (a second unless a test wants it quicker).
    void setRetryPause(int milliseconds) { fRetryPause = milliseconds; }

private:
    std::atomic<Observer*> fObserver;
    std::unique_ptr<cBonjour> fBonjour;
    std::recursive_mutex fCritical;
    std::unique_ptr<CSDK::ThreadManager> fThreads;
    std::atomic<bool> fStopping{false};
    std::atomic<int> fRetryPause{1000};
};

int startBonjour(Observer* observer, unsigned types);
void stopBonjour();
bool isRunning();
// The running browser (null when none).
WSBonjour* browser();
Device* newDevice();
void freeDevice(Device*& device);

} // namespace Bonjour
