#pragma once

#include <cstddef>

// Row alignment of the memory the layer allocates.
constexpr int pxRowAlignment = 64;

// A block of our own, aligned to pxRowAlignment for vector loads; null when it
// cannot be had. Freed with pxFreeBlock. Its bytes are undefined: a picture-sized
// block may be one given back before, kept so that its pages need not be faulted
// in again (thread-safe).
unsigned char* pxAllocateBlock(size_t size);
void pxFreeBlock(unsigned char* block);
// The bytes of the picture-sized blocks given back and kept for reuse.
size_t pxKeptBlockBytes();
