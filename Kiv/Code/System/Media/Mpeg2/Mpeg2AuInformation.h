#pragma once

#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg4AvcAccessUnit;
class CMpeg4AvcPpsNalUnit;
class CMpeg4AvcSpsNalUnit;

// The 12-byte AU_information field of DVB transport streams for one H.264
// access unit: coding type, reference indication, picture structure, the
// PTS, the frame rate code and the profile and level. The writer carries it
// as the private data of the picture's first transport packet.
class CMpeg2AuInformation : public CObject {
public:
    // A record for the frame rate (nearest of the listed rates within less
    // than 1); RESULT_NOT_IMPLEMENTED and no record for any other rate.
    static int Create(double frameRate, CMpeg2AuInformation*& out);

    // Fills the record from the access unit's first slice and writes it into
    // a new array; out is left alone when filling fails.
    int Read(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps, CMpeg4AvcAccessUnit* unit, int64_t pts,
             CByteArray*& out);
    int ConsumeAccessUnit(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps, CMpeg4AvcAccessUnit* unit,
                          int64_t pts);
    int GetBitstream(CByteArray*& out) const;

    uint8_t GetFrameRateCode() const { return frameRateCode; }
    uint8_t GetCodingTypeInformation() const { return codingType; }

private:
    CMpeg2AuInformation() : CObject(0) {}

    uint8_t codingType = 0;
    uint8_t referenceIndication = 0;
    uint8_t pictureStructure = 0;
    uint32_t ptsBits = 0;
    uint8_t frameRateCode = 0;
    uint8_t profile = 0;
    uint8_t constraints = 0; // constraint_set0..2 in bits 2..0
    uint8_t level = 0;
};

// CableLabs ETV data (stream_type 0xC0 registered 'ETV1'): its packets are
// taken and dropped, and it yields no samples.
class CMpeg2EtvStream : public CMpeg2ElementaryStream {
public:
    static constexpr uint32_t TypeId = FourCharCode("ETV1");
    static constexpr int PacketLimit = 64;

    CMpeg2EtvStream();

    // Only a packet with a PTS other than the last one's, or any once
    // PacketLimit packets wait: data without times must not pile up.
    bool CanAssemble(CMpeg2ElementaryPacket* packet) override;
    int Assemble(bool final) override;
    // One aligned PES packet per sample with its times and private data.
    int Fragment() override;

private:
    long long lastPts = -1;
};

} // namespace Orvelle::Kiv
