#pragma once

#include "zString.h"
#include "zThreadMain.h"

#include <vector>

class gxDynamicDestination;
class zRecord;
class zThread;

// Runs one request of a partner destination on a thread of its own and tells
// the observers when it is done.
class RequestWrapper : public zThreadMain {
public:
    enum : int { kBrandingPictures = 1, kChannelDiscovery = 2 };
    static constexpr const char* kThreadName = "Partner model request wrapper";

    explicit RequestWrapper(bool selfDeleting) : fSelfDeleting(selfDeleting) {}
    ~RequestWrapper() override;
    RequestWrapper(const RequestWrapper&) = delete;
    RequestWrapper& operator=(const RequestWrapper&) = delete;

    void Start(int type, gxDynamicDestination* destination, int observerID, unsigned what);
    void Stop();
    int GetStatus() const { return fStatus; }
    const char* GetErrorMessage() const { return fError.Str(); }
    void ResetState();
    void AddObserver(int observerID);
    int Main(int argc, const char** argv) override;

private:
    zThread* fThread = nullptr;
    bool fRunning = false;
    int fType = 0;
    gxDynamicDestination* fDestination = nullptr;
    zRecord* fMessage = nullptr;
    std::vector<int> fObservers;
    bool fSelfDeleting;
    int fStatus = 0;
    zString fError;
};
