#include "KIVVideoStream.h"

#include "KIVMediaPlayer.h"
#include "KIVMovie.h"
#include "moAppFunctions.h"
#include "moColourSpace.h"
#include "moYCbCrMatrix.h"

KIVVideoStream::KIVVideoStream(const char*, const moMediaRecord& format, KIVMovie* movie, moAppFunctions& app)
    : fEncodedFormat(format), fDisplayFormat(format), fMovie(movie), fApp(app) {
    fMovie->AddRef();
    fTimescale = fMovie->GetVideoTimeScale();
    fMovie->CreateVideoStream(-1, &fSegmentStart, &fSegmentStop, kiv_seek::kSynchronous, &fPlayerStream);
    if (static_cast<unsigned>(fEncodedFormat.MediaType()) == kMoVideo && fTimescale > 0)
        fFramesPerUnit = fEncodedFormat.AsFloat(kMoFPS, 0) / static_cast<double>(fTimescale);
}

KIVVideoStream::~KIVVideoStream() {
    fMovie->ReleaseVideoStream(&fPlayerStream);
    fMovie->Release();
}

int KIVVideoStream::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "moXIStreamLoop"))
        return GetInterface(static_cast<moXIStreamLoop*>(this), out);
    return moStream::Concrete_QueryInterface(name, out);
}

int KIVVideoStream::SetLoop(long long start, long long end) {
    if (fSegmentStart != -1 || !fPlayerStream) return -1;
    fPlayerStream->SetVideoLoop(start, end);
    return 0;
}

long long KIVVideoStream::Duration() const {
    return fMovie->GetVideoDuration();
}

void KIVVideoStream::GiveRenderFormat() {
    if (fPlayerStream)
        fPlayerStream->SetVideoRenderFormat(fDisplayFormat.Width(), fDisplayFormat.Height(),
                                            static_cast<unsigned>(fDisplayFormat.ColourSpace()),
                                            fDisplayFormat.BytesPerRow());
}

int KIVVideoStream::SetFormat(const moMediaRecord& format) {
    fDisplayFormat = format;
    GiveRenderFormat();
    return 0;
}

long long KIVVideoStream::SampleForTime(long long time) const {
    if (static_cast<unsigned>(fEncodedFormat.MediaType()) == kMoAudio) return time;
    // The latest seek went back before the frame last read: that frame is still the one shown.
    if (fSeekTime < time && time < fFrameTime) return fCurrentSample;
    return static_cast<long long>(static_cast<double>(time) * fFramesPerUnit);
}

int KIVVideoStream::SeekToTime(long long time, unsigned flags) {
    fSeekTime = time;
    fSegmentMissing = 0;
    int status = 0;
    if (fSegmentStart != -1) {
        if (!fPlayerStream || time < fSegmentStart || time > fSegmentStop) {
            fMovie->ReleaseVideoStream(&fPlayerStream);
            status = fMovie->CreateVideoStream(time, &fSegmentStart, &fSegmentStop, flags, &fPlayerStream);
            GiveRenderFormat();
        }
        time -= fSegmentStart;
    }
    if (fPlayerStream)
        fPlayerStream->SeekVideo(time, flags);
    else if (status == kiv_result::kNoSegment)
        fSegmentMissing = 1;
    return status == kiv_result::kSegmentLoading ? kiv_result::kNotReady : 0;
}

int KIVVideoStream::ReadSample(void* buffer, unsigned size, unsigned* outSize, int) {
    if (!outSize) return kiv_result::kNullPointer;
    if (static_cast<unsigned>(fEncodedFormat.MediaType()) != kMoVideo) return 0;
    fFrameTime = fSeekTime;
    fCurrentSample = static_cast<int64_t>(static_cast<double>(fSeekTime) * fFramesPerUnit);
    if (fPlayerStream) {
        const int result = fPlayerStream->RenderVideoFrame(buffer, size);
        fLastSeekRendered = result == KIVMediaPlayerVideoStream::kEarlierFrame ||
                                    result == KIVMediaPlayerVideoStream::kNothing
                                ? 0
                                : 1;
        fLastReadWrote = result != KIVMediaPlayerVideoStream::kNothing ? 1 : 0;
        fDisplayFormat.SetInt32(kMoYCbCrMatrix, static_cast<int>(fPlayerStream->YCbCrMatrix()));
    } else if (fSegmentMissing) {
        fLastSeekRendered = 1;
        fLastReadWrote = 1;
        fApp.DrawPlimResourceImage(1, buffer, size, fDisplayFormat.Width(), fDisplayFormat.Height(),
                                   fDisplayFormat.BytesPerRow());
    } else {
        fLastSeekRendered = 0;
        fLastReadWrote = 0;
    }
    return 0;
}

int KIVVideoStream::CanOutputFormat(moMediaRecord& format, bool) const {
    if (static_cast<unsigned>(format.MediaType()) != kMoVideo) return -1;
    const int width = format.Width();
    const int height = format.Height();
    if ((width != 0 && width != fEncodedFormat.Width()) || (height != 0 && height != fEncodedFormat.Height()))
        return -1;
    const unsigned colour = static_cast<unsigned>(format.ColourSpace());
    if (static_cast<unsigned>(fEncodedFormat.ColourSpace()) == moColourSpace::krgba &&
        colour != moColourSpace::krgba)
        return -1;
    if (colour != moColourSpace::krgb_ && colour != moColourSpace::kRGBA && colour != moColourSpace::krgba &&
        colour != moColourSpace::k2vuy)
        return -1;
    return 0;
}
