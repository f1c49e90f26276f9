#pragma once

class zSignal;
class zThread;
class gnSignalThreadMain;

// A grab thread ("rpc renderer"): one SignalThread_Tick per signal, signals
// that arrive during a tick give further ticks afterwards. The owner stops
// it in its own destructor, before the tick's state goes away.
class gnSignalThread {
public:
    gnSignalThread();
    virtual ~gnSignalThread();
    gnSignalThread(const gnSignalThread&) = delete;
    gnSignalThread& operator=(const gnSignalThread&) = delete;

    virtual void SignalThread_Tick() = 0;

    void SignalThread_Start();
    void SignalThread_Signal();
    void SignalThread_Stop();

private:
    zSignal* fSignal;
    zThread* fThread = nullptr;
    gnSignalThreadMain* fMain = nullptr;
};
