#include "moSystemClockInternals_linux.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "zTime.h"

namespace {

// Real-time priority of the tick thread: the level the core library gives its
// most urgent threads, so the clock is never behind the watchers it feeds.
constexpr int kTickThreadFifoPriority = 20;

void request_realtime_scheduling() {
    struct sched_param param;
    std::memset(&param, 0, sizeof(param));
    param.sched_priority = kTickThreadFifoPriority;
    if (param.sched_priority > sched_get_priority_max(SCHED_FIFO))
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // Without the privilege this is refused; the clock then runs at the
    // priority it was started with.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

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

    request_realtime_scheduling();
    MonotonicTimebase timebase;
    RunTicks(timebase);
    return 0;
}
