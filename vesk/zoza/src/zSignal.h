#pragma once

// A counting semaphore with a timed wait. zSignal::Factory makes one with
// count 0; the caller owns it. Destroying it while a thread waits is not allowed.
class zSignal {
public:
    static zSignal* Factory();

    virtual ~zSignal();
    // Waits until signalled.
    virtual void Wait() = 0;
    // Waits at most `micros` microseconds from now: 0 when signalled, -1 on time-out.
    virtual int Wait(long long micros) = 0;
    // Adds one to the count, waking one waiter if any.
    virtual void Signal() = 0;

protected:
    zSignal() = default;
    zSignal(const zSignal&) = delete;
    zSignal& operator=(const zSignal&) = delete;
};
