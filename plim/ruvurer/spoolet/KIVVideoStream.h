#pragma once

#include "moMediaRecord.h"
#include "moStream.h"
#include "moXIStreamLoop.h"

#include <cstdint>

class KIVMediaPlayerVideoStream;
class KIVMovie;
class moAppFunctions;

// The read stream of a movie's video track. For a replay recording it maps
// the recording's time onto the segment that holds it and changes player
// stream when a seek leaves the segment.
class KIVVideoStream : public moStream, public moXIStreamLoop {
public:
    KIVVideoStream(const char* name, const moMediaRecord& format, KIVMovie* movie, moAppFunctions& app);

    int Concrete_QueryInterface(const char* name, void** out) override;
    int QueryInterface(const char* name, void** out) override { return moStream::QueryInterface(name, out); }
    int AddRef() override { return moStream::AddRef(); }
    int Release() override { return moStream::Release(); }
    // A single file's loop goes to its player stream; a replay recording's is not used.
    int SetLoop(long long start, long long end) override;

    long long Timescale() const override { return fTimescale; }
    long long Duration() const override;
    int SetFormat(const moMediaRecord& format) override;
    long long SampleForTime(long long time) const override;
    long long CurrentSample() const override { return fCurrentSample; }
    // -2001 while the segment of the time is being opened, else 0.
    int SeekToTime(long long time, unsigned flags) override;
    int ReadSample(void* buffer, unsigned size, unsigned* outSize, int flags) override;
    int CanOutputFormat(moMediaRecord& format, bool flag) const override;
    bool LastSeekRendered() const override { return fLastSeekRendered != 0; }
    bool LastReadWrotePicture() const override { return fLastReadWrote != 0; }
    const moMediaRecord& DisplayFormat() const override { return fDisplayFormat; }
    const moMediaRecord& EncodedFormat() const override { return fEncodedFormat; }

private:
    ~KIVVideoStream() override;
    void GiveRenderFormat();

    moMediaRecord fEncodedFormat;
    moMediaRecord fDisplayFormat;
    int64_t fTimescale = 0;
    double fFramesPerUnit = 0;
    int64_t fSeekTime = 0;
    int64_t fFrameTime = 0;
    int64_t fCurrentSample = -1;
    KIVMovie* fMovie;
    KIVMediaPlayerVideoStream* fPlayerStream = nullptr;
    int64_t fSegmentStart = -1;
    int64_t fSegmentStop = -1;
    unsigned char fLastSeekRendered = 1;
    unsigned char fLastReadWrote = 1;
    unsigned char fSegmentMissing = 0;
    moAppFunctions& fApp;
};
