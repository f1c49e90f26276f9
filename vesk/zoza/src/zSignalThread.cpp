#include "zSignalThread.h"

#include "zCritical.h"
#include "zSignal.h"
#include "zSignalThreadMain.h"
#include "zThread.h"

zSignalThread::zSignalThread(char priority)
    : fThread(nullptr), fRunner(nullptr), fSignal(zSignal::Factory()), fPriority(priority),
      fLock(zCritical::Factory(1)), fWorkerExists(false) {}

zSignalThread::~zSignalThread() {
    SignalThread_Stop();
    delete fSignal;
    delete fLock;
}

void zSignalThread::SignalThread_Start() {
    fLock->Begin();
    SignalThread_Stop();
    fRunner = new zSignalThreadMain(this, fSignal);
    // The thread deletes the runner when it ends; when no thread could be
    // made the runner is gone already and no worker exists.
    fThread = zThread::Factory("signal thread", fRunner, zThread::kDeleteMain, fPriority);
    if (fThread->Started()) {
        fWorkerExists.store(true);
    } else {
        delete fThread;
        fThread = nullptr;
        fRunner = nullptr;
    }
    fLock->End();
}

void zSignalThread::SignalThread_Stop() {
    fLock->Begin();
    if (fThread && fRunner) {
        fRunner->Stop();
        fSignal->Signal();
        fThread->WaitForExit();
        delete fThread;
    }
    fThread = nullptr;
    fRunner = nullptr;
    fWorkerExists.store(false);
    fLock->End();
}

void zSignalThread::SignalThread_Signal() {
    fSignal->Signal();
}

bool zSignalThread::SignalThread_Running() {
    return fWorkerExists.load();
}
