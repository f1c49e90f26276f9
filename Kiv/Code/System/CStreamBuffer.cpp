#include "CStreamBuffer.h"

#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CStream.h"
#include "Result.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Orvelle::Kiv {

CStreamBuffer* CStreamBuffer::Create(int capacity) {
    if (capacity <= 0)
        return nullptr;
    constexpr size_t alignment = CFileDescriptorStream::kDirectAlignment;
    const size_t size = (static_cast<size_t>(capacity) + alignment - 1) & ~(alignment - 1);
    unsigned char* memory = static_cast<unsigned char*>(aligned_alloc(alignment, size));
    if (memory == nullptr)
        return nullptr;
    try {
        return new CStreamBuffer(capacity, memory);
    } catch (const std::bad_alloc&) {
        free(memory);
        return nullptr;
    }
}

CStreamBuffer::CStreamBuffer(int capacity, unsigned char* memory)
    : CObject(0), storage(new CByteArray(capacity, memory, nullptr)), memory(memory), capacity(capacity) {}

CStreamBuffer::~CStreamBuffer() {
    storage->Release();
    free(memory);
}

int CStreamBuffer::Initialize(CStream* stream, int64_t position) {
    if (stream == nullptr || !stream->CanSeek())
        return RESULT_BAD_ORDER_ERROR;
    start = position - position % capacity;
    valid = 0;
    dirty = false;
    int result = stream->Seek(start, CStream::Begin, nullptr);
    if (result >= 0)
        result = stream->Read(memory, capacity);
    if (result < 0) {
        // Holding the block with nothing valid would let a later write put
        // unread bytes around it back into the file.
        start = -1;
        return result;
    }
    valid = std::min(result, capacity);
    return result;
}

int CStreamBuffer::Finalize(CStream* stream) {
    if (stream == nullptr || !stream->CanSeek())
        return RESULT_BAD_ORDER_ERROR;
    if (!dirty)
        return RESULT_OK;
    if (start < 0)
        return RESULT_BAD_ORDER_ERROR;
    int result = stream->Seek(start, CStream::Begin, nullptr);
    if (result < 0)
        return result;
    // A short write is carried on; the buffer stays dirty until all of it is out.
    int written = 0;
    while (written < valid) {
        result = stream->Write(memory + written, valid - written);
        if (result < 0)
            return result;
        if (result == 0)
            return RESULT_IO_ERROR;
        written += result;
    }
    dirty = false;
    return written;
}

int CStreamBuffer::Read(int64_t position, unsigned char* destination, int count) const {
    if (start < 0 || position < start || position - start >= valid || count <= 0)
        return 0;
    const int offset = static_cast<int>(position - start);
    const int n = std::min(count, valid - offset);
    memcpy(destination, memory + offset, static_cast<size_t>(n));
    return n;
}

int CStreamBuffer::Write(int64_t position, const unsigned char* source, int count) {
    if (!Holds(position) || count <= 0)
        return 0;
    const int offset = static_cast<int>(position - start);
    const int n = std::min(count, capacity - offset);
    // A write beyond the valid bytes (past the end of the inner stream) leaves a gap: zeros.
    if (offset > valid)
        memset(memory + valid, 0, static_cast<size_t>(offset - valid));
    memcpy(memory + offset, source, static_cast<size_t>(n));
    valid = std::max(valid, offset + n);
    dirty = true;
    return n;
}

} // namespace Orvelle::Kiv
