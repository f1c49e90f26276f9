#pragma once

#include <atomic>
#include <cstddef>

#include "corevideo/pxMemory.h"

// Memory behind pixel buffers and surfaces: blocks of our own, and memfd
// mappings that another process can map from the descriptor.
struct pxMapping {
    unsigned char* address = nullptr;
    size_t size = 0; // bytes mapped
    int fd = -1;
};

// A new zero-filled memfd of size bytes, sealed against shrinking so that a
// process that maps it can never have its pages pulled away. 0 or an error.
int pxMapNew(size_t size, pxMapping* out);
// Maps size bytes of a descriptor received from elsewhere (duplicated, so the
// caller keeps its own). Refused unless the file is at least that large and
// sealed against shrinking.
int pxMapExisting(int fd, size_t size, pxMapping* out);
void pxUnmap(pxMapping* mapping);

// Takes one from a reference or lock count that is above floor; false when it is not.
inline bool DecrementIfAbove(std::atomic<int>& counter, int floor) {
    int value = counter.load(std::memory_order_acquire);
    while (value > floor) {
        if (counter.compare_exchange_weak(value, value - 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}
