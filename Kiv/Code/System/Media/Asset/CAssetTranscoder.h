#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {

class CAssetAudioReader;
class CAssetAudioWriter;
class CAssetSubtitleReader;
class CAssetTranscoder;
class CAssetVideoReader;
class CAssetVideoWriter;
class CString;
class CThread;
template <typename T> class CList;

// One time range of a transcode, in the transcoder's time scale.
class CAssetTranscoderSegment : public CObject {
public:
    CAssetTranscoderSegment(int64_t start, int64_t duration);

    int64_t GetStart() const { return start; }
    int64_t GetDuration() const { return duration; }

private:
    int64_t start;
    int64_t duration;
};

// Copies one media from its reader to its writer on a worker thread of its own.
class CAssetMediaTranscoder : public CObject {
public:
    static constexpr uint32_t StateIdle = FourCharCode("idle");
    static constexpr uint32_t StateRun = FourCharCode("run ");
    static constexpr uint32_t StateDone = FourCharCode("done");
    // Sleep between asks to a reader whose index is behind or a writer that is full.
    static constexpr int RetryMilliseconds = 100;

    // transcoder: the owner, not counted.
    CAssetMediaTranscoder(uint32_t kind, CAssetTranscoder* transcoder);
    ~CAssetMediaTranscoder() override;

    // Begins the reader and the writer and starts the worker thread;
    // RESULT_BAD_ORDER_ERROR while a worker thread exists.
    virtual int Begin() = 0;
    // Stops and joins the worker, then ends and lets go of the reader and the
    // writer; 0 and nothing else when no worker was started.
    virtual int End() = 0;
    virtual uint32_t GetState();
    virtual bool IsFinished();
    virtual void SetReportProgress(bool report);

    bool GetReportProgress() const { return reportProgress.load(std::memory_order_relaxed); }

protected:
    // Copies the media between start and end (in the transcoder's time scale;
    // end -1: to the end of the media). last: no segment follows this one.
    virtual int Transcode(int64_t start, int64_t end, bool last) = 0;
    virtual const char* GetThreadName() const = 0;

    // Makes and starts the worker thread, which holds a reference to this object.
    int StartThread();
    // Joins and drops the worker thread after asking it to stop.
    int StopThread();
    bool HasThread() const { return thread != nullptr; }
    bool IsStopped() const { return state.load(std::memory_order_acquire) == StateDone; }
    void SetState(uint32_t value) { state.store(value, std::memory_order_release); }
    // Passes a report to the owner.
    void ReportProgress(int result, int64_t time);
    // The owner's time scale, or media when the owner has none.
    int64_t GetTranscodeTimeScale(int64_t media) const;

    CAssetTranscoder* transcoder;

private:
    static void* Run(void* self);
    int RunSegments();

    CThread* thread = nullptr;
    std::atomic<uint32_t> state{StateIdle};
    std::atomic<bool> reportProgress{false};
};

class CAssetAudioMediaTranscoder : public CAssetMediaTranscoder {
public:
    CAssetAudioMediaTranscoder(CAssetTranscoder* transcoder, CAssetAudioReader* reader,
                               CAssetAudioWriter* writer);
    ~CAssetAudioMediaTranscoder() override;

    int Begin() override;
    int End() override;

protected:
    int Transcode(int64_t start, int64_t end, bool last) override;
    const char* GetThreadName() const override { return "CAssetAudioMediaTranscoder::RunTranscode"; }

private:
    CAssetAudioReader* reader;
    CAssetAudioWriter* writer;
};

class CAssetVideoMediaTranscoder : public CAssetMediaTranscoder {
public:
    // Hint of a picture that is decoded but not shown.
    static constexpr int DecodeOnlyHint = INT32_MIN;

    CAssetVideoMediaTranscoder(CAssetTranscoder* transcoder, CAssetVideoReader* reader,
                               CAssetVideoWriter* writer);
    ~CAssetVideoMediaTranscoder() override;

    int Begin() override;
    int End() override;
    // Video always reports every picture.
    void SetReportProgress(bool report) override;

    // The pixel format both sides agree on: the first of 'y416', 'v410',
    // 'v216', 'v210' in both lists, else the writer's first that the reader
    // offers, else the writer's first. 0 when either list is empty.
    static uint32_t NegotiateFormat(const uint32_t* reader, int readerCount, const uint32_t* writer,
                                    int writerCount);

protected:
    int Transcode(int64_t start, int64_t end, bool last) override;
    const char* GetThreadName() const override { return "CAssetVideoMediaTranscoder::RunTranscode"; }

private:
    CAssetVideoReader* reader;
    CAssetVideoWriter* writer;
};

// Reports progress through the segments; subtitles are not written anywhere.
class CAssetSubtitleMediaTranscoder : public CAssetMediaTranscoder {
public:
    CAssetSubtitleMediaTranscoder(CAssetTranscoder* transcoder, CAssetSubtitleReader* reader);
    ~CAssetSubtitleMediaTranscoder() override;

    int Begin() override;
    int End() override;

protected:
    int Transcode(int64_t start, int64_t end, bool last) override;
    const char* GetThreadName() const override { return "CAssetSubtitleMediaTranscoder::RunTranscode"; }

private:
    CAssetSubtitleReader* reader;
};

// Copies media from asset readers to asset writers, one worker thread per
// media, through an optional list of segments, with progress reports.
class CAssetTranscoder : public CObject {
public:
    // Called from the worker threads, possibly at the same time; the result is not used.
    using ProgressCallback = int (*)(void* user, uint32_t state, int64_t time);

    static constexpr uint32_t StateIdle = FourCharCode("idle");
    static constexpr uint32_t StateRun = FourCharCode("run ");
    static constexpr uint32_t StateDone = FourCharCode("done");
    static constexpr uint32_t StateFail = FourCharCode("fail");

    CAssetTranscoder();
    // Stops and joins the workers of a transcode that was not ended.
    ~CAssetTranscoder() override;

    // Missing readers or writers are accepted here and fail at Begin.
    int AddVideo(CAssetVideoReader* reader, CAssetVideoWriter* writer);
    int AddAudio(CAssetAudioReader* reader, CAssetAudioWriter* writer);
    int AddSubtitle(CAssetSubtitleReader* reader);
    // RESULT_ARGUMENT_OUT_OF_RANGE, and nothing added, when either is negative.
    int AddSegment(int64_t start, int64_t duration);
    // With a reference added.
    CList<CAssetTranscoderSegment>* GetSegments();
    // The sum of the segments' durations.
    int64_t GetDuration();
    // Units per second of segment times; 0 or less: each media's own.
    void SetTimeScale(int64_t unitsPerSecond) { timeScale.store(unitsPerSecond); }
    int64_t GetTimeScale() const { return timeScale.load(); }
    int SetProgressCallback(ProgressCallback function, void* user);
    void InternalProgressCallback(uint32_t state, int64_t time);
    // Turns a media transcoder's report into the state the callback gets.
    void HandleTranscodeProgress(CAssetMediaTranscoder* media, int result, int64_t time);

    int Begin();
    int End();
    uint32_t GetState() const { return state.load(std::memory_order_acquire); }

    // The number of segments and one of them with a reference (for the workers).
    int GetSegmentCount();
    int GetSegment(int index, CAssetTranscoderSegment*& segment);

    CAssetTranscoder(const CAssetTranscoder&) = delete;
    CAssetTranscoder& operator=(const CAssetTranscoder&) = delete;

private:
    int AddMedia(CAssetMediaTranscoder* media);

    CList<CAssetMediaTranscoder>* mediaTranscoders;
    std::atomic<int64_t> timeScale{0};
    CList<CAssetTranscoderSegment>* segments;
    std::atomic<ProgressCallback> progressCallback{nullptr};
    std::atomic<void*> userData{nullptr};
    std::atomic<uint32_t> state{StateIdle};
};

// Kept for callers that make one; it reads nothing.
class CAssetTranscodeManager : public CObject {
public:
    CAssetTranscodeManager();
    ~CAssetTranscodeManager() override;

    // RESULT_NULL_POINTER for none, else 0.
    int CreateFromXML(const char* text);
    int CreateFromXML(const CString* text);

private:
    CObject* reference = nullptr;
};

} // namespace Orvelle::Kiv
