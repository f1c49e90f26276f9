#pragma once

#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg2ElementaryPacketPayload;
class CMpeg2DvdPcmSubstream;

// One frame of a framed audio stream: its bytes and what its header says.
class CMpeg2AudioFrameSample : public CMpeg2MediaSample {
public:
    CMpeg2AudioFrameSample(uint32_t type, const unsigned char* bytes, int length, int sampleRate,
                           int channels, int frameSamples);
    ~CMpeg2AudioFrameSample() override;

    int GetLength() override;
    using CMpeg2MediaSample::Read;
    using CMpeg2MediaSample::Write;
    int Read(CStream* stream, int length) override;
    int Write(CStream* stream) override;

    // The whole frame, header included, with a reference for the caller.
    CByteArray* GetSample() const { return AddReference(frame); }
    int GetSampleRate() const { return sampleRate; }
    int GetChannels() const { return channels; }
    // Audio samples per channel that the frame decodes to.
    int GetFrameSamples() const { return frameSamples; }

protected:
    // Takes bytes (a reference added) as the frame in place of the old one.
    void ReplaceFrame(CByteArray* bytes, int rate, int channelCount, int samples);

private:
    CByteArray* frame = nullptr;
    int sampleRate;
    int channels;
    int frameSamples;
};

// An MPEG audio frame ('mpga').
class CMpeg2AudioSample : public CMpeg2AudioFrameSample {
public:
    // How a frame search takes a frame that no next header confirms: any
    // (loose), only one that ends the data (end), none (next).
    enum Alignment { AlignmentLoose, AlignmentEnd, AlignmentNext };

    // By bitrate_index, in bit/s; free format and index 15 are 0.
    static const int Mpeg1Layer1BitRate[16];
    static const int Mpeg1Layer2BitRate[16];
    static const int Mpeg1Layer3BitRate[16];
    static const int Mpeg2Layer1BitRate[16];
    static const int Mpeg2Layer23BitRate[16];

    CMpeg2AudioSample(const unsigned char* bytes, int length, int sampleRate, int channels, int frameSamples);
    // An empty frame, for Read or SetSample.
    CMpeg2AudioSample();

    // The frame length that four header bytes give; 0 for bytes that are no
    // valid header. The other values are filled for a valid one.
    static int GetFrameLength(const unsigned char* header, int& sampleRate, int& channels, int& frameSamples);
    // The bit rate (bit/s) that four header bytes give; 0 for no valid header.
    static int GetBitRate(const unsigned char* header);
    // The 12-bit syncword (MPEG-2.5's 11 bits are not one).
    static bool HasSyncWord(const unsigned char* header);
    // 1, 2 or 3 for Layer I, II, III; 0 for the reserved code.
    static int GetLayer(const unsigned char* header);
    // 384, 1152 or 576 (Layer III of MPEG-2): the samples a frame of the header holds; 0 for no layer.
    static int GetSamplesPerFrame(const unsigned char* header);
    static int GetBitRateIndex(const unsigned char* header) { return header[2] >> 4; }
    static int GetSamplingFrequencyIndex(const unsigned char* header) { return header[2] >> 2 & 3; }

    // The held frame's header; 0 (channels 2) while fewer than four bytes are held.
    int GetFrameLength() const;
    int GetLayer() const;
    int GetSamplingFrequency() const;
    // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
    int GetChannelMode() const;
    int GetHeaderChannels() const;
    int GetSamplesPerFrame() const;
    int GetBitRate() const;

    // Takes the whole frame (a reference added), or a view of its first
    // length bytes; the length must be the one its header gives.
    int SetSample(CByteArray* bytes);
    int SetSample(CByteArray* bytes, int length);

    // Finds the next frame from the stream's position: a header whose frame
    // the data holds and, where the data goes on, whose successor has the
    // same syncword, layer, bit rate, frequency and mode. The frame found
    // replaces the one in frame and the stream is left at its end; the
    // frame's length is returned, 0 (frame untouched) when none is found.
    static int Read(CMemoryStream* stream, Alignment alignment, CMpeg2AudioSample*& frame);
    // Whether the four header bytes at next confirm the frame whose header is
    // at frame: the same syncword, ID, layer, protection, bit rate index,
    // frequency, mode, the two flags after the mode extension and emphasis.
    static bool Confirms(const unsigned char* frame, const unsigned char* next);

private:
    // The held header's four bytes, null while fewer are held.
    const unsigned char* Header() const;
};

// An AC-3 frame ('ac-3').
class CMpeg2Ac3Sample : public CMpeg2AudioFrameSample {
public:
    CMpeg2Ac3Sample(const unsigned char* bytes, int length, int sampleRate, int channels);
    // The frame length that seven header bytes give; 0 for no valid header.
    static int GetFrameLength(const unsigned char* header, int& sampleRate, int& channels);
    // The frame length that the fifth header byte (fscod, frmsizecod) gives;
    // 0 for a reserved rate or size code.
    static int GetFrameLength(unsigned char fifth);
    // Takes a whole frame whose length agrees with its header.
    int SetSample(CByteArray* bytes);
};

// Cuts the PES payloads of a framed audio stream into frames. Each frame
// carries the position of the PES packet in which it begins and its offset
// in that packet's payload. A packet's PTS goes to the first frame that
// begins in it; the frames after it are timed from there by their sample
// counts. Bytes between frames are passed over; after them a frame header
// counts only when the next frame's header follows the frame.
class CMpeg2FramedAudioStream : public CMpeg2ElementaryStream {
public:
    ~CMpeg2FramedAudioStream() override;

    bool CanAssemble(CMpeg2ElementaryPacket* packet) override;
    int Assemble(bool final) override;
    // One aligned PES packet per frame, timed as the frame, sharing its bytes.
    int Fragment() override;

protected:
    CMpeg2FramedAudioStream(uint32_t type, unsigned char streamId);
    virtual int GetHeaderLength() = 0;
    // The length of the frame whose header starts at bytes (the header's
    // length available), 0 when no frame starts there.
    virtual int ProbeFrame(const unsigned char* bytes) = 0;
    // A new sample over a whole frame.
    virtual CMpeg2AudioFrameSample* MakeFrame(const unsigned char* bytes, int length) = 0;
    // Whether the header at next (ProbeFrame found one) confirms the frame at
    // frame while out of step: a stream of two kinds of frame takes only one
    // of its own kind.
    virtual bool Follows(const unsigned char* frame, const unsigned char* next) { return frame != next; }
    // Whether every frame needs the header after it to confirm it (not only
    // one out of step), and at the end of the stream the last frame is taken
    // only when it ends exactly at the end of the data.
    virtual bool ConfirmsEveryFrame() { return false; }
    // How many bytes of the next header Confirms reads.
    virtual int GetConfirmLength() { return GetHeaderLength(); }
    // Whether the header at next confirms the frame at frame.
    virtual bool Confirms(const unsigned char* frame, const unsigned char* next) {
        return ProbeFrame(next) >= GetHeaderLength() && Follows(frame, next);
    }
    // A found frame that the stream refuses: the error ends Assemble.
    virtual int CheckFrame(const unsigned char*, int) { return 0; }
    // While probing: whether the candidate is the first byte the stream was
    // ever given (no byte passed over or taken before it).
    bool AtStreamStart() const { return atStart; }

private:
    CMpeg2ElementaryPacketPayload* payload;
    long long basePts = -1;
    long long samplesSinceBase = 0;
    // The last frame ended where the next one begins.
    bool locked = false;
    long long passed = 0;
    bool atStart = true;
};

// MPEG audio frames in PES (stream types 0x03, 0x04). Multiplexers also put
// ADTS frames under these types: a stream that begins with an ADTS frame is
// read as AAC ('ADTS' samples) throughout. Only its very first bytes may
// start one, so that bytes inside MPEG audio (a reading that starts within
// a frame) are never taken for ADTS.
class CMpeg2AudioStream : public CMpeg2FramedAudioStream {
public:
    CMpeg2AudioStream();

protected:
    // An ADTS header is 7 bytes; until the first frame it may be either.
    int GetHeaderLength() override { return kind == Kind::Mpeg ? 4 : 7; }
    int ProbeFrame(const unsigned char* bytes) override;
    CMpeg2AudioFrameSample* MakeFrame(const unsigned char* bytes, int length) override;
    bool Follows(const unsigned char* frame, const unsigned char* next) override;
    // Each frame is confirmed by the next header as the frame search of
    // CMpeg2AudioSample confirms it: a variable bit rate's frames whose
    // successor has another bit rate index are passed over while data follows.
    bool ConfirmsEveryFrame() override { return true; }
    int GetConfirmLength() override { return 4; }
    bool Confirms(const unsigned char* frame, const unsigned char* next) override;

private:
    enum class Kind { Unknown, Mpeg, Adts };
    Kind kind = Kind::Unknown;
};

class CMpeg2Ac3Stream : public CMpeg2FramedAudioStream {
public:
    CMpeg2Ac3Stream();

protected:
    int GetHeaderLength() override { return 7; }
    int ProbeFrame(const unsigned char* bytes) override;
    CMpeg2AudioFrameSample* MakeFrame(const unsigned char* bytes, int length) override;
};

// The LPCM of a DVD private stream 1 substream ('dpcm'), converted to
// big-endian PCM: 'twos' for 16-bit sources, 24-bit words ('in20', 'in24')
// for the 20- and 24-bit ones, whose groups of four samples (two for mono)
// carry their low bits after the high words.
class CMpeg2DvdPcmSample : public CMpeg2AudioFrameSample {
public:
    // bytes: PCM as converted.
    CMpeg2DvdPcmSample(const unsigned char* bytes, int length, int sampleRate, int channels,
                       int bitsPerSample);
    // An empty sample of the format that substream describes (reference
    // added), for Read.
    explicit CMpeg2DvdPcmSample(CMpeg2DvdPcmSubstream* substream);
    ~CMpeg2DvdPcmSample() override;

    // The substream header the sample was made with, reference for the
    // caller; null for a sample made from converted bytes.
    CMpeg2DvdPcmSubstream* GetSubstream() const;

    // Reads one sample of the audio frames that substream counts
    // (number_of_frame_headers x samples per frame x source bytes per sample
    // frame) when that many bytes remain in the stream; otherwise, or for a
    // header of no such size, 0 with no sample.
    static int Read(CStream* stream, CMpeg2DvdPcmSubstream* substream, CMpeg2DvdPcmSample*& sample);
    using CMpeg2AudioFrameSample::Read;
    // Converts length source bytes (whole sample groups) from the stream.
    int Read(CStream* stream, int length) override;
    // DVD LPCM is only read: RESULT_NOT_IMPLEMENTED.
    using CMpeg2AudioFrameSample::Write;
    int Write(CStream* stream) override;

    // The converted PCM with a reference for the caller.
    CByteArray* GetPayload() const { return GetSample(); }
    // Sample frames in the payload.
    int GetSamples() const { return GetFrameSamples(); }
    int GetBitsPerSample() const { return bitsPerSample; }

    // What the coding parameter bytes of the substream header say: false for
    // a combination DVD LPCM does not have.
    static bool GetFormat(const unsigned char* header, int& sampleRate, int& channels, int& bitsPerSample);
    // Source bytes of the smallest run of whole frames that is whole groups.
    static int GetUnitLength(int channels, int bitsPerSample);
    // Converts length source bytes (whole units) to big-endian PCM at out,
    // which holds GetConvertedLength bytes.
    static void Convert(const unsigned char* source, int length, int channels, int bitsPerSample,
                        unsigned char* out);
    static int GetConvertedLength(int length, int bitsPerSample);

private:
    int bitsPerSample;
    CMpeg2DvdPcmSubstream* substream = nullptr;
};

// The samples of a DVD LPCM substream: one for the whole groups that begin
// in each PES packet. A stream's first packet is read from the first frame
// its first_access_unit_pointer names (the bytes before it end a frame of
// a packet not read); a pointer that names no place in the payload fails
// the stream. A group that a packet boundary splits is finished
// with the next packet's bytes and belongs to the sample of the packet it
// began in; that sample's offset is where it began in that packet. A
// sample that does not begin a packet, or a packet without a PTS, is timed
// from the one before by its sample count.
class CMpeg2DvdPcmStream : public CMpeg2ElementaryStream {
public:
    CMpeg2DvdPcmStream();
    ~CMpeg2DvdPcmStream() override;

    bool CanAssemble(CMpeg2ElementaryPacket* packet) override;
    int Assemble(bool final) override;
    int Fragment() override;

    // Reading one sample again from its packet: the bytes of the first
    // packet before this offset belong to the sample before.
    void SetStartOffset(int offset) {
        startOffset = offset;
        resumed = true;
    }

private:
    long long nextPts = -1;
    int startOffset = 0;
    // Whether a reading that starts again at a sample's offset was asked
    // for; otherwise the first packet is read from its first whole frame.
    bool resumed = false;
    bool started = false;
    // Bytes of a group not yet whole, where they began and in what format.
    CByteArray* pending = nullptr;
    long long pendingPosition = -1;
    int pendingOffset = 0;
    long long pendingPts = -1;
    unsigned char format[3] = {0, 0, 0};
};

} // namespace Orvelle::Kiv
