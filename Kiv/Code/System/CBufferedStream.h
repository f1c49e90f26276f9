#pragma once

#include "CStream.h"

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {

class CStreamBuffer;

// A stream that serves small reads and writes of another stream from a few
// fixed buffers, each mirroring one aligned block of it, kept in
// most-recently-used order. Dirty blocks are written back when evicted or
// flushed, each with the dirty blocks whose bytes go on from its own in one
// gathered write of the inner stream (a sequential writer's blocks go out in
// runs of up to 128 KiB); reads of a buffer's size or 64 KiB (whichever is smaller) or more
// that no buffer covers go straight to the inner stream. A read that goes on right after the most recently
// used block refills the buffer used before it rather than the least recently used one, so a sequential
// reader keeps to two buffers that stay in cache. The inner stream must be readable and seekable, even for
// writing.
class CBufferedStream : public CStream {
public:
    // Holds the stream (which may be null) with a reference of its own and
    // makes bufferCount buffers of bufferSize bytes. Without buffers (a size
    // or count not above 0) every read and write goes straight through.
    CBufferedStream(CStream* stream, int bufferSize, int bufferCount);
    // Closes: dirty buffers are written back and the inner stream is closed.
    ~CBufferedStream() override;

    // The monitor is the inner stream's, so either object locks both.
    int Enter() override;
    bool TryEnter() override;
    bool Wait() override;
    bool Wait(int milliseconds) override;
    int Notify() override;
    int NotifyAll() override;
    int Exit() override;

    // Writes the dirty buffers back to the inner stream without flushing it
    // (no value: size 0).
    static constexpr uint32_t ControlWriteBack = FourCharCode("wrbk");
    // With a nonzero byte, a buffer written back writes only the span its
    // writes covered rather than the whole block; zero goes back to whole
    // blocks (value: 1 byte). For a writer that returns to a few bytes of a
    // large block (a header rewritten in place, a table updated as it grows),
    // the block is not written again for them. The file's bytes are the same
    // either way.
    static constexpr uint32_t ControlWriteSpans = FourCharCode("wrsp");

    // 'wrbk' and 'wrsp' here; other codes go to the inner stream.
    int Control(uint32_t code, int size, unsigned char* data) override;
    bool CanRead() override;
    bool CanSeek() override;
    bool CanWrite() override;
    // The length known to this stream: the inner stream's at the open, raised
    // by reads and writes since.
    int64_t GetLength() override { return length.load(std::memory_order_relaxed); }
    // The inner stream's end as it is now (a file another writer makes
    // longer); the known length is raised to it.
    int64_t GetAvailableLength() override;
    int64_t GetPosition() override { return position; }
    using CStream::Read;
    int Read(unsigned char* data, int count) override;
    // Moves the position only; no I/O happens here.
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    using CStream::Write;
    int Write(const unsigned char* data, int count) override;
    int Flush() override;
    int Close() override;

    int GetBufferSize() const { return bufferSize; }
    int GetBufferCount() const;
    // Borrowed; index 0 is the most recently used buffer. Null outside the list.
    CStreamBuffer* GetBufferAt(int index) const;
    // Borrowed; null after Close.
    CStream* GetInnerStream() const { return stream; }

private:
    class CBufferList;

    // Brings the buffer found for p (at index) to the front of the list; when
    // none was found, the second most recently used one (when the first ends
    // at p and it is clean) or else the least recently used one is written
    // back and refilled at p.
    // A writer's block that p opens at or past the inner stream's end starts
    // empty: the read would bring nothing, and the writer's bytes begin at the
    // block's start, so nothing before them can go back as zeros.
    int Acquire(int64_t p, CStreamBuffer*& buffer, int index, bool writing = false);

    // The smallest read that no buffer covers and that goes straight through.
    int DirectReadSize() const;

    // Reads what the inner stream holds at p (after a dirty block's valid bytes): the count
    // read, 0 where it ends at or before p.
    int ReadInner(int64_t p, unsigned char* data, int count);
    // Zeros for the bytes of [p, p + count) below the known length, which a write past the
    // inner stream's end has left unwritten: how many.
    int FillGap(int64_t p, unsigned char* data, int count) const;

    // Raises the known length to at least value.
    void RaiseLength(int64_t value);

    CStream* stream;
    int64_t position = 0;
    // Read by other threads (a reader asking how far the file goes) while the
    // stream's user reads or writes.
    std::atomic<int64_t> length{0};
    // Where the last direct read left the inner stream, -1 when not known.
    // While wrapped, the inner stream is moved only through this stream.
    int64_t innerPosition = -1;
    int bufferSize;
    // Write-backs take only the written spans of the buffers.
    bool writeSpans = false;
    CBufferList* buffers;
};

} // namespace Orvelle::Kiv
