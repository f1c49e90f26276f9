#include "CChecksumStream.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

CChecksumStream::CChecksumStream(CStream* inner) : CStream(0), inner(AddReference(inner)) {}

CChecksumStream::~CChecksumStream() {
    ReleaseReference(inner);
}

void CChecksumStream::Add(const unsigned char* data, int count) {
    if (data == nullptr) return;
    uint8_t sum = checksum;
    for (int i = 0; i < count; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    checksum = sum;
}

bool CChecksumStream::CanRead() {
    return inner != nullptr && inner->CanRead();
}
bool CChecksumStream::CanSeek() {
    return inner != nullptr && inner->CanSeek();
}
bool CChecksumStream::CanWrite() {
    return inner != nullptr && inner->CanWrite();
}
int64_t CChecksumStream::GetLength() {
    return inner != nullptr ? inner->GetLength() : -1;
}
int64_t CChecksumStream::GetAvailableLength() {
    return inner != nullptr ? inner->GetAvailableLength() : -1;
}
int64_t CChecksumStream::GetPosition() {
    return inner != nullptr ? inner->GetPosition() : -1;
}

int CChecksumStream::Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition) {
    return inner != nullptr ? inner->Seek(offset, origin, newPosition) : RESULT_NULL_POINTER;
}

int CChecksumStream::Flush() {
    return inner != nullptr ? inner->Flush() : RESULT_NULL_POINTER;
}
int CChecksumStream::Close() {
    return inner != nullptr ? inner->Close() : RESULT_NULL_POINTER;
}

int CChecksumStream::Read(unsigned char* data, int count) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    const int result = inner->Read(data, count);
    if (result > 0) Add(data, std::min(result, count));
    return result;
}

int CChecksumStream::Read(CByteArray* array) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    const int result = inner->Read(array);
    // The inner read may have pointed the array at its own storage: sum what it shows now.
    if (result > 0 && array != nullptr) Add(array->GetData(), std::min(result, array->length));
    return result;
}

int CChecksumStream::ReadByte() {
    if (inner == nullptr) return -1;
    const int result = inner->ReadByte();
    if (result >= 0) checksum = static_cast<uint8_t>(checksum + result);
    return result;
}

int CChecksumStream::Write(const unsigned char* data, int count) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    Add(data, count);
    return inner->Write(data, count);
}

int CChecksumStream::Write(CByteArray* array) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    if (array != nullptr && array->length > 0) Add(array->GetData(), array->length);
    return inner->Write(array);
}

int CChecksumStream::WriteByte(unsigned char value) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    checksum = static_cast<uint8_t>(checksum + value);
    return inner->WriteByte(value);
}

} // namespace Orvelle::Kiv
