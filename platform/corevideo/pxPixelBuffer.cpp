#include "corevideo/pxPixelBuffer.h"

#include "corevideo/pxBufferPrivate.h"

#include <cstring>

namespace {

void PointPlanes(pxBuffer* buffer, unsigned char* base) {
    for (int plane = 0; plane < buffer->layout.planeCount; ++plane)
        buffer->planes[plane] = base + buffer->layout.planes[plane].offset;
}

int Failed(pxReleaseBytesCallback release, void* context, void* bytes, int result) {
    if (release != nullptr) release(context, bytes);
    return result;
}

// Checks caller rows against the format and finds the layout they make.
int WrappedLayout(int width, int height, uint32_t format, int planeCount, const int* bytesPerRow,
                  pxLayout* out) {
    pxLayout layout;
    const int laid = pxFormatGetLayout(format, width, height, 1, &layout);
    if (laid != pxOK) return laid;
    if (planeCount != layout.planeCount || bytesPerRow == nullptr) return pxErrInvalidArgument;
    size_t total = 0;
    for (int plane = 0; plane < planeCount; ++plane) {
        const int64_t row = bytesPerRow[plane];
        if (row < pxFormatGetMinimumBytesPerRow(format, plane, width)) return pxErrInvalidArgument;
        const int64_t size = row * layout.planes[plane].height;
        if (size > pxMaximumDataSize || static_cast<int64_t>(total) + size > pxMaximumDataSize)
            return pxErrInvalidArgument;
        layout.planes[plane].bytesPerRow = static_cast<int>(row);
        layout.planes[plane].offset = 0; // each plane has its own address
        total += static_cast<size_t>(size);
    }
    layout.dataSize = total;
    *out = layout;
    return pxOK;
}

} // namespace

int pxBufferMake(int width, int height, uint32_t format, bool shared, pxBufferRef* out) {
    if (out == nullptr) return pxErrInvalidArgument;
    pxLayout layout;
    const int laid = pxFormatGetLayout(format, width, height, pxRowAlignment, &layout);
    if (laid != pxOK) return laid;
    auto* buffer = new pxBuffer();
    buffer->width = width;
    buffer->height = height;
    buffer->format = format;
    buffer->layout = layout;
    if (shared) {
        const int mapped = pxMapNew(layout.dataSize, &buffer->mapping);
        if (mapped != pxOK) {
            delete buffer;
            return mapped;
        }
        buffer->memory = pxBuffer::Memory::Shared;
        PointPlanes(buffer, buffer->mapping.address);
    } else {
        buffer->block = pxAllocateBlock(layout.dataSize);
        if (buffer->block == nullptr) {
            delete buffer;
            return pxErrAllocationFailed;
        }
        PointPlanes(buffer, buffer->block);
    }
    *out = buffer;
    return pxOK;
}

void pxBufferDestroy(pxBuffer* buffer) {
    switch (buffer->memory) {
    case pxBuffer::Memory::Own:
        pxFreeBlock(buffer->block);
        break;
    case pxBuffer::Memory::Shared:
        pxUnmap(&buffer->mapping);
        break;
    case pxBuffer::Memory::Wrapped:
        if (buffer->release != nullptr) buffer->release(buffer->releaseContext, buffer->releaseBytes);
        break;
    case pxBuffer::Memory::Surface:
        pxSurfaceRelease(buffer->surface);
        break;
    }
    delete buffer;
}

int pxBufferCreate(int width, int height, uint32_t format, pxBufferRef* out) {
    return pxBufferMake(width, height, format, false, out);
}

int pxBufferCreateShared(int width, int height, uint32_t format, pxBufferRef* out) {
    return pxBufferMake(width, height, format, true, out);
}

int pxBufferCreateWithBytes(int width, int height, uint32_t format, void* bytes, int bytesPerRow,
                            pxReleaseBytesCallback release, void* context, pxBufferRef* out) {
    if (pxFormatIsPlanar(format)) return Failed(release, context, bytes, pxErrInvalidArgument);
    void* const planes[1] = {bytes};
    return pxBufferCreateWithPlanarBytes(width, height, format, 1, planes, &bytesPerRow, release, context,
                                         out);
}

int pxBufferCreateWithPlanarBytes(int width, int height, uint32_t format, int planeCount, void* const* planes,
                                  const int* bytesPerRow, pxReleaseBytesCallback release, void* context,
                                  pxBufferRef* out) {
    void* first = planes != nullptr && planeCount > 0 ? planes[0] : nullptr;
    if (out == nullptr || planes == nullptr) return Failed(release, context, first, pxErrInvalidArgument);
    if (!pxFormatIsKnown(format)) return Failed(release, context, first, pxErrUnsupportedFormat);
    pxLayout layout;
    const int laid = WrappedLayout(width, height, format, planeCount, bytesPerRow, &layout);
    if (laid != pxOK) return Failed(release, context, first, laid);
    for (int plane = 0; plane < planeCount; ++plane)
        if (planes[plane] == nullptr) return Failed(release, context, first, pxErrInvalidArgument);
    auto* buffer = new pxBuffer();
    buffer->width = width;
    buffer->height = height;
    buffer->format = format;
    buffer->layout = layout;
    buffer->memory = pxBuffer::Memory::Wrapped;
    buffer->release = release;
    buffer->releaseContext = context;
    buffer->releaseBytes = first;
    for (int plane = 0; plane < planeCount; ++plane)
        buffer->planes[plane] = static_cast<unsigned char*>(planes[plane]);
    *out = buffer;
    return pxOK;
}

int pxBufferCreateWithSurface(pxSurfaceRef surface, pxBufferRef* out) {
    if (surface == nullptr || out == nullptr) return pxErrInvalidArgument;
    auto* buffer = new pxBuffer();
    buffer->width = pxSurfaceGetWidth(surface);
    buffer->height = pxSurfaceGetHeight(surface);
    buffer->format = pxSurfaceGetPixelFormat(surface);
    pxSurfaceGetLayout(surface, &buffer->layout);
    buffer->memory = pxBuffer::Memory::Surface;
    buffer->surface = pxSurfaceRetain(surface);
    *out = buffer;
    return pxOK;
}

pxBufferRef pxBufferRetain(pxBufferRef buffer) {
    if (buffer != nullptr) buffer->references.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void pxBufferRelease(pxBufferRef buffer) {
    if (buffer == nullptr) return;
    if (buffer->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (buffer->pool != nullptr) {
        pxPoolTakeBack(buffer->pool, buffer);
        return;
    }
    pxBufferDestroy(buffer);
}

int pxBufferGetRetainCount(pxBufferRef buffer) {
    return buffer != nullptr ? buffer->references.load(std::memory_order_acquire) : 0;
}

int pxBufferLockBaseAddress(pxBufferRef buffer, unsigned options) {
    if (buffer == nullptr) return pxErrInvalidArgument;
    if (buffer->surface != nullptr) {
        const int locked = pxSurfaceLock(buffer->surface, options, nullptr);
        if (locked != pxOK) return locked;
    }
    buffer->locks.fetch_add(1, std::memory_order_acq_rel);
    return pxOK;
}

int pxBufferUnlockBaseAddress(pxBufferRef buffer, unsigned options) {
    if (buffer == nullptr) return pxErrInvalidArgument;
    if (!DecrementIfAbove(buffer->locks, 0)) return pxErrNotLocked;
    if (buffer->surface != nullptr) {
        const int unlocked = pxSurfaceUnlock(buffer->surface, options, nullptr);
        // Options that match no lock of the surface undo nothing.
        if (unlocked != pxOK) buffer->locks.fetch_add(1, std::memory_order_acq_rel);
        return unlocked;
    }
    return pxOK;
}

bool pxBufferIsLocked(pxBufferRef buffer) {
    return buffer != nullptr && buffer->locks.load(std::memory_order_acquire) > 0;
}

void* pxBufferGetBaseAddressOfPlane(pxBufferRef buffer, int plane) {
    if (!pxBufferIsLocked(buffer) || plane < 0 || plane >= buffer->layout.planeCount) return nullptr;
    if (buffer->surface != nullptr) return pxSurfaceGetBaseAddressOfPlane(buffer->surface, plane);
    return buffer->planes[plane];
}

void* pxBufferGetBaseAddress(pxBufferRef buffer) {
    return pxBufferGetBaseAddressOfPlane(buffer, 0);
}

int pxBufferGetBytesPerRowOfPlane(pxBufferRef buffer, int plane) {
    if (buffer == nullptr || plane < 0 || plane >= buffer->layout.planeCount) return 0;
    return buffer->layout.planes[plane].bytesPerRow;
}

int pxBufferGetBytesPerRow(pxBufferRef buffer) {
    return pxBufferGetBytesPerRowOfPlane(buffer, 0);
}

int pxBufferGetWidth(pxBufferRef buffer) {
    return buffer != nullptr ? buffer->width : 0;
}

int pxBufferGetHeight(pxBufferRef buffer) {
    return buffer != nullptr ? buffer->height : 0;
}

int pxBufferGetWidthOfPlane(pxBufferRef buffer, int plane) {
    if (buffer == nullptr || plane < 0 || plane >= buffer->layout.planeCount) return 0;
    return buffer->layout.planes[plane].width;
}

int pxBufferGetHeightOfPlane(pxBufferRef buffer, int plane) {
    if (buffer == nullptr || plane < 0 || plane >= buffer->layout.planeCount) return 0;
    return buffer->layout.planes[plane].height;
}

uint32_t pxBufferGetPixelFormat(pxBufferRef buffer) {
    return buffer != nullptr ? buffer->format : 0;
}

int pxBufferGetPlaneCount(pxBufferRef buffer) {
    return buffer != nullptr ? buffer->layout.planeCount : 0;
}

bool pxBufferIsPlanar(pxBufferRef buffer) {
    return pxBufferGetPlaneCount(buffer) > 1;
}

size_t pxBufferGetDataSize(pxBufferRef buffer) {
    return buffer != nullptr ? buffer->layout.dataSize : 0;
}

int pxBufferGetFileDescriptor(pxBufferRef buffer) {
    if (buffer == nullptr) return -1;
    if (buffer->memory == pxBuffer::Memory::Shared) return buffer->mapping.fd;
    if (buffer->memory == pxBuffer::Memory::Surface) return pxSurfaceGetFileDescriptor(buffer->surface);
    return -1;
}

pxSurfaceRef pxBufferGetSurface(pxBufferRef buffer) {
    return buffer != nullptr ? buffer->surface : nullptr;
}

int pxBufferSetAttachment(pxBufferRef buffer, const char* key, const void* bytes, size_t length, int mode) {
    if (buffer == nullptr || key == nullptr || (bytes == nullptr && length != 0)) return pxErrInvalidArgument;
    std::string value(static_cast<const char*>(bytes), bytes != nullptr ? length : 0);
    const int stored =
        mode == pxAttachmentShouldPropagate ? pxAttachmentShouldPropagate : pxAttachmentShouldNotPropagate;
    std::lock_guard<std::mutex> hold(buffer->attachmentsMutex);
    for (pxAttachment& attachment : buffer->attachments) {
        if (attachment.key == key) {
            attachment.value = std::move(value);
            attachment.mode = stored;
            return pxOK;
        }
    }
    buffer->attachments.push_back({key, std::move(value), stored});
    return pxOK;
}

int pxBufferCopyAttachment(pxBufferRef buffer, const char* key, std::string* value, int* mode) {
    if (buffer == nullptr || key == nullptr) return pxErrInvalidArgument;
    std::lock_guard<std::mutex> hold(buffer->attachmentsMutex);
    for (const pxAttachment& attachment : buffer->attachments) {
        if (attachment.key != key) continue;
        if (value != nullptr) *value = attachment.value;
        if (mode != nullptr) *mode = attachment.mode;
        return pxOK;
    }
    return pxErrNotFound;
}

int pxBufferRemoveAttachment(pxBufferRef buffer, const char* key) {
    if (buffer == nullptr || key == nullptr) return pxErrInvalidArgument;
    std::lock_guard<std::mutex> hold(buffer->attachmentsMutex);
    for (auto it = buffer->attachments.begin(); it != buffer->attachments.end(); ++it) {
        if (it->key == key) {
            buffer->attachments.erase(it);
            return pxOK;
        }
    }
    return pxErrNotFound;
}

void pxBufferRemoveAllAttachments(pxBufferRef buffer) {
    if (buffer == nullptr) return;
    std::lock_guard<std::mutex> hold(buffer->attachmentsMutex);
    buffer->attachments.clear();
}

int pxBufferGetAttachmentCount(pxBufferRef buffer) {
    if (buffer == nullptr) return 0;
    std::lock_guard<std::mutex> hold(buffer->attachmentsMutex);
    return static_cast<int>(buffer->attachments.size());
}

int pxBufferPropagateAttachments(pxBufferRef source, pxBufferRef destination) {
    if (source == nullptr || destination == nullptr) return pxErrInvalidArgument;
    if (source == destination) return pxOK;
    std::vector<pxAttachment> travelling;
    {
        std::lock_guard<std::mutex> hold(source->attachmentsMutex);
        for (const pxAttachment& attachment : source->attachments)
            if (attachment.mode == pxAttachmentShouldPropagate) travelling.push_back(attachment);
    }
    // Copied first, so the two buffers' locks are never held together.
    for (const pxAttachment& attachment : travelling) {
        const int result = pxBufferSetAttachment(destination, attachment.key.c_str(), attachment.value.data(),
                                                 attachment.value.size(), attachment.mode);
        if (result != pxOK) return result;
    }
    return pxOK;
}
