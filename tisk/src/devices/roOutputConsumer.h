#pragma once

#include "moMediaRecord.h"
#include "roPCRingBuffer.h"
#include "zRefCount.h"
#include "zThreadMain.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class moStream;
class roOutputDevice;
class zCritical;
class zThread;
struct mo_output_statistics;
struct mo_time_rec;

// One stream registered with a consumer (the stream is not owned).
class _ro_oc_entry : public zRefCount {
public:
    static constexpr uint32_t kNeedsKeyFrame = 2;

    moStream* stream = nullptr;
    long long unitsPerBlock = 0;
    std::atomic<long long> lastSampleIndex{-1};
    std::atomic<uint32_t> flags{0};
    int sourceTimescale = 0;
    int streamTimescale = 0;
    double factor = 0.0;
    int threadIndex = 0;
    int usage = 0;
    // A stream whose output stopped still gets the frames taken up to its stop
    // (drainUntil, under the stream lock) while it drains.
    std::atomic<bool> draining{false};
    long long drainUntil = -1;
    // Frames handed to a writer thread and not yet written, and the consumer time of the
    // newest one its writer is done with.
    std::atomic<int> queued{0};
    std::atomic<long long> writtenUntil{-1};
    // Passed with every write; a failed write reports a copy of it.
    zRecord errorRecord;
};

// Takes what a display's ticker renders and writes it to every registered
// stream whose time has come. The ticker's thread reads the device's output
// into a ring after each pass; the "consumer" thread writes each block to the
// streams. A full ring drops the block, so a slow stream never holds the ticker.
class roOutputConsumer : public zThreadMain {
public:
    enum {
        kErrRingFull = -1,
        kErrRingMemory = -2049,
        kErrNoDevice = -2050,
        kErrBlockMemory = -2051,
        kErrThread = -2052,
        kErrNotStarted = -2053,
        kErrNoStreams = -2054,
        kErrNoBlock = -2055,
        kErrEmptyBlock = -2056,
        kErrNoStream = -2057,
    };
    static constexpr unsigned int kStreamErrorWhat = z4CC("stER");

    roOutputConsumer();
    ~roOutputConsumer() override;
    roOutputConsumer(const roOutputConsumer&) = delete;
    roOutputConsumer& operator=(const roOutputConsumer&) = delete;

    int Main(int argc, char const** argv) override;
    virtual void RegisterOutput(moStream* stream, long long unitsPerBlock, int sourceTimescale,
                                int streamTimescale);
    virtual void IncrementStreamUsage(moStream* stream);
    virtual void DecrementStreamUsage(moStream* stream);
    // The consumer time of the newest block put in the ring: a stream that stops now gets
    // what was taken up to it.
    long long NewestQueuedTime() const { return m_newestQueued; }
    virtual int GetCurrentFrameRate(moStream* stream, float* rate);
    virtual int Start(roOutputDevice* device, int bufferSize, int samplesPerBlock, int blockCount,
                      const zRecord* startRecord);
    virtual bool DoesWantToReadOutput(long long consumerTime, const mo_time_rec& tick);
    virtual int ReadOutputAndQueue(long long consumerTime, const mo_time_rec& tick);
    virtual int StopAndShutdown(bool drain);
    virtual int allocate_main_buffer(int blockSize, int dataSize, int blockCount);
    virtual void unblock_ready();

    void SetStreamErrorObserver(int observerID) { m_errorObserver = observerID; }
    void GetInFlightBufferCount(int* count, bool* keepsBuffers);
    int GetTotalStreamStatistics(mo_output_statistics& out);
    void SetStreamFormatToTransform(moStream* stream, long long timescale);
    bool HasBeenStarted() const { return m_started; }

    int DataSize() const { return m_dataSize; }
    int BlockSize() const { return m_blockSize; }
    const moMediaRecord& ConsumerFormat() const { return m_format; }

protected:
    // Takes one block out of the ring and writes it to the streams.
    int process_one_sample();
    // Writes one block to one entry (under the write lock).
    int write_stream(_ro_oc_entry* entry, long long consumerTime, void* data, int size);
    bool wants_sample(_ro_oc_entry* entry, long long consumerTime, bool commit);
    void post_error(int code, const zRecord& errorRecord);
    virtual int thread_priority() const;
    int size_audio(int bufferSize);
    int size_video(const zRecord* startRecord);
    // The consumer time recorded for a block, or -1.
    long long block_time(const void* block);
    void record_block_time(const void* block, long long time);

    std::atomic<bool> m_started{false};
    // Sleeps a millisecond at a time until DONE holds or the consumer stops; gives up after
    // MOST microseconds in all, or STALLED ones in which MOVED never said something moved on.
    void WaitWhileMoving(const std::function<bool()>& done, const std::function<bool()>& moved,
                         long long most, long long stalled) const;
    unsigned int m_kind = 0;
    roPCRingBuffer<uint8_t> m_ring;
    zThread* m_thread = nullptr;
    int m_dataSize = 0;
    int m_blockSize = 0;
    int m_samplesPerBlock = 0;
    int m_blockCount = 0;
    struct BlockTime {
        const void* block = nullptr;
        long long time = -1;
    };
    std::vector<BlockTime> m_blockTimes;
    zCritical* m_blockTimeLock;
    std::vector<_ro_oc_entry*> m_entries;
    zCritical* m_streamLock;
    zCritical* m_writeLock;
    roOutputDevice* m_device = nullptr;
    moMediaRecord m_format;
    int m_pendingToken = -1;
    uint8_t* m_pendingFirst = nullptr;
    int m_pendingFirstLength = 0;
    int m_pendingSecondLength = 0;
    long long m_pendingTime = -1;
    int m_errorObserver = 0;
    // The newest block put in the ring, and the newest the consumer thread handed to the streams
    // (consumer times): a stream that stops still gets what was put in before its stop.
    std::atomic<long long> m_newestQueued{-1};
    std::atomic<long long> m_newestWritten{-1};
};
