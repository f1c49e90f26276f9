#pragma once

#include "Media/Mpeg1/Mpeg1ElementaryStream.h"

#include <vector>

namespace Orvelle::Kiv {

class CMpeg1VideoAccessUnit;

// One MPEG-1 video access unit: the headers in front of a picture, the
// picture and its slices, held as their coding units.
class CMpeg1VideoSample : public CMpeg1MediaSample {
public:
    CMpeg1VideoSample();
    ~CMpeg1VideoSample() override;

    using CMpeg1MediaSample::Read;
    using CMpeg1MediaSample::Write;
    // Whether the access unit holds a GOP header, where decoding may start.
    bool IsReference() override;
    // The access unit's written length.
    int GetLength() override;
    // The access unit parsed from length bytes at the stream's position.
    int Read(CStream* stream, int length) override;
    // The access unit's units with their start codes.
    int Write(CStream* stream) override;

    // The access unit with a reference for the caller.
    CMpeg1VideoAccessUnit* GetAccessUnit() const;

    CMpeg1VideoSample(const CMpeg1VideoSample&) = delete;
    CMpeg1VideoSample& operator=(const CMpeg1VideoSample&) = delete;

private:
    CMpeg1VideoAccessUnit* unit;
};

// The MPEG-1 video parser of a system stream. An access unit begins at a
// sequence header, GOP header or picture start code that follows the picture
// of the unit before; it takes PTS and DTS from the packet holding its first
// byte when that packet's timestamps were not given to an earlier unit.
class CMpeg1VideoStream : public CMpeg1ElementaryStream {
public:
    CMpeg1VideoStream();
    ~CMpeg1VideoStream() override;

    // Only a packet whose PTS differs from the last one seen: a new unit may
    // then be complete.
    bool CanAssemble(CMpeg1ElementaryPacket* packet) override;
    int Assemble(bool flush) override;
    // Every queued sample into a packet of its own with the sample's timestamps.
    int Fragment() override;

private:
    int AddSample(CMemoryStream* stream, long long start, long long end);

    CMpeg1ElementaryPacketPayload* window;
    RObject<CMpeg1ElementaryPacket> timedPacket;
    long long lastPts = -1;
    // The unit being scanned: found its first start code, its picture, a GOP
    // header; how far past its start the scan got.
    bool inUnit = false;
    bool hasPicture = false;
    bool hasGop = false;
    long long scanned = 0;
    // The offsets from its start of the start codes the scan found in it.
    std::vector<int> unitStarts;
};

} // namespace Orvelle::Kiv
