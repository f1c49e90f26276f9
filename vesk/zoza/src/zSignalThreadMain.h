#pragma once

#include "zThreadMain.h"

#include <atomic>

class zSignalThread;
class zSignal;

// Runs a zSignalThread's ticks: one per signal until stopped.
class zSignalThreadMain : public zThreadMain {
public:
    zSignalThreadMain(zSignalThread* owner, zSignal* signal);

    int Main(int argc, char const** argv) override;
    // Ends the loop at its next wake-up.
    void Stop() { fRunning.store(false); }

private:
    zSignalThread* fOwner;
    zSignal* fSignal;
    std::atomic<bool> fRunning;
};
