#pragma once

#include "CStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

class ExternalStream;

// A library stream over a stream that outside code supplies. It owns the
// outside stream and deletes it when destroyed.
class CExternalStream : public CStream {
public:
    explicit CExternalStream(ExternalStream* stream);
    ~CExternalStream() override;

    // Only 'grto' is answered: with a 32-bit value it succeeds and leaves the
    // value as it was (there is no read time-out); another size is RESULT_ERROR.
    int Control(uint32_t code, int size, unsigned char* data) override;
    bool CanRead() override;
    bool CanSeek() override;
    bool CanWrite() override;
    int64_t GetLength() override;
    int64_t GetPosition() override;
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    using CStream::Read;
    int Read(unsigned char* data, int count) override;
    using CStream::Write;
    int Write(const unsigned char* data, int count) override;
    // Closes the outside stream without flushing.
    int Close() override;

    ExternalStream* GetExternalStream() const { return stream; }

private:
    ExternalStream* stream;
};

} // namespace Orvelle::Kiv
