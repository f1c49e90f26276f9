#include "KIVMediaPlayer.h"

#include "KIVMediaPlayerSegment.h"
#include "KIVPixels.h"
#include "KivcoreCreate.h"
#include "KivcoreVideoUtil.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/CAudioProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "CString.h"
#include "ipp/pkColor.h"
#include "moColourSpace.h"
#include "moMediaRecord.h"
#include "moYCbCrMatrix.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zThread.h"

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned kPollMicros = 1000;

// Sources with alpha decode to 32 bits.
bool IsAlphaFormat(unsigned format) {
    return format == FourCharCode("ap4h") || format == FourCharCode("rle ") || format == FourCharCode(".psd");
}

unsigned TrackFormat(CAssetReader2* reader) {
    RObject<CVideoIndexer> indexer(reader->GetVideoIndexer(0));
    if (indexer == nullptr) return 0;
    RObject<CVideoProperties> properties(indexer->GetProperties());
    return properties != nullptr ? properties->GetFormat() : 0;
}

// The matrix of a decoded picture: the file's colour tag wins (as it does for
// the picture's colour space), then what the decoder read from the stream,
// then the picture's height.
unsigned MatrixOf(CVideoSample* picture, CVideoProperties* properties) {
    unsigned tagged = properties != nullptr ? properties->GetColorSpace() : 0;
    if (!moYCbCrMatrix::IsNamed(tagged)) {
        uint32_t decoded = 0;
        tagged = picture->GetProperty("decode_colorspace", decoded) >= 0 ? decoded : 0;
    }
    return moYCbCrMatrix::For(tagged, properties != nullptr ? properties->GetHeight() : 0);
}

} // namespace

// ---- the player ----

KIVMediaPlayer* KIVMediaPlayer::Create(const char* path, const zRecord&) {
    auto* player = new KIVMediaPlayer;
    if (player->Initialize(path) < 0) {
        delete player;
        return nullptr;
    }
    return player;
}

KIVMediaPlayer::~KIVMediaPlayer() {
    if (fReader != nullptr) fReader->SetProgressFunction(nullptr, nullptr);
}

void KIVMediaPlayer::IndexProgress(double, int state, void* user) {
    static_cast<KIVMediaPlayer*>(user)->fIndexState.store(state);
}

int KIVMediaPlayer::Initialize(const char* path) {
    if (!path || !*path) return kiv_result::kOpenFailed;
    RObject<CString> name;
    CreateStringFromCString(name, path);
    CreateAssetReader(fReader);
    if (name == nullptr || fReader == nullptr) return kiv_result::kMediaFailure;
    // Failure of the index shows only through the progress function: watch it from the start.
    fReader->SetProgressFunction(&KIVMediaPlayer::IndexProgress, this);
    int result = fReader->Open(name);
    if (result < 0) return result;
    while (!fReader->GetIndexerFinished()) {
        if (static_cast<uint32_t>(fIndexState.load()) == CIndexer::StateFail)
            return kiv_result::kMediaFailure;
        zThread::MicroSleep(kPollMicros);
    }
    fReader->SetProgressFunction(nullptr, nullptr);

    if (fReader->GetVideoMediaCount() > 0) {
        KIVMediaPlayerVideoStream* video = CreateVideoStream(nullptr);
        if (!video) return kiv_result::kMediaFailure;
        result = video->create_asset_reader();
        if (result >= 0) {
            fVideoDuration = video->fProperties->GetDuration();
            // A still picture has no duration of its own: it plays for 30 seconds.
            if (fVideoDuration == 0) fVideoDuration = video->fProperties->GetTimeScale() * 30;
        }
        video->Release();
        if (result < 0) return result;
    }
    if (fReader->GetAudioMediaCount() > 0) {
        KIVMediaPlayerAudioStream* audio = CreateAudioStream(nullptr);
        if (!audio) return kiv_result::kMediaFailure;
        fAudioDuration = audio->fReader != nullptr ? audio->fReader->GetDuration() : 0;
        audio->Release();
    }
    return 0;
}

bool KIVMediaPlayer::HasVideo() {
    return fReader != nullptr && fReader->GetVideoMediaCount() > 0;
}

bool KIVMediaPlayer::HasAudio() {
    return fReader != nullptr && fReader->GetAudioMediaCount() > 0;
}

int KIVMediaPlayer::FillVideoDescription(moMediaRecord& format) {
    if (fReader == nullptr) return kiv_result::kMediaFailure;
    RObject<CVideoIndexer> indexer(fReader->GetVideoIndexer(0));
    if (indexer == nullptr) return 0;
    RObject<CVideoProperties> properties(indexer->GetProperties());
    if (properties == nullptr) return 0;
    const int width = properties->GetWidth();
    const int height = properties->GetHeight();
    const int64_t timescale = properties->GetTimeScale();
    const int64_t frame = properties->GetFrameDuration();
    format.SetInt32(kMoType, static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoBytesPerRow, 4 * width);
    format.SetInt64(kMoTimescale, timescale);
    format.SetInt32(kMoColourSpace,
                    static_cast<int>(IsAlphaFormat(properties->GetFormat()) ? moColourSpace::krgba
                                                                            : moColourSpace::k2vuy));
    format.SetFloat(kMoFPS, frame > 0 ? static_cast<float>(static_cast<double>(timescale) / frame) : 0.0f);
    // The file's word, until decoded frames say more.
    format.SetInt32(kMoYCbCrMatrix,
                    static_cast<int>(moYCbCrMatrix::For(properties->GetColorSpace(), height)));
    return 0;
}

KIVMediaPlayerVideoStream* KIVMediaPlayer::CreateVideoStream(KIVMediaPlayerSegment* segment) {
    if (fReader == nullptr) return nullptr;
    auto* stream = new KIVMediaPlayerVideoStream(segment, fReader);
    if (!stream->TakeTrackProperties()) {
        stream->Release();
        return nullptr;
    }
    stream->SignalThread_Start();
    return stream;
}

KIVMediaPlayerAudioStream* KIVMediaPlayer::CreateAudioStream(KIVMediaPlayerSegment* segment) {
    if (fReader == nullptr) return nullptr;
    auto* stream = new KIVMediaPlayerAudioStream(segment, fReader);
    if (!stream->Start(fReader)) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

// ---- the video stream ----

KIVMediaPlayerVideoStream::KIVMediaPlayerVideoStream(KIVMediaPlayerSegment* segment, CAssetReader2* reader)
    : zSignalThread(4), fSegment(segment), fLock(zCritical::Factory(0)), fDecodeLock(zCritical::Factory(0)) {
    if (fSegment) fSegment->AddRef();
    fReader.SafeAcquire(reader);
}

KIVMediaPlayerVideoStream::~KIVMediaPlayerVideoStream() {
    SignalThread_Stop();
    ReleaseDecoder();
    delete fDecodeLock;
    delete fLock;
    fProperties = nullptr;
    fAhead.Clear();
    fShownSample = nullptr;
    fReader = nullptr;
    if (fSegment) fSegment->Release();
}

bool KIVMediaPlayerVideoStream::TakeTrackProperties() {
    RObject<CVideoIndexer> indexer(fReader->GetVideoIndexer(0));
    if (indexer == nullptr) return false;
    fProperties = indexer->GetProperties();
    return fProperties != nullptr;
}

void KIVMediaPlayerVideoStream::ReleaseDecoder() {
    if (fDecoder == nullptr) return;
    fDecoder->End();
    fDecoder = nullptr;
    zAutoCritical lock(fLock);
    fAhead.StopReadingAhead();
}

int KIVMediaPlayerVideoStream::create_asset_reader() {
    fDecoder = fReader->CreateDecompressedVideoReader(0);
    if (fDecoder == nullptr) return kiv_result::kMediaFailure;
    const bool alpha = IsAlphaFormat(TrackFormat(fReader));
    {
        // Rendering reads it on other threads.
        zAutoCritical lock(fLock);
        fDecodedPixelFormat = alpha ? moColourSpace::krgba : moColourSpace::k2vuy;
    }
    int result = fDecoder->SetFormat(alpha ? FourCharCode("BGRA") : FourCharCode("UYVY"));
    if (result >= 0) result = fDecoder->Begin();
    if (result >= 0) {
        // The file was indexed before the player existed: this returns at once.
        while (!fDecoder->GetIndexerCompleted())
            zThread::MicroSleep(kPollMicros);
        RObject<CVideoProperties> output(fDecoder->GetProperties());
        RObject<CVideoProperties> copy;
        if (output != nullptr) CreateVideoProperties(copy, output);
        if (copy == nullptr) {
            result = kiv_result::kMediaFailure;
        } else {
            zAutoCritical lock(fLock);
            fProperties = copy;
        }
    }
    if (result < 0) {
        ReleaseDecoder();
        zAutoCritical lock(fLock);
        fProperties = nullptr;
    }
    return result;
}

int KIVMediaPlayerVideoStream::SetVideoRenderFormat(int width, int height, unsigned pixelFormat,
                                                    int bytesPerRow) {
    zAutoCritical lock(fLock);
    fRenderWidth = width;
    fRenderHeight = height;
    fRenderPixelFormat = pixelFormat;
    fRenderBytesPerRow = bytesPerRow;
    return 0;
}

void KIVMediaPlayerVideoStream::SeekVideo(int64_t time, unsigned flags) {
    {
        zAutoCritical lock(fLock);
        fRequestedTime = time;
    }
    if (!(flags & kiv_seek::kSynchronous)) {
        SignalThread_Signal();
        return;
    }
    {
        zAutoCritical decoding(fDecodeLock);
        // Only as far as the requested frame: the frames after it come on the
        // decoding thread. A seek and a read-ahead's worth of passes at most.
        for (size_t pass = 0; pass < kFramesAhead + 2; ++pass) {
            {
                zAutoCritical lock(fLock);
                const int64_t target = TargetFor(fRequestedTime);
                if (fAhead.Find(target)) break;
                // The loop's start is read on the decoding thread.
                const FrameAhead::Step step = fAhead.Next(target);
                if (step != FrameAhead::Step::kSeek && step != FrameAhead::Step::kReadNext) break;
            }
            if (!DecodePass()) break;
        }
        if (flags & kiv_seek::kReleaseDecoder) {
            ReleaseDecoder();
            return;
        }
    }
    SignalThread_Signal();
}

void KIVMediaPlayerVideoStream::SignalThread_Tick() {
    // One step a tick, so a new request or a stop is seen between frames.
    bool worked = false;
    {
        zAutoCritical decoding(fDecodeLock);
        worked = DecodePass();
    }
    if (worked && SignalThread_Running()) SignalThread_Signal();
}

// Called with the lock held.
int64_t KIVMediaPlayerVideoStream::TargetFor(int64_t time) const {
    if (fProperties == nullptr) return time;
    // At or past the end the last frame shows.
    const int64_t last = fProperties->GetDuration() - fProperties->GetFrameDuration();
    return last < time ? last : time;
}

// Called with the decode lock held.
bool KIVMediaPlayerVideoStream::DecodePass() {
    int64_t target = 0;
    int64_t loopStart = -1;
    FrameAhead::Step step = FrameAhead::Step::kIdle;
    {
        zAutoCritical lock(fLock);
        if (fRequestedTime < 0) return false;
        target = TargetFor(fRequestedTime);
        fAhead.DropBefore(target);
        step = fAhead.Next(target);
        loopStart = fAhead.LoopStart();
    }
    if (step == FrameAhead::Step::kIdle) return false;
    const bool loop = step == FrameAhead::Step::kSeekLoop || step == FrameAhead::Step::kReadNextLoop;
    int result = 0;
    if (fDecoder == nullptr) {
        result = create_asset_reader();
        // A new decoder starts from nothing.
        if (result >= 0) step = loop ? FrameAhead::Step::kSeekLoop : FrameAhead::Step::kSeek;
    }
    const bool seeks = step == FrameAhead::Step::kSeek || step == FrameAhead::Step::kSeekLoop;
    const int64_t from = step == FrameAhead::Step::kSeekLoop ? loopStart : target;
    CVideoSample* picture = nullptr;
    if (result >= 0 && seeks) result = fDecoder->Seek(from, 0);
    if (result >= 0) result = fDecoder->ReadSample(picture);
    RObject<CVideoSample> held(picture);
    zAutoCritical lock(fLock);
    if (step == FrameAhead::Step::kSeek) fAhead.Clear();
    if (result >= 0 && held != nullptr) {
        int64_t start = held->GetCompositionTime();
        int64_t duration = held->GetCompositionDuration();
        // The first picture of a file may start after the time sought: it is
        // the one shown from that time on, or the seek would be made again.
        if (seeks && start > from) {
            duration += start - from;
            start = from;
        }
        if (loop)
            fAhead.AddToLoop(step == FrameAhead::Step::kSeekLoop, loopStart, start, duration, held);
        else
            fAhead.Add(start, duration, held);
    } else if (loop)
        fAhead.MarkLoopEnd(loopStart);
    else if (result >= 0 || fAhead.Count() > 0)
        fAhead.MarkEnd();
    else
        fAhead.MarkFailed(target);
    return true;
}

void KIVMediaPlayerVideoStream::SetVideoLoop(int64_t start, int64_t end) {
    {
        zAutoCritical lock(fLock);
        if (!fAhead.SetLoop(start, end)) return;
    }
    // The loop's start may be wanted already.
    SignalThread_Signal();
}

int KIVMediaPlayerVideoStream::RenderVideoFrame(void* buffer, unsigned) {
    bool ready = false;
    RObject<CVideoSample> sample;
    int width = 0, height = 0, rowBytes = 0;
    unsigned pixelFormat = 0, decoded = 0, matrix = 0;
    RObject<CVideoProperties> properties;
    {
        zAutoCritical lock(fLock);
        // A time past the end is served by the last frame: look for the target, not the time.
        const int64_t target = TargetFor(fRequestedTime);
        if (const auto* found = fAhead.Find(target)) {
            sample = *found;
            ready = true;
        } else if (const auto* earlier = fAhead.LatestBefore(target)) {
            // The newest picture decoded so far while the decoder catches up;
            // at the end of the file it is the last one there is.
            sample = *earlier;
            ready = fAhead.AtEnd();
        } else {
            // Until the frame is decoded, the one shown last stays.
            sample = fShownSample;
        }
        fShownSample = sample;
        width = fRenderWidth;
        height = fRenderHeight;
        rowBytes = fRenderBytesPerRow;
        pixelFormat = fRenderPixelFormat;
        decoded = fDecodedPixelFormat;
        properties = fProperties;
    }
    if (sample == nullptr) return kNothing;
    matrix = MatrixOf(sample, properties);
    {
        zAutoCritical lock(fLock);
        fLatestMatrix = matrix;
    }
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr) return kNothing;
    RObject<CLockedDataReference> locked;
    CreateLockedDataReference(locked, reference);
    const unsigned char* data = locked != nullptr ? locked->GetData() : nullptr;
    int result = 0;
    if (!data || !buffer) {
        result = kiv_result::kMediaFailure;
    } else {
        const int stride = locked->GetStride();
        // Never read past the decoded picture, whatever size the caller asks for.
        const int bytesPerPixel = decoded == moColourSpace::krgba ? 4 : 2;
        const int sourceWidth = stride > 0 ? stride / bytesPerPixel : 0;
        const int sourceHeight = stride > 0 ? locked->GetLength() / stride : 0;
        if (width > sourceWidth) width = sourceWidth;
        if (height > sourceHeight) height = sourceHeight;
        if (width <= 0 || height <= 0) {
            result = kiv_result::kMediaFailure;
        } else if (moColourSpace::IsYUVFormat(static_cast<int>(pixelFormat))) {
            if (decoded == moColourSpace::k2vuy)
                KivcoreVideoUtil::FastCopyYUV(data, width, height, stride, buffer, rowBytes);
            else
                KivcoreVideoUtil::ConvertRGB32To2VUY(data, stride, width, height, buffer, rowBytes);
        } else if (decoded == moColourSpace::k2vuy && matrix == moYCbCrMatrix::k709) {
            pkCbYCr422ToBGRA(data, stride, static_cast<unsigned char*>(buffer), rowBytes, {width, height},
                             255, pkMatrix709);
        } else if (decoded == moColourSpace::k2vuy) {
            KivcoreVideoUtil::Convert2VUYToRGB32(data, stride, width, height, buffer, rowBytes);
        } else if (pixelFormat == moColourSpace::kRGBA) {
            if (KIVPixels::PremultiplyAlphaLast(data, stride, buffer, rowBytes, width, height) != 0)
                result = kiv_result::kMediaFailure;
        } else {
            KivcoreVideoUtil::FastCopyRGB32(data, width, height, stride, buffer, rowBytes);
        }
    }
    if (result < 0) return ready ? result : kNothing;
    return ready ? kRendered : kEarlierFrame;
}

unsigned KIVMediaPlayerVideoStream::YCbCrMatrix() {
    zAutoCritical lock(fLock);
    if (fLatestMatrix != 0) return fLatestMatrix;
    return moYCbCrMatrix::For(fProperties != nullptr ? fProperties->GetColorSpace() : 0,
                              fProperties != nullptr ? fProperties->GetHeight() : 0);
}

bool KIVMediaPlayerVideoStream::HasVideo() {
    zAutoCritical lock(fLock);
    return fProperties != nullptr;
}

int KIVMediaPlayerVideoStream::GetWidth() {
    zAutoCritical lock(fLock);
    return fProperties != nullptr ? fProperties->GetWidth() : 0;
}

int KIVMediaPlayerVideoStream::GetHeight() {
    zAutoCritical lock(fLock);
    return fProperties != nullptr ? fProperties->GetHeight() : 0;
}

int64_t KIVMediaPlayerVideoStream::GetVideoTimeScale() {
    zAutoCritical lock(fLock);
    return fProperties != nullptr ? fProperties->GetTimeScale() : 0;
}

double KIVMediaPlayerVideoStream::GetFPS() {
    zAutoCritical lock(fLock);
    if (fProperties == nullptr || fProperties->GetFrameDuration() <= 0) return 0;
    return static_cast<double>(fProperties->GetTimeScale()) /
           static_cast<double>(fProperties->GetFrameDuration());
}

int64_t KIVMediaPlayerVideoStream::GetVideoDuration() {
    zAutoCritical lock(fLock);
    if (fProperties == nullptr) return 0;
    const int64_t duration = fProperties->GetDuration();
    return duration != 0 ? duration : fProperties->GetTimeScale() * 30;
}

// ---- the audio stream ----

KIVMediaPlayerAudioStream::KIVMediaPlayerAudioStream(KIVMediaPlayerSegment* segment, CAssetReader2*)
    : fSegment(segment) {
    if (fSegment) fSegment->AddRef();
}

KIVMediaPlayerAudioStream::~KIVMediaPlayerAudioStream() {
    if (fReader != nullptr) fReader->End();
    fReader = nullptr;
    fProperties = nullptr;
    if (fSegment) fSegment->Release();
}

bool KIVMediaPlayerAudioStream::Start(CAssetReader2* reader) {
    fReader = reader->CreateDecompressedStereoAudioReader(FourCharCode("sowt"), 44100);
    if (fReader == nullptr) return false;
    if (fReader->Begin() < 0) {
        // The stream stays, silent: every render fails and its reader fills silence.
        fReader = nullptr;
        fProperties = nullptr;
        return true;
    }
    while (!fReader->GetIndexerCompleted())
        zThread::MicroSleep(kPollMicros);
    fProperties = fReader->GetProperties();
    return fProperties != nullptr;
}

int KIVMediaPlayerAudioStream::SetAudioRenderFormat(int sampleRate, int channels, int bitsPerSample) {
    fSampleRate = sampleRate;
    fChannels = channels;
    fBitsPerSample = bitsPerSample;
    return 0;
}

void KIVMediaPlayerAudioStream::SeekAudio(int64_t position, unsigned flags) {
    if (fProperties == nullptr) return;
    fPosition = position;
    fSilent = (flags & kiv_seek::kSilent) ? 1 : 0;
}

int KIVMediaPlayerAudioStream::RenderAudioFrame(void* buffer, unsigned size) {
    if (fSampleRate == 0 || fSilent || fReader == nullptr || !buffer) return kiv_result::kMediaFailure;
    const int result = fReader->Seek(fPosition, 0);
    if (result < 0) return result;
    int frames = 0;
    const int capacity = size > 0x7fffffffu ? 0x7fffffff : static_cast<int>(size);
    return fReader->ReadSamples(static_cast<unsigned char*>(buffer), capacity, capacity / 4, &frames);
}

bool KIVMediaPlayerAudioStream::HasAudio() {
    return fProperties != nullptr;
}

int KIVMediaPlayerAudioStream::GetChannelCount() {
    return fProperties != nullptr ? fProperties->GetChannels() : 0;
}

int KIVMediaPlayerAudioStream::GetSampleRate() {
    return fProperties != nullptr ? fProperties->GetSampleRate() : 0;
}

int KIVMediaPlayerAudioStream::GetBitsPerSample() {
    return fProperties != nullptr ? fProperties->GetBitsPerSample() : 0;
}

int64_t KIVMediaPlayerAudioStream::GetAudioTimeScale() {
    return fProperties != nullptr ? fProperties->GetTimeScale() : 0;
}

int64_t KIVMediaPlayerAudioStream::GetAudioDuration() {
    return fReader != nullptr ? fReader->GetDuration() : 0;
}
