#pragma once

#include "Media/Mpeg1/Mpeg1ElementaryStream.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;

// One MPEG audio frame taken out of packets.
class CMpeg1AudioSample : public CMpeg1MediaSample {
public:
    CMpeg1AudioSample();
    ~CMpeg1AudioSample() override;

    using CMpeg1MediaSample::Read;
    using CMpeg1MediaSample::Write;
    int GetLength() override;
    int Read(CStream* stream, int length) override;
    int Write(CStream* stream) override;

    // The frame's bytes with a reference for the caller, or null.
    CByteArray* GetBuffer() const { return AddReference(buffer); }

    // The frame length and bit rate (bit/s) of four header bytes; 0 for no
    // valid header.
    static int GetFrameLength(const unsigned char* header);
    static int GetBitRate(const unsigned char* header);

    // The held frame's header; 0 (channels 2) while fewer than four bytes
    // are held. Layer 1, 2 or 3 (0 reserved); frequency in Hz after halving;
    // mode 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
    int GetLayer() const;
    int GetSamplingFrequency() const;
    int GetChannelMode() const;
    int GetChannels() const;
    int GetSamplesPerFrame() const;
    int GetBitRate() const;

    // Finds the next frame from the stream's position: a header whose frame
    // the data holds and whose successor's header follows it (see
    // CMpeg1AudioStream::Follows); when final, a last frame that ends the
    // data exactly. The frame found replaces the one in frame, read from the
    // stream; its length is returned, 0 (frame untouched) when none is found.
    static int Read(CMemoryStream* stream, bool final, CMpeg1AudioSample*& frame);

private:
    // The held header's four bytes, null while fewer are held.
    const unsigned char* Header() const;

    CByteArray* buffer = nullptr;
};

// The MPEG audio parser of a system stream: one sample per frame, each
// confirmed by the header after it. A frame's PTS is the last packet PTS
// met plus the audio samples decoded since.
class CMpeg1AudioStream : public CMpeg1ElementaryStream {
public:
    CMpeg1AudioStream();
    ~CMpeg1AudioStream() override;

    int Assemble(bool flush) override;
    // Every queued sample into a packet of its own with the sample's PTS.
    int Fragment() override;

    // Sample rate and samples per frame of a frame header; false when the
    // four bytes are no usable header.
    static bool ReadHeader(const unsigned char header[4], int& length, int& sampleRate, int& samplesPerFrame);
    // Whether the header at next may follow the frame whose header is at frame.
    static bool Follows(const unsigned char* frame, const unsigned char* next);

private:
    CMpeg1ElementaryPacketPayload* window;
    // The packet whose PTS was taken last.
    RObject<CMpeg1ElementaryPacket> timedPacket;
    long long lastPts = -1;
    long long samplesSince = 0;
};

} // namespace Orvelle::Kiv
