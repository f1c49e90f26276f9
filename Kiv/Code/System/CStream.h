#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// The media library's byte stream. Every result is a byte count or a result
// code (negative); a read at the end of the data returns a short count, never
// an error.
class CStream : public CObject {
public:
    enum SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

    // Control codes; the size argument is the size of the value pointed to.
    static constexpr uint32_t ControlSetReadTimeout = FourCharCode("srto"); // int32 milliseconds
    static constexpr uint32_t ControlGetReadTimeout = FourCharCode("grto"); // int32 milliseconds
    static constexpr uint32_t ControlCache = FourCharCode("cach");          // byte: 1 use the cache
    static constexpr uint32_t ControlReadAhead = FourCharCode("rdah");      // byte: 1 read ahead

    explicit CStream(uint32_t type = 0);
    ~CStream() override;

    virtual int Control(uint32_t code, int size, unsigned char* data);
    virtual bool CanRead();
    virtual bool CanSeek();
    virtual bool CanWrite();
    virtual int64_t GetLength();
    virtual int64_t GetAvailableLength();
    virtual int SetLength(int64_t length);
    virtual int64_t GetPosition();
    virtual int Read(unsigned char* data, int count) = 0;
    virtual int Read(CByteArray* array);
    virtual int ReadByte();
    // Without an override only forward skips from the current position work.
    virtual int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr);
    virtual int Write(const unsigned char* data, int count) = 0;
    virtual int Write(CByteArray* array);
    virtual int Write(CByteArray* array, int offset, int count);
    virtual int WriteByte(unsigned char value);
    // Writes the parts one after another from the position, as Write does
    // each in turn: the bytes written (fewer than all when the stream took
    // fewer), or the first failure when nothing was written. A negative count
    // or a sum past INT_MAX: RESULT_ARGUMENT_OUT_OF_RANGE, a missing part:
    // RESULT_ARGUMENT_NULL, before anything is written. Streams that can hand
    // several parts to the system at once do so.
    virtual int WriteGathered(const unsigned char* const* parts, const int* counts, int partCount);
    virtual int Flush();
    virtual int Close();

    // Size of the chunks in which the base class skips forward by reading.
    static constexpr int kSkipChunk = 65536;

protected:
    // The position offset bytes from origin in a stream at position with
    // length bytes: RESULT_OK, RESULT_NOT_IMPLEMENTED for an unknown origin or
    // RESULT_ARGUMENT_OUT_OF_RANGE when the sum overflows.
    static int SeekTarget(int64_t position, int64_t length, int64_t offset, SeekOrigin origin,
                          int64_t& target);
    // The checks of WriteGathered: the sum of the counts or the failure.
    static int CheckGathered(const unsigned char* const* parts, const int* counts, int partCount);
};

} // namespace Orvelle::Kiv
