#pragma once

#include "zThreadMain.h"

#include <atomic>
#include <mutex>
#include <vector>

class cXMLRPC;
class zBuffer;
class zRecord;
class zThread;

// One XML-RPC call on a thread of its own ("silent rpc"). The outcome is the
// caller's request record with the parsed response (a method response or a
// fault) as its last child; a call that fails or is stopped gives the fault
// "transport fault" with the failure code (-1 when stopped).
class bSilentRPC : public zThreadMain {
public:
    bSilentRPC();
    ~bSilentRPC() override;

    // The call record is built with zXMLRPC; the flag is not used. The
    // time-out is in seconds without progress.
    void Start(const char* url, int observer, const zRecord& request, const zRecord& call, bool unused,
               int timeout);
    // Any thread; the outcome also goes to this observer.
    void AddObserver(int observer);
    // Ends a running call and waits for its thread; the outcome is still posted.
    void Stop();

    int Main(int argc, const char** argv) override;

    bSilentRPC(const bSilentRPC&) = delete;
    bSilentRPC& operator=(const bSilentRPC&) = delete;

private:
    zThread* fThread = nullptr;
    std::atomic<bool> fRunning{false};
    cXMLRPC* fClient;
    zBuffer* fResponse;
    std::mutex fObserversLock;
    std::vector<int> fObservers;
    zRecord* fRequest = nullptr;
    zRecord* fCall = nullptr;
};
