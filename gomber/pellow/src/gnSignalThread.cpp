#include "gnSignalThread.h"

#include "zSignal.h"
#include "zThread.h"
#include "zThreadMain.h"

#include <atomic>

class gnSignalThreadMain : public zThreadMain {
public:
    gnSignalThreadMain(gnSignalThread* owner, zSignal* signal) : fOwner(owner), fSignal(signal) {}
    int Main(int, char const**) override {
        do {
            fSignal->Wait();
            if (fRunning.load()) fOwner->SignalThread_Tick();
        } while (fRunning.load());
        return 0;
    }
    std::atomic<bool> fRunning{true};

private:
    gnSignalThread* fOwner;
    zSignal* fSignal;
};

gnSignalThread::gnSignalThread() : fSignal(zSignal::Factory()) {}

gnSignalThread::~gnSignalThread() {
    SignalThread_Stop();
    delete fSignal;
}

void gnSignalThread::SignalThread_Start() {
    SignalThread_Stop();
    fMain = new gnSignalThreadMain(this, fSignal);
    fThread = zThread::Factory("rpc renderer", fMain, zThread::kDeleteMain, 4);
    if (fThread && !fThread->Started()) {
        // The main is gone with the thread that never ran.
        delete fThread;
        fThread = nullptr;
        fMain = nullptr;
    }
}

void gnSignalThread::SignalThread_Signal() {
    fSignal->Signal();
}

void gnSignalThread::SignalThread_Stop() {
    if (!fThread) return;
    fMain->fRunning.store(false);
    fSignal->Signal();
    fThread->WaitForExit();
    delete fThread;
    fThread = nullptr;
    fMain = nullptr; // deleted by its thread
}
