#pragma once

#include "corevideo/pxFormat.h"

#include <cstddef>
#include <cstdint>

// Surfaces: pictures in memory that another process can map (a memfd),
// found within this process by a 32-bit id. Looking a surface up takes a
// reference; an id is not given to another surface while its surface lives.
// A surface counts its users (a hint for those that recycle surfaces), and
// counts its locks: the pixels are reachable only while it is locked, and
// its seed rises each time a lock that may have written is undone, so a
// reader knows whether its copy (a texture, say) is stale.
struct pxSurface;
typedef pxSurface* pxSurfaceRef;

enum : unsigned {
    pxLockReadOnly = 1, // the holder does not write: unlocking leaves the seed
};

// A new zero-filled surface (one reference, the caller's), registered under a
// new id. pxErrUnsupportedFormat, pxErrInvalidArgument for an impossible size,
// pxErrAllocationFailed.
int pxSurfaceCreate(int width, int height, uint32_t format, pxSurfaceRef* out);
// Maps a surface made by another process from its descriptor (the caller
// keeps its own descriptor) with the sizes and format it sent; it gets an id
// of this process. pxErrInvalidArgument when the memory is smaller than the
// picture, or not sealed against shrinking.
int pxSurfaceCreateWithFileDescriptor(int fd, int width, int height, uint32_t format, pxSurfaceRef* out);

// The live surface with this id, with a reference for the caller; null when none.
pxSurfaceRef pxSurfaceLookup(uint32_t id);
pxSurfaceRef pxSurfaceRetain(pxSurfaceRef surface);
void pxSurfaceRelease(pxSurfaceRef surface); // null is ignored
int pxSurfaceGetRetainCount(pxSurfaceRef surface);

uint32_t pxSurfaceGetID(pxSurfaceRef surface); // 0 for null
// The memfd to send to another process (still the surface's own); -1 for null.
int pxSurfaceGetFileDescriptor(pxSurfaceRef surface);

void pxSurfaceIncrementUseCount(pxSurfaceRef surface);
void pxSurfaceDecrementUseCount(pxSurfaceRef surface); // never below 0
int pxSurfaceGetUseCount(pxSurfaceRef surface);
bool pxSurfaceIsInUse(pxSurfaceRef surface);

// Locks may nest and overlap. seed (may be null) receives the seed.
int pxSurfaceLock(pxSurfaceRef surface, unsigned options, uint32_t* seed);
// With the options of the matching lock; pxErrNotLocked when no such lock is
// held. Undoing a writable lock raises the seed.
int pxSurfaceUnlock(pxSurfaceRef surface, unsigned options, uint32_t* seed);
uint32_t pxSurfaceGetSeed(pxSurfaceRef surface);
bool pxSurfaceIsLocked(pxSurfaceRef surface);

int pxSurfaceGetWidth(pxSurfaceRef surface);
int pxSurfaceGetHeight(pxSurfaceRef surface);
uint32_t pxSurfaceGetPixelFormat(pxSurfaceRef surface);
size_t pxSurfaceGetAllocSize(pxSurfaceRef surface);
int pxSurfaceGetPlaneCount(pxSurfaceRef surface);
// The picture's layout (planes, offsets, rows); false for null.
bool pxSurfaceGetLayout(pxSurfaceRef surface, pxLayout* layout);
// Null unless locked; plane 0 for packed formats.
void* pxSurfaceGetBaseAddress(pxSurfaceRef surface);
void* pxSurfaceGetBaseAddressOfPlane(pxSurfaceRef surface, int plane);
int pxSurfaceGetBytesPerRow(pxSurfaceRef surface);
int pxSurfaceGetBytesPerRowOfPlane(pxSurfaceRef surface, int plane);
