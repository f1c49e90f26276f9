#include "zMemoryStream.h"

#include "zBuffer.h"

#include <cstring>
#include <new>

namespace {
// Lengths and positions are signed 32-bit values in this stream's model.
constexpr unsigned kMaxLength = 0x7FFFFFFF;
} // namespace

zMemoryStream::zMemoryStream(unsigned chunkSize)
    : zStream(kRead | kWrite | kSeek | kTruncate), mChunkSize(chunkSize ? chunkSize : 4096) {}

zMemoryStream::~zMemoryStream() {
    Close();
}

unsigned zMemoryStream::OptimalBufferSize() {
    return mChunkSize;
}

int zMemoryStream::Close() {
    while (!mChunks.IsEmpty()) {
        char* chunk = mChunks.RemoveFirst();
        if (mOwnsChunks) delete[] chunk;
    }
    mChunkCount = 0;
    mCursor = nullptr;
    mCursorIndex = 0;
    return kOK;
}

zMemoryStream::Chunk* zMemoryStream::ChunkAt(unsigned index) {
    if (index >= mChunkCount) return nullptr;
    if (!mCursor || index < mCursorIndex) {
        mCursor = mChunks.Head();
        mCursorIndex = 0;
    }
    while (mCursor && mCursorIndex < index) {
        mCursor = mCursor->Next();
        ++mCursorIndex;
    }
    return mCursor;
}

unsigned zMemoryStream::Readable() const {
    unsigned long long held = static_cast<unsigned long long>(mChunkCount) * mChunkSize;
    return mLength < held ? mLength : static_cast<unsigned>(held);
}

void zMemoryStream::CopyOut(char* out, unsigned n) {
    unsigned at = mPosition;
    while (n > 0) {
        Chunk* chunk = ChunkAt(at / mChunkSize);
        unsigned offset = at % mChunkSize;
        unsigned piece = mChunkSize - offset < n ? mChunkSize - offset : n;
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
    if (!mOwnsChunks || len > kMaxLength - mPosition) return kFailed;
    unsigned end = mPosition + len;
    while (static_cast<unsigned long long>(mChunkCount) * mChunkSize < end) {
        // Zeroed, so that a write behind a Close never exposes stale memory.
        char* chunk = new (std::nothrow) char[mChunkSize]();
        if (!chunk) return kFailed;
        mChunks.Append(chunk);
        ++mChunkCount;
    }
    unsigned at = mPosition;
    unsigned left = len;
    while (left > 0) {
        Chunk* chunk = ChunkAt(at / mChunkSize);
        unsigned offset = at % mChunkSize;
        unsigned piece = mChunkSize - offset < left ? mChunkSize - offset : left;
        std::memcpy(chunk->Value() + offset, data, piece);
        data += piece;
        at += piece;
        left -= piece;
    }
    mPosition = end;
    if (mLength < mPosition) mLength = mPosition;
    if (count) *count = len;
    return kOK;
}

int zMemoryStream::Read(char* data, unsigned len, unsigned* count) {
    unsigned readable = Readable();
    if (mPosition >= readable) {
        if (count) *count = 0;
        return kEndOfStream;
    }
    if (!data && len) return kMissingArgument;
    unsigned n = len < readable - mPosition ? len : readable - mPosition;
    CopyOut(data, n);
    mPosition += n;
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
        mPosition = 0;
        CopyOut(all, readable);
        *data = all;
        *size = readable;
    }
    mPosition = mLength;
    return kOK;
}

int zMemoryStream::ReadAll(zBuffer* buffer) {
    if (!buffer) return kMissingArgument;
    unsigned readable = Readable();
    buffer->ResizeTo(readable, 0);
    if (buffer->GetSize() != readable) return kFailed;
    if (readable) {
        mPosition = 0;
        CopyOut(reinterpret_cast<char*>(buffer->GetData()), readable);
    }
    mPosition = mLength;
    return kOK;
}

int zMemoryStream::Seek(int offset, unsigned char origin) {
    return MemorySeek(mPosition, mLength, offset, origin, true) ? kOK : kFailed;
}

unsigned zMemoryStream::Position() {
    return mPosition;
}

int zMemoryStream::StreamSize(unsigned* size) {
    if (!size) return kMissingArgument;
    *size = mLength;
    return kOK;
}

int zMemoryStream::Truncate() {
    if (mPosition < mLength) mLength = mPosition;
    return kOK;
}

void zMemoryStream::SetReadOnlyBuffer(char* data, unsigned len) {
    Close();
    if (!data) len = 0;
    mOwnsChunks = false;
    mLength = len < kMaxLength ? len : kMaxLength;
    mPosition = 0;
    mAbility = kRead | kSeek;
    if (mLength) {
        mChunkSize = mLength;
        mChunks.Append(data);
        mChunkCount = 1;
    }
}

void zMemoryStream::DEBUG_Print() {
    // Walks the chain as a debugging aid would; prints nothing.
    unsigned walked = 0;
    for (char* chunk : mChunks)
        walked += chunk != nullptr;
    (void)walked;
}
