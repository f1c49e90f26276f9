#include "moStreamBuffer.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "zAutoCritical.h"
#include "zCritical.h"

namespace {

constexpr std::size_t kPageSize = 4096;

} // namespace

// --- moStreamBuffer

moStreamBuffer::~moStreamBuffer() = default;

int moStreamBuffer::Create(unsigned size, moStreamBufferGroup* group) {
    moAlignedBlock block = moAllocateAligned(size, false);
    if (!block) return kErrNoMemory;
    fAllocation = std::move(block);
    fDataSize = size;
    fGroup = group;
    return 0;
}

int moStreamBuffer::AddWritingRef() {
    return fWritingRefCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int moStreamBuffer::ReleaseWriting() {
    int count = fWritingRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count != 0) return count;
    if (fGroup) fGroup->buffer_returned(this);
    return 0;
}

int moStreamBuffer::ReturnToGroupIfWritingRefCountIsZero() {
    AddWritingRef();
    return ReleaseWriting();
}

// --- moStreamBufferGroup

moStreamBufferGroup::moStreamBufferGroup() : fLock(zCritical::Factory(0)) {}

moStreamBufferGroup::~moStreamBufferGroup() = default;

int moStreamBufferGroup::add_buffer(unsigned size, bool touch) {
    auto buffer = std::unique_ptr<moStreamBuffer>(new (std::nothrow) moStreamBuffer);
    if (!buffer || buffer->Create(size, this) != 0) return kErrNoMemory;
    if (touch) {
        // A zero at the start of every whole page, so the pages exist before
        // the buffer is first filled on a real-time thread.
        unsigned char* data = static_cast<unsigned char*>(buffer->GetPointer());
        for (std::size_t at = 0; at + kPageSize <= size; at += kPageSize)
            data[at] = 0;
    }
    try {
        fPool.push_back(entry{std::move(buffer), false});
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    return 0;
}

int moStreamBufferGroup::CreateBuffers(unsigned count, unsigned size, bool touch) {
    zAutoCritical hold(fLock.get());
    fBufferSize = size;
    for (unsigned i = 0; i < count; ++i) {
        int result = add_buffer(size, touch);
        if (result != 0) return result;
    }
    return 0;
}

bool moStreamBufferGroup::BufferSizeForFormat(const moMediaRecord& format, unsigned& size) {
    long long bytes = 0;
    unsigned kind = static_cast<unsigned>(format.MediaType());
    if (kind == kMoVideo) {
        long long row = format.BytesPerRow();
        if (row == 0) row = moColourSpace::BytesPerRow(format.Width(), format.ColourSpace(), false);
        bytes = row * static_cast<long long>(format.Height());
    } else if (kind == kMoAudio) {
        bytes = static_cast<long long>(format.BitsPerSample() / 8) * format.Channels() * format.SampleRate();
    }
    // A format from a preset file may hold anything: a size that wraps would
    // give buffers smaller than the frames written into them.
    if (bytes < 0 || bytes > static_cast<long long>(UINT32_MAX)) return false;
    size = static_cast<unsigned>(bytes);
    return true;
}

moStreamBufferGroup* moStreamBufferGroup::CreateForFormat(const moMediaRecord& format, unsigned count) {
    unsigned size = 0;
    if (!BufferSizeForFormat(format, size)) return nullptr;
    std::unique_ptr<moStreamBufferGroup> group(new (std::nothrow) moStreamBufferGroup);
    if (!group || group->CreateBuffers(count, size, false) != 0) return nullptr;
    return group.release();
}

int moStreamBufferGroup::GetBuffer(moStreamBuffer** out, bool grow) {
    if (!out) return kErrBadArgument;
    zAutoCritical hold(fLock.get());
    for (entry& e : fPool) {
        if (!e.inUse) {
            e.inUse = true;
            *out = e.buffer.get();
            return 0;
        }
    }
    if (grow && add_buffer(fBufferSize, false) == 0) {
        fPool.back().inUse = true;
        *out = fPool.back().buffer.get();
        return 0;
    }
    return kErrNoFreeBuffer;
}

void moStreamBufferGroup::SetBufferReturnFunction(ReturnFunction function, void* userData) {
    zAutoCritical hold(fLock.get());
    fReturnFunction = function;
    fReturnUserData = userData;
}

void moStreamBufferGroup::buffer_returned(moStreamBuffer* buffer) {
    ReturnFunction function = nullptr;
    void* userData = nullptr;
    {
        zAutoCritical hold(fLock.get());
        for (entry& e : fPool) {
            if (e.buffer.get() == buffer) {
                e.inUse = false;
                break;
            }
        }
        function = fReturnFunction;
        userData = fReturnUserData;
    }
    // Outside the pool's lock: the function may well ask for a buffer again.
    if (function) function(buffer, userData);
}

moStreamBuffer* moStreamBufferGroup::PeekBufferAt(unsigned index) {
    zAutoCritical hold(fLock.get());
    return index < fPool.size() ? fPool[index].buffer.get() : nullptr;
}

unsigned moStreamBufferGroup::BufferSize() {
    zAutoCritical hold(fLock.get());
    return fBufferSize;
}

unsigned moStreamBufferGroup::BufferCount() {
    zAutoCritical hold(fLock.get());
    return static_cast<unsigned>(fPool.size());
}

unsigned moStreamBufferGroup::FreeBufferCount() {
    zAutoCritical hold(fLock.get());
    unsigned count = 0;
    for (const entry& e : fPool)
        if (!e.inUse) ++count;
    return count;
}
