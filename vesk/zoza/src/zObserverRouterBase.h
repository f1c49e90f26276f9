#pragma once

class zRecord;

// A message handler that a routing observer calls. Counted, but only on the
// router's delivering thread, so the count is a plain int.
class zObserverRouterBase {
public:
    zObserverRouterBase() = default;
    // (what, message, child 0, child 1): true when the message was handled.
    virtual bool Execute(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1) = 0;
    virtual ~zObserverRouterBase() = default;

    // Each answers the new count; Release deletes the object at 0.
    int AddRef() { return ++fRefCount; }
    int Release() {
        int count = --fRefCount;
        if (count == 0) delete this;
        return count;
    }
    int RefCount() const { return fRefCount; }

    zObserverRouterBase(const zObserverRouterBase&) = delete;
    zObserverRouterBase& operator=(const zObserverRouterBase&) = delete;

private:
    int fRefCount = 1;
};
