#pragma once

// The decoding core of the media-file plug-in: one media file opened through
// the media library's asset reader, and the streams that decode its pictures
// and mix its sound for one reader each.
#include "KIVFrameAhead.h"
#include "RObject.h"
#include "zRefCount.h"
#include "zSignalThread.h"

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {
class CAssetAudioComposition;
class CAssetReader2;
class CAssetVideoDecompressor;
class CAudioProperties;
class CVideoProperties;
class CVideoSample;
} // namespace Orvelle::Kiv

class KIVMediaPlayerSegment;
class KIVMediaPlayerVideoStream;
class KIVMediaPlayerAudioStream;
class moMediaRecord;
class zCritical;
class zRecord;

// Result codes shared by the player, the movie and the read streams.
namespace kiv_result {
constexpr int kNotMine = -1254;        // the file is not this plug-in's
constexpr int kNotSupported = -28;     // writing and summaries
constexpr int kOpenFailed = -1;        // no segment / open failure
constexpr int kNoSegment = -1303;      // no replay segment at the time, or its file failed
constexpr int kSegmentLoading = -1304; // the segment is being opened elsewhere
constexpr int kNotReady = -2001;       // the frame is not decoded yet
constexpr int kNullPointer = -22;
constexpr int kMediaFailure = -19000; // the media library failed
} // namespace kiv_result

// Seek flags passed down from the read streams.
namespace kiv_seek {
constexpr unsigned kReleaseDecoder = 0x02; // after a synchronous decode, release the decoder
constexpr unsigned kSynchronous = 0x10;    // open and decode on the calling thread
constexpr unsigned kSilent = 0x20;         // audio reads fail until the next seek without it
} // namespace kiv_seek

class KIVMediaPlayer {
public:
    // Opens and indexes the file; null when that fails. The settings are not read.
    static KIVMediaPlayer* Create(const char* path, const zRecord& settings);
    ~KIVMediaPlayer();
    KIVMediaPlayer(const KIVMediaPlayer&) = delete;
    KIVMediaPlayer& operator=(const KIVMediaPlayer&) = delete;

    bool HasVideo();
    bool HasAudio();
    // 0; -19000 without a reader. Left unchanged when track 0 has no indexer.
    int FillVideoDescription(moMediaRecord& format);
    // A new stream with one reference for the caller, or null.
    KIVMediaPlayerVideoStream* CreateVideoStream(KIVMediaPlayerSegment* segment);
    KIVMediaPlayerAudioStream* CreateAudioStream(KIVMediaPlayerSegment* segment);

    int64_t VideoDuration() const { return fVideoDuration; }
    int64_t AudioDuration() const { return fAudioDuration; }

private:
    KIVMediaPlayer() = default;
    int Initialize(const char* path);
    static void IndexProgress(double fraction, int state, void* user);

    Orvelle::Kiv::RObject<Orvelle::Kiv::CAssetReader2> fReader;
    int64_t fVideoDuration = 0;
    int64_t fAudioDuration = 0;
    // The indexer's latest state, as reported to the progress function.
    std::atomic<int> fIndexState{0};
};

// The pictures of video track 0: decoded on a thread of its own a few frames
// ahead of the latest requested time, so that a stream played forward finds
// its next picture decoded; converted to the caller's pixel format on request.
class KIVMediaPlayerVideoStream : public zSignalThread, public zRefCount {
public:
    KIVMediaPlayerVideoStream(KIVMediaPlayerSegment* segment, Orvelle::Kiv::CAssetReader2* reader);
    ~KIVMediaPlayerVideoStream() override;

    int SetVideoRenderFormat(int width, int height, unsigned pixelFormat, int bytesPerRow);
    void SeekVideo(int64_t time, unsigned flags);
    // The stream plays [start, end) over and over (an end not after the start:
    // it does not loop): the first frames of the loop are kept decoded as its
    // end comes near, so that the time going back finds its picture.
    void SetVideoLoop(int64_t start, int64_t end);
    // Frames kept decoded after the requested one.
    static constexpr size_t kFramesAhead = 6;
    enum { kRendered = 0, kEarlierFrame = 1, kNothing = 2 };
    // kRendered: the requested frame was written; kEarlierFrame: an earlier
    // frame was written, the requested one is not decoded yet; kNothing:
    // nothing was written; -19000 failure. The buffer holds height rows of the
    // render format's bytes per row.
    int RenderVideoFrame(void* buffer, unsigned size);
    // The Y'CbCr matrix of the frame last decoded ('r709' or 'r601'): the
    // file's colour tag, else the decoder's, else by the picture's height.
    unsigned YCbCrMatrix();

    bool HasVideo();
    int GetWidth();
    int GetHeight();
    int64_t GetVideoTimeScale();
    double GetFPS();
    int64_t GetVideoDuration();

    // Sets the decoder up (on first need and after a release).
    int create_asset_reader();
    void SignalThread_Tick() override;

private:
    friend class KIVMediaPlayer;
    // Takes the properties of video track 0 from its indexer; false without one.
    bool TakeTrackProperties();
    void ReleaseDecoder();
    // One decoder step towards the requested frame and the frames after it:
    // false when there was nothing to do.
    bool DecodePass();
    // The time a decode pass works towards for a requested time.
    int64_t TargetFor(int64_t time) const;

    KIVMediaPlayerSegment* fSegment;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAssetReader2> fReader;
    int fRenderWidth = 0;
    int fRenderHeight = 0;
    unsigned fRenderPixelFormat = 0;
    int fRenderBytesPerRow = 0;
    zCritical* fLock;
    // Keeps decode passes (and the release of the decoder) from overlapping.
    zCritical* fDecodeLock;
    int64_t fRequestedTime = -1;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CVideoProperties> fProperties;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAssetVideoDecompressor> fDecoder;
    unsigned fDecodedPixelFormat = 0;
    using FrameAhead = KIVFrameAhead<Orvelle::Kiv::RObject<Orvelle::Kiv::CVideoSample>>;
    // Guarded by fLock: the decoded pictures, and the one written last.
    FrameAhead fAhead{kFramesAhead};
    Orvelle::Kiv::RObject<Orvelle::Kiv::CVideoSample> fShownSample;
    // The matrix of the picture written last (fLock).
    unsigned fLatestMatrix = 0;
};

// All audio tracks mixed to interleaved stereo 16-bit little-endian samples
// at 44,100 Hz, read from a stored position.
class KIVMediaPlayerAudioStream : public zRefCount {
public:
    KIVMediaPlayerAudioStream(KIVMediaPlayerSegment* segment, Orvelle::Kiv::CAssetReader2* reader);
    ~KIVMediaPlayerAudioStream() override;

    int SetAudioRenderFormat(int sampleRate, int channels, int bitsPerSample);
    void SeekAudio(int64_t position, unsigned flags);
    // The reader's result (not negative on success), or -19000.
    int RenderAudioFrame(void* buffer, unsigned size);

    bool HasAudio();
    int GetChannelCount();
    int GetSampleRate();
    int GetBitsPerSample();
    int64_t GetAudioTimeScale();
    int64_t GetAudioDuration();

private:
    friend class KIVMediaPlayer;
    // False when the stream cannot be used at all.
    bool Start(Orvelle::Kiv::CAssetReader2* reader);

    KIVMediaPlayerSegment* fSegment;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAssetAudioComposition> fReader;
    Orvelle::Kiv::RObject<Orvelle::Kiv::CAudioProperties> fProperties;
    int fSampleRate = 0;
    int fChannels = 0;
    int fBitsPerSample = 0;
    std::atomic<int64_t> fPosition{0};
    std::atomic<unsigned char> fSilent{0};
};
