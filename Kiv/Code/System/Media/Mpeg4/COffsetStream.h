#pragma once

#include "CStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

// A stream that shows another one shifted by an offset: positions and lengths
// are the wrapped stream's plus the offset, so boxes parsed from a buffered
// copy of part of a file record their true file positions.
class COffsetStream : public CStream {
public:
    // Holds a reference to the stream.
    COffsetStream(CStream* stream, int64_t offset);
    ~COffsetStream() override;

    bool CanRead() override;
    bool CanSeek() override;
    bool CanWrite() override;
    int64_t GetLength() override;
    int64_t GetAvailableLength() override;
    int64_t GetPosition() override;
    int Read(unsigned char* data, int count) override;
    int Read(CByteArray* array) override;
    int ReadByte() override;
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    int Write(const unsigned char* data, int count) override;
    int Write(CByteArray* array) override;
    using CStream::Write;
    int WriteByte(unsigned char value) override;
    int Flush() override;
    int Close() override;

private:
    CStream* stream;
    int64_t offset;
};

} // namespace Orvelle::Kiv
