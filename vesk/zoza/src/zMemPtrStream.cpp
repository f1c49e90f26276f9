#include "zMemPtrStream.h"

#include "zBuffer.h"

#include <cstring>
#include <new>

zMemPtrStream::zMemPtrStream(char* data, unsigned size)
    : zStream(kRead | kWrite | kSeek), mData(data), mSize(data ? size : 0) {}

zMemPtrStream::~zMemPtrStream() = default;

unsigned zMemPtrStream::OptimalBufferSize() {
    return mSize;
}

int zMemPtrStream::Read(char* data, unsigned len, unsigned* count) {
    if (mPosition >= mSize) {
        if (count) *count = 0;
        return kEndOfStream;
    }
    if (!data && len) return kMissingArgument;
    unsigned n = len < mSize - mPosition ? len : mSize - mPosition;
    if (n) std::memcpy(data, mData + mPosition, n);
    mPosition += n;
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
    unsigned room = mPosition < mSize ? mSize - mPosition : 0;
    unsigned n = len < room ? len : room;
    if (n) std::memcpy(mData + mPosition, data, n);
    mPosition += n;
    if (count) *count = n;
    return kOK;
}

int zMemPtrStream::ReadAll(char** data, unsigned* size) {
    if (!data || !size) return kMissingArgument;
    char* copy = new (std::nothrow) char[mSize ? mSize : 1];
    if (!copy) {
        *data = nullptr;
        *size = 0;
        return kFailed;
    }
    if (mSize) std::memcpy(copy, mData, mSize);
    *data = copy;
    *size = mSize;
    return kOK;
}

int zMemPtrStream::ReadAll(zBuffer* buffer) {
    if (!buffer) return kMissingArgument;
    buffer->SetData(mData, mSize, false);
    return kOK;
}

int zMemPtrStream::Seek(int offset, unsigned char origin) {
    return MemorySeek(mPosition, mSize, offset, origin, false) ? kOK : kFailed;
}

unsigned zMemPtrStream::Position() {
    return mPosition;
}
