#pragma once

#include <pthread.h>

#include <atomic>

namespace Orvelle::Kiv {

// The monitor of a CObject: a recursive mutex and one condition variable.
class CLock {
public:
    CLock();
    ~CLock();

    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    int Enter();
    bool TryEnter();
    // Both waits give up every level the calling thread holds and take them
    // all back before returning, so a monitor entered twice can still be waited on.
    bool Wait();
    bool Wait(int milliseconds);
    int Notify();
    int NotifyAll();
    int Exit();

    // The one-time set-up of the attribute record shared by every CLock.
    static pthread_once_t once;
    static pthread_mutexattr_t* mutex_attributes;

private:
    static void InitializeAttributes();

    bool IsOwner() const;
    // Gives up the entries above the last one before a wait; returns how many.
    int SaveDepth();
    void RestoreDepth(int depth);

    pthread_mutex_t mutex;
    pthread_cond_t condition;
    // Written only by the thread that holds the mutex; another thread reads it
    // only to learn that it is not the owner.
    std::atomic<pthread_t> owner{};
    int depth = 0;
};

} // namespace Orvelle::Kiv
