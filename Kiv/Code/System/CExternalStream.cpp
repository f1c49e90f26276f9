#include "CExternalStream.h"

#include "ExternalStream.h"
#include "Result.h"

namespace Orvelle::Kiv {

CExternalStream::CExternalStream(ExternalStream* stream) : CStream(0), stream(stream) {}

CExternalStream::~CExternalStream() {
    delete stream;
}

int CExternalStream::Control(uint32_t code, int size, unsigned char*) {
    if (code != ControlGetReadTimeout) return RESULT_NOT_SUPPORTED;
    return size == 4 ? RESULT_OK : RESULT_ERROR;
}

bool CExternalStream::CanRead() {
    return stream != nullptr && stream->CanRead();
}

bool CExternalStream::CanSeek() {
    return stream != nullptr && stream->CanSeek();
}

bool CExternalStream::CanWrite() {
    return stream != nullptr && stream->CanWrite();
}

int64_t CExternalStream::GetLength() {
    return stream != nullptr ? stream->GetLength() : RESULT_NULL_POINTER;
}

int64_t CExternalStream::GetPosition() {
    return stream != nullptr ? stream->GetPosition() : RESULT_NULL_POINTER;
}

int CExternalStream::Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition) {
    if (stream == nullptr) return RESULT_NULL_POINTER;
    return stream->Seek(offset, static_cast<Stream::SeekOrigin>(origin), newPosition);
}

int CExternalStream::Read(unsigned char* data, int count) {
    return stream != nullptr ? stream->Read(data, count) : RESULT_NULL_POINTER;
}

int CExternalStream::Write(const unsigned char* data, int count) {
    return stream != nullptr ? stream->Write(data, count) : RESULT_NULL_POINTER;
}

int CExternalStream::Close() {
    return stream != nullptr ? stream->Close() : RESULT_OK;
}

} // namespace Orvelle::Kiv
