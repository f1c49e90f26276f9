#include "CLock.h"

#include "Console.h"
#include "Result.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

pthread_once_t CLock::once = PTHREAD_ONCE_INIT;
pthread_mutexattr_t* CLock::mutex_attributes = nullptr;

void CLock::InitializeAttributes() {
    mutex_attributes = new pthread_mutexattr_t;
    pthread_mutexattr_init(mutex_attributes);
    pthread_mutexattr_settype(mutex_attributes, PTHREAD_MUTEX_RECURSIVE);
}

CLock::CLock() {
    pthread_once(&once, &CLock::InitializeAttributes);
    memset(&mutex, 0, sizeof(mutex));
    pthread_mutex_init(&mutex, mutex_attributes);
    memset(&condition, 0, sizeof(condition));
    pthread_cond_init(&condition, nullptr);
}

CLock::~CLock() {
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&condition);
}

int CLock::Enter() {
    if (pthread_mutex_lock(&mutex) != 0) return RESULT_ERROR;
    if (depth++ == 0) owner.store(pthread_self(), std::memory_order_relaxed);
    return 0;
}

bool CLock::TryEnter() {
    if (pthread_mutex_trylock(&mutex) != 0) return false;
    if (depth++ == 0) owner.store(pthread_self(), std::memory_order_relaxed);
    return true;
}

int CLock::Exit() {
    // A thread that does not hold the monitor has nothing to give back; the
    // system would answer that it is not the owner, which counts as success.
    if (!IsOwner()) return 0;
    if (--depth == 0) owner.store(pthread_t{}, std::memory_order_relaxed);
    const int status = pthread_mutex_unlock(&mutex);
    if (status == 0 || status == EPERM) return 0;
    return RESULT_ERROR;
}

bool CLock::IsOwner() const {
    return pthread_equal(owner.load(std::memory_order_relaxed), pthread_self()) && depth > 0;
}

int CLock::SaveDepth() {
    const int saved = depth;
    for (int level = 1; level < saved; ++level)
        pthread_mutex_unlock(&mutex);
    depth = 0;
    owner.store(pthread_t{}, std::memory_order_relaxed);
    return saved;
}

void CLock::RestoreDepth(int saved) {
    for (int level = 1; level < saved; ++level)
        pthread_mutex_lock(&mutex);
    depth = saved;
    owner.store(pthread_self(), std::memory_order_relaxed);
}

bool CLock::Wait() {
    int status = EPERM; // waiting needs the monitor
    if (IsOwner()) {
        const int saved = SaveDepth();
        status = pthread_cond_wait(&condition, &mutex);
        RestoreDepth(saved);
    }
    if (status == 0) return true;
    if (status == EINVAL)
        Console::SystemLog(1, "CLock::Wait: pthread_cond_timedwait returned EINVAL\n");
    else
        Console::SystemLog(1, "CLock::Wait: pthread_cond_timedwait returned %d\n", status);
    return false;
}

bool CLock::Wait(int milliseconds) {
    struct timeval now = {};
    if (gettimeofday(&now, nullptr) != 0)
        Console::SystemLog(1, "CLock::Wait: gettimeofday error %d\n", errno);
    const int64_t total = static_cast<int64_t>(now.tv_sec) * 1000000 +
                          static_cast<int64_t>(milliseconds) * 1000 + static_cast<int64_t>(now.tv_usec);
    struct timespec deadline = {};
    deadline.tv_sec = static_cast<time_t>(total / 1000000);
    deadline.tv_nsec = static_cast<long>(total % 1000000) * 1000;
    if (deadline.tv_nsec < 0) { // a negative time-out lies in the past all the same
        deadline.tv_nsec += 1000000000;
        deadline.tv_sec -= 1;
    }
    int status = EPERM;
    if (IsOwner()) {
        const int saved = SaveDepth();
        status = pthread_cond_timedwait(&condition, &mutex, &deadline);
        RestoreDepth(saved);
    }
    if (status == 0) return true;
    if (status == ETIMEDOUT) return false;
    if (status == EINVAL)
        Console::SystemLog(1, "CLock::Wait: pthread_cond_timedwait returned EINVAL\n");
    else
        Console::SystemLog(1, "CLock::Wait: pthread_cond_timedwait returned %d\n", status);
    return false;
}

int CLock::Notify() {
    return pthread_cond_signal(&condition) == 0 ? 0 : RESULT_ERROR;
}

int CLock::NotifyAll() {
    return pthread_cond_broadcast(&condition) == 0 ? 0 : RESULT_ERROR;
}

} // namespace Orvelle::Kiv
