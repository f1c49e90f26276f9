#include "zMemoryStream.h"

#include "zBuffer.h"

#include <cstring>
#include <new>

namespace {
// Lengths and positions are signed 32-bit values in this stream's model.
constexpr unsigned kMaxLength = 0x7FFFFFFF;
} // namespace

zMemoryStream::zMemoryStream(unsigned chunkSize)
    : zStream(kRead | kWrite | kSeek | kTruncate), fChunkSize(chunkSize ? chunkSize : 4096) {}

zMemoryStream::~zMemoryStream() {
    Close();
}

unsigned zMemoryStream::OptimalBufferSize() {
    return fChunkSize;
}

int zMemoryStream::Close() {
    while (!fChunks.IsEmpty()) {
        char* chunk = fChunks.RemoveFirst();
        if (fOwnsChunks) delete[] chunk;
    }
    fChunkCount = 0;
    fCursor = nullptr;
    fCursorIndex = 0;
    return kOK;
}

zMemoryStream::Chunk* zMemoryStream::ChunkAt(unsigned index) {
    if (index >= fChunkCount) return nullptr;
    if (!fCursor || index < fCursorIndex) {
        fCursor = fChunks.Head();
        fCursorIndex = 0;
    }
    while (fCursor && fCursorIndex < index) {
        fCursor = fCursor->Next();
        ++fCursorIndex;
    }
    return fCursor;
}

unsigned zMemoryStream::Readable() const {
    unsigned long long held = static_cast<unsigned long long>(fChunkCount) * fChunkSize;
    return fLength < held ? fLength : static_cast<unsigned>(held);
}

void zMemoryStream::CopyOut(char* out, unsigned n) {
    unsigned at = fPosition;
    while (n > 0) {
        Chunk* chunk = ChunkAt(at / fChunkSize);
        unsigned offset = at % fChunkSize;
        unsigned piece = fChunkSize - offset < n ? fChunkSize - offset : n;
        std::memcpy(out, chunk->Value() + offset, piece);
        out += piece;
        at += piece;
        n -= piece;
    }
}

int zMemoryStream::Write(const char* data, unsigned len, unsigned* count) {
    if (count) *count = 0;
    if (!data) {
        if (len && len != kToTerminator) return kMissingArgument;
        len = 0;
    } else if (len == kToTerminator) {
        len = static_cast<unsigned>(std::strlen(data));
    }
    // The caller's memory of a read-only buffer is not ours to change.
    if (!fOwnsChunks || len > kMaxLength - fPosition) return kFailed;
    unsigned end = fPosition + len;
    while (static_cast<unsigned long long>(fChunkCount) * fChunkSize < end) {
        // Zeroed, so that a write behind a Close never exposes stale memory.
        char* chunk = new (std::nothrow) char[fChunkSize]();
        if (!chunk) return kFailed;
        fChunks.Append(chunk);
        ++fChunkCount;
    }
    unsigned at = fPosition;
    unsigned left = len;
    while (left > 0) {
        Chunk* chunk = ChunkAt(at / fChunkSize);
        unsigned offset = at % fChunkSize;
        unsigned piece = fChunkSize - offset < left ? fChunkSize - offset : left;
        std::memcpy(chunk->Value() + offset, data, piece);
        data += piece;
        at += piece;
        left -= piece;
    }
    fPosition = end;
    if (fLength < fPosition) fLength = fPosition;
    if (count) *count = len;
    return kOK;
}

int zMemoryStream::Read(char* data, unsigned len, unsigned* count) {
    unsigned readable = Readable();
    if (fPosition >= readable) {
        if (count) *count = 0;
        return kEndOfStream;
    }
    if (!data && len) return kMissingArgument;
    unsigned n = len < readable - fPosition ? len : readable - fPosition;
    CopyOut(data, n);
    fPosition += n;
    if (count) *count = n;
    return kOK;
}

int zMemoryStream::ReadAll(char** data, unsigned* size) {
    if (!data || !size) return kMissingArgument;
    *data = nullptr;
    *size = 0;
    unsigned readable = Readable();
    if (readable) {
        char* all = new (std::nothrow) char[readable];
        if (!all) return kFailed;
        fPosition = 0;
        CopyOut(all, readable);
        *data = all;
        *size = readable;
    }
    fPosition = fLength;
    return kOK;
}

int zMemoryStream::ReadAll(zBuffer* buffer) {
    if (!buffer) return kMissingArgument;
    unsigned readable = Readable();
    buffer->ResizeTo(readable, 0);
    if (buffer->GetSize() != readable) return kFailed;
    if (readable) {
        fPosition = 0;
        CopyOut(reinterpret_cast<char*>(buffer->GetData()), readable);
    }
    fPosition = fLength;
    return kOK;
}

int zMemoryStream::Seek(int offset, unsigned char origin) {
    return MemorySeek(fPosition, fLength, offset, origin, true) ? kOK : kFailed;
}

unsigned zMemoryStream::Position() {
    return fPosition;
}

int zMemoryStream::StreamSize(unsigned* size) {
    if (!size) return kMissingArgument;
    *size = fLength;
    return kOK;
}

int zMemoryStream::Truncate() {
    if (fPosition < fLength) fLength = fPosition;
    return kOK;
}

void zMemoryStream::SetReadOnlyBuffer(char* data, unsigned len) {
    Close();
    if (!data) len = 0;
    fOwnsChunks = false;
    fLength = len < kMaxLength ? len : kMaxLength;
    fPosition = 0;
    fAbility = kRead | kSeek;
    if (fLength) {
        fChunkSize = fLength;
        fChunks.Append(data);
        fChunkCount = 1;
    }
}

void zMemoryStream::DEBUG_Print() {
    // Walks the chain as a debugging aid would; prints nothing.
    unsigned walked = 0;
    for (char* chunk : fChunks)
        walked += chunk != nullptr;
    (void)walked;
}
