#pragma once

#include "corevideo/pxMemoryPrivate.h"
#include "corevideo/pxPixelBuffer.h"
#include "corevideo/pxPool.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct pxAttachment {
    std::string key;
    std::string value;
    int mode;
};

struct pxBuffer {
    enum class Memory { Own, Shared, Wrapped, Surface };

    std::atomic<int> references{1};
    int width = 0;
    int height = 0;
    uint32_t format = 0;
    pxLayout layout{};
    unsigned char* planes[pxMaximumPlanes] = {};
    Memory memory = Memory::Own;
    unsigned char* block = nullptr;
    pxMapping mapping;
    pxReleaseBytesCallback release = nullptr;
    void* releaseContext = nullptr;
    void* releaseBytes = nullptr;
    pxSurfaceRef surface = nullptr;
    std::atomic<int> locks{0};
    std::mutex attachmentsMutex;
    std::vector<pxAttachment> attachments;
    // The pool while the buffer is handed out (holding one reference to it).
    pxPool* pool = nullptr;
};

// A new buffer of our own memory (shared or not), for the pool.
int pxBufferMake(int width, int height, uint32_t format, bool shared, pxBufferRef* out);
// Frees the buffer and its memory whatever its count.
void pxBufferDestroy(pxBuffer* buffer);
// The pool takes back a buffer whose last reference went.
void pxPoolTakeBack(pxPool* pool, pxBuffer* buffer);
