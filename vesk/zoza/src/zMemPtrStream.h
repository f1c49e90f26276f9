#pragma once

#include "zStream.h"

// A stream over a fixed block of caller memory, which the caller keeps alive
// and frees. Writing beyond the block's end is silently cut.
class zMemPtrStream : public zStream {
public:
    zMemPtrStream(char* data, unsigned size);
    ~zMemPtrStream() override;
    zMemPtrStream(const zMemPtrStream&) = delete;
    // Assignment copies the other stream's contents, never its state.
    using zStream::operator=;
    zMemPtrStream& operator=(zMemPtrStream& src) {
        zStream::operator=(src);
        return *this;
    }

    unsigned OptimalBufferSize() override;
    int ReadAll(char** data, unsigned* size) override;
    int ReadAll(zBuffer* buffer) override;
    int Read(char* data, unsigned len, unsigned* count = nullptr) override;
    int Write(const char* data, unsigned len, unsigned* count = nullptr) override;
    int Seek(int offset, unsigned char origin) override;
    unsigned Position() override;

private:
    char* fData;
    unsigned fSize;
    unsigned fPosition = 0;
};
