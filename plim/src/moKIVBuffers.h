#pragma once

#include <cstdint>
#include <vector>

#include "moAudioCompressor.h"
#include "moVideoCompressor.h"

// One uncompressed frame for the QuickTime writer: its bytes copied or shown
// in place, its duration and time in units of the video timescale.
class moKIVUncompressedVideoBuffer : public moVideoCompressor::EncodedBuffer {
public:
    // With copy false the caller keeps data alive while the buffer lives.
    moKIVUncompressedVideoBuffer(const unsigned char* data, int size, bool copy, uint32_t duration,
                                 int64_t time, int64_t timescale);

    const unsigned char* Data() override { return fData; }
    int DataSize() override { return fSize; }
    bool IsKeyFrame() override { return true; }
    bool CanDropBuffer() override { return false; }
    int Duration() override { return static_cast<int>(fDuration); }
    double BufferTimeInMilliseconds() override { return fMilliseconds; }
    int GetDecoderDescription(zRecord&) override { return -1; }
    unsigned VideoCodecFormat() override { return 0; }
    const zRecord* FrameMetaData() override { return nullptr; }
    // What the frame added to the file once written.
    int CompressedDataSize() override { return fCompressedSize; }
    double DisplayOffsetRelativeToDuration() override { return 0; }
    const char* GetDescription() override { return ""; }
    double DisplayOffsetInMilliseconds() override { return 0; }

    void SetCompressedDataSize(int size) { fCompressedSize = size; }
    int64_t Time() const { return fTime; }

private:
    std::vector<unsigned char> fCopy;
    const unsigned char* fData;
    int fSize;
    uint32_t fDuration;
    int64_t fTime;
    double fMilliseconds;
    int fCompressedSize = 0;
};

// One block of 16-bit PCM.
class moKIVUncompressedAudioBuffer : public moAudioCompressor::EncodedBuffer {
public:
    moKIVUncompressedAudioBuffer(const unsigned char* data, int size, bool copy, double timestamp,
                                 int channels, int sampleRate);

    int CodecType() override { return 0; }
    int PacketCount() override { return 1; }
    int PacketSize(int) override { return fSize; }
    const unsigned char* PacketData(int) override { return fData; }
    double Timestamp() override { return fTimestamp; }
    double DurationMilli() override { return fDuration; }

private:
    std::vector<unsigned char> fCopy;
    const unsigned char* fData;
    int fSize;
    double fTimestamp;
    double fDuration;
};
