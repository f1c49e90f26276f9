#pragma once

#include "moMediaRecord.h"
#include "moStream.h"

#include <cstdint>

class KIVMediaPlayerAudioStream;
class KIVMovie;

// The read stream of a movie's audio track: stereo 16-bit samples at
// 44,100 Hz, silence wherever no player stream can deliver.
class KIVAudioStream : public moStream {
public:
    KIVAudioStream(const char* name, const moMediaRecord& format, KIVMovie* movie);

    long long Timescale() const override { return fTimescale; }
    long long Duration() const override;
    int SetFormat(const moMediaRecord& format) override;
    long long SampleForTime(long long time) const override { return time; }
    long long CurrentSample() const override { return fSeekTime; }
    int SeekToTime(long long time, unsigned flags) override;
    int ReadSample(void* buffer, unsigned size, unsigned* outSize, int flags) override;
    int CanOutputFormat(moMediaRecord&, bool) const override { return -1; }
    const moMediaRecord& DisplayFormat() const override { return fDisplayFormat; }
    const moMediaRecord& EncodedFormat() const override { return fEncodedFormat; }

private:
    ~KIVAudioStream() override;
    void GiveRenderFormat();

    moMediaRecord fEncodedFormat;
    moMediaRecord fDisplayFormat;
    int64_t fTimescale = 0;
    int64_t fSeekTime = 0;
    KIVMovie* fMovie;
    KIVMediaPlayerAudioStream* fPlayerStream = nullptr;
    int64_t fSegmentStart = -1;
    int64_t fSegmentStop = -1;
};
