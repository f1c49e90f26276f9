#include "Media/Mpeg1/CMpeg1VideoHeaders.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// The unit's bytes behind its start code, for reading; null with the
// error when the unit is none or of another type.
int Open(const CMpeg1VideoCodingUnit* unit, unsigned char type, int wrongType, RObject<CBitStream>& bits) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != type) return wrongType;
    RObject<CByteArray> buffer(unit->GetBuffer());
    if (buffer == nullptr) buffer = new CByteArray(0);
    bits = new CBitStream(buffer.ObjectPointer());
    return RESULT_OK;
}

template <typename T> int Field(CBitStream* bits, int count, T& value, int& result) {
    if (result != RESULT_OK) return result;
    uint32_t read = 0;
    result = bits->Read(count, &read);
    if (result == RESULT_OK) value = static_cast<T>(read);
    return result;
}

} // namespace

int CMpeg1VideoSequenceHeader::Read(const CMpeg1VideoCodingUnit* unit) {
    RObject<CBitStream> bits;
    int result = Open(unit, CMpeg1VideoCodingUnit::SequenceHeaderCode, RESULT_ARGUMENT_OUT_OF_RANGE, bits);
    if (result < 0) return result;
    uint16_t width = 0, height = 0, vbv = 0;
    uint8_t aspect = 0, rate = 0, marker = 0;
    uint32_t bitRateValue = 0;
    Field(bits, 12, width, result);
    Field(bits, 12, height, result);
    Field(bits, 4, aspect, result);
    Field(bits, 4, rate, result);
    Field(bits, 18, bitRateValue, result);
    Field(bits, 1, marker, result);
    Field(bits, 10, vbv, result);
    if (result < 0) return result;
    horizontalSize = width;
    verticalSize = height;
    pelAspectRatio = aspect;
    pictureRate = rate;
    bitRate = bitRateValue;
    vbvBufferSize = vbv;
    return RESULT_OK;
}

int64_t CMpeg1VideoSequenceHeader::GetBitRate() const {
    return bitRate == 0x3FFFF ? 0 : int64_t(bitRate) * 400;
}

Rational<int> CMpeg1VideoSequenceHeader::GetFrameRate() const {
    static constexpr Rational<int> Rates[9] = {{0, 1},  {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                                               {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
    return pictureRate >= 1 && pictureRate <= 8 ? Rates[pictureRate] : Rational<int>(0, 1);
}

Rational<int> CMpeg1VideoSequenceHeader::GetPixelAspectRatio() const {
    // The inverse of the standard's height / width per code.
    static constexpr Rational<int> Ratios[16] = {{0, 1},       {1, 1},       {2000, 1347}, {64, 45},
                                                 {2000, 1523}, {2000, 1611}, {32, 27},     {2000, 1787},
                                                 {16, 15},     {2000, 1963}, {2000, 2051}, {2000, 2139},
                                                 {8, 9},       {400, 463},   {2000, 2403}, {0, 1}};
    return Ratios[pelAspectRatio & 15];
}

int CMpeg1VideoGopHeader::Read(const CMpeg1VideoCodingUnit* unit) {
    RObject<CBitStream> bits;
    int result = Open(unit, CMpeg1VideoCodingUnit::GroupStartCode, RESULT_BAD_ORDER_ERROR, bits);
    if (result < 0) return result;
    uint8_t drop = 0, h = 0, m = 0, marker = 0, s = 0, p = 0, closed = 0, broken = 0;
    Field(bits, 1, drop, result);
    Field(bits, 5, h, result);
    Field(bits, 6, m, result);
    Field(bits, 1, marker, result);
    Field(bits, 6, s, result);
    Field(bits, 6, p, result);
    Field(bits, 1, closed, result);
    Field(bits, 1, broken, result);
    if (result < 0) return result;
    dropFrame = drop != 0;
    hours = h;
    minutes = m;
    seconds = s;
    pictures = p;
    closedGop = closed != 0;
    brokenLink = broken != 0;
    return RESULT_OK;
}

void CMpeg1VideoGopHeader::GetTimeCode(int& h, int& m, int& s, int& p) const {
    h = hours;
    m = minutes;
    s = seconds;
    p = pictures;
}

int CMpeg1VideoPictureHeader::Read(const CMpeg1VideoCodingUnit* unit) {
    RObject<CBitStream> bits;
    int result = Open(unit, CMpeg1VideoCodingUnit::PictureStartCode, RESULT_ARGUMENT_OUT_OF_RANGE, bits);
    if (result < 0) return result;
    uint16_t reference = 0;
    uint8_t type = 0;
    Field(bits, 10, reference, result);
    Field(bits, 3, type, result);
    if (result < 0) return result;
    temporalReference = reference;
    pictureCodingType = type;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
