#pragma once

#include "corevideo/pxFormat.h"
#include "corevideo/pxSurface.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reference-counted pictures in memory of our own, in a memfd another
// process can map, in a surface, or in caller memory handed back through a
// callback. The pixels are reachable only while the buffer is locked. A
// buffer carries attachments: bytes under text keys, some of which travel
// on to the buffers made from it (propagated). Buffers are safe to share
// between threads; a buffer's pixels are the users' to coordinate.
struct pxBuffer;
typedef pxBuffer* pxBufferRef;

// Gives caller memory back once the last reference to its buffer goes (also
// when creating the buffer fails).
typedef void (*pxReleaseBytesCallback)(void* context, void* bytes);

// A buffer in memory of our own (rows padded to 64 bytes, contents not
// set). pxErrUnsupportedFormat, pxErrInvalidArgument for an impossible size,
// pxErrAllocationFailed.
int pxBufferCreate(int width, int height, uint32_t format, pxBufferRef* out);
// The same in a memfd (zero-filled); pxBufferGetFileDescriptor gives it.
int pxBufferCreateShared(int width, int height, uint32_t format, pxBufferRef* out);
// Shows caller memory of a packed format without copying. bytesPerRow must
// hold a row of the format; the memory must hold height rows.
int pxBufferCreateWithBytes(int width, int height, uint32_t format, void* bytes, int bytesPerRow,
                            pxReleaseBytesCallback release, void* context, pxBufferRef* out);
// The same for a planar format: one base address and row size per plane;
// release receives the first plane's address.
int pxBufferCreateWithPlanarBytes(int width, int height, uint32_t format, int planeCount, void* const* planes,
                                  const int* bytesPerRow, pxReleaseBytesCallback release, void* context,
                                  pxBufferRef* out);
// Shows a surface's pixels (the buffer holds a reference to it); locking the
// buffer locks the surface.
int pxBufferCreateWithSurface(pxSurfaceRef surface, pxBufferRef* out);

pxBufferRef pxBufferRetain(pxBufferRef buffer);
void pxBufferRelease(pxBufferRef buffer); // null is ignored
int pxBufferGetRetainCount(pxBufferRef buffer);

// Locks nest; options pxLockReadOnly as for surfaces (pxSurface.h).
int pxBufferLockBaseAddress(pxBufferRef buffer, unsigned options);
// pxErrNotLocked when the buffer is not locked.
int pxBufferUnlockBaseAddress(pxBufferRef buffer, unsigned options);
bool pxBufferIsLocked(pxBufferRef buffer);

// Null unless locked; for planar formats the first plane.
void* pxBufferGetBaseAddress(pxBufferRef buffer);
void* pxBufferGetBaseAddressOfPlane(pxBufferRef buffer, int plane);
int pxBufferGetBytesPerRow(pxBufferRef buffer);
int pxBufferGetBytesPerRowOfPlane(pxBufferRef buffer, int plane);
int pxBufferGetWidth(pxBufferRef buffer);
int pxBufferGetHeight(pxBufferRef buffer);
int pxBufferGetWidthOfPlane(pxBufferRef buffer, int plane);
int pxBufferGetHeightOfPlane(pxBufferRef buffer, int plane);
uint32_t pxBufferGetPixelFormat(pxBufferRef buffer);
int pxBufferGetPlaneCount(pxBufferRef buffer);
bool pxBufferIsPlanar(pxBufferRef buffer);
// Bytes of the picture (every plane with its rows).
size_t pxBufferGetDataSize(pxBufferRef buffer);
// The memfd of a shared buffer or of a surface's buffer; -1 otherwise.
int pxBufferGetFileDescriptor(pxBufferRef buffer);
// The surface shown (no reference added), or null.
pxSurfaceRef pxBufferGetSurface(pxBufferRef buffer);

enum : int {
    pxAttachmentShouldNotPropagate = 0,
    pxAttachmentShouldPropagate = 1,
};

// Stores a copy of the bytes under key, replacing an earlier value.
int pxBufferSetAttachment(pxBufferRef buffer, const char* key, const void* bytes, size_t length, int mode);
// pxErrNotFound when absent; value and mode may be null.
int pxBufferCopyAttachment(pxBufferRef buffer, const char* key, std::string* value, int* mode);
int pxBufferRemoveAttachment(pxBufferRef buffer, const char* key);
void pxBufferRemoveAllAttachments(pxBufferRef buffer);
int pxBufferGetAttachmentCount(pxBufferRef buffer);
// Copies the source's propagated attachments onto the destination.
int pxBufferPropagateAttachments(pxBufferRef source, pxBufferRef destination);
