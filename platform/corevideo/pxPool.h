#pragma once

#include "corevideo/pxPixelBuffer.h"

// A pool recycles buffers: a buffer it hands out comes back to it when its
// last reference goes, and waits there for the next request of the same
// format and size (the most recently returned first). A pool may be asked
// for any format and size. With a limit, the pool never has more buffers
// than that in all: at the limit it drops an idle buffer of another kind to
// make room, or refuses with pxErrPoolExhausted. The pool lives while its
// owner or any of its handed-out buffers holds it. Safe to share.
struct pxPool;
typedef pxPool* pxPoolRef;

enum : unsigned {
    pxPoolSharedMemory = 1, // buffers in memfds (pxBufferCreateShared)
    pxPoolSurfaces = 2,     // buffers over new surfaces (pxBufferCreateWithSurface)
};

// maximumBuffers 0 means no limit. Null for a negative limit.
pxPoolRef pxPoolCreate(int maximumBuffers, unsigned flags);
pxPoolRef pxPoolRetain(pxPoolRef pool);
void pxPoolRelease(pxPoolRef pool); // null is ignored

// A buffer for the caller (one reference), idle or new; its attachments are
// empty. Errors as pxBufferCreate, or pxErrPoolExhausted.
int pxPoolCreateBuffer(pxPoolRef pool, int width, int height, uint32_t format, pxBufferRef* out);
// Buffers resting in the pool.
int pxPoolGetIdleCount(pxPoolRef pool);
// Buffers of the pool in all, resting or handed out.
int pxPoolGetBufferCount(pxPoolRef pool);
// Frees every resting buffer.
void pxPoolFlush(pxPoolRef pool);
