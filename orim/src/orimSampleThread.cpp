#include "orimSampleThread.h"

#include "zObserverHandler.h"
#include "zRecord.h"
#include "zSignal.h"
#include "zThread.h"

orimSampleThread::orimSampleThread(int observerID) : fSignal(zSignal::Factory()), fObserverID(observerID) {}

orimSampleThread::~orimSampleThread() {
    delete fSignal;
}

void orimSampleThread::Control(unsigned state) {
    unsigned previous = fState.exchange(state);
    // A running pulse sees the new state on its own; a waiting one needs waking.
    if (previous != kStart) fSignal->Signal();
}

int orimSampleThread::Main(int, char const**) {
    for (;;) {
        fSignal->Wait();
        for (;;) {
            unsigned state = fState.load();
            if (state == kQuit) return 0;
            if (state == kStop) break;
            zRecord* pulse = new zRecord;
            pulse->SetInt32(zRecord::kWhatID, static_cast<int>(kProgress));
            zObserverHandler::PostNotification(fObserverID, pulse, zRecord::kWhatID);
            zThread::MicroSleep(5000);
        }
    }
}
