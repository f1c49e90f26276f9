#pragma once

// One running output of a writing movie: the packets of every track go to its
// container from the first video key frame on (the first sound packet when
// there is no video), with times counted from there; sound goes no further
// than the pictures have come, so an output ends where its pictures end. A
// network output sends from a thread of its own through a queue, so a slow
// server never holds the encoders; a file output writes on the caller's thread.
#include "mwPacket.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class mwMuxer;

class mwSink {
public:
    struct Identity {
        int outputType = 0; // 1 file, 2 network
        unsigned uniqueID = 0;
        int statisticsObserver = 0; // where queue reports go (0: nowhere)
    };

    // Takes an opened muxer.
    mwSink(const Identity& identity, std::unique_ptr<mwMuxer> muxer, const mwSetup& setup, bool threaded);
    ~mwSink();
    mwSink(const mwSink&) = delete;
    mwSink& operator=(const mwSink&) = delete;

    // Safe from several threads at once.
    void Push(const mwPacketRef& packet);
    // The first failure, as one of our codes; 0 while all is well. Once set it stays.
    int Error() const { return fError.load(); }
    // Sends what is queued, writes the trailer and closes; after a failure
    // only closes. The first failure or 0.
    int Finish();

    const Identity& Ident() const { return fIdentity; }
    // Seconds of video waiting to be sent.
    double QueueSeconds() const;
    long long DroppedPackets() const { return fDropped.load(); }
    long long BytesWritten() const { return fBytes.load(); }

    // Longest a network queue may grow before it is emptied up to the next key frame.
    static constexpr double kMaxQueueSeconds = 10.0;
    // Sound packets kept while the first key frame is awaited (about 5 s at 48 kHz).
    static constexpr size_t kEarlySoundPackets = 256;
    // Sound packets kept past the newest picture's end (as many): pictures that stop coming
    // for longer do not hold the sound back.
    static constexpr size_t kHeldSoundPackets = kEarlySoundPackets;

private:
    void write(const mwPacketRef& packet);
    // Writes one packet once the output has started.
    void send(const mwPacketRef& packet);
    // Sends a sound packet, or keeps it while it lies beyond the pictures sent.
    void offer_sound(const mwPacketRef& packet);
    // Sends the sound kept that the pictures have now reached.
    void release_sound();
    void fail(int averror);
    void run();
    void report(bool dropped);
    // Empties the queue (under the queue lock).
    void forget_queue();

    Identity fIdentity;
    std::unique_ptr<mwMuxer> fMuxer;
    mwSetup fSetup;
    bool fThreaded;
    std::atomic<int> fError{0};
    std::atomic<long long> fDropped{0};
    std::atomic<long long> fBytes{0};

    // Where this output's times begin, in each track's timescale (-1: not yet).
    int64_t fVideoStart = -1;
    int64_t fAudioStart = -1;
    int64_t fLastVideoDts = INT64_MIN;
    int64_t fLastAudioDts = INT64_MIN;
    std::deque<mwPacketRef> fEarlySound;
    // The end of the newest picture sent (video timescale), and the sound kept beyond it.
    int64_t fVideoEnd = INT64_MIN;
    std::deque<mwPacketRef> fHeldSound;

    std::mutex fWriteLock; // the muxer and the start times
    mutable std::mutex fQueueLock;
    std::condition_variable fQueueReady;
    std::deque<mwPacketRef> fQueue;
    bool fClosing = false;
    bool fSkipToKey = false;
    int64_t fQueuedVideoDts = 0;
    int64_t fSentVideoDts = 0;
    // Video packets queued or being sent.
    int fPendingVideo = 0;
    int64_t fLastReport = 0;
    std::thread fSender;
    bool fFinished = false;
};
