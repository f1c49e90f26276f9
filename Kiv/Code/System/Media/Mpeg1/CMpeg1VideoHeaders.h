#pragma once

#include "CObject.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpeg1VideoCodingUnit;

// The MPEG-1 video headers (ISO/IEC 11172-2), read from MPEG-1 start-code
// units. Unlike the MPEG-2 readers they know no
// extensions, keep no quantiser matrices and give frame rates reduced.

// sequence_header(): the marker bit is skipped unchecked, as some encoders leave it 0.
class CMpeg1VideoSequenceHeader : public CObject {
public:
    CMpeg1VideoSequenceHeader() : CObject(0) {}

    // RESULT_ARGUMENT_NULL for null, RESULT_ARGUMENT_OUT_OF_RANGE for another
    // unit type or a unit too short for the fields.
    int Read(const CMpeg1VideoCodingUnit* unit);

    int GetWidth() const { return horizontalSize; }
    int GetHeight() const { return verticalSize; }
    // Bits per second; 0 for the variable rate code 0x3FFFF.
    int64_t GetBitRate() const;
    // Bits.
    int64_t GetVbvBufferSize() const { return int64_t(vbvBufferSize) * 16384; }
    // From picture_rate; 0/1 for codes without a rate.
    Rational<int> GetFrameRate() const;
    // Pixel width : height from pel_aspect_ratio; 0/1 for codes 0 and 15.
    Rational<int> GetPixelAspectRatio() const;

    uint16_t horizontalSize = 0;
    uint16_t verticalSize = 0;
    uint8_t pelAspectRatio = 0;
    uint8_t pictureRate = 0;
    uint32_t bitRate = 0;
    uint16_t vbvBufferSize = 0;
};

// group_of_pictures_header().
class CMpeg1VideoGopHeader : public CObject {
public:
    CMpeg1VideoGopHeader() : CObject(0) {}

    // RESULT_ARGUMENT_NULL for null, RESULT_BAD_ORDER_ERROR for another unit
    // type, RESULT_ARGUMENT_OUT_OF_RANGE for a unit too short.
    int Read(const CMpeg1VideoCodingUnit* unit);

    bool GetDropFrame() const { return dropFrame; }
    void GetTimeCode(int& hours, int& minutes, int& seconds, int& pictures) const;

    bool dropFrame = false;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t pictures = 0;
    bool closedGop = false;
    bool brokenLink = false;
};

// picture_header(): temporal_reference and picture_coding_type (1 I, 2 P, 3 B, 4 D).
class CMpeg1VideoPictureHeader : public CObject {
public:
    CMpeg1VideoPictureHeader() : CObject(0) {}

    // RESULT_ARGUMENT_NULL for null, RESULT_ARGUMENT_OUT_OF_RANGE for another
    // unit type or a unit too short.
    int Read(const CMpeg1VideoCodingUnit* unit);

    uint16_t temporalReference = 0;
    uint8_t pictureCodingType = 0;
};

} // namespace Orvelle::Kiv
