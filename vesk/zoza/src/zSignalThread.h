#pragma once

#include <atomic>

class zThread;
class zSignal;
class zCritical;
class zSignalThreadMain;

// A worker that runs SignalThread_Tick on its own thread once per signal.
// Signals counted while no worker runs are kept for the next start. Start and
// Stop must not be called from inside SignalThread_Tick.
// A derived class calls SignalThread_Stop in its own destructor: by the time
// this base destructor stops the worker, the derived tick is already gone.
class zSignalThread {
public:
    explicit zSignalThread(char priority);
    virtual ~zSignalThread();
    zSignalThread(const zSignalThread&) = delete;
    zSignalThread& operator=(const zSignalThread&) = delete;

    virtual void SignalThread_Tick() = 0;

    void SignalThread_Start();
    void SignalThread_Stop();
    // Requests one tick; any thread, any time.
    void SignalThread_Signal();
    bool SignalThread_Running();

private:
    zThread* fThread;
    zSignalThreadMain* fRunner;
    zSignal* fSignal;
    char fPriority;
    zCritical* fLock;
    // Read without the lock so that a tick may ask while Stop waits for it.
    std::atomic<bool> fWorkerExists;
};
