#include "zBufferStream.h"

#include "zBuffer.h"

#include <cstring>
#include <new>

zBufferStream::zBufferStream(zBuffer& buffer, unsigned granule)
    : zStream(kRead | kWrite | kSeek | kTruncate), fBuffer(&buffer), fLength(buffer.GetSize()),
      fGranule(granule ? granule : 4096) {}

zBufferStream::~zBufferStream() = default;

unsigned zBufferStream::Length() const {
    unsigned size = fBuffer->GetSize();
    return fLength < size ? fLength : size;
}

unsigned zBufferStream::OptimalBufferSize() {
    return fGranule;
}

int zBufferStream::Close() {
    return kOK;
}

int zBufferStream::Truncate() {
    if (fPosition < fLength) fLength = fPosition;
    return kOK;
}

int zBufferStream::EnsureBufferSize(unsigned needed) {
    unsigned size = fBuffer->GetSize();
    if (size >= needed) return kOK;
    unsigned long long shortfall = needed - size;
    unsigned long long grow = shortfall > fGranule ? shortfall : fGranule;
    unsigned long long target = (size + grow + fGranule - 1) / fGranule * fGranule;
    if (target > 0xFFFFFFFFull) return kFailed;
    fBuffer->ResizeTo(static_cast<unsigned>(target), zBuffer::kKeepContents);
    return fBuffer->GetSize() >= needed ? kOK : kFailed;
}

int zBufferStream::Write(const char* data, unsigned len, unsigned* count) {
    if (!data) {
        if (len && len != kToTerminator) return kMissingArgument;
        return kOK;
    }
    if (len == kToTerminator) len = static_cast<unsigned>(std::strlen(data));
    if (len == 0) return kOK;
    if (len > 0xFFFFFFFFu - fPosition) return kFailed;
    unsigned end = fPosition + len;
    if (end > fBuffer->GetSize()) EnsureBufferSize(end);
    if (end > fBuffer->GetSize()) return kFailed;
    std::memmove(fBuffer->GetData() + fPosition, data, len);
    fPosition = end;
    if (fLength < fPosition) fLength = fPosition;
    if (count) *count = len;
    return kOK;
}

int zBufferStream::Read(char* data, unsigned len, unsigned* count) {
    if (len == 0) return kOK;
    unsigned length = Length();
    if (fPosition >= length) {
        if (count) *count = 0;
        return kEndOfStream;
    }
    if (!data) return kMissingArgument;
    unsigned n = len < length - fPosition ? len : length - fPosition;
    std::memmove(data, fBuffer->GetData() + fPosition, n);
    fPosition += n;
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
        std::memcpy(copy, fBuffer->GetData(), length);
        *data = copy;
        *size = length;
    }
    fPosition = length;
    return kOK;
}

int zBufferStream::ReadAll(zBuffer* buffer) {
    if (!buffer) return kMissingArgument;
    unsigned length = Length();
    if (buffer == fBuffer)
        // Our own buffer already holds the data; only its size changes.
        buffer->ResizeTo(length, zBuffer::kKeepContents | zBuffer::kNoShrink);
    else
        buffer->SetAndCopyData(fBuffer->GetData(), length, 0);
    fPosition = length;
    return kOK;
}

int zBufferStream::Seek(int offset, unsigned char origin) {
    return MemorySeek(fPosition, Length(), offset, origin, false) ? kOK : kFailed;
}

unsigned zBufferStream::Position() {
    return fPosition;
}

int zBufferStream::StreamSize(unsigned* size) {
    if (!size) return kMissingArgument;
    *size = Length();
    return kOK;
}

int zBufferStream::ResizeBufferToFit() {
    return fBuffer->ResizeTo(Length(), zBuffer::kKeepContents | zBuffer::kNoShrink);
}

void zBufferStream::Print(const char* label) {
    fBuffer->Print(label);
}
