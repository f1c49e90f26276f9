#include "zSignalThreadMain.h"

#include "zSignal.h"
#include "zSignalThread.h"

zSignalThreadMain::zSignalThreadMain(zSignalThread* owner, zSignal* signal)
    : fOwner(owner), fSignal(signal), fRunning(true) {}

int zSignalThreadMain::Main(int, char const**) {
    while (fRunning.load()) {
        fSignal->Wait();
        if (!fRunning.load()) break;
        fOwner->SignalThread_Tick();
    }
    return 0;
}
