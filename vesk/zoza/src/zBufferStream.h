#pragma once

#include "zStream.h"

// A stream over a caller's zBuffer that grows with the writes, by whole
// granules. The buffer is referred to, not owned; the caller keeps it alive.
class zBufferStream : public zStream {
public:
    zBufferStream(zBuffer& buffer, unsigned granule);
    ~zBufferStream() override;
    zBufferStream(const zBufferStream&) = delete;
    // Assignment copies the other stream's contents, never its state.
    using zStream::operator=;
    zBufferStream& operator=(zBufferStream& src) {
        zStream::operator=(src);
        return *this;
    }

    unsigned OptimalBufferSize() override;
    int Close() override;
    int Truncate() override;
    int ReadAll(char** data, unsigned* size) override;
    int ReadAll(zBuffer* buffer) override;
    int Read(char* data, unsigned len, unsigned* count = nullptr) override;
    int Write(const char* data, unsigned len, unsigned* count = nullptr) override;
    int Seek(int offset, unsigned char origin) override;
    unsigned Position() override;
    int StreamSize(unsigned* size) override;

    // Grows the buffer, contents kept, so that it holds at least `needed`
    // bytes; 0, or -1 when it cannot.
    int EnsureBufferSize(unsigned needed);
    // Cuts the buffer's size to the data length without reallocating.
    int ResizeBufferToFit();
    void Print(const char* label);

private:
    // The data length, never more than the buffer holds (the caller may have
    // resized the buffer behind the stream's back).
    unsigned Length() const;

    zBuffer* fBuffer;
    unsigned fLength;
    unsigned fPosition = 0;
    unsigned fGranule;
};
