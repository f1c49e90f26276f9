#pragma once

#include "CStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

// A stream over a byte array: its own growable array, a fixed array, a shared
// array or a window of one, or caller memory wrapped without copying.
class CMemoryStream : public CStream {
public:
    // Growable, starting with 32 bytes of room.
    CMemoryStream();
    // Fixed room of capacity bytes (0 when negative).
    explicit CMemoryStream(int capacity);
    // The array's bytes, shared; a null array gives a stream without storage.
    explicit CMemoryStream(CByteArray* array);
    // A window of the array: offset outside 0..length becomes the length, a
    // negative count 0, and the window ends at the array's end.
    CMemoryStream(CByteArray* array, int offset, int count);
    // The caller's memory, not copied; it must outlive the stream.
    CMemoryStream(int length, unsigned char* data);
    ~CMemoryStream() override;

    // The array behind the stream with a reference for the caller (the whole
    // array for a window); null without storage.
    CByteArray* GetBuffer();
    // The address of the stream's first byte; null without storage.
    unsigned char* GetData() const { return first; }
    // A copy of the stream's bytes (one reference, the caller's).
    CByteArray* ToByteArray() const;
    // Bytes from the first one to the end of the array.
    int GetCapacity() const { return capacity; }
    bool IsGrowable() const { return growable; }

    bool CanRead() override { return true; }
    bool CanSeek() override { return true; }
    bool CanWrite() override { return true; }
    int64_t GetLength() override { return length; }
    int64_t GetAvailableLength() override { return length; }
    int SetLength(int64_t newLength) override;
    int64_t GetPosition() override { return position; }
    int Read(unsigned char* data, int count) override;
    // Shares the stream's bytes from the position with the array instead of copying them.
    int Read(CByteArray* array) override;
    int ReadByte() override;
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    int Write(const unsigned char* data, int count) override;
    // Writes nothing for a null array.
    int Write(CByteArray* array) override;
    using CStream::Write;
    // count copies of the value.
    int Write(unsigned char value, int count);
    int WriteByte(unsigned char value) override;
    int Flush() override { return 0; }
    int Close() override { return 0; }

private:
    void Attach(CByteArray* newArray, int offset, int newLength);
    // Room for count more bytes at the position: grows a growable stream,
    // zeroes a gap left by a seek past the length. A result code or 0.
    int Prepare(int count, int noRoom);
    int Grow(int64_t end);
    void Commit(int count);

    CByteArray* array = nullptr;
    // The array replaced by growth, kept until the write that grew is done.
    CByteArray* retired = nullptr;
    unsigned char* first = nullptr;
    int offsetInArray = 0;
    int capacity = 0;
    int length = 0;
    int64_t position = 0;
    bool growable = false;
};

} // namespace Orvelle::Kiv
