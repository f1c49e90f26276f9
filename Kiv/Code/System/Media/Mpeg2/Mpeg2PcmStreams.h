#pragma once

#include "Media/Mpeg2/Mpeg2AudioStreams.h"

namespace Orvelle::Kiv {

// The LPCM payload of one Blu-ray PES packet ('bpcm'): big-endian samples,
// the channels padded to an even count.
class CMpeg2BluRayPcmSample : public CMpeg2AudioFrameSample {
public:
    CMpeg2BluRayPcmSample(const unsigned char* bytes, int length, int sampleRate, int channels,
                          int bitsPerSample);

    // The LPCM bytes after the header, reference for the caller.
    CByteArray* GetPayload() const { return GetSample(); }
    int GetBitsPerSample() const { return bitsPerSample; }
    // Channels as stored: the coded count rounded up to even.
    int GetStoredChannels() const { return (GetChannels() + 1) & ~1; }

    // What the four header bytes say: false for a combination that is none.
    static bool GetFormat(const unsigned char* header, int& sampleRate, int& channels, int& bitsPerSample);

private:
    int bitsPerSample;
};

// One sample per PES packet of Blu-ray LPCM (stream_type 0x80). A packet
// without a PTS is timed from the one before by its sample count.
class CMpeg2BluRayPcmStream : public CMpeg2ElementaryStream {
public:
    CMpeg2BluRayPcmStream();

    int Assemble(bool final) override;
    int Fragment() override;

private:
    long long nextPts = -1;
};

// One SMPTE 302M PES payload ('302m'): the 4-byte AES3 data header and the
// packed subframe pairs, each subframe the audio bits least significant
// first, then V, U, C and F.
class CMpeg2Aes3Sample : public CMpeg2AudioFrameSample {
public:
    // bytes: the packed audio after the header.
    CMpeg2Aes3Sample(const unsigned char* header, const unsigned char* bytes, int length);

    // What the four header bytes say: false for a size that does not fit
    // the payload or a sample size that is none.
    static bool GetFormat(const unsigned char* header, int available, int& channels, int& bitsPerSample);
    int GetBitsPerSample() const { return bitsPerSample; }
    // The audio as interleaved PCM: 16-bit little-endian for 16-bit audio,
    // 24-bit big-endian (20-bit audio in its top bits) otherwise; a new
    // array for the caller.
    CByteArray* GetPcm() const;

private:
    int bitsPerSample;
};

// One sample per PES packet of SMPTE 302M (stream_type 0x06 with a 'BSSD'
// registration).
class CMpeg2Aes3Stream : public CMpeg2ElementaryStream {
public:
    CMpeg2Aes3Stream();

    int Assemble(bool final) override;
    int Fragment() override;

private:
    long long nextPts = -1;
};

} // namespace Orvelle::Kiv
