#pragma once

#include "zThreadMain.h"

#include <atomic>

class zSignal;

// A progress pulse: while started it posts 'PROG' to an observer every 5 ms,
// coalesced so that at most one pulse waits in the observer's queue.
// Control('strt') starts or resumes it, 'stop' pauses it, 'quit' ends Main.
class orimSampleThread : public zThreadMain {
public:
    static constexpr unsigned kStart = 0x73747274;    // 'strt'
    static constexpr unsigned kStop = 0x73746F70;     // 'stop'
    static constexpr unsigned kQuit = 0x71756974;     // 'quit'
    static constexpr unsigned kProgress = 0x50524F47; // 'PROG'

    explicit orimSampleThread(int observerID);
    ~orimSampleThread() override;
    orimSampleThread(const orimSampleThread&) = delete;
    orimSampleThread& operator=(const orimSampleThread&) = delete;

    void Control(unsigned state);
    int Main(int argc, char const** argv) override;

private:
    std::atomic<unsigned> fState{0};
    zSignal* fSignal;
    int fObserverID;
};
