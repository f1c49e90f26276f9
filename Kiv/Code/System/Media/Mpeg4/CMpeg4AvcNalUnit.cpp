#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"

#include "CMemoryStream.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpeg4AvcNalUnit::CMpeg4AvcNalUnit() : CNalUnit(FourCharCode("avcn"), 1, 0, 0) {}

int CMpeg4AvcNalUnit::Read(CMemoryStream* stream, bool atEnd, CMpeg4AvcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(stream, EndOf(stream), atEnd, out);
}

int CMpeg4AvcNalUnit::Read(CMemoryStream* stream, bool atEnd, CMpeg4AvcNalUnit*& out, int64_t& scanned) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t start = 0, next = 0;
    if (FindUnit(stream, EndOf(stream), atEnd, start, next, &scanned) == 0) return RESULT_OK;
    out = new CMpeg4AvcNalUnit();
    return out->ReadUnit(stream, start, next);
}

int CMpeg4AvcNalUnit::Read(CMemoryStream* stream, int end, bool atEnd, CMpeg4AvcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t start = 0, next = 0;
    if (FindUnit(stream, end, atEnd, start, next) == 0) return RESULT_OK;
    out = new CMpeg4AvcNalUnit();
    return out->ReadUnit(stream, start, next);
}

int CMpeg4AvcNalUnit::SetUnitType(unsigned char type) {
    if (type >= 32) return RESULT_ARGUMENT_OUT_OF_RANGE;
    switch (type) {
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
        header[0] = type;
        break;
    case 5:
    case 7:
    case 8:
        header[0] = type | 0x60;
        break;
    default:
        break;
    }
    StoreHeader();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
