#include "mySystemClock.h"

#include "zThread.h"
#include "zThreadMain.h"
#include "zTime.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <string>
#include <time.h>

namespace {

long long monotonic_nanos() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleep_until_nanos(long long when) {
    struct timespec deadline;
    deadline.tv_sec = static_cast<time_t>(when / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(when % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace

// The tick engine: deadlines on the monotonic clock, reported times on the
// core library's clock, joined once when the thread starts.
class mySystemClockInternals : public zThreadMain {
public:
    mySystemClockInternals(moClock& clock, double rate) : fClock(clock) { SetRate(rate); }

    void SetRate(double rate) {
        if (!(rate > 0)) rate = 30.0;
        std::lock_guard<std::mutex> hold(fLock);
        fRate = rate;
        fPeriod = 1000000.0 / rate;
    }
    double Rate() {
        std::lock_guard<std::mutex> hold(fLock);
        return fRate;
    }

    int Start(long long startTime, const char* name, char priority) {
        if (fThread) return 0;
        fName = name && *name ? name : "system clock";
        fPriority = priority ? priority : 4;
        fStartTime = startTime;
        fSuspended = false;
        fRestartRequested = false;
        fTicking = true;
        fThread = zThread::Factory(fName.c_str(), this, 4, fPriority);
        if (!fThread) {
            fTicking = false;
            return -1;
        }
        return 0;
    }
    void Stop() {
        if (!fThread) return;
        fTicking = false;
        fThread->WaitForExit();
        delete fThread;
        fThread = nullptr;
    }
    // A stopped clock starts again under its last name and priority; a
    // running one starts its count over from the time at its next tick.
    int Restart(long long time) {
        fSuspended = false;
        if (!fThread) {
            if (fName.empty()) return -1;
            return Start(time, fName.c_str(), fPriority);
        }
        fStartTime = time;
        fRestartRequested = true;
        return 0;
    }
    void Suspend() {
        if (fThread) fSuspended = true;
    }
    bool IsTicking() const { return fTicking; }
    bool HasThread() const { return fThread != nullptr; }

    void PauseMediaTime() { fMediaAdvancing = false; }
    void ToggleMediaAdvancing() { fMediaAdvancing = !fMediaAdvancing; }
    void RewindMediaTime(long long time) {
        std::lock_guard<std::mutex> hold(fLock);
        fMediaTime = double(time);
        fRealCounter = time;
    }

    int GetTime(mo_time_rec& tick) {
        if (!fTicking) return mySystemClock::kErrNotTicking;
        std::lock_guard<std::mutex> hold(fLock);
        tick = mo_time_rec{};
        tick.real_time = fLastRealTime;
        tick.media_time = std::llround(fMediaTime);
        tick.tick = fTickCount;
        tick.scheduled_time = fRealCounter;
        tick.clock_id = fClock.ClockID();
        tick.warped_time = -1.0;
        tick.flags = kmoTickRender | kmoTickPresent;
        return 0;
    }

    int Main(int, char const**) override {
        zThread::SetCurrentThreadPriority(1);
        const long long startNanos = monotonic_nanos();
        const long long startMicros = zTime::MicroNow();
        {
            std::lock_guard<std::mutex> hold(fLock);
            fMediaTime = double(fStartTime);
            fRealCounter = fStartTime;
            fTickCount = 0;
        }
        double elapsed = 0; // microseconds since the start, by periods
        while (fTicking) {
            double period;
            {
                std::lock_guard<std::mutex> hold(fLock);
                period = fPeriod;
            }
            elapsed += period;
            sleep_until_nanos(startNanos + static_cast<long long>(elapsed * 1000.0));
            if (!fTicking) break;
            if (fRestartRequested.exchange(false)) {
                std::lock_guard<std::mutex> hold(fLock);
                fMediaTime = double(fStartTime);
                fRealCounter = fStartTime;
                fTickCount = 0;
            }
            if (fSuspended) continue;
            mo_time_rec tick{};
            {
                std::lock_guard<std::mutex> hold(fLock);
                fLastRealTime = startMicros + static_cast<long long>(elapsed);
                if (fMediaAdvancing) fMediaTime += period;
                fRealCounter += static_cast<long long>(period);
                ++fTickCount;
                tick.real_time = fLastRealTime;
                tick.media_time = std::llround(fMediaTime);
                tick.tick = fTickCount;
                tick.scheduled_time = fRealCounter;
                tick.clock_id = fClock.ClockID();
                tick.warped_time = -1.0;
                tick.flags = kmoTickRender | kmoTickPresent;
            }
            fClock.ProduceTime(tick, false);
        }
        return 0;
    }

private:
    moClock& fClock;
    zThread* fThread = nullptr;
    std::string fName;
    char fPriority = 4;
    std::mutex fLock;
    double fRate = 30.0;
    double fPeriod = 1000000.0 / 30.0;
    long long fStartTime = 0;
    std::atomic<bool> fTicking{false};
    std::atomic<bool> fSuspended{false};
    std::atomic<bool> fRestartRequested{false};
    std::atomic<bool> fMediaAdvancing{true};
    long long fLastRealTime = 0;
    double fMediaTime = 0;
    long long fTickCount = 0;
    long long fRealCounter = 0;
};

mySystemClock::mySystemClock(double rate)
    : fIntTickRate(int(rate)), fInternals(new mySystemClockInternals(*this, rate)) {}

mySystemClock::~mySystemClock() {
    fInternals->Stop();
    delete fInternals;
}

int mySystemClock::GetTime(mo_time_rec& tick) {
    return fInternals->GetTime(tick);
}

int mySystemClock::StartTicking(long long startTime, const char* name, char priority) {
    return fInternals->Start(startTime, name, priority);
}

void mySystemClock::ReStartTicking(long long startTime) {
    fInternals->Restart(startTime);
}

void mySystemClock::StopTicking() {
    fInternals->Stop();
}

void mySystemClock::SuspendTicking() {
    fInternals->Suspend();
}

void mySystemClock::ChangeRate(double rate) {
    if (!(rate > 0)) return;
    fInternals->SetRate(rate);
    fIntTickRate = int(rate);
}

void mySystemClock::PauseMediaTime() {
    fInternals->PauseMediaTime();
}

void mySystemClock::RewindMediaTime(long long time) {
    fInternals->RewindMediaTime(time);
}

double mySystemClock::GetRate() {
    return fInternals->Rate();
}

bool mySystemClock::IsTicking() {
    return fInternals->IsTicking();
}

void mySystemClock::Debug_ToggleMediaTimeAdvancing() {
    fInternals->ToggleMediaAdvancing();
}
