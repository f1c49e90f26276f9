#pragma once

#include "moMediaRecord.h"
#include "moStream.h"

#include <atomic>
#include <cstdint>

class CoreGraphicsMovie;

// The read stream of a still picture: every read draws the picture as it is
// on disk into the caller's 32-bit buffer (blue, green, red, alpha bytes,
// premultiplied). The sample number follows the file's modification time.
class CoreGraphicsReadStream : public moStream {
public:
    static constexpr int kErrSizeChanged = -2001;
    // How often the file's modification time is looked at, at most.
    static constexpr int64_t kCheckIntervalMicros = 70000;

    explicit CoreGraphicsReadStream(CoreGraphicsMovie& movie);

    long long Timescale() const override { return 40; }
    long long Duration() const override { return 40; }
    int SeekToTime(long long, unsigned) override { return 0; }
    long long SampleForTime(long long time) const override;
    long long CurrentSample() const override {
        const int64_t sample = fSample.load();
        return sample > 0 ? sample : 1;
    }
    int SetFormat(const moMediaRecord& format) override;
    int CanOutputFormat(moMediaRecord& format, bool flag) const override;
    int ReadSample(void* buffer, unsigned size, unsigned* outSize, int flags) override;
    const moMediaRecord& DisplayFormat() const override { return fDisplayFormat; }
    const moMediaRecord& EncodedFormat() const override { return fEncodedFormat; }

private:
    ~CoreGraphicsReadStream() override;

    CoreGraphicsMovie& fMovie;
    moMediaRecord fEncodedFormat;
    moMediaRecord fDisplayFormat;
    // The checks happen in the const sample queries the renderer makes.
    // Asked by every ticker that shows the picture, each on its own thread.
    mutable std::atomic<int64_t> fSample{-1};
    mutable std::atomic<int64_t> fLastCheck{-1};
};
