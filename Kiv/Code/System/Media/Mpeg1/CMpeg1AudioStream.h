#pragma once

#include "Media/Mpeg1/Mpeg1ElementaryStream.h"

namespace Orvelle::Kiv {

class CByteArray;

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

private:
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
