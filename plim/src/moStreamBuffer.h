#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "moAlignedBlock.h"

class moMediaRecord;
class moStreamBufferGroup;
class zCritical;

// A fixed-size, 32-byte-aligned sample buffer. Every stream that takes it
// holds a writing reference; when the last one is given back the buffer
// returns to its group.
class moStreamBuffer {
public:
    static constexpr int kErrNoMemory = -1024;

    moStreamBuffer() = default;
    ~moStreamBuffer();
    moStreamBuffer(const moStreamBuffer&) = delete;
    moStreamBuffer& operator=(const moStreamBuffer&) = delete;

    // size usable bytes at a 32-byte-aligned address; -1024 when the memory
    // cannot be had. group may be null (a loose buffer).
    int Create(unsigned size, moStreamBufferGroup* group);

    void* GetPointer() const { return fAllocation.get(); }
    unsigned GetDataSize() const { return fDataSize; }
    void SetNumberOfSamples(unsigned count) { fNumberOfSamples = count; }
    unsigned GetNumberOfSamples() const { return fNumberOfSamples; }
    // In the stream's timescale.
    void SetDurationForData(long long duration) { fDurationForData = duration; }
    long long GetDurationForData() const { return fDurationForData; }
    moStreamBufferGroup* Group() const { return fGroup; }

    // Answers the new count.
    int AddWritingRef();
    // 0 when this was the last reference (the buffer went back to its
    // group), otherwise the new count.
    int ReleaseWriting();
    // For a buffer that may have gone to no stream: back to the group at once
    // unless a stream still holds it. Answers as ReleaseWriting.
    int ReturnToGroupIfWritingRefCountIsZero();
    int WritingRefCount() const { return fWritingRefCount.load(); }

private:
    moStreamBufferGroup* fGroup = nullptr;
    std::atomic<int> fWritingRefCount{0};
    unsigned fDataSize = 0;
    moAlignedBlock fAllocation;
    unsigned fNumberOfSamples = 1;
    long long fDurationForData = 0;
};

// A pool of buffers of one size, handed out in order of creation.
class moStreamBufferGroup {
public:
    static constexpr int kErrBadArgument = -22;
    static constexpr int kErrNoMemory = -1024;
    static constexpr int kErrNoFreeBuffer = -1025;

    // Called on the thread that gave back the last writing reference, after
    // the buffer was marked free.
    typedef void (*ReturnFunction)(moStreamBuffer* buffer, void* userData);

    moStreamBufferGroup();
    ~moStreamBufferGroup();
    moStreamBufferGroup(const moStreamBufferGroup&) = delete;
    moStreamBufferGroup& operator=(const moStreamBufferGroup&) = delete;

    // Sets the group's buffer size and adds count buffers of it; with touch
    // every page of the new memory is written once so that it exists before
    // real-time use. -1024 as soon as one cannot be made (those made stay).
    int CreateBuffers(unsigned count, unsigned size, bool touch);
    // A new group with count buffers sized for one video frame or one second
    // of audio of that format; null when a buffer cannot be made or the size
    // does not fit in 32 bits.
    static moStreamBufferGroup* CreateForFormat(const moMediaRecord& format, unsigned count);
    // The buffer size CreateForFormat gives that format; false when it does
    // not fit in 32 bits.
    static bool BufferSizeForFormat(const moMediaRecord& format, unsigned& size);

    // The first free buffer, marked in use; with grow a new one when none is
    // free. -22 without out, -1025 when none is free.
    int GetBuffer(moStreamBuffer** out, bool grow);
    void SetBufferReturnFunction(ReturnFunction function, void* userData);
    // Marks the buffer free, then calls the return function.
    void buffer_returned(moStreamBuffer* buffer);
    // By order of creation, whatever its state; null past the end.
    moStreamBuffer* PeekBufferAt(unsigned index);

    unsigned BufferSize();
    unsigned BufferCount();
    unsigned FreeBufferCount();

private:
    struct entry {
        std::unique_ptr<moStreamBuffer> buffer;
        bool inUse = false;
    };

    int add_buffer(unsigned size, bool touch);

    std::unique_ptr<zCritical> fLock;
    std::vector<entry> fPool;
    unsigned fBufferSize = 0;
    ReturnFunction fReturnFunction = nullptr;
    void* fReturnUserData = nullptr;
};
