#pragma once

#include "roFPSCalculator.h"
#include "roOutputConsumer.h"

#include <atomic>
#include <memory>
#include <vector>

class moStreamBuffer;
class moStreamBufferGroup;
class roImageOperations;
class zSignal;

// The output consumer of the program's video: each frame is read back into a
// pooled stream buffer and handed to writer threads (the "consumer" thread and
// up to one "video worker thread" per further processor), each stream always to
// the same thread so that its frames stay in order. Frames are scaled for
// streams of another size, copied for streams that keep buffers, and streams of
// one key-frame rate restart their key frames together. While the device tells
// that its picture is the one read last (ReadableOutputStamp), the buffer of that
// read goes to the streams again, at each frame's own time, without a read-back.
// Reads and the frames handed on happen on the thread of the ticker that renders
// into the device.
class roVideoOutputConsumer : public roOutputConsumer {
public:
    enum {
        kErrNoDevice = -2090,
        kErrNotStarted = -2091,
        kErrTooManyBuffers = -2092,
        kErrNoBuffer = -2093,
        kErrNoRecord = -2094,
        kErrNoThreads = -2095,
        kErrNoStyle = -2096,
    };

    roVideoOutputConsumer();
    ~roVideoOutputConsumer() override;

    int Main(int argc, char const** argv) override;
    void RegisterOutput(moStream* stream, long long unitsPerBlock, int sourceTimescale,
                        int streamTimescale) override;
    void IncrementStreamUsage(moStream* stream) override;
    void DecrementStreamUsage(moStream* stream) override;
    // As DecrementStreamUsage; the stream then still gets the frames read up to atLeast (a
    // consumer time: where the sound of its output stopped), and the call returns once they
    // were written, also when another output keeps using the stream.
    void DecrementStreamUsageAfter(moStream* stream, long long atLeast);
    int GetCurrentFrameRate(moStream* stream, float* rate) override;
    int Start(roOutputDevice* device, int bufferSize, int samplesPerBlock, int blockCount,
              const zRecord* startRecord) override;
    bool DoesWantToReadOutput(long long consumerTime, const mo_time_rec& tick) override;
    int ReadOutputAndQueue(long long consumerTime, const mo_time_rec& tick) override;
    int StopAndShutdown(bool drain) override;
    int allocate_main_buffer(int blockSize, int dataSize, int blockCount) override;
    void unblock_ready() override;

    // The processors the writer threads may use (the machine's count unless set).
    void SetProcessorCount(int count) { m_processorCount = count; }
    int ThreadCount() const { return static_cast<int>(m_threads.size()); }
    // The writer thread serving a stream, -1 for one not registered.
    int ThreadIndexOf(moStream* stream);
    long long SkippedCount() const { return m_skipped; }
    // Frames handed on again from the buffer of the last read, the device's picture unchanged.
    long long RepeatedCount() const { return m_repeated; }
    bool IsReadingAsynchronously() const { return m_async; }
    moStreamBufferGroup* FrameBuffers() const { return m_frames.get(); }

private:
    struct StreamRecord {
        moStream* stream = nullptr;
        moStreamBuffer* buffer = nullptr;
        int token = -1;
        long long duration = 0;
        long long time = 0;
        long long previous = -1;
        long long consumerTime = 0;
        // The frame goes to streams that want different durations: each gets its own copy.
        bool ownCopy = false;
        // A read in flight whose buffer was held and let go meanwhile: it gives back that
        // reference once it is done, so the buffer stays its own until then.
        bool carriesHold = false;
        _ro_oc_entry* entry = nullptr;
        StreamRecord* next = nullptr;
    };
    struct ThreadRecord {
        zThread* thread = nullptr;
        StreamRecord* head = nullptr;
        StreamRecord* tail = nullptr;
        zSignal* signal = nullptr;
        zCritical* lock = nullptr;
    };
    struct OutputStyle;
    class WorkerGlue;

    void spread_streams();
    bool frame_wanted(const _ro_oc_entry* entry, long long time, long long previous) const;
    // The oldest read in flight, once the reads in flight fill the buffers (or at once).
    void complete_one_async(bool now = false);
    // again: the buffer went to the streams before and writers may still hold it.
    void flush_buffer(moStreamBuffer* buffer, long long time, long long previous, bool again = false);
    void hold_frame(moStreamBuffer* buffer, long long stamp);
    void release_held_frame();
    // The reads in flight are given up: their buffers go back to the pool unread.
    void drop_reads_in_flight();
    void writer_loop(int index);
    void process_one_buffer(int index);
    int write_buffer(moStream* stream, moStreamBuffer* buffer, long long time, long long duration,
                     bool ownCopy, zRecord& errorRecord, int flags);
    int do_transform(moStreamBuffer* buffer, const moMediaRecord& display, moStream* stream, bool ownCopy,
                     moStreamBuffer** out);
    OutputStyle* style_for(const moMediaRecord& display);
    StreamRecord* take_record();
    void give_record(StreamRecord* record);
    void free_thread_records();

    roFPSCalculator m_fps;
    std::unique_ptr<moStreamBufferGroup> m_frames;
    std::vector<ThreadRecord> m_threads;
    std::vector<StreamRecord*> m_records;     // every record made (owned)
    std::vector<StreamRecord*> m_freeRecords; // under the queue lock
    std::vector<StreamRecord*> m_flushing;    // one frame's records, under the stream lock
    StreamRecord* m_asyncHead = nullptr;
    StreamRecord* m_asyncTail = nullptr;
    zCritical* m_queueLock;
    std::atomic<int> m_queued{0};
    long long m_lastReadTime = -1;
    // The time of the newest frame taken from the device, and of the newest
    // handed to the writers (reads in flight lie between the two).
    std::atomic<long long> m_newestRead{-1};
    std::atomic<long long> m_newestFlushed{-1};
    bool m_async = false;
    long long m_readCount = 0;
    long long m_skipped = 0;
    long long m_repeated = 0;
    // The buffer of the newest read, with a writing reference of its own, and the device's
    // stamp at that read: handed on again while the device tells the same stamp.
    moStreamBuffer* m_held = nullptr;
    long long m_heldStamp = -1;
    int m_processorCount;
    std::vector<std::unique_ptr<OutputStyle>> m_styles;
    zCritical* m_styleLock;
};
