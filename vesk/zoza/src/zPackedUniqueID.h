#pragma once

#include <atomic>

class zCritical;

// A pool of small reusable numbers: BorrowID hands out the lowest free one.
// The map only grows, by the size given at construction.
class zPackedUniqueID {
public:
    explicit zPackedUniqueID(int size);
    ~zPackedUniqueID();
    zPackedUniqueID(const zPackedUniqueID&) = delete;
    zPackedUniqueID& operator=(const zPackedUniqueID&) = delete;

    int BorrowID();
    // Numbers outside the map are ignored; a number must be returned once only.
    void ReturnID(int id);
    int CurrentCount() const;

private:
    unsigned char* fMap;
    int fSize;
    int fGrowth;
    std::atomic<int> fCount; // read without the lock by CurrentCount
    zCritical* fLock;
};
