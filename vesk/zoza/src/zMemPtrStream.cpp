#include "zMemPtrStream.h"

#include "zBuffer.h"

#include <cstring>
#include <new>

zMemPtrStream::zMemPtrStream(char* data, unsigned size)
    : zStream(kRead | kWrite | kSeek), fData(data), fSize(data ? size : 0) {}

zMemPtrStream::~zMemPtrStream() = default;

unsigned zMemPtrStream::OptimalBufferSize() {
    return fSize;
}

int zMemPtrStream::Read(char* data, unsigned len, unsigned* count) {
    if (fPosition >= fSize) {
        if (count) *count = 0;
        return kEndOfStream;
    }
    if (!data && len) return kMissingArgument;
    unsigned n = len < fSize - fPosition ? len : fSize - fPosition;
    if (n) std::memcpy(data, fData + fPosition, n);
    fPosition += n;
    if (count) *count = n;
    return kOK;
}

int zMemPtrStream::Write(const char* data, unsigned len, unsigned* count) {
    if (!data) {
        if (len && len != kToTerminator) return kMissingArgument;
        len = 0;
    } else if (len == kToTerminator) {
        len = static_cast<unsigned>(std::strlen(data));
    }
    unsigned room = fPosition < fSize ? fSize - fPosition : 0;
    unsigned n = len < room ? len : room;
    if (n) std::memcpy(fData + fPosition, data, n);
    fPosition += n;
    if (count) *count = n;
    return kOK;
}

int zMemPtrStream::ReadAll(char** data, unsigned* size) {
    if (!data || !size) return kMissingArgument;
    char* copy = new (std::nothrow) char[fSize ? fSize : 1];
    if (!copy) {
        *data = nullptr;
        *size = 0;
        return kFailed;
    }
    if (fSize) std::memcpy(copy, fData, fSize);
    *data = copy;
    *size = fSize;
    return kOK;
}

int zMemPtrStream::ReadAll(zBuffer* buffer) {
    if (!buffer) return kMissingArgument;
    buffer->SetData(fData, fSize, false);
    return kOK;
}

int zMemPtrStream::Seek(int offset, unsigned char origin) {
    return MemorySeek(fPosition, fSize, offset, origin, false) ? kOK : kFailed;
}

unsigned zMemPtrStream::Position() {
    return fPosition;
}
