#pragma once

#include "Media/Mpeg4/CNalUnit.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMemoryStream;

// One H.264 NAL unit: a single header byte.
class CMpeg4AvcNalUnit : public CNalUnit {
public:
    CMpeg4AvcNalUnit();

    // The next Annex B unit from the stream's position up to end (the stream's
    // length in the first form). Result 0 and no unit when no complete unit is
    // there yet; atEnd says that the data ends at end. On error the out
    // argument may hold a unit that the caller releases.
    static int Read(CMemoryStream* stream, bool atEnd, CMpeg4AvcNalUnit*& out);
    // As above; scanned carries, from one call to the next over the same
    // bytes from the same position, how far past the position the last
    // call found no start code, so that a unit cut off by the end of the
    // data is not searched again from its beginning.
    static int Read(CMemoryStream* stream, bool atEnd, CMpeg4AvcNalUnit*& out, int64_t& scanned);
    static int Read(CMemoryStream* stream, int end, bool atEnd, CMpeg4AvcNalUnit*& out);
    using CNalUnit::Read;

    unsigned char GetUnitType() const { return header[0] & 0x1F; }
    bool IsVideoCodingLayer() const { return GetUnitType() >= 1 && GetUnitType() <= 5; }
    int GetReferencePictureIdcFlag() const { return (header[0] >> 5) & 3; }
    unsigned char GetHeader() const { return header[0]; }
    int SetUnitType(unsigned char type);
};

} // namespace Orvelle::Kiv
