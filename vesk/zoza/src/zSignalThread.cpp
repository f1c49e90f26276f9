#include "zSignalThread.h"

#include "zCritical.h"
#include "zSignal.h"
#include "zSignalThreadMain.h"
#include "zThread.h"

zSignalThread::zSignalThread(char priority)
    : thread(nullptr), runner(nullptr), signal(zSignal::Factory()), priority(priority),
      lock(zCritical::Factory(1)), workerExists(false) {}

zSignalThread::~zSignalThread() {
    SignalThread_Stop();
    delete signal;
    delete lock;
}

void zSignalThread::SignalThread_Start() {
    lock->Begin();
    SignalThread_Stop();
    runner = new zSignalThreadMain(this, signal);
    // The thread deletes the runner when it ends; when no thread could be
    // made the runner is gone already and no worker exists.
    thread = zThread::Factory("signal thread", runner, zThread::kDeleteMain, priority);
    if (thread->Started()) {
        workerExists.store(true);
    } else {
        delete thread;
        thread = nullptr;
        runner = nullptr;
    }
    lock->End();
}

void zSignalThread::SignalThread_Stop() {
    lock->Begin();
    if (thread && runner) {
        runner->Stop();
        signal->Signal();
        thread->WaitForExit();
        delete thread;
    }
    thread = nullptr;
    runner = nullptr;
    workerExists.store(false);
    lock->End();
}

void zSignalThread::SignalThread_Signal() {
    signal->Signal();
}

bool zSignalThread::SignalThread_Running() {
    return workerExists.load();
}
