#include "zThread_pthread.h"

#include "zSignal.h"

#include <cstring>
#include <errno.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

struct zThread_pthread::Launch {
    zThreadMain* main;
    char flags;
    char priority;
    int threadID;
    char name[16];
    zSignal* startSignal;
    zThread_pthread* self; // only for self-deleting threads
    int result;
};

namespace {

// Priority levels on Linux. Levels 1 and 2 ask for fixed-priority scheduling;
// when that is refused they fall back to the most favourable nice value the
// system grants, without failing. Level 4 keeps what the thread inherited.
// Level 6 is the least urgent (the highest nice value).
struct LevelMapping {
    int fifoPriority; // 0: stay in the current policy
    int nice;
};

const LevelMapping kLevels[7] = {
    {0, 0},    // unused
    {20, -20}, // 1: real-time
    {15, -18}, // 2: real-time, just below 1
    {0, -10},  // 3
    {0, 0},    // 4: unchanged
    {0, 1},    // 5: just below the common level
    {0, 10},   // 6: background
};

void set_nice(int value) {
    // On Linux a thread's nice value is its own: address it by its kernel id.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), value);
}

void apply_priority(int level) {
    if (level < 1 || level > 6) {
        // Read and written back unchanged.
        int policy;
        struct sched_param param;
        if (pthread_getschedparam(pthread_self(), &policy, &param) == 0)
            pthread_setschedparam(pthread_self(), policy, &param);
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        if (errno == 0) set_nice(nice);
        return;
    }
    const LevelMapping& m = kLevels[level];
    if (m.fifoPriority > 0) {
        struct sched_param param;
        std::memset(&param, 0, sizeof(param));
        param.sched_priority = m.fifoPriority;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    }
    set_nice(m.nice);
}

} // namespace

void zThread::SetCurrentThreadPriority(char priority) {
    if (priority != 4) apply_priority(priority);
}

zThread_pthread::zThread_pthread(char const* name, zThreadMain* main, char flags, char priority,
                                 zSignal* startSignal)
    : zThread(main, flags), fHandle(), fJoinable(false), fThreadID(0), fPriority(priority),
      fStartSignal(startSignal), fLaunch(std::make_shared<Launch>()) {
    init_package();
    fThreadID = next_thread_id();
    fLaunch->main = main;
    fLaunch->flags = flags;
    fLaunch->priority = priority;
    fLaunch->threadID = fThreadID;
    std::memset(fLaunch->name, 0, sizeof(fLaunch->name));
    if (name) std::strncpy(fLaunch->name, name, sizeof(fLaunch->name) - 1); // the system keeps 15 bytes
    fLaunch->startSignal = startSignal;
    fLaunch->self = (flags & kSelfDelete) ? this : nullptr;
}

zThread_pthread::~zThread_pthread() {
    // Deleted without waiting: let the thread finish on its own.
    if (fJoinable) pthread_detach(fHandle);
}

bool zThread_pthread::Start() {
    auto* arg = new std::shared_ptr<Launch>(fLaunch);
    bool selfDeleting = (fFlags & kSelfDelete) != 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (selfDeleting) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t created;
    int rc = pthread_create(&created, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    if (rc == 0) {
        // A self-deleting object may be gone already.
        if (!selfDeleting) {
            fHandle = created;
            fJoinable = true;
            fStarted = true;
        }
        return true;
    }
    delete arg;
    // No thread will run: do now what it would have done at its end.
    if (fFlags & kDeleteMain) {
        delete fMain;
        fMain = nullptr;
        fLaunch->main = nullptr;
    }
    if (selfDeleting) {
        fExited = true;
        delete this;
    }
    return false;
}

int zThread_pthread::ThreadID() {
    return fThreadID;
}

int zThread_pthread::WaitForExit() {
    if (!fJoinable) return -1;
    pthread_join(fHandle, nullptr);
    fJoinable = false;
    fExited = true;
    if (fFlags & kDeleteMain) fMain = nullptr;
    return fLaunch->result;
}

void* zThread_pthread::entry(void* arg) {
    std::shared_ptr<Launch> l = std::move(*static_cast<std::shared_ptr<Launch>*>(arg));
    delete static_cast<std::shared_ptr<Launch>*>(arg);

    begin_managed_thread(l->threadID);
    if (l->name[0]) pthread_setname_np(pthread_self(), l->name);
    if (l->priority != 4) apply_priority(l->priority);
    if (l->startSignal) l->startSignal->Signal(); // the creator deletes it from here on

    int result = l->main ? l->main->Main(0, nullptr) : -1;
    TLS_ThreadEnd();
    if (l->flags & kDeleteMain) {
        delete l->main;
        l->main = nullptr;
    }
    l->result = result;
    if (l->self) {
        l->self->fExited = true;
        delete l->self;
    }
    return nullptr;
}
