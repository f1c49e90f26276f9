#include "bSilentRPC.h"

#include "bSilentHttpSession.h"
#include "cXMLRPC.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zThread.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPoll(5);

} // namespace

bSilentRPC::bSilentRPC() : fClient(new cXMLRPC()), fResponse(new zBuffer()) {}

bSilentRPC::~bSilentRPC() {
    Stop();
    {
        std::lock_guard<std::mutex> hold(fObserversLock);
        fObservers.clear();
    }
    delete fClient;
    delete fRequest;
    delete fCall;
    delete fResponse;
}

void bSilentRPC::Start(const char* url, int observer, const zRecord& request, const zRecord& call, bool,
                       int timeout) {
    delete fCall;
    fCall = new zRecord(call);
    delete fRequest;
    fRequest = new zRecord(request);
    fRunning = false;
    AddObserver(observer);
    fClient->Configure(url ? url : "", double(timeout));
    fRunning = true;
    fThread = zThread::Factory("silent rpc", this, 0, 6);
    if (fThread && !fThread->Started()) {
        // No thread: the outcome still arrives, as a stopped call.
        delete fThread;
        fThread = nullptr;
        fRunning = false;
        zRecord* result = new zRecord();
        cXMLRPC::MakeErrorResponse(*result, -1);
        std::vector<int> observers;
        {
            std::lock_guard<std::mutex> hold(fObserversLock);
            observers = fObservers;
        }
        bSilent_PostOutcome(fRequest, result, observers);
        fRequest = nullptr;
        delete fCall;
        fCall = nullptr;
    }
}

void bSilentRPC::AddObserver(int observer) {
    std::lock_guard<std::mutex> hold(fObserversLock);
    fObservers.push_back(observer);
}

void bSilentRPC::Stop() {
    if (!fThread) return;
    fRunning = false;
    fThread->WaitForExit();
    delete fThread;
    fThread = nullptr;
}

int bSilentRPC::Main(int, const char**) {
    zRecord* result = new zRecord();
    int code = fClient->Request_Begin(fResponse, *fCall, true);
    delete fCall;
    fCall = nullptr;
    if (code == 0) {
        while (!fClient->Request_IsComplete()) {
            if (!fRunning) break;
            std::this_thread::sleep_for(kPoll);
        }
        if (!fRunning) {
            fClient->Request_Stop();
            code = -1;
        } else {
            code = fClient->Request_ResponseAsXML(result);
        }
    }
    fClient->Request_End();
    if (code != 0) {
        result->MakeEmpty();
        cXMLRPC::MakeErrorResponse(*result, code);
    }
    fRunning = false;
    std::vector<int> observers;
    {
        std::lock_guard<std::mutex> hold(fObserversLock);
        observers = fObservers;
    }
    zRecord* request = fRequest ? fRequest : new zRecord();
    fRequest = nullptr;
    bSilent_PostOutcome(request, result, observers);
    return code == 0 ? 0 : -1;
}
