#include "CStream.h"

#include "CByteArray.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

namespace Orvelle::Kiv {

CStream::CStream(uint32_t type) : CObject(type) {}

CStream::~CStream() = default;

int CStream::Control(uint32_t, int, unsigned char*) {
    return RESULT_NOT_SUPPORTED;
}

bool CStream::CanRead() {
    return false;
}
bool CStream::CanSeek() {
    return false;
}
bool CStream::CanWrite() {
    return false;
}

int64_t CStream::GetLength() {
    return -1;
}
int64_t CStream::GetAvailableLength() {
    return GetLength();
}
int CStream::SetLength(int64_t) {
    return RESULT_NOT_IMPLEMENTED;
}
int64_t CStream::GetPosition() {
    return -1;
}

int CStream::Read(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(array->GetData(), array->length);
}

int CStream::ReadByte() {
    unsigned char byte = 0;
    return Read(&byte, 1) == 1 ? byte : -1;
}

int CStream::Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition) {
    if (origin != Current) return RESULT_NOT_IMPLEMENTED;
    int result = RESULT_OK;
    if (offset > 0) {
        const size_t scratchSize = static_cast<size_t>(std::min<int64_t>(offset, kSkipChunk));
        std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[scratchSize]);
        if (scratch == nullptr) return RESULT_OUT_OF_MEMORY;
        for (int64_t left = offset; left > 0;) {
            const int chunk = static_cast<int>(std::min<int64_t>(left, kSkipChunk));
            const int got = Read(scratch.get(), chunk);
            if (got < 0) return got;
            if (got == 0) {
                // The data ended before the offset was used up; reading again would spin.
                result = RESULT_END_OF_STREAM;
                break;
            }
            left -= got;
        }
    }
    if (newPosition != nullptr) *newPosition = GetPosition();
    return result;
}

int CStream::SeekTarget(int64_t position, int64_t length, int64_t offset, SeekOrigin origin,
                        int64_t& target) {
    int64_t base;
    switch (origin) {
    case Begin:
        base = 0;
        break;
    case Current:
        base = position;
        break;
    case End:
        base = length;
        break;
    default:
        return RESULT_NOT_IMPLEMENTED;
    }
    return __builtin_add_overflow(base, offset, &target) ? RESULT_ARGUMENT_OUT_OF_RANGE : RESULT_OK;
}

int CStream::Write(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    return Write(array->GetData(), array->length);
}

int CStream::Write(CByteArray* array, int offset, int count) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    if (offset < 0 || count < 0 || int64_t(offset) + count > array->length)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    return Write(array->GetData() + offset, count);
}

int CStream::WriteByte(unsigned char value) {
    return Write(&value, 1);
}

int CStream::WriteGathered(const unsigned char* const* parts, const int* counts, int partCount) {
    const int checked = CheckGathered(parts, counts, partCount);
    if (checked < 0) return checked;
    int total = 0;
    for (int i = 0; i < partCount; ++i) {
        if (counts[i] == 0) continue;
        const int written = Write(parts[i], counts[i]);
        if (written < 0) return total > 0 ? total : written;
        total += written;
        if (written < counts[i]) break;
    }
    return total;
}

int CStream::CheckGathered(const unsigned char* const* parts, const int* counts, int partCount) {
    if (partCount < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (partCount > 0 && (parts == nullptr || counts == nullptr)) return RESULT_ARGUMENT_NULL;
    int64_t total = 0;
    for (int i = 0; i < partCount; ++i) {
        if (counts[i] < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (counts[i] > 0 && parts[i] == nullptr) return RESULT_ARGUMENT_NULL;
        total += counts[i];
    }
    return total > INT_MAX ? RESULT_ARGUMENT_OUT_OF_RANGE : static_cast<int>(total);
}

int CStream::Flush() {
    return RESULT_OK;
}

int CStream::Close() {
    return Flush();
}

} // namespace Orvelle::Kiv
