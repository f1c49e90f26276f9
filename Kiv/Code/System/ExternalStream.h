#pragma once

#include "Stream.h"

#include <cstdint>

namespace Orvelle::Kiv {

// A stream that outside code implements to supply or take bytes; the library
// reaches it through CExternalStream. Results are those of CStream.
class ExternalStream {
public:
    virtual ~ExternalStream() = default;

    virtual bool CanRead() = 0;
    virtual bool CanSeek() = 0;
    virtual bool CanWrite() = 0;
    virtual int64_t GetLength() = 0;
    virtual int64_t GetPosition() = 0;
    virtual int Seek(int64_t offset, Stream::SeekOrigin origin, int64_t* newPosition) = 0;
    virtual int Read(unsigned char* bytes, int count) = 0;
    virtual int Write(const unsigned char* bytes, int count) = 0;
    virtual int Close() = 0;
};

} // namespace Orvelle::Kiv
