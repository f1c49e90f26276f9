#include "zSignalThreadMain.h"

#include "zSignal.h"
#include "zSignalThread.h"

zSignalThreadMain::zSignalThreadMain(zSignalThread* owner, zSignal* signal)
    : owner(owner), signal(signal), running(true) {}

int zSignalThreadMain::Main(int, char const**) {
    while (running.load()) {
        signal->Wait();
        if (!running.load()) break;
        owner->SignalThread_Tick();
    }
    return 0;
}
