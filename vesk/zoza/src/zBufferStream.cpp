#include "zBufferStream.h"

#include "zBuffer.h"

#include <cstring>
#include <new>

zBufferStream::zBufferStream(zBuffer& buffer, unsigned granule)
    : zStream(kRead | kWrite | kSeek | kTruncate), mBuffer(&buffer), mLength(buffer.GetSize()),
      mGranule(granule ? granule : 4096) {}

zBufferStream::~zBufferStream() = default;

unsigned zBufferStream::Length() const {
    unsigned size = mBuffer->GetSize();
    return mLength < size ? mLength : size;
}

unsigned zBufferStream::OptimalBufferSize() {
    return mGranule;
}

int zBufferStream::Close() {
    return kOK;
}

int zBufferStream::Truncate() {
    if (mPosition < mLength) mLength = mPosition;
    return kOK;
}

int zBufferStream::EnsureBufferSize(unsigned needed) {
    unsigned size = mBuffer->GetSize();
    if (size >= needed) return kOK;
    unsigned long long shortfall = needed - size;
    unsigned long long grow = shortfall > mGranule ? shortfall : mGranule;
    unsigned long long target = (size + grow + mGranule - 1) / mGranule * mGranule;
    if (target > 0xFFFFFFFFull) return kFailed;
    mBuffer->ResizeTo(static_cast<unsigned>(target), zBuffer::kKeepContents);
    return mBuffer->GetSize() >= needed ? kOK : kFailed;
}

int zBufferStream::Write(const char* data, unsigned len, unsigned* count) {
    if (!data) {
        if (len && len != kToTerminator) return kMissingArgument;
        return kOK;
    }
    if (len == kToTerminator) len = static_cast<unsigned>(std::strlen(data));
    if (len == 0) return kOK;
    if (len > 0xFFFFFFFFu - mPosition) return kFailed;
    unsigned end = mPosition + len;
    if (end > mBuffer->GetSize()) EnsureBufferSize(end);
    if (end > mBuffer->GetSize()) return kFailed;
    std::memmove(mBuffer->GetData() + mPosition, data, len);
    mPosition = end;
    if (mLength < mPosition) mLength = mPosition;
    if (count) *count = len;
    return kOK;
}

int zBufferStream::Read(char* data, unsigned len, unsigned* count) {
    if (len == 0) return kOK;
    unsigned length = Length();
    if (mPosition >= length) {
        if (count) *count = 0;
        return kEndOfStream;
    }
    if (!data) return kMissingArgument;
    unsigned n = len < length - mPosition ? len : length - mPosition;
    std::memmove(data, mBuffer->GetData() + mPosition, n);
    mPosition += n;
    if (count) *count = n;
    return kOK;
}

int zBufferStream::ReadAll(char** data, unsigned* size) {
    if (!data || !size) return kMissingArgument;
    unsigned length = Length();
    *data = nullptr;
    *size = 0;
    if (length) {
        char* copy = new (std::nothrow) char[length];
        if (!copy) return kFailed;
        std::memcpy(copy, mBuffer->GetData(), length);
        *data = copy;
        *size = length;
    }
    mPosition = length;
    return kOK;
}

int zBufferStream::ReadAll(zBuffer* buffer) {
    if (!buffer) return kMissingArgument;
    unsigned length = Length();
    if (buffer == mBuffer)
        // Our own buffer already holds the data; only its size changes.
        buffer->ResizeTo(length, zBuffer::kKeepContents | zBuffer::kNoShrink);
    else
        buffer->SetAndCopyData(mBuffer->GetData(), length, 0);
    mPosition = length;
    return kOK;
}

int zBufferStream::Seek(int offset, unsigned char origin) {
    return MemorySeek(mPosition, Length(), offset, origin, false) ? kOK : kFailed;
}

unsigned zBufferStream::Position() {
    return mPosition;
}

int zBufferStream::StreamSize(unsigned* size) {
    if (!size) return kMissingArgument;
    *size = Length();
    return kOK;
}

int zBufferStream::ResizeBufferToFit() {
    return mBuffer->ResizeTo(Length(), zBuffer::kKeepContents | zBuffer::kNoShrink);
}

void zBufferStream::Print(const char* label) {
    mBuffer->Print(label);
}
