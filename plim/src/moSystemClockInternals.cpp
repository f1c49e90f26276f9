#include "moSystemClockInternals.h"

#include <cmath>

#include "zThread.h"
#include "zTime.h"

moSystemClockInternals::moSystemClockInternals(moClock& clock, double rate)
    : fClock(clock), fTicking(false), fThread(nullptr), fTickPeriod(1000000.0 / rate),
      fWarpSkip(1000000.0 / rate), fRate(rate), fStartMediaTime(0), fMediaTimeAdvancing(true),
      fLastRealTime(0), fLastScheduledTime(0), fMediaTime(0.0), fTickCount(0), fWarpedTime(0.0) {}

moSystemClockInternals::~moSystemClockInternals() {
    StopTicking();
}

int moSystemClockInternals::StartTicking(long long startMediaTime, const char* name, char priority) {
    if (fThread) return 0;
    const double period = fTickPeriod.load();
    // A rate of 0 (or a broken one) has no schedule to keep.
    if (!std::isfinite(period) || period <= 0.0) return -22;
    fStartMediaTime = startMediaTime;
    // Reset here too, so GetTime never reports the previous run once we are ticking.
    fTickCount = 0;
    fMediaTime = static_cast<double>(startMediaTime);
    fTicking = true;
    fThread = zThread::Factory(name ? name : "system clock", this, zThread::kWaitStart,
                               priority == 0 ? 4 : priority);
    return 0;
}

void moSystemClockInternals::StopTicking() {
    if (!fThread) return;
    fTicking = false;
    fThread->WaitForExit();
    delete fThread;
    fThread = nullptr;
}

int moSystemClockInternals::GetTime(mo_time_rec& tick) {
    if (!fTicking) return kErrNotTicking;
    tick.real_time = fLastRealTime.load(std::memory_order_relaxed);
    tick.media_time = static_cast<long long>(std::floor(fMediaTime.load(std::memory_order_relaxed) + 0.5));
    tick.tick = fTickCount.load(std::memory_order_relaxed);
    tick.scheduled_time = fLastScheduledTime.load(std::memory_order_relaxed);
    tick.clock_id = fClock.ClockID();
    tick.warped_time = fWarpedTime.load(std::memory_order_relaxed);
    return 0;
}

void moSystemClockInternals::ChangeRate(double rate) {
    fRate = rate;
    fTickPeriod = 1000000.0 / rate;
}

void moSystemClockInternals::Debug_ToggleMediaTimeAdvancing() {
    fMediaTimeAdvancing = !fMediaTimeAdvancing.load();
}

void moSystemClockInternals::RewindMediaTime(long long time) {
    fMediaTime = static_cast<double>(time);
    fWarpedTime = static_cast<double>(time);
}

void moSystemClockInternals::RunTicks(Timebase& timebase) {
    // A running thread keeps the period it started with.
    const double period = fTickPeriod.load();
    const long long periodMicros = static_cast<long long>(period);

    fTickCount = 0;
    fMediaTime = static_cast<double>(fStartMediaTime.load());
    mo_time_rec rec{};
    rec.clock_id = fClock.ClockID();
    rec.flags = kmoTickRender | kmoTickPresent;

    const long long start = timebase.Begin();
    long long previousDeadline = start;
    for (long long index = 0; fTicking; ++index) {
        // Each deadline is computed from the start, so rounding never accumulates.
        const long long elapsed = static_cast<long long>(static_cast<double>(index) * period);
        const long long deadline = start + elapsed;
        rec.real_time = deadline - 4 * periodMicros;
        fLastRealTime = rec.real_time;
        rec.scheduled_time = previousDeadline;
        fLastScheduledTime = previousDeadline;
        if (fMediaTimeAdvancing) rec.media_time = static_cast<long long>(std::floor(fMediaTime.load() + 0.5));
        rec.warped_time = fWarpedTime;
        rec.tick = ++fTickCount;
        if (!fTicking) break;

        fClock.ProduceTime(rec, true);

        // Media time runs on while paused: pausing only freezes what the ticks report.
        fMediaTime.fetch_add(period);
        fWarpedTime.fetch_add(fWarpSkip.load());
        timebase.SleepUntilElapsed(elapsed);
        previousDeadline = deadline;
    }
}

int moSystemClockInternals::Main(int, char const**) {
    // The portable schedule: the MicroNow clock and the core library's sleep.
    class MicroNowTimebase : public Timebase {
    public:
        long long Begin() override {
            start = zTime::MicroNow();
            return start;
        }
        void SleepUntilElapsed(long long elapsed) override { zThread::MicroSleepUntil(start + elapsed); }

    private:
        long long start = 0;
    };
    MicroNowTimebase timebase;
    RunTicks(timebase);
    return 0;
}
