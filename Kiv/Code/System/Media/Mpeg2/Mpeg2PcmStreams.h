#pragma once

#include "Media/Mpeg2/Mpeg2AudioStreams.h"

namespace Orvelle::Kiv {

// The LPCM payload of one Blu-ray PES packet ('bpcm'): big-endian samples,
// the channels padded to an even count.
class CMpeg2BluRayPcmSample : public CMpeg2AudioFrameSample {
public:
    // The PCM after the header; without the header's bytes one is made
    // from the format (the first channel assignment of the count).
    CMpeg2BluRayPcmSample(const unsigned char* bytes, int length, int sampleRate, int channels,
                          int bitsPerSample, const unsigned char* header = nullptr);

    using CMpeg2AudioFrameSample::Read;
    using CMpeg2AudioFrameSample::Write;
    // The header and the PCM.
    int GetLength() override;
    int Read(CStream* stream, int length) override;
    int Write(CStream* stream) override;
    const unsigned char* GetHeader() const { return header; }

    // The LPCM bytes after the header, reference for the caller.
    CByteArray* GetPayload() const { return GetSample(); }
    int GetBitsPerSample() const { return bitsPerSample; }
    // Channels as stored: the coded count rounded up to even.
    int GetStoredChannels() const { return (GetChannels() + 1) & ~1; }
    // The PCM of the coded channels alone, the padding channel of an odd
    // count left out; a reference for the caller.
    CByteArray* GetPcm() const;

    // What the four header bytes say: false for a combination that is none.
    static bool GetFormat(const unsigned char* header, int& sampleRate, int& channels, int& bitsPerSample);

private:
    int bitsPerSample;
    unsigned char header[4] = {};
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

// The payload of one Vela LPCM PES packet ('vpcm'): headerless 48 kHz
// audio, eight channels of 32-bit samples to a 32-byte frame.
class CMpeg2VelaPcmSample : public CMpeg2AudioFrameSample {
public:
    static constexpr int kFrameBytes = 32;

    CMpeg2VelaPcmSample(const unsigned char* bytes, int length);

    int GetSampleFrames() const { return GetFrameSamples(); }
};

// One sample per PES packet of Vela LPCM (stream_type 0x83 without an AC-3
// descriptor); one aligned PES packet per sample when fragmenting.
class CMpeg2VelaPcmStream : public CMpeg2ElementaryStream {
public:
    CMpeg2VelaPcmStream();

    int Assemble(bool final) override;
    int Fragment() override;

private:
    long long nextPts = -1;
};

// AES3 channel status of up to eight channels: the 24 status bytes of
// each (AES3 bit 0 of a byte as its most significant bit) and the flag
// byte of each of the 192 frames of a block (bit 7 F, 6 C, 5 U, 4 V).
class CMpeg2Aes3ChannelStatus : public CObject {
public:
    static constexpr int kChannels = 8;
    static constexpr int kFrames = 192;

    // Professional use on every channel, the CRC in place.
    CMpeg2Aes3ChannelStatus();

    // code: AES3 byte 0 bits 6 and 7 (0 not indicated, 1 48 kHz, 2 44.1 kHz, 3 32 kHz).
    int SetSampleFrequency(int channel, int code);
    // Computes the CRC byte and rewrites the channel's frame flags from the block.
    int Insert(int channel);
    // Rebuilds the channel's status bytes from the C flags of its frames.
    int Extract(int channel);

    const unsigned char* GetStatus(int channel) const { return status[channel]; }
    const unsigned char* GetFrameFlags(int channel) const { return flags[channel]; }
    long long GetFrameCounter(int channel) const { return counters[channel]; }

private:
    friend class CMpeg2Aes3Sample;
    long long counters[kChannels] = {};
    unsigned char status[kChannels][24] = {};
    unsigned char flags[kChannels][kFrames] = {};
};

// One SMPTE 302M PES payload ('302m'): the 4-byte AES3 data header and the
// packed subframe pairs, each subframe the audio bits least significant
// first, then V, U, C and F. Converts between that packed form, one 32-bit
// little-endian AES3 subframe word per subframe (time slot n in bit n) and
// interleaved PCM ('twos', 'sowt', 'in24', 'in20', '42ni', '02ni').
class CMpeg2Aes3Sample : public CMpeg2AudioFrameSample {
public:
    CMpeg2Aes3Sample();

    // What the four header bytes say: false for a size that does not fit
    // the payload or a sample size that is none.
    static bool GetFormat(const unsigned char* header, int available, int& channels, int& bitsPerSample);

    int GetChannels() const { return 2 * ((header[2] >> 6) + 1); }
    int SetChannels(int channels);
    int GetBitsPerSample() const { return 16 + 4 * (header[3] >> 4 & 3); }
    int SetBitsPerSample(int bits);
    int GetSubframes() const;
    int GetSampleFrames() const { return GetSubframes() / GetChannels(); }
    const unsigned char* GetHeader() const { return header; }

    // Parses a header and the payload it announces from bytes.
    int SetSample(int length, const unsigned char* bytes);
    // Packed payload -> subframe words into out (at least 8 bytes a pair).
    int GetPayload(CByteArray* out, int& length);
    // Subframe words -> packed payload; the header's size follows.
    int SetPayload(CByteArray* words);
    // Bytes of PCM that GetPayload gives in format; 0 for another format.
    int GetPayloadLength(uint32_t format) const;
    // Packed payload -> interleaved PCM; with 'sowt' and a channel status the
    // status blocks are gathered from the C bits.
    int GetPayload(CMpeg2Aes3ChannelStatus* status, uint32_t format, CByteArray* out, int& length);
    // Interleaved PCM -> packed payload; with a channel status the frames
    // carry its flags, continuing its blocks.
    int SetPayload(CMpeg2Aes3ChannelStatus* status, uint32_t format, CByteArray* pcm);
    // The audio as the reader hands it out: 'sowt' for 16-bit audio, 'in24'
    // otherwise; a new array for the caller, null when it cannot be unpacked.
    CByteArray* GetPcm();

    int GetLength() override;
    using CMpeg2MediaSample::Read;
    using CMpeg2MediaSample::Write;
    int Read(CStream* stream, int length) override;
    int Write(CStream* stream) override;

private:
    int PairBytes() const;
    void Refresh(CByteArray* payload);
    unsigned char header[4] = {};
};

// One sample per PES packet of SMPTE 302M (stream_type 0x06 with a 'BSSD'
// registration); packets that hold no whole payload are passed over.
class CMpeg2Aes3Stream : public CMpeg2ElementaryStream {
public:
    CMpeg2Aes3Stream();

    int Assemble(bool final) override;
    // One aligned PES packet per sample, header and payload.
    int Fragment() override;

private:
    long long nextPts = -1;
};

} // namespace Orvelle::Kiv
