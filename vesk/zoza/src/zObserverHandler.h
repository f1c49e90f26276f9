#pragma once

#include <atomic>

#include "zList.h"
#include "zString.h"
#include "zThreadMain.h"

class zCritical;
class zObserver;
class zObserverHandler;
class zRecord;
class zSignal;
class zThread;

// Entry of the process-wide observer lookup (keyed by the observer id).
struct _observer_lu {
    int observerID;
    zObserverHandler* handler;
    zObserver* observer;
};

// Queues messages for the observers it holds and delivers them one at a
// time: on its own thread once Run has started one, or on whatever thread
// calls ObserveOneMessage (the main-thread handler is drained that way).
class zObserverHandler : public zThreadMain {
public:
    // Message variable: the target observer ('obID', "obs_id"). The message
    // kind is zRecord::kWhatID.
    static constexpr unsigned int kObserverIDVar = 0x6F624944;

    explicit zObserverHandler(char const* name);
    // Stops the thread and deletes every queued message. Observers still held
    // lose their owner but stay in the process-wide lookup: remove them first.
    ~zObserverHandler() override;

    // The delivering thread's loop: one message per wake-up while running.
    int Main(int argc, char const** argv) override;
    // Called on the posting thread, outside the queue lock, once for every
    // message appended (never for one that replaced the last queued message).
    // The base signals the handler's semaphore. An override (the main-thread
    // handler) arranges delivery on its own thread by calling
    // ObserveOneMessage there until it answers -1. It runs while the observer
    // lookup is read-locked, so it must only schedule that drain: never
    // deliver, add or remove observers before returning.
    virtual void SignalQueue();

    // Starts the delivering thread (priority 4) and returns once it runs:
    // 0, or -1 when a thread runs already or none could be made.
    int Run(char const* threadName);
    // Stops and deletes the thread (if any); queued messages stay queued.
    void Stop();

    void AddObserver(zObserver* observer);
    // Deletes the observer's queued messages and forgets it.
    void RemoveObserver(int observerID);

    // Any thread. The message belongs to the call in every case. With a
    // coalescing variable id (0 for none), a message equal in that variable to
    // the last one queued at the target handler replaces it. 0 when queued,
    // -1 (message deleted) when no handler holds the observer.
    static int PostNotification(int observerID, zRecord* message, unsigned int coalesceVariableID);

    // Delivers the first queued message: 0, or -1 when the queue was empty.
    int ObserveOneMessage();

    char const* Name() const { return fName.Str(); }

    // The process-wide observer lookup (the core module's boot).
    static void Startup();
    static void Shutdown();

    // The handler drained on the main thread by the GUI framework.
    static void SetMainThreadObseverHandler(zObserverHandler* handler);
    static zObserverHandler* MainThreadObserverHandler();
    // False when no main-thread handler is set.
    static bool AddObserverToMainThreadHandler(zObserver* observer);
    static bool RemoveObserverFromMainThreadHandler(int observerID);

    zObserverHandler(const zObserverHandler&) = delete;
    zObserverHandler& operator=(const zObserverHandler&) = delete;

private:
    // Queues the message (already stamped) for one of this handler's observers.
    int queue_message(int observerID, zRecord* message, unsigned int coalesceVariableID);

    zString fName;
    zThread* fThread = nullptr;
    zList<zObserver*> fObservers;
    zList<zRecord*> fQueue;
    zCritical* fQueueLock;
    zSignal* fSemaphore;
    std::atomic<bool> fRunning;
};
