#include "foundation/fdRunLoop.h"

#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

namespace {

// Bumped in the child of every fork, whose one thread is its main thread.
std::atomic<unsigned> gForks{0};

void note_fork() {
    gForks.fetch_add(1, std::memory_order_relaxed);
}

// Asked on every run-loop call: the answer is kept for the thread (two system
// calls otherwise), and asked again after a fork.
bool is_main_thread() {
    static const bool watching = pthread_atfork(nullptr, nullptr, note_fork) == 0;
    thread_local unsigned seen = 0;
    thread_local bool isMain = false;
    const unsigned forks = gForks.load(std::memory_order_relaxed) + 1;
    if (!watching || seen != forks) {
        isMain = gettid() == getpid();
        seen = forks;
    }
    return isMain;
}

// Seconds from now as a monotonic deadline in microseconds; far deadlines are
// clamped so the sum cannot overflow.
gint64 deadline_after(double seconds) {
    gint64 now = g_get_monotonic_time();
    if (!(seconds > 0)) return now;
    if (seconds > 1.0e12) seconds = 1.0e12;
    return now + gint64(seconds * 1.0e6);
}

void run_guarded(const std::function<void()>& work) {
    // A C callback must not let an exception unwind through GLib.
    try {
        work();
    } catch (...) {
        std::fprintf(stderr, "fdRunLoop: an exception left a run-loop callback\n");
    }
}

// ---- the per-thread loop ---------------------------------------------------

struct ThreadSlot {
    fdRunLoop* loop = nullptr;
    bool pushed = false;
    ~ThreadSlot() {
        if (!loop) return;
        if (pushed) g_main_context_pop_thread_default(loop->Context());
        loop->Release();
    }
};

// ---- the deadline of one run -----------------------------------------------

struct DeadlineSource {
    GSource base;
    bool* expired;
};

gboolean deadline_dispatch(GSource* source, GSourceFunc, gpointer) {
    *reinterpret_cast<DeadlineSource*>(source)->expired = true;
    g_source_set_ready_time(source, -1);
    return G_SOURCE_CONTINUE;
}

GSourceFuncs gDeadlineFuncs = {nullptr, nullptr, deadline_dispatch, nullptr, nullptr, nullptr};

// ---- posted work -----------------------------------------------------------

gboolean run_posted(gpointer data) {
    run_guarded(*static_cast<std::function<void()>*>(data));
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

// ---- timers ----------------------------------------------------------------

// The firing time lives in the source rather than in GLib's ready time: GLib
// wakes the context on every change of a ready time, even one made by the
// thread that runs it (a write to its wake-up descriptor and an extra pass
// of the loop), and clients re-arm their timers on nearly every event.
struct TimerSource {
    GSource base;
    std::shared_ptr<std::function<void()>>* fire; // owned; freed in finalize
    gint64 interval;                              // microseconds; 0 fires once
    std::atomic<gint64> due;                      // monotonic microseconds; -1 never
};

TimerSource* timer_of(GSource* source) {
    return reinterpret_cast<TimerSource*>(source);
}

gboolean timer_prepare(GSource* source, gint* timeout) {
    const gint64 due = timer_of(source)->due.load(std::memory_order_acquire);
    if (due < 0) {
        *timeout = -1;
        return FALSE;
    }
    const gint64 now = g_source_get_time(source);
    if (now >= due) {
        *timeout = 0;
        return TRUE;
    }
    // Rounded up, so the loop never wakes just before the firing time.
    const gint64 ms = (due - now + 999) / 1000;
    *timeout = ms > G_MAXINT ? G_MAXINT : gint(ms);
    return FALSE;
}

gboolean timer_check(GSource* source) {
    const gint64 due = timer_of(source)->due.load(std::memory_order_acquire);
    return due >= 0 && g_source_get_time(source) >= due;
}

// A new firing time; the loop is woken only when another thread may be
// waiting in it with the old one. A loop is run by its own thread alone (the
// main loop by the main thread): when that thread moves the time, between two
// runs or during one, nobody waits in the loop, and the thread picks the new
// time up when it next prepares its sources. (Waking it there, as a client
// re-arming its timer between two runs would, costs the loop an extra pass.)
void timer_set_due(GSource* source, gint64 due) {
    timer_of(source)->due.store(due, std::memory_order_release);
    GMainContext* context = g_source_get_context(source);
    if (!context || g_main_context_is_owner(context)) return;
    GMainContext* own = g_main_context_get_thread_default();
    if (!own && is_main_thread()) own = g_main_context_default();
    if (context != own) g_main_context_wakeup(context);
}

gboolean timer_dispatch(GSource* source, GSourceFunc, gpointer) {
    auto* t = timer_of(source);
    if (t->interval > 0) {
        gint64 next = t->due.load(std::memory_order_acquire) + t->interval;
        gint64 now = g_source_get_time(source);
        if (next <= now) next = now + t->interval; // missed firings are skipped, not queued
        t->due.store(next, std::memory_order_release);
    } else {
        t->due.store(-1, std::memory_order_release);
    }
    std::shared_ptr<std::function<void()>> keep = *t->fire; // the callback may delete its timer
    if (keep && *keep) run_guarded(*keep);
    return G_SOURCE_CONTINUE;
}

void timer_finalize(GSource* source) {
    delete timer_of(source)->fire;
}

GSourceFuncs gTimerFuncs = {timer_prepare, timer_check, timer_dispatch, timer_finalize, nullptr, nullptr};

// ---- file descriptors ------------------------------------------------------

struct FileSource {
    GSource base;
    gpointer tag;
    std::shared_ptr<std::function<void(unsigned)>>* callback; // owned; freed in finalize
};

GIOCondition to_condition(unsigned events) {
    unsigned c = G_IO_ERR | G_IO_HUP | G_IO_NVAL;
    if (events & fdFileSource::kReadable) c |= G_IO_IN | G_IO_PRI;
    if (events & fdFileSource::kWritable) c |= G_IO_OUT;
    return GIOCondition(c);
}

gboolean file_check(GSource* source) {
    auto* f = reinterpret_cast<FileSource*>(source);
    return g_source_query_unix_fd(source, f->tag) != 0;
}

gboolean file_dispatch(GSource* source, GSourceFunc, gpointer) {
    auto* f = reinterpret_cast<FileSource*>(source);
    unsigned c = g_source_query_unix_fd(source, f->tag);
    unsigned occurred = 0;
    if (c & (G_IO_IN | G_IO_PRI)) occurred |= fdFileSource::kReadable;
    if (c & G_IO_OUT) occurred |= fdFileSource::kWritable;
    if (c & (G_IO_ERR | G_IO_NVAL)) occurred |= fdFileSource::kError;
    if (c & G_IO_HUP) occurred |= fdFileSource::kHangUp;
    std::shared_ptr<std::function<void(unsigned)>> keep = *f->callback;
    if (occurred && keep && *keep) {
        try {
            (*keep)(occurred);
        } catch (...) {
            std::fprintf(stderr, "fdRunLoop: an exception left a file-source callback\n");
        }
    }
    return G_SOURCE_CONTINUE;
}

void file_finalize(GSource* source) {
    delete reinterpret_cast<FileSource*>(source)->callback;
}

GSourceFuncs gFileFuncs = {nullptr, file_check, file_dispatch, file_finalize, nullptr, nullptr};

} // namespace

// ---- fdRunLoop -------------------------------------------------------------

fdRunLoop::fdRunLoop(GMainContext* context, bool isMain)
    : m_context(context), m_isMain(isMain), m_thread(isMain ? 0 : (unsigned long)pthread_self()) {}

fdRunLoop::~fdRunLoop() {
    // Sources still attached (work posted after the thread ended) go with the context.
    g_main_context_unref(m_context);
}

fdRunLoop* fdRunLoop::Main() {
    static fdRunLoop* main = new fdRunLoop(g_main_context_ref(g_main_context_default()), true);
    return main;
}

fdRunLoop* fdRunLoop::Current() {
    if (is_main_thread()) return Main();
    static thread_local ThreadSlot slot;
    if (!slot.loop) {
        // A context some library already made this thread's default is the
        // thread's loop too, so everything on the thread shares one loop.
        GMainContext* context = g_main_context_get_thread_default();
        if (context) {
            g_main_context_ref(context);
        } else {
            context = g_main_context_new();
            g_main_context_push_thread_default(context);
            slot.pushed = true;
        }
        slot.loop = new fdRunLoop(context, false);
    }
    return slot.loop;
}

fdRunLoop* fdRunLoop::Retain() {
    m_references.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void fdRunLoop::Release() {
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1 && !m_isMain) delete this;
}

bool fdRunLoop::IsCurrent() const {
    if (m_isMain) return is_main_thread();
    return pthread_equal(pthread_t(m_thread), pthread_self());
}

bool fdRunLoop::take_stop() {
    return m_stopRequested.exchange(false, std::memory_order_acq_rel);
}

void fdRunLoop::Stop() {
    m_stopRequested.store(true, std::memory_order_release);
    g_main_context_wakeup(m_context);
}

void fdRunLoop::WakeUp() {
    g_main_context_wakeup(m_context);
}

int fdRunLoop::RunFor(double seconds, bool returnAfterSourceHandled) {
    if (!IsCurrent()) return -1;
    // Fails only when another thread iterates this context (a GLib loop run elsewhere).
    if (!g_main_context_acquire(m_context)) return -1;

    int result;
    if (!(seconds > 0)) {
        if (take_stop()) {
            result = kRunStopped;
        } else {
            bool handled = g_main_context_iteration(m_context, FALSE);
            result = take_stop() ? kRunStopped : handled ? kRunHandledSource : kRunTimedOut;
        }
    } else {
        bool expired = false;
        GSource* deadline = nullptr;
        if (seconds < kForever) {
            deadline = g_source_new(&gDeadlineFuncs, sizeof(DeadlineSource));
            reinterpret_cast<DeadlineSource*>(deadline)->expired = &expired;
            // High priority: a steady stream of ready sources must not hold the deadline back.
            g_source_set_priority(deadline, G_PRIORITY_HIGH);
            g_source_set_ready_time(deadline, deadline_after(seconds));
            g_source_attach(deadline, m_context);
        }
        for (;;) {
            if (take_stop()) {
                result = kRunStopped;
                break;
            }
            if (expired) {
                result = kRunTimedOut;
                break;
            }
            bool handled = g_main_context_iteration(m_context, TRUE);
            if (take_stop()) {
                result = kRunStopped;
                break;
            }
            if (expired) {
                result = kRunTimedOut;
                break;
            }
            if (handled && returnAfterSourceHandled) {
                result = kRunHandledSource;
                break;
            }
        }
        if (deadline) {
            g_source_destroy(deadline);
            g_source_unref(deadline);
        }
    }
    g_main_context_release(m_context);
    return result;
}

void fdRunLoop::Post(std::function<void()> work) {
    if (!work) return;
    // A one-shot source at default priority: delivered after this call returns
    // and not starved by a busy toolkit the way an idle-priority one would be.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)), free_posted);
    g_source_attach(source, m_context);
    g_source_unref(source);
}

// ---- fdTimer ---------------------------------------------------------------

fdTimer::fdTimer(std::function<void()> fire)
    : m_fire(std::make_shared<std::function<void()>>(std::move(fire))) {}

fdTimer::~fdTimer() {
    Invalidate();
    if (m_source) g_source_unref(m_source);
}

int fdTimer::Schedule(fdRunLoop* loop, double delay, double interval) {
    if (!loop) loop = fdRunLoop::Current();
    if (!loop) return -1;
    gint64 step = interval > 0 ? gint64((interval > 1.0e12 ? 1.0e12 : interval) * 1.0e6) : 0;
    if (step == 0 && interval > 0) step = 1;
    bool reuse =
        m_source && !g_source_is_destroyed(m_source) && g_source_get_context(m_source) == loop->Context();
    if (!reuse) {
        if (m_source) {
            g_source_destroy(m_source);
            g_source_unref(m_source);
        }
        m_source = g_source_new(&gTimerFuncs, sizeof(TimerSource));
        auto* t = timer_of(m_source);
        t->fire = new std::shared_ptr<std::function<void()>>(m_fire);
        t->interval = step;
        new (&t->due) std::atomic<gint64>(deadline_after(delay));
        g_source_attach(m_source, loop->Context());
        return 0;
    }
    timer_of(m_source)->interval = step;
    timer_set_due(m_source, deadline_after(delay));
    return 0;
}

void fdTimer::SetNextFire(double seconds) {
    if (m_source && !g_source_is_destroyed(m_source)) timer_set_due(m_source, deadline_after(seconds));
}

void fdTimer::Invalidate() {
    if (m_source && !g_source_is_destroyed(m_source)) g_source_destroy(m_source);
}

bool fdTimer::IsValid() const {
    return m_source && !g_source_is_destroyed(m_source);
}

// ---- fdFileSource ----------------------------------------------------------

fdFileSource::fdFileSource(int fd, unsigned events, std::function<void(unsigned)> callback)
    : m_fd(fd), m_events(events),
      m_callback(std::make_shared<std::function<void(unsigned)>>(std::move(callback))) {}

fdFileSource::~fdFileSource() {
    Invalidate();
    if (m_source) g_source_unref(m_source);
}

int fdFileSource::Schedule(fdRunLoop* loop) {
    if (m_source || m_fd < 0) return -1;
    if (!loop) loop = fdRunLoop::Current();
    if (!loop) return -1;
    m_source = g_source_new(&gFileFuncs, sizeof(FileSource));
    auto* f = reinterpret_cast<FileSource*>(m_source);
    f->callback = new std::shared_ptr<std::function<void(unsigned)>>(m_callback);
    f->tag = g_source_add_unix_fd(m_source, m_fd, to_condition(m_events));
    if (m_nested) g_source_set_can_recurse(m_source, TRUE);
    g_source_attach(m_source, loop->Context());
    return 0;
}

void fdFileSource::AllowNestedCallbacks() {
    m_nested = true;
    if (m_source && !g_source_is_destroyed(m_source)) g_source_set_can_recurse(m_source, TRUE);
}

void fdFileSource::SetEvents(unsigned events) {
    m_events = events;
    if (m_source && !g_source_is_destroyed(m_source))
        g_source_modify_unix_fd(m_source, reinterpret_cast<FileSource*>(m_source)->tag, to_condition(events));
}

void fdFileSource::Invalidate() {
    if (m_source && !g_source_is_destroyed(m_source)) g_source_destroy(m_source);
}
