#pragma once

#include <atomic>
#include <deque>

class moClock;
class moMediaRecord;
class roBuffer2;
class roBufferedFrameInfo;
class roBufferingAudioRenderer;
class roBufferingVideoRenderer;
class zCritical;

// Decodes a compressed queue into the decompressed one; this class makes none.
class roBufferingDecompressor {
public:
    virtual ~roBufferingDecompressor() = default;
};

// Sits between one source that delivers timestamped frames and audio blocks on
// its own threads and the render engine that asks for them by render time.
// Collects frames until enough are queued, maps source timestamps onto the
// master clock with one delay shared by video and audio, hands out what
// belongs to a render time and starts over on underrun, overrun, drift or a
// broken stream. All times are microseconds.
//
// Locks: one re-entrant lock per queue, taken in the order decompressed video,
// decompressed audio, compressed video, compressed audio; the timing fields
// shared by the video and audio paths have a lock of their own that is always
// taken last and never held while a queue lock is taken. An append never
// holds its queue lock while it rebuffers, so a video and an audio delivery
// thread never wait on each other.
class roBufferingManager {
public:
    // The word blank video frames are filled with.
    static constexpr unsigned int kBlankColor = 0x80008000u;

    roBufferingManager();
    virtual ~roBufferingManager();
    roBufferingManager(const roBufferingManager&) = delete;
    roBufferingManager& operator=(const roBufferingManager&) = delete;

    // The first non-null clock is kept (reference added); later calls do nothing.
    static void Startup(moClock* clock);
    static void Shutdown();
    static void SetDebuggingState(bool on);
    static bool GetDebuggingState();
    // The master clock's last produced real time, or the wall clock without one.
    static long long GetMasterClockRealTime();
    // Writes colour over every 32-bit word of the picture (never past the storage).
    static void InitBufferColor(unsigned int colour, roBuffer2* buffer);
    static int CreateBlankBuffer(roBuffer2** out, roBufferingVideoRenderer* renderer);

    virtual void SetMillisecondsToBuffer(double ms);
    virtual double GetMillisecondsToBuffer();
    virtual bool IsBufferFilled();
    virtual bool IsAudioBufferFilled();
    virtual bool IsVideoBufferFilled();
    virtual void Clear();
    virtual void CloseSourceDevice();
    virtual void SetInterlacingOption(bool on);
    virtual bool GetInterlace();
    virtual long long GetVideoSampleDelta();
    virtual void SetVideoRenderer(roBufferingVideoRenderer* renderer);
    virtual void UpdateFrameDimensions(int width, int height);
    virtual int CreateVideoBuffer(const moMediaRecord& format, int count, int flags, roBuffer2** out);
    virtual int CreateVideoBufferForFrame(roBuffer2** out);
    virtual long long GetLastReceivedCompressedVideoFrame();
    // Fills *buffer (made through the video renderer when null) with the frame
    // for render time t, or a blank frame. Answers whether synchronised.
    virtual bool GetVideoForRender(long long t, roBuffer2** buffer, long long* presentationTime,
                                   long long* systemTime, roBufferedFrameInfo** frame);
    // The manager takes ownership of every appended record.
    virtual void AppendCompressedVideoFrame(roBufferedFrameInfo* frame, long long arrivalTime);
    virtual void RemoveFirstCompressedVideoFrame();
    virtual unsigned int GetVideoCompressedQSize();
    virtual void PrintCompressedVideoQ();
    virtual void AppendDecompressedVideoFrame(roBufferedFrameInfo* frame, long long arrivalTime);
    virtual unsigned int GetVideoDecompressedQSize();
    virtual void PrintDecompressedVideoQ();
    virtual void SetAudioIsEnabled(bool on);
    virtual bool GetIsAudioEnabled();
    virtual void SetAudioRenderer(roBufferingAudioRenderer* renderer);
    virtual long long GetAudioSampleDelta();
    virtual bool ConvertAudioFrame(roBuffer2** out, const void* data, int bytes, unsigned int sampleType,
                                   double rate, int channels);
    virtual int CreateAudioBuffer(const moMediaRecord& format, int sampleFrames, int flags, roBuffer2** out);
    virtual int CreateAudioBufferForFrame(roBuffer2** out);
    // Fills buffer with the audio for render time t; silence and false otherwise.
    virtual bool GetAudioForRender(long long t, roBuffer2* buffer);
    virtual void AppendCompressedAudioFrame(roBufferedFrameInfo* frame, long long arrivalTime);
    virtual void RemoveFirstCompressedAudioFrame();
    virtual unsigned int GetAudioCompressedQSize();
    virtual void PrintCompressedAudioQ();
    virtual void AppendDecompressedAudioFrame(roBufferedFrameInfo* frame, long long arrivalTime);
    virtual unsigned int GetAudioDecompressedQSize();
    virtual void PrintDecompressedAudioQ();

protected:
    virtual roBufferingDecompressor* CreateVideoDecompressor();
    virtual void ManageVideoCompressedQueue(long long now);
    // Index of the frame due at t in the decompressed video queue, or -1.
    virtual int ConvertPresentationTimeToVideoDecompressedFrame(long long t);
    virtual void GetVideoSample(long long t, roBuffer2** buffer, long long* presentationTime,
                                long long* systemTime, roBufferedFrameInfo** frame);
    virtual void RemoveUsedVideoDecompressedFrames(long long masterTime);
    virtual void ConvertVideoToSystemTimes();
    virtual roBufferingDecompressor* CreateAudioDecompressor();
    virtual void ManageAudioCompressedQueue(long long now);
    virtual void RemoveUsedAudioDecompressedFrames(long long masterTime);
    virtual bool GetAudioSample(long long t, roBuffer2* buffer);
    // Index of the block due at t and the byte offset of t within it, or -1.
    virtual int ConvertPresentationTimeToAudioDecompressedFrame(long long t, roBuffer2* buffer,
                                                                long long* presentationTime,
                                                                long long* byteOffset);
    virtual void ConvertAudioToSystemTimes();
    virtual void CheckBufferFilled(long long now);
    virtual void CalculateFramesToBuffer(double ms, unsigned int& videoFrames, unsigned int& audioFrames);
    virtual void RequestThumbnailUpdate();
    virtual void CreateInitialBuffer();
    virtual void ConvertAudioFrameToSystemTime(roBufferedFrameInfo* frame);
    virtual void ConvertVideoFrameToSystemTime(roBufferedFrameInfo* frame);
    virtual void Rebuffer();
    virtual void ResyncClocks();

public:
    // Drift trace and queue listings while the debugging state is on; unless
    // forced at most once a minute of master-clock time.
    void TraceDrift(long long t, bool forced);

    // Read-only views for diagnostics.
    bool IsSynchronised() const { return m_synchronised.load(); }
    long long GetDelay();
    long long GetVideoBase();
    long long GetAudioBase();
    long long GetFirstVideoTimeStamp();
    long long GetFirstAudioTimeStamp();
    unsigned int GetVideoFramesToBuffer();
    unsigned int GetAudioFramesToBuffer();
    long long GetFirstDrift();

private:
    using Queue = std::deque<roBufferedFrameInfo*>;

    static void empty_queue(Queue& queue, zCritical* lock);
    static unsigned int queue_size(const Queue& queue, zCritical* lock);
    void print_queue(const char* name, const Queue& queue, zCritical* lock);
    void print_all_queues();
    // Removes the video frames used before masterTime, with the decompressed
    // video and timing locks held; true when too few are left and the caller
    // must buffer again (outside the holds).
    bool trim_used_video(long long masterTime);
    // The same for audio blocks, with the decompressed audio and timing locks held.
    bool trim_used_audio(long long masterTime);
    // The index of the frame due at t, with the decompressed video lock held.
    int video_frame_at(long long t);
    // The record's system time, with the timing lock held.
    void video_to_system_time(roBufferedFrameInfo* frame);
    bool append_compressed(Queue& queue, zCritical* lock, roBufferingDecompressor*& decompressor,
                           roBufferedFrameInfo* frame, bool video);

    Queue m_decompressedVideo;
    Queue m_decompressedAudio;
    Queue m_compressedVideo;
    Queue m_compressedAudio;
    zCritical* m_decompressedVideoLock;
    zCritical* m_decompressedAudioLock;
    zCritical* m_compressedVideoLock;
    zCritical* m_compressedAudioLock;
    // Guards every field below that the video and audio paths share.
    zCritical* m_timingLock;

    roBufferingDecompressor* m_videoDecompressor = nullptr;
    roBufferingDecompressor* m_audioDecompressor = nullptr;
    roBufferingVideoRenderer* m_videoRenderer = nullptr;
    roBufferingAudioRenderer* m_audioRenderer = nullptr;

    std::atomic<bool> m_videoFilled{false};
    std::atomic<bool> m_audioFilled{false};
    std::atomic<bool> m_clearing{false};
    std::atomic<bool> m_synchronised{false};
    bool m_videoDeltaKnown = false;
    bool m_audioDeltaKnown = false;
    std::atomic<bool> m_audioEnabled{true};
    std::atomic<bool> m_firstFrameDelivered{false};
    bool m_initialBufferMade = false;
    bool m_interlacingOption = false;

    unsigned int m_videoFramesToBuffer = 30;
    unsigned int m_audioFramesToBuffer = 60;
    unsigned int m_videoMinimum = 2;
    unsigned int m_audioMinimum = 4;
    unsigned int m_videoMaximum = 22;
    unsigned int m_audioMaximum = 44;
    double m_millisecondsToBuffer = 100;
    long long m_videoSampleDelta = 0;
    long long m_audioSampleDelta = 0;

    long long m_bufferingStart = -1;
    long long m_videoBase = -1;
    long long m_audioBase = -1;
    long long m_firstVideoTimeStamp = -1;
    long long m_firstAudioTimeStamp = -1;
    long long m_delay = -1;
    // Guarded by the decompressed video lock, not the timing lock: only the
    // video path reads it.
    long long m_lastPresentedVideoTime = -1;
    long long m_lastPresentedAudioTime = -1;
    long long m_lastVideoRemovalTime = -1;
    long long m_lastAudioRemovalTime = -1;
    long long m_lastCompressedVideoArrival = -1;
    long long m_lastTraceTime = -1;
    long long m_firstDrift = -1;

    // The last video buffer given out, or the initial buffer.
    roBuffer2* m_outputBuffer = nullptr;
};
