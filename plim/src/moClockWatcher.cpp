#include "moClockWatcher.h"

#include "zAutoCritical.h"
#include "zCritical.h"
#include "zSignal.h"
#include "zThread.h"

moClockWatcher::moClockWatcher()
    : fRunning(false), fThread(nullptr), fWake(zSignal::Factory()), fLock(zCritical::Factory(0)),
      fMultipleTick(false), fSingle(), fSlotA(), fSlotB(), fSeqA(-1), fSeqB(-1), fSeqCounter(0) {}

moClockWatcher::~moClockWatcher() {
    Stop();
    delete fWake;
    delete fLock;
}

int moClockWatcher::Start(char priority, const char* name, bool multipleTick) {
    if (fThread) return 0;
    {
        zAutoCritical hold(fLock);
        fRunning = true;
        fMultipleTick = multipleTick;
        // Whatever the slots hold is from before: never deliver it.
        fSeqA = -1;
        fSeqB = -1;
    }
    fThread = zThread::Factory(name ? name : "clock watcher", this, zThread::kWaitStart,
                               priority == 0 ? 4 : priority);
    return 0;
}

void moClockWatcher::Stop() {
    if (!fThread || !fRunning) return;
    fRunning = false;
    fWake->Signal();
    fThread->WaitForExit();
    delete fThread;
    fThread = nullptr;
}

bool moClockWatcher::IsRunning() {
    return fRunning;
}

int moClockWatcher::GetDesiredTickRate(int*) {
    return kErrNoTickRatePreference;
}

void moClockWatcher::SignalTime(const mo_time_rec& tick, bool queued) {
    mo_time_rec copy = tick;
    if (!queued) {
        ReceiveTime(copy);
        return;
    }
    {
        zAutoCritical hold(fLock);
        if (!fMultipleTick) {
            fSingle = copy;
            fSeqA = fSeqCounter++;
        } else if (fSeqA < fSeqB) {
            fSlotA = copy;
            fSeqA = fSeqCounter++;
        } else {
            fSlotB = copy;
            fSeqB = fSeqCounter++;
        }
    }
    fWake->Signal();
}

int moClockWatcher::Main(int, char const**) {
    if (fMultipleTick)
        multiple_tick_receiver_run_loop();
    else
        single_tick_receiver_run_loop();
    return 0;
}

void moClockWatcher::single_tick_receiver_run_loop() {
    long long lastDelivered = -1;
    while (fRunning) {
        fWake->Wait();
        if (!fRunning) break;
        mo_time_rec tick;
        long long seq;
        {
            zAutoCritical hold(fLock);
            tick = fSingle;
            seq = fSeqA;
        }
        if (seq > lastDelivered) {
            ReceiveTime(tick);
            lastDelivered = seq;
        }
    }
}

void moClockWatcher::multiple_tick_receiver_run_loop() {
    long long lastDelivered = -1;
    while (fRunning) {
        fWake->Wait();
        if (!fRunning) break;
        mo_time_rec tick;
        long long seq;
        {
            zAutoCritical hold(fLock);
            // The older slot, unless it is the one just delivered.
            bool pickB = fSeqA >= fSeqB;
            if ((pickB ? fSeqB : fSeqA) == lastDelivered) pickB = !pickB;
            tick = pickB ? fSlotB : fSlotA;
            seq = pickB ? fSeqB : fSeqA;
        }
        if (seq > lastDelivered) {
            ReceiveTime(tick);
            lastDelivered = seq;
        }
    }
}
