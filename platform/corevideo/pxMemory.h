#pragma once

#include <cstddef>

// Row alignment of the memory the layer allocates.
constexpr int pxRowAlignment = 64;

// A block of our own, aligned to pxRowAlignment for vector loads; null when it
// cannot be had. Freed with pxFreeBlock.
unsigned char* pxAllocateBlock(size_t size);
void pxFreeBlock(unsigned char* block);
