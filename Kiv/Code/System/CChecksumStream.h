#pragma once

#include "CStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Passes reads and writes through to another stream and keeps an 8-bit
// running sum of every byte that went by. Without an inner stream every
// operation answers RESULT_NULL_POINTER (or false, or -1).
class CChecksumStream : public CStream {
public:
    explicit CChecksumStream(CStream* inner);
    ~CChecksumStream() override;

    bool CanRead() override;
    bool CanSeek() override;
    bool CanWrite() override;
    int64_t GetLength() override;
    int64_t GetAvailableLength() override;
    int64_t GetPosition() override;
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    int Flush() override;
    int Close() override;

    // Adds the bytes delivered.
    int Read(unsigned char* data, int count) override;
    int Read(CByteArray* array) override;
    int ReadByte() override;
    // Add every byte handed over, whatever the inner stream then takes.
    int Write(const unsigned char* data, int count) override;
    int Write(CByteArray* array) override;
    using CStream::Write;
    int WriteByte(unsigned char value) override;

    // The running sum; its users read and reset it directly.
    uint8_t checksum = 0;

private:
    void Add(const unsigned char* data, int count);

    CStream* inner;
};

} // namespace Orvelle::Kiv
