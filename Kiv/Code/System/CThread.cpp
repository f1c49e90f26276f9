#include "CThread.h"

#include "Result.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Orvelle::Kiv {

CThread::CThread(Function function) : CObject(0, nullptr), function(function) {}

CThread::~CThread() {
    thread = pthread_t{};
}

int CThread::Start(void* argument) {
    CAutoLock lock(this);
    if (function == nullptr) return RESULT_NULL_POINTER;
    this->argument = argument;
    result = nullptr;
    AddRef(); // the new thread's reference
    pthread_t created{};
    if (pthread_create(&created, nullptr, &CThread::Execute, this) != 0) {
        thread = pthread_t{};
        Release();
        return RESULT_ERROR;
    }
    // The body cannot store its result before we leave the monitor.
    thread = created;
    return 0;
}

void* CThread::Execute(void* object) {
    CThread* self = static_cast<CThread*>(object);
    srand(static_cast<unsigned>(time(nullptr)) + static_cast<unsigned>(syscall(SYS_gettid)));
    void* value = self->function(self->argument);
    self->Enter();
    self->result = value;
    self->thread = pthread_t{};
    // Nobody joins at the system level: Join waits on the monitor, so the
    // thread's resources go back to the system as soon as it ends.
    pthread_detach(pthread_self());
    self->NotifyAll();
    self->Exit();
    self->Release();
    return value;
}

int CThread::Join() {
    CAutoLock lock(this);
    while (IsRunning())
        Wait();
    return 0;
}

void* CThread::GetResult() {
    CAutoLock lock(this);
    return result;
}

int CThread::GetPriority(int& policy, int& priority) {
    CAutoLock lock(this);
    if (!IsRunning()) return RESULT_ERROR;
    struct sched_param parameters = {};
    int current = 0;
    if (pthread_getschedparam(thread, &current, &parameters) != 0) return RESULT_ERROR;
    policy = current;
    priority = parameters.sched_priority;
    return 0;
}

int CThread::SetPriority(int policy, int priority) {
    CAutoLock lock(this);
    if (!IsRunning()) return RESULT_ERROR;
    struct sched_param parameters = {};
    parameters.sched_priority = priority;
    if (pthread_setschedparam(thread, policy, &parameters) != 0) return RESULT_ERROR;
    return 0;
}

int CThread::GetMinimumPriority(int policy) {
    return sched_get_priority_min(policy);
}

void CThread::Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec remaining = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

int CThread::SetName(const char* name) {
    if (name == nullptr) return 0;
    char shortName[16] = {};
    strncpy(shortName, name, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
    return 0;
}

pthread_t CThread::GetCurrentThread() {
    return pthread_self();
}

void* CThread::ConvertResultToThreadResult(int result) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

int CThread::ConvertThreadResultToResult(void* result) {
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result)));
}

} // namespace Orvelle::Kiv
