#include "moSystemClockInternals_linux.h"

#include <cerrno>
#include <time.h>

#include "zThread.h"
#include "zTime.h"

namespace {

long long monotonic_nanos() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

} // namespace

moSystemClockInternals* moSystemClockInternals::Factory(moClock& clock, double rate) {
    return new moSystemClockInternals_linux(clock, rate);
}

int moSystemClockInternals_linux::Main(int, char const**) {
    // The MicroNow clock is the wall clock, which may be set at any time: the
    // deadlines are kept on the monotonic clock, and the offset between the
    // two is taken once at the start so every reported time stays consistent.
    class MonotonicTimebase : public Timebase {
    public:
        long long Begin() override {
            startNanos = monotonic_nanos();
            return zTime::MicroNow();
        }
        void SleepUntilElapsed(long long elapsed) override {
            const long long when = startNanos + elapsed * 1000LL;
            struct timespec deadline;
            deadline.tv_sec = static_cast<time_t>(when / 1000000000LL);
            deadline.tv_nsec = static_cast<long>(when % 1000000000LL);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
        }

    private:
        long long startNanos = 0;
    };

    // Real-time scheduling whatever priority the clock was started at; without
    // the privilege the core library falls back and the clock ticks all the same.
    zThread::SetCurrentThreadPriority(1);
    MonotonicTimebase timebase;
    RunTicks(timebase);
    return 0;
}
