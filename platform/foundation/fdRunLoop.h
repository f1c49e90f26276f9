#pragma once

#include <atomic>
#include <functional>
#include <memory>

// The run-loop model of the whole process: every thread has one run loop over
// a GLib main context. The main thread's loop is GLib's default context (the
// one the UI toolkit runs, so our timers and sources fire inside its loop and
// its nested loops); any other thread gets a context of its own, made the
// thread's default on first use and dropped when the thread ends.
typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

class fdRunLoop {
public:
    enum RunResult : int {
        kRunStopped = 2,       // Stop() ended the run
        kRunTimedOut = 3,      // the time given ran out
        kRunHandledSource = 4, // one source was handled and the caller asked to return then
    };
    // Seconds that stand for "no time limit".
    static constexpr double kForever = 1.0e10;

    // The calling thread's loop, made on first use; valid while the thread lives.
    static fdRunLoop* Current();
    // The main thread's loop; may be asked for from any thread.
    static fdRunLoop* Main();

    // Another thread that keeps a loop beyond its thread's life takes a reference.
    fdRunLoop* Retain();
    void Release();

    GMainContext* Context() const { return m_context; }
    // True on the thread this loop belongs to.
    bool IsCurrent() const;

    // Runs the loop on its own thread until Stop(), until the seconds have
    // passed, or (when asked) until one source was handled. Zero seconds makes
    // one pass without waiting. -1 when called from another thread.
    int RunFor(double seconds, bool returnAfterSourceHandled = false);
    // Runs until Stop().
    void Run() { RunFor(kForever, false); }
    // From any thread: ends the innermost run in progress, or the next run
    // when none is in progress (so a stop sent just before the run starts is
    // not lost).
    void Stop();

    // From any thread: the work runs later on this loop's thread, never
    // within the call, in the order of posting. Work posted to a loop whose
    // thread has ended is dropped without running.
    void Post(std::function<void()> work);
    // Makes a waiting run look at its sources again.
    void WakeUp();

    fdRunLoop(const fdRunLoop&) = delete;
    fdRunLoop& operator=(const fdRunLoop&) = delete;

private:
    fdRunLoop(GMainContext* context, bool isMain);
    ~fdRunLoop();
    bool take_stop();

    GMainContext* m_context;
    bool m_isMain;
    unsigned long m_thread; // pthread_t of the owning thread (not used for the main loop)
    std::atomic<int> m_references{1};
    std::atomic<bool> m_stopRequested{false};
};

// A timer on a run loop: fires once, or repeatedly at an interval. The
// callback runs on the loop's thread. A one-shot timer stays scheduled but
// disarmed after it fires, and SetNextFire arms it again. The timer may be
// deleted from its own callback. Delete it on the loop's thread.
class fdTimer {
public:
    explicit fdTimer(std::function<void()> fire);
    ~fdTimer();

    // First firing after `delay` seconds, then every `interval` seconds (0:
    // once). A null loop means the calling thread's. Scheduling again moves
    // the timer. 0, or -1 when the loop is gone.
    int Schedule(fdRunLoop* loop, double delay, double interval = 0);
    // From any thread: the next firing `seconds` from now (microsecond precision).
    void SetNextFire(double seconds);
    // Stops the timer for good; later SetNextFire calls do nothing.
    void Invalidate();
    bool IsValid() const;

    fdTimer(const fdTimer&) = delete;
    fdTimer& operator=(const fdTimer&) = delete;

private:
    // Shared with the GLib source, so a callback that deletes its timer finishes safely.
    std::shared_ptr<std::function<void()>> m_fire;
    GSource* m_source = nullptr;
};

// Watches a file descriptor on a run loop; the callback gets the events that
// occurred (bits of the Events below) on the loop's thread. The descriptor
// stays the caller's. May be deleted from its own callback; delete it on the
// loop's thread, before the descriptor is closed.
class fdFileSource {
public:
    enum Events : unsigned { kReadable = 1, kWritable = 2, kError = 4, kHangUp = 8 };

    fdFileSource(int fd, unsigned events, std::function<void(unsigned occurred)> callback);
    ~fdFileSource();

    // A null loop means the calling thread's. 0, or -1 when already scheduled.
    int Schedule(fdRunLoop* loop);
    // Errors and hang-ups are always reported.
    void SetEvents(unsigned events);
    void Invalidate();
    // The callback may be run again by a loop run from inside it. Without
    // that, the loop stops watching the descriptor around every callback,
    // which wakes the loop twice for each event it handles.
    void AllowNestedCallbacks();

    fdFileSource(const fdFileSource&) = delete;
    fdFileSource& operator=(const fdFileSource&) = delete;

private:
    int m_fd;
    unsigned m_events;
    std::shared_ptr<std::function<void(unsigned)>> m_callback;
    GSource* m_source = nullptr;
    bool m_nested = false;
};
