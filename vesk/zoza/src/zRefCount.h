// Base of reference-counted objects: one reference belongs to the creator,
// the object deletes itself when the last one is released.
#pragma once

#include <atomic>

class zRefCount {
public:
    zRefCount() : fRefCount(1) {}
    // A copy is a new object with its own single reference.
    zRefCount(const zRefCount&) : fRefCount(1) {}
    zRefCount& operator=(const zRefCount&) { return *this; }
    virtual ~zRefCount();

    // Both return the new count; Release deletes the object at 0.
    int AddRef();
    int Release();
    int RefCount() const { return fRefCount.load(); }

private:
    std::atomic<int> fRefCount;
};
