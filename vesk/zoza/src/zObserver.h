#pragma once

#include <atomic>

class zObserverHandler;
class zRecord;

// Something that receives messages by its process-wide id. A handler holds
// it and calls HandleMessage on the handler's own thread.
class zObserver {
public:
    zObserver();
    // Does not detach: remove the observer from its handler first.
    virtual ~zObserver();
    // (what, message, child 0, child 1); the children are null when absent.
    // The records belong to the handler and live only for the call.
    virtual void HandleMessage(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1) = 0;

    int ObserverID() const { return fObserverID; }
    bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
    // Messages queued now and later are dropped at delivery.
    void StopRunning() { fRunning.store(false, std::memory_order_release); }

    void SetOwner(zObserverHandler* owner) { fOwner.store(owner, std::memory_order_release); }
    zObserverHandler* Owner() const { return fOwner.load(std::memory_order_acquire); }
    // Asks the owner (if any) to remove this observer, then forgets it.
    void RemoveFromOwner();

    zObserver(const zObserver&) = delete;
    zObserver& operator=(const zObserver&) = delete;

private:
    int fObserverID;
    std::atomic<bool> fRunning;
    std::atomic<zObserverHandler*> fOwner;
};
