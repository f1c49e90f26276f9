#include "corevideo/pxPool.h"

#include "corevideo/pxBufferPrivate.h"

#include <vector>

struct pxPool {
    std::atomic<int> references{1};
    std::mutex mutex;
    // Resting buffers, oldest first.
    std::vector<pxBuffer*> idle;
    int maximumBuffers = 0;
    bool shared = false;
    bool surfaces = false;
    int bufferCount = 0;
};

namespace {

void Destroy(pxPool* pool) {
    for (pxBuffer* buffer : pool->idle)
        pxBufferDestroy(buffer);
    delete pool;
}

void HandOut(pxPool* pool, pxBuffer* buffer) {
    pool->references.fetch_add(1, std::memory_order_relaxed);
    buffer->pool = pool;
    buffer->references.store(1, std::memory_order_release);
}

} // namespace

pxPoolRef pxPoolCreate(int maximumBuffers, unsigned flags) {
    if (maximumBuffers < 0) return nullptr;
    auto* pool = new pxPool();
    pool->maximumBuffers = maximumBuffers;
    pool->shared = (flags & pxPoolSharedMemory) != 0;
    pool->surfaces = (flags & pxPoolSurfaces) != 0;
    return pool;
}

pxPoolRef pxPoolRetain(pxPoolRef pool) {
    if (pool != nullptr) pool->references.fetch_add(1, std::memory_order_relaxed);
    return pool;
}

void pxPoolRelease(pxPoolRef pool) {
    if (pool == nullptr) return;
    if (pool->references.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy(pool);
}

int pxPoolCreateBuffer(pxPoolRef pool, int width, int height, uint32_t format, pxBufferRef* out) {
    if (pool == nullptr || out == nullptr) return pxErrInvalidArgument;
    // A request that can never be met must not cost a resting buffer its place.
    pxLayout layout;
    const int laid = pxFormatGetLayout(format, width, height, pxRowAlignment, &layout);
    if (laid != pxOK) return laid;
    pxBuffer* evicted = nullptr;
    {
        std::lock_guard<std::mutex> hold(pool->mutex);
        for (auto it = pool->idle.rbegin(); it != pool->idle.rend(); ++it) {
            pxBuffer* buffer = *it;
            if (buffer->format != format || buffer->width != width || buffer->height != height) continue;
            pool->idle.erase(std::next(it).base());
            HandOut(pool, buffer);
            *out = buffer;
            return pxOK;
        }
        if (pool->maximumBuffers > 0 && pool->bufferCount >= pool->maximumBuffers) {
            if (pool->idle.empty()) return pxErrPoolExhausted;
            // Make room by dropping the buffer that has rested longest.
            evicted = pool->idle.front();
            pool->idle.erase(pool->idle.begin());
            --pool->bufferCount;
        }
        // The place is taken now, so the allocation can run outside the lock.
        ++pool->bufferCount;
    }
    if (evicted != nullptr) pxBufferDestroy(evicted);
    pxBufferRef made = nullptr;
    int result = pxOK;
    if (pool->surfaces) {
        pxSurfaceRef surface = nullptr;
        result = pxSurfaceCreate(width, height, format, &surface);
        // The buffer holds the surface from here on.
        if (result == pxOK) result = pxBufferCreateWithSurface(surface, &made);
        pxSurfaceRelease(surface);
    } else {
        result = pxBufferMake(width, height, format, pool->shared, &made);
    }
    if (result != pxOK) {
        std::lock_guard<std::mutex> hold(pool->mutex);
        --pool->bufferCount;
        return result;
    }
    HandOut(pool, made);
    *out = made;
    return pxOK;
}

void pxPoolTakeBack(pxPool* pool, pxBuffer* buffer) {
    // Nobody else can reach the buffer now; a later user must not see old attachments.
    pxBufferRemoveAllAttachments(buffer);
    buffer->locks.store(0, std::memory_order_release);
    buffer->pool = nullptr;
    {
        std::lock_guard<std::mutex> hold(pool->mutex);
        pool->idle.push_back(buffer);
    }
    pxPoolRelease(pool);
}

int pxPoolGetIdleCount(pxPoolRef pool) {
    if (pool == nullptr) return 0;
    std::lock_guard<std::mutex> hold(pool->mutex);
    return static_cast<int>(pool->idle.size());
}

int pxPoolGetBufferCount(pxPoolRef pool) {
    if (pool == nullptr) return 0;
    std::lock_guard<std::mutex> hold(pool->mutex);
    return pool->bufferCount;
}

void pxPoolFlush(pxPoolRef pool) {
    if (pool == nullptr) return;
    std::vector<pxBuffer*> resting;
    {
        std::lock_guard<std::mutex> hold(pool->mutex);
        resting.swap(pool->idle);
        pool->bufferCount -= static_cast<int>(resting.size());
    }
    for (pxBuffer* buffer : resting)
        pxBufferDestroy(buffer);
}
