#pragma once

#include "zList.h"
#include "zStream.h"

// A growing memory stream over a chain of equal chunks: written data never
// moves, the stream grows by whole chunks.
class zMemoryStream : public zStream {
public:
    explicit zMemoryStream(unsigned chunkSize);
    ~zMemoryStream() override;
    zMemoryStream(const zMemoryStream&) = delete;
    // Assignment copies the other stream's contents, never its state.
    using zStream::operator=;
    zMemoryStream& operator=(zMemoryStream& src) {
        zStream::operator=(src);
        return *this;
    }

    unsigned OptimalBufferSize() override;
    // Frees the contents; length and position stay as they were.
    int Close() override;
    int Truncate() override;
    int ReadAll(char** data, unsigned* size) override;
    int ReadAll(zBuffer* buffer) override;
    int Read(char* data, unsigned len, unsigned* count = nullptr) override;
    // Fails with -1 on a read-only buffer.
    int Write(const char* data, unsigned len, unsigned* count = nullptr) override;
    int Seek(int offset, unsigned char origin) override;
    unsigned Position() override;
    int StreamSize(unsigned* size) override;

    // Presents the caller's memory as the only, unowned chunk, for reading.
    void SetReadOnlyBuffer(char* data, unsigned len);
    void DEBUG_Print();
    unsigned ChunkCount() const { return fChunkCount; }

private:
    typedef zList<char*>::Entry Chunk;

    // The chunk of the given index; sequential access costs no list walk.
    Chunk* ChunkAt(unsigned index);
    // The bytes that can be read: the data length, but never more than the
    // chunks hold (after Close they hold nothing).
    unsigned Readable() const;
    // Copies `n` bytes from the position on into `out` (which may be null to
    // copy nothing); the position is not moved.
    void CopyOut(char* out, unsigned n);

    unsigned fChunkSize;
    zList<char*> fChunks;
    bool fOwnsChunks = true;
    unsigned fLength = 0;
    unsigned fPosition = 0;
    unsigned fChunkCount = 0;
    Chunk* fCursor = nullptr;
    unsigned fCursorIndex = 0;
};
