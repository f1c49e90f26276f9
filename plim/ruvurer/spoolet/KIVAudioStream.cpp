#include "KIVAudioStream.h"

#include "KIVMediaPlayer.h"
#include "KIVMovie.h"
#include "KivcoreVideoUtil.h"

KIVAudioStream::KIVAudioStream(const char*, const moMediaRecord& format, KIVMovie* movie)
    : fEncodedFormat(format), fDisplayFormat(format), fMovie(movie) {
    fMovie->AddRef();
    fTimescale = fMovie->GetAudioTimeScale();
    fMovie->CreateAudioStream(-1, &fSegmentStart, &fSegmentStop, kiv_seek::kSynchronous, &fPlayerStream);
    GiveRenderFormat();
}

KIVAudioStream::~KIVAudioStream() {
    fMovie->ReleaseAudioStream(&fPlayerStream);
    fMovie->Release();
}

long long KIVAudioStream::Duration() const {
    return fMovie->GetAudioDuration();
}

void KIVAudioStream::GiveRenderFormat() {
    if (fPlayerStream)
        fPlayerStream->SetAudioRenderFormat(fDisplayFormat.SampleRate(), fDisplayFormat.Channels(),
                                            fDisplayFormat.BitsPerSample());
}

int KIVAudioStream::SetFormat(const moMediaRecord& format) {
    fDisplayFormat = format;
    return 0;
}

int KIVAudioStream::SeekToTime(long long time, unsigned flags) {
    fSeekTime = time;
    if (fSegmentStart != -1) {
        if (!fPlayerStream || time < fSegmentStart || time > fSegmentStop) {
            fMovie->ReleaseAudioStream(&fPlayerStream);
            fMovie->CreateAudioStream(time, &fSegmentStart, &fSegmentStop, flags, &fPlayerStream);
            GiveRenderFormat();
        }
        time -= fSegmentStart;
    }
    if (fPlayerStream) fPlayerStream->SeekAudio(time, flags);
    return 0;
}

int KIVAudioStream::ReadSample(void* buffer, unsigned size, unsigned* outSize, int) {
    if (!outSize) return kiv_result::kNullPointer;
    const int rendered = fPlayerStream ? fPlayerStream->RenderAudioFrame(buffer, size) : -1;
    // Whatever cannot be delivered plays as silence.
    if (rendered < 0 && buffer)
        Orvelle::Kiv::KivcoreVideoUtil::FastMemZero(buffer,
                                                    size > 0x7fffffffu ? 0x7fffffff : static_cast<int>(size));
    return 0;
}
