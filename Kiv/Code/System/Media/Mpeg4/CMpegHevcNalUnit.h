#pragma once

#include "Media/Mpeg4/CNalUnit.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMemoryStream;
class CStream;

// One H.265 NAL unit: two header bytes.
class CMpegHevcNalUnit : public CNalUnit {
public:
    CMpegHevcNalUnit();

    // The next Annex B unit from the stream's position up to end (the stream's
    // length in the first form). Result 0 and no unit when no complete unit is
    // there yet; atEnd says that the data ends at end. On error the out
    // argument may hold a unit that the caller releases.
    static int Read(CMemoryStream* stream, bool atEnd, CMpegHevcNalUnit*& out);
    // As above; scanned carries, from one call to the next over the same
    // bytes from the same position, how far past the position the last
    // call found no start code, so that a unit cut off by the end of the
    // data is not searched again from its beginning.
    static int Read(CMemoryStream* stream, bool atEnd, CMpegHevcNalUnit*& out, int64_t& scanned);
    static int Read(CMemoryStream* stream, int end, bool atEnd, CMpegHevcNalUnit*& out);
    // A unit at position from a start code and count bytes, start code included.
    static int Read(CStream* stream, long long position, int count, CMpegHevcNalUnit*& out);
    using CNalUnit::Read;

    unsigned char GetUnitType() const { return (header[0] >> 1) & 0x3F; }
    unsigned char GetLayerId() const {
        return static_cast<unsigned char>((header[0] & 1) << 5 | header[1] >> 3);
    }
    unsigned char GetTemporalIdPlus1() const { return header[1] & 7; }
    int SetUnitType(unsigned char type);

    bool IsVideoCodingLayer() const { return GetUnitType() < 32; }
    bool IsIntraRandomAccessPoint() const { return GetUnitType() >= 16 && GetUnitType() <= 23; }
    // True when this unit begins a new access unit.
    bool IsAccessUnitDelimiter() const;
};

} // namespace Orvelle::Kiv
