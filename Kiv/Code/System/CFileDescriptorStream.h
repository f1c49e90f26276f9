#pragma once

#include "CFileStream.h"

#include <cstdint>
#include <sys/types.h>

namespace Orvelle::Kiv {

// A file stream over an operating-system file descriptor. A read that reaches
// the end waits up to the read time-out for the file to grow (another process
// may still be writing it); each growth starts the wait again.
class CFileDescriptorStream : public CFileStream {
public:
    explicit CFileDescriptorStream(FileMode mode);
    // Closes the file without flushing it.
    ~CFileDescriptorStream() override;

    // Makes a stream in the mode and opens the path. On success the stream
    // (one reference, the caller's) goes to stream; on failure stream is left
    // as it was and the open's result is returned.
    static int Open(const CString* path, FileMode mode, CStream*& stream);
    static int Open(const char* path, FileMode mode, CStream*& stream);

    int Open(const char* path) override;
    int Open(const CString* path) override;

    // Whether the system file cache is used for this file ('cach').
    int Cache(bool on);

    // Starts writing a byte range of the file out to the device without
    // waiting for it: two int64 values, offset then length (0 for the rest).
    static constexpr uint32_t ControlWriteBehind = FourCharCode("wrbh");

    // 'srto', 'grto', 'cach', 'rdah' and 'wrbh'.
    int Control(uint32_t code, int size, unsigned char* data) override;
    int64_t GetLength() override;
    // The end of the file as the system sees it now.
    int64_t GetAvailableLength() override;
    int64_t GetPosition() override;
    using CStream::Read;
    int Read(unsigned char* data, int count) override;
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    using CStream::Write;
    int Write(const unsigned char* data, int count) override;
    // The parts in as few system writes as the system takes at once.
    int WriteGathered(const unsigned char* const* parts, const int* counts, int partCount) override;
    // Writes the file through to the storage device; nothing for a read-only stream.
    int Flush() override;
    // Closes the descriptor without flushing.
    int Close() override;

    int GetDescriptor() const { return descriptor; }
    // True while reads bypass the system cache (direct I/O).
    bool IsDirect() const { return direct; }

    // Alignment that direct I/O needs for memory, offsets and sizes.
    static constexpr int kDirectAlignment = 4096;

private:
    // One system read at the current offset, with the error mapping of Read; 0 at the end.
    int ReadSome(unsigned char* data, int count);
    int ReadDirect(unsigned char* data, int count);
    int SetDirect(bool on);
    // After a system write: the error's result, else the count, with the known length raised.
    int Written(ssize_t written, int error);

    int descriptor = -1;
    int64_t length = 0;
    bool direct = false;
    // The file system refused direct I/O: pages are dropped behind reads instead.
    bool dropPages = false;
    // Written (or made, or emptied) since the last Flush that reached the device: a Flush
    // without it has nothing to write through and skips the system call.
    bool unsynced = false;
    unsigned char* bounce = nullptr;
};

} // namespace Orvelle::Kiv
