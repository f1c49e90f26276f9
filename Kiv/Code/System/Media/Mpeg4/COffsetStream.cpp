#include "Media/Mpeg4/COffsetStream.h"

#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

COffsetStream::COffsetStream(CStream* stream, int64_t offset)
    : stream(AddReference(stream)), offset(offset) {}

COffsetStream::~COffsetStream() {
    ReleaseReference(stream);
}

bool COffsetStream::CanRead() {
    return stream != nullptr && stream->CanRead();
}

bool COffsetStream::CanSeek() {
    return stream != nullptr && stream->CanSeek();
}

bool COffsetStream::CanWrite() {
    return stream != nullptr && stream->CanWrite();
}

int64_t COffsetStream::GetLength() {
    return stream == nullptr ? -1 : stream->GetLength() + offset;
}

int64_t COffsetStream::GetAvailableLength() {
    return stream == nullptr ? -1 : stream->GetAvailableLength() + offset;
}

int64_t COffsetStream::GetPosition() {
    return stream == nullptr ? -1 : stream->GetPosition() + offset;
}

int COffsetStream::Read(unsigned char* data, int count) {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->Read(data, count);
}

int COffsetStream::Read(CByteArray* array) {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->Read(array);
}

int COffsetStream::ReadByte() {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->ReadByte();
}

int COffsetStream::Seek(int64_t target, SeekOrigin origin, int64_t* newPosition) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    if (origin == Begin) target -= offset;
    int64_t reached = 0;
    int result = stream->Seek(target, origin, &reached);
    if (result >= 0 && newPosition != nullptr) *newPosition = reached + offset;
    return result;
}

int COffsetStream::Write(const unsigned char* data, int count) {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->Write(data, count);
}

int COffsetStream::Write(CByteArray* array) {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->Write(array);
}

int COffsetStream::WriteByte(unsigned char value) {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->WriteByte(value);
}

int COffsetStream::Flush() {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->Flush();
}

int COffsetStream::Close() {
    return stream == nullptr ? RESULT_NULL_POINTER : stream->Close();
}

} // namespace Orvelle::Kiv
