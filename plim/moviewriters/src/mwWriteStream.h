#pragma once

// The write streams of a writing movie: each encodes what the output
// consumers write into it and hands the packets to the movie's outputs.
#include "moMediaRecord.h"
#include "moStream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class mwAudioEncoder;
class mwVideoEncoder;
class mwWriteMovie;
struct mwPacket;

class mwWriteStream : public moStream {
public:
    static constexpr int kErrNotSupported = -28;
    // A write after the movie went away.
    static constexpr int kErrNotWriting = -1;

    mwWriteStream(mwWriteMovie* movie, const moMediaRecord& encoded);
    ~mwWriteStream() override;

    const moMediaRecord& DisplayFormat() const override { return fSource; }
    const moMediaRecord& EncodedFormat() const override { return fEncoded; }
    int SetFormat(const moMediaRecord& format) override;
    int WriteSample(void* data, unsigned size, long long time, unsigned sampleCount, long long duration,
                    zRecord& metadata) override;
    using moStream::WriteSample;
    int GetLastStatistics(mo_perf_stats& out) const override;
    int GetOutputStatistics(mo_output_statistics& out) override;
    bool OutputDoesAutoReconnectOnError(int error) const override;
    long long Timescale() const override;

    // The movie is going away: later writes fail.
    void Detach() { fMovie = nullptr; }
    // Encodes what the encoder still holds and hands it on.
    virtual int Flush() = 0;
    // The next picture is one a new output can start from (video only).
    virtual void RequestKeyFrame() {}
    // Track layout for the outputs.
    virtual const struct mwTrackSetup& Setup() const = 0;

protected:
    // Encodes one block of the source format into packets.
    virtual int encode(const void* data, unsigned size, long long time, unsigned count,
                       std::vector<std::shared_ptr<const mwPacket>>& out) = 0;
    virtual int take_format(const moMediaRecord& format) = 0;
    int deliver(std::vector<std::shared_ptr<const mwPacket>>& packets, zRecord& errorRecord);

    std::atomic<mwWriteMovie*> fMovie;
    moMediaRecord fEncoded;
    moMediaRecord fSource;
    std::mutex fLock; // the encoder and the counters

private:
    long long fSamples = 0;
    long long fBytes = 0;
    double fWriteMicros = 0.0;
    // Bits per second over the last whole second.
    long long fWindowStart = 0;
    long long fWindowBytes = 0;
    double fRate = 0.0;
};

class mwVideoStream : public mwWriteStream {
public:
    mwVideoStream(mwWriteMovie* movie, const moMediaRecord& encoded);
    ~mwVideoStream() override;
    // 0, -28 for a codec other than H.264, -1302 when the encoder refuses the settings.
    int Open();
    int CanOutputFormat(moMediaRecord& format, bool flag) const override;
    int Flush() override;
    void RequestKeyFrame() override;
    const mwTrackSetup& Setup() const override;

protected:
    int encode(const void* data, unsigned size, long long time, unsigned count,
               std::vector<std::shared_ptr<const mwPacket>>& out) override;
    int take_format(const moMediaRecord& format) override;

private:
    std::unique_ptr<mwVideoEncoder> fEncoder;
    long long fSourceTimescale = 0;
};

class mwAudioStream : public mwWriteStream {
public:
    mwAudioStream(mwWriteMovie* movie, const moMediaRecord& encoded);
    ~mwAudioStream() override;
    // 0, or -28 for a codec other than AAC or a layout it cannot encode.
    int Open();
    int CanOutputFormat(moMediaRecord& format, bool flag) const override;
    int Flush() override;
    const mwTrackSetup& Setup() const override;

protected:
    int encode(const void* data, unsigned size, long long time, unsigned count,
               std::vector<std::shared_ptr<const mwPacket>>& out) override;
    int take_format(const moMediaRecord& format) override;

private:
    std::unique_ptr<mwAudioEncoder> fEncoder;
};
