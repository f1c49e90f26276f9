#include "corevideo/pxSurface.h"

#include "corevideo/pxMemoryPrivate.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

struct pxSurface {
    std::atomic<int> references{1};
    uint32_t id = 0;
    int width = 0;
    int height = 0;
    uint32_t format = 0;
    pxLayout layout{};
    pxMapping memory;
    std::atomic<int> useCount{0};
    std::atomic<int> readLocks{0};
    std::atomic<int> writeLocks{0};
    std::atomic<uint32_t> seed{0};
};

namespace {

// The process's surfaces by id. Releasing the last reference removes the
// entry under the same mutex a lookup holds, so a lookup never revives a
// surface that is going away.
struct Registry {
    std::mutex mutex;
    std::unordered_map<uint32_t, pxSurface*> surfaces;
    uint32_t next = 1;
};

Registry& TheRegistry() {
    // Never destroyed: surfaces may be released during static destruction.
    static Registry* registry = new Registry();
    return *registry;
}

void Register(pxSurface* surface) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    // Ids wrap around after four billion surfaces; 0 and live ids are skipped.
    while (registry.next == 0 || registry.surfaces.count(registry.next) != 0)
        ++registry.next;
    surface->id = registry.next++;
    registry.surfaces.emplace(surface->id, surface);
}

void Destroy(pxSurface* surface) {
    pxUnmap(&surface->memory);
    delete surface;
}

int Finish(pxSurface* surface, int width, int height, uint32_t format, const pxLayout& layout,
           pxSurfaceRef* out) {
    surface->width = width;
    surface->height = height;
    surface->format = format;
    surface->layout = layout;
    Register(surface);
    *out = surface;
    return pxOK;
}

} // namespace

int pxSurfaceCreate(int width, int height, uint32_t format, pxSurfaceRef* out) {
    if (out == nullptr) return pxErrInvalidArgument;
    pxLayout layout;
    const int laid = pxFormatGetLayout(format, width, height, pxRowAlignment, &layout);
    if (laid != pxOK) return laid;
    auto* surface = new pxSurface();
    const int mapped = pxMapNew(layout.dataSize, &surface->memory);
    if (mapped != pxOK) {
        delete surface;
        return mapped;
    }
    return Finish(surface, width, height, format, layout, out);
}

int pxSurfaceCreateWithFileDescriptor(int fd, int width, int height, uint32_t format, pxSurfaceRef* out) {
    if (out == nullptr) return pxErrInvalidArgument;
    pxLayout layout;
    const int laid = pxFormatGetLayout(format, width, height, pxRowAlignment, &layout);
    if (laid != pxOK) return laid;
    auto* surface = new pxSurface();
    const int mapped = pxMapExisting(fd, layout.dataSize, &surface->memory);
    if (mapped != pxOK) {
        delete surface;
        return mapped;
    }
    return Finish(surface, width, height, format, layout, out);
}

pxSurfaceRef pxSurfaceLookup(uint32_t id) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    const auto found = registry.surfaces.find(id);
    if (found == registry.surfaces.end()) return nullptr;
    found->second->references.fetch_add(1, std::memory_order_relaxed);
    return found->second;
}

pxSurfaceRef pxSurfaceRetain(pxSurfaceRef surface) {
    if (surface != nullptr) surface->references.fetch_add(1, std::memory_order_relaxed);
    return surface;
}

void pxSurfaceRelease(pxSurfaceRef surface) {
    if (surface == nullptr) return;
    // Above one reference no lookup can be racing with the end of the surface.
    if (DecrementIfAbove(surface->references, 1)) return;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.mutex);
        if (surface->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        registry.surfaces.erase(surface->id);
    }
    Destroy(surface);
}

int pxSurfaceGetRetainCount(pxSurfaceRef surface) {
    return surface != nullptr ? surface->references.load(std::memory_order_acquire) : 0;
}

uint32_t pxSurfaceGetID(pxSurfaceRef surface) {
    return surface != nullptr ? surface->id : 0;
}

int pxSurfaceGetFileDescriptor(pxSurfaceRef surface) {
    return surface != nullptr ? surface->memory.fd : -1;
}

void pxSurfaceIncrementUseCount(pxSurfaceRef surface) {
    if (surface != nullptr) surface->useCount.fetch_add(1, std::memory_order_acq_rel);
}

void pxSurfaceDecrementUseCount(pxSurfaceRef surface) {
    if (surface != nullptr) DecrementIfAbove(surface->useCount, 0);
}

int pxSurfaceGetUseCount(pxSurfaceRef surface) {
    return surface != nullptr ? surface->useCount.load(std::memory_order_acquire) : 0;
}

bool pxSurfaceIsInUse(pxSurfaceRef surface) {
    return pxSurfaceGetUseCount(surface) > 0;
}

int pxSurfaceLock(pxSurfaceRef surface, unsigned options, uint32_t* seed) {
    if (surface == nullptr) return pxErrInvalidArgument;
    std::atomic<int>& locks = (options & pxLockReadOnly) != 0 ? surface->readLocks : surface->writeLocks;
    locks.fetch_add(1, std::memory_order_acq_rel);
    if (seed != nullptr) *seed = surface->seed.load(std::memory_order_acquire);
    return pxOK;
}

int pxSurfaceUnlock(pxSurfaceRef surface, unsigned options, uint32_t* seed) {
    if (surface == nullptr) return pxErrInvalidArgument;
    const bool readOnly = (options & pxLockReadOnly) != 0;
    std::atomic<int>& locks = readOnly ? surface->readLocks : surface->writeLocks;
    if (!DecrementIfAbove(locks, 0)) return pxErrNotLocked;
    const uint32_t now = readOnly ? surface->seed.load(std::memory_order_acquire)
                                  : surface->seed.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (seed != nullptr) *seed = now;
    return pxOK;
}

uint32_t pxSurfaceGetSeed(pxSurfaceRef surface) {
    return surface != nullptr ? surface->seed.load(std::memory_order_acquire) : 0;
}

bool pxSurfaceIsLocked(pxSurfaceRef surface) {
    return surface != nullptr && (surface->readLocks.load(std::memory_order_acquire) > 0 ||
                                  surface->writeLocks.load(std::memory_order_acquire) > 0);
}

int pxSurfaceGetWidth(pxSurfaceRef surface) {
    return surface != nullptr ? surface->width : 0;
}

int pxSurfaceGetHeight(pxSurfaceRef surface) {
    return surface != nullptr ? surface->height : 0;
}

uint32_t pxSurfaceGetPixelFormat(pxSurfaceRef surface) {
    return surface != nullptr ? surface->format : 0;
}

size_t pxSurfaceGetAllocSize(pxSurfaceRef surface) {
    return surface != nullptr ? surface->layout.dataSize : 0;
}

int pxSurfaceGetPlaneCount(pxSurfaceRef surface) {
    return surface != nullptr ? surface->layout.planeCount : 0;
}

bool pxSurfaceGetLayout(pxSurfaceRef surface, pxLayout* layout) {
    if (surface == nullptr || layout == nullptr) return false;
    *layout = surface->layout;
    return true;
}

void* pxSurfaceGetBaseAddressOfPlane(pxSurfaceRef surface, int plane) {
    if (!pxSurfaceIsLocked(surface) || plane < 0 || plane >= surface->layout.planeCount) return nullptr;
    return surface->memory.address + surface->layout.planes[plane].offset;
}

void* pxSurfaceGetBaseAddress(pxSurfaceRef surface) {
    return pxSurfaceGetBaseAddressOfPlane(surface, 0);
}

int pxSurfaceGetBytesPerRowOfPlane(pxSurfaceRef surface, int plane) {
    if (surface == nullptr || plane < 0 || plane >= surface->layout.planeCount) return 0;
    return surface->layout.planes[plane].bytesPerRow;
}

int pxSurfaceGetBytesPerRow(pxSurfaceRef surface) {
    return pxSurfaceGetBytesPerRowOfPlane(surface, 0);
}
