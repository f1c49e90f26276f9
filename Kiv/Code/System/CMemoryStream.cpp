#include "CMemoryStream.h"

#include "CByteArray.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kTypeMemoryStream = FourCharCode("mems");
constexpr int kInitialGrowableSize = 32;

} // namespace

CMemoryStream::CMemoryStream() : CStream(kTypeMemoryStream) {
    Attach(new CByteArray(kInitialGrowableSize), 0, 0);
    growable = true;
}

CMemoryStream::CMemoryStream(int capacity) : CStream(kTypeMemoryStream) {
    Attach(new CByteArray(std::max(capacity, 0)), 0, 0);
}

CMemoryStream::CMemoryStream(CByteArray* shared) : CStream(kTypeMemoryStream) {
    if (shared != nullptr) {
        shared->AddRef();
        Attach(shared, 0, shared->length);
    }
}

CMemoryStream::CMemoryStream(CByteArray* shared, int offset, int count) : CStream(kTypeMemoryStream) {
    if (shared == nullptr) return;
    if (offset < 0 || offset > shared->length) offset = shared->length;
    if (count < 0) count = 0;
    shared->AddRef();
    Attach(shared, offset, std::min(count, shared->length - offset));
}

CMemoryStream::CMemoryStream(int size, unsigned char* data) : CStream(kTypeMemoryStream) {
    if (data == nullptr) return;
    const int wrapped = std::max(size, 0);
    Attach(new CByteArray(wrapped, data, nullptr), 0, wrapped);
}

CMemoryStream::~CMemoryStream() {
    if (array != nullptr) array->Release();
}

// Takes over the caller's reference to newArray. Storage the system cannot
// give leaves the stream without storage rather than throwing.
void CMemoryStream::Attach(CByteArray* newArray, int offset, int newLength) {
    unsigned char* bytes;
    try {
        bytes = newArray->GetData();
    } catch (const std::bad_alloc&) {
        newArray->Release();
        return;
    }
    array = newArray;
    offsetInArray = offset;
    first = bytes + offset;
    capacity = array->length - offset;
    length = newLength;
}

CByteArray* CMemoryStream::GetBuffer() {
    return AddReference(array);
}

CByteArray* CMemoryStream::ToByteArray() const {
    return new CByteArray(first, length);
}

int CMemoryStream::SetLength(int64_t newLength) {
    if (newLength < 0 || newLength > capacity) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // Bytes that come into view were never written: they read as zero.
    if (newLength > length) memset(first + length, 0, static_cast<size_t>(newLength - length));
    length = static_cast<int>(newLength);
    return RESULT_OK;
}

int CMemoryStream::Read(unsigned char* data, int count) {
    if (array == nullptr || position < 0) return RESULT_BAD_ORDER_ERROR;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int n = position >= length ? 0 : static_cast<int>(std::min<int64_t>(count, length - position));
    if (n == 0) return 0;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    memcpy(data, first + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int CMemoryStream::Read(CByteArray* target) {
    if (target == nullptr) return RESULT_ARGUMENT_NULL;
    if (array == nullptr || position < 0) return RESULT_BAD_ORDER_ERROR;
    const int n =
        position >= length ? 0 : static_cast<int>(std::min<int64_t>(target->length, length - position));
    const int64_t from = offsetInArray + position;
    // SetData refuses a range the storage does not hold; the array is then left as it was.
    if (from <= INT_MAX) target->SetData(array, static_cast<int>(from));
    position += n;
    return n;
}

int CMemoryStream::ReadByte() {
    if (array == nullptr || position < 0 || position >= length) return -1;
    return first[position++];
}

int CMemoryStream::Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition) {
    int64_t target = position;
    const int result = SeekTarget(position, length, offset, origin, target);
    // An unknown origin leaves the position where it is.
    if (result == RESULT_NOT_IMPLEMENTED)
        target = position;
    else if (result < 0 || target < 0 || target > INT_MAX)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = target;
    if (newPosition != nullptr) *newPosition = position;
    return RESULT_OK;
}

int CMemoryStream::Grow(int64_t end) {
    const int newSize = static_cast<int>(std::min<int64_t>(2 * end, INT_MAX));
    CByteArray* grown = new CByteArray(newSize);
    unsigned char* bytes;
    try {
        bytes = grown->GetData();
    } catch (const std::bad_alloc&) {
        grown->Release();
        return RESULT_OUT_OF_MEMORY;
    }
    if (length > 0) memcpy(bytes, first, static_cast<size_t>(length));
    // The old array lives until the write is done: the source may lie in it.
    retired = array;
    array = grown;
    offsetInArray = 0;
    first = bytes;
    capacity = newSize;
    return RESULT_OK;
}

int CMemoryStream::Prepare(int count, int noRoom) {
    if (array == nullptr || position < 0) return RESULT_END_OF_STREAM;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int64_t end = position + count;
    if (growable && end > capacity && end <= INT_MAX) {
        const int grown = Grow(end);
        if (grown < 0) return grown;
    }
    if (end > capacity) return noRoom;
    // A seek past the length leaves a gap: it holds zeros, not stale memory.
    if (position > length) memset(first + length, 0, static_cast<size_t>(position - length));
    return RESULT_OK;
}

void CMemoryStream::Commit(int count) {
    if (retired != nullptr) {
        retired->Release();
        retired = nullptr;
    }
    position += count;
    if (position > length) length = static_cast<int>(position);
}

int CMemoryStream::Write(const unsigned char* data, int count) {
    if (array != nullptr && count > 0 && data == nullptr) return RESULT_ARGUMENT_NULL;
    const int prepared = Prepare(count, RESULT_ARGUMENT_OUT_OF_RANGE);
    if (prepared < 0) return prepared;
    if (count > 0) memmove(first + position, data, static_cast<size_t>(count));
    Commit(count);
    return count;
}

int CMemoryStream::Write(CByteArray* source) {
    if (source == nullptr) return 0;
    return Write(source->GetData(), source->length);
}

int CMemoryStream::Write(unsigned char value, int count) {
    const int prepared = Prepare(count, RESULT_ARGUMENT_OUT_OF_RANGE);
    if (prepared < 0) return prepared;
    if (count > 0) memset(first + position, value, static_cast<size_t>(count));
    Commit(count);
    return count;
}

int CMemoryStream::WriteByte(unsigned char value) {
    const int prepared = Prepare(1, RESULT_END_OF_STREAM);
    if (prepared < 0) return prepared;
    first[position] = value;
    Commit(1);
    return 1;
}

} // namespace Orvelle::Kiv
