#include "CStreamBuffer.h"

#include "CByteArray.h"
#include "CList.h"
#include "CFileDescriptorStream.h"
#include "CStream.h"
#include "Result.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace Orvelle::Kiv {

namespace {

constexpr size_t kPageAlignment = CFileDescriptorStream::kDirectAlignment;
constexpr size_t kHugePage = size_t(2) << 20;

size_t RoundUp(size_t size, size_t alignment) {
    return (size + alignment - 1) & ~(alignment - 1);
}

// The heap block of the last buffer memory to go, kept for the next memory
// of its size: a writer making file after file takes the same pages again
// rather than fresh ones to fault in, and the allocator is not made to sort
// every small block freed before a large one goes back. Only the latest is kept.
class CSpareBlock {
public:
    static CSpareBlock& Get() {
        // Never destroyed: memory may go after static destruction has begun.
        static CSpareBlock* const spare = new CSpareBlock();
        return *spare;
    }

    // The kept block when it has that size, else null.
    unsigned char* Take(size_t size) {
        std::lock_guard<std::mutex> hold(lock);
        if (bytes == nullptr || kept != size) return nullptr;
        unsigned char* taken = bytes;
        bytes = nullptr;
        return taken;
    }

    // Keeps the block in place of the one kept before, which is answered for
    // the caller to free (null when none was kept).
    unsigned char* Keep(unsigned char* block, size_t size) {
        std::lock_guard<std::mutex> hold(lock);
        unsigned char* before = bytes;
        bytes = block;
        kept = size;
        return before;
    }

private:
    std::mutex lock;
    unsigned char* bytes = nullptr;
    size_t kept = 0;
};

// A block of memory that buffers are carved from; it goes when the last
// buffer's storage lets go of it.
class CBufferMemory : public CObject {
public:
    // Null when the memory cannot be had.
    static CBufferMemory* Create(size_t size) {
        size = RoundUp(size, kPageAlignment);
        if (size < kHugePage) {
            unsigned char* block = CSpareBlock::Get().Take(size);
            if (block == nullptr) block = static_cast<unsigned char*>(aligned_alloc(kPageAlignment, size));
            return block != nullptr ? Adopt(block, nullptr, size) : nullptr;
        }
        // Large blocks are mapped on a huge-page boundary and advised to use
        // huge pages: one fault per 2 MiB instead of 512.
        size = RoundUp(size, kHugePage);
        const size_t span = size + kHugePage;
        void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        unsigned char* raw = static_cast<unsigned char*>(mapped);
        unsigned char* aligned =
            reinterpret_cast<unsigned char*>(RoundUp(reinterpret_cast<uintptr_t>(raw), kHugePage));
        madvise(aligned, size, MADV_HUGEPAGE);
        CBufferMemory* memory = Adopt(aligned, raw, span);
        if (memory == nullptr) munmap(raw, span);
        return memory;
    }

    ~CBufferMemory() override {
        if (mapped != nullptr)
            munmap(mapped, size);
        else
            free(CSpareBlock::Get().Keep(bytes, size));
    }

    unsigned char* Bytes() const { return bytes; }

private:
    // A heap block of size bytes (mapped null), or size bytes mapped from mapped.
    CBufferMemory(unsigned char* bytes, unsigned char* mapped, size_t size)
        : CObject(0), bytes(bytes), mapped(mapped), size(size) {}

    static CBufferMemory* Adopt(unsigned char* bytes, unsigned char* mapped, size_t size) {
        try {
            return new CBufferMemory(bytes, mapped, size);
        } catch (const std::bad_alloc&) {
            if (mapped == nullptr) free(bytes);
            return nullptr;
        }
    }

    unsigned char* bytes;
    unsigned char* mapped;
    size_t size;
};

} // namespace

int CStreamBuffer::CreateMany(int capacity, int count, CList<CStreamBuffer>* list) {
    if (capacity <= 0 || count <= 0 || list == nullptr) return 0;
    const size_t stride = RoundUp(static_cast<size_t>(capacity), kPageAlignment);
    CBufferMemory* memory = CBufferMemory::Create(stride * static_cast<size_t>(count));
    if (memory == nullptr) return 0;
    int made = 0;
    try {
        for (; made < count; ++made) {
            CStreamBuffer* buffer = new CStreamBuffer(capacity, memory->Bytes() + stride * made, memory);
            list->Add(buffer);
            buffer->Release();
        }
    } catch (const std::bad_alloc&) {
    }
    memory->Release();
    return made;
}

CStreamBuffer::CStreamBuffer(int capacity, unsigned char* memory, CObject* owner)
    : CObject(0), storage(new CByteArray(capacity, memory, owner)), memory(memory), capacity(capacity) {}

CStreamBuffer::~CStreamBuffer() {
    storage->Release();
}

int CStreamBuffer::Initialize(CStream* stream, int64_t position) {
    if (stream == nullptr || !stream->CanSeek()) return RESULT_BAD_ORDER_ERROR;
    start = position - position % capacity;
    valid = 0;
    dirtyBegin = dirtyEnd = 0;
    int result = stream->Seek(start, CStream::Begin, nullptr);
    if (result >= 0) result = stream->Read(memory, capacity);
    if (result < 0) {
        // Holding the block with nothing valid would let a later write put
        // unread bytes around it back into the file.
        start = -1;
        return result;
    }
    valid = std::min(result, capacity);
    return result;
}

void CStreamBuffer::InitializeEmpty(int64_t position) {
    start = position - position % capacity;
    valid = 0;
    dirtyBegin = dirtyEnd = 0;
}

int CStreamBuffer::Finalize(CStream* stream, bool writtenOnly) {
    if (stream == nullptr || !stream->CanSeek()) return RESULT_BAD_ORDER_ERROR;
    if (!IsDirty()) return RESULT_OK;
    if (start < 0) return RESULT_BAD_ORDER_ERROR;
    int from = 0, count = 0;
    GetWriteBack(writtenOnly, from, count);
    int result = stream->Seek(start + from, CStream::Begin, nullptr);
    if (result < 0) return result;
    // A short write is carried on; the buffer stays dirty until all of it is
    // out (what did go out is written again then: the same bytes).
    int written = 0;
    while (written < count) {
        result = stream->Write(memory + from + written, count - written);
        if (result < 0) return result;
        if (result == 0) return RESULT_IO_ERROR;
        written += result;
    }
    dirtyBegin = dirtyEnd = 0;
    return written;
}

void CStreamBuffer::GetWriteBack(bool writtenOnly, int& from, int& count) const {
    from = 0;
    count = 0;
    if (!IsDirty() || start < 0) return;
    from = writtenOnly ? dirtyBegin : 0;
    count = (writtenOnly ? dirtyEnd : valid) - from;
}

int CStreamBuffer::Read(int64_t position, unsigned char* destination, int count) const {
    if (start < 0 || position < start || position - start >= valid || count <= 0) return 0;
    const int offset = static_cast<int>(position - start);
    const int n = std::min(count, valid - offset);
    memcpy(destination, memory + offset, static_cast<size_t>(n));
    return n;
}

int CStreamBuffer::Write(int64_t position, const unsigned char* source, int count) {
    if (!Holds(position) || count <= 0) return 0;
    const int offset = static_cast<int>(position - start);
    const int n = std::min(count, capacity - offset);
    // A write beyond the valid bytes (past the end of the inner stream) leaves
    // a gap: zeros, which are written back with it.
    const int first = std::min(offset, valid);
    if (offset > valid) memset(memory + valid, 0, static_cast<size_t>(offset - valid));
    memcpy(memory + offset, source, static_cast<size_t>(n));
    valid = std::max(valid, offset + n);
    if (IsDirty()) {
        dirtyBegin = std::min(dirtyBegin, first);
        dirtyEnd = std::max(dirtyEnd, offset + n);
    } else {
        dirtyBegin = first;
        dirtyEnd = offset + n;
    }
    return n;
}

} // namespace Orvelle::Kiv
