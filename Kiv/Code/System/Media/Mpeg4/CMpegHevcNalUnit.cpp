#include "Media/Mpeg4/CMpegHevcNalUnit.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpegHevcNalUnit::CMpegHevcNalUnit() : CNalUnit(FourCharCode("hevn"), 2, 0x00, 0x01) {}

int CMpegHevcNalUnit::Read(CMemoryStream* stream, bool atEnd, CMpegHevcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(stream, EndOf(stream), atEnd, out);
}

int CMpegHevcNalUnit::Read(CMemoryStream* stream, bool atEnd, CMpegHevcNalUnit*& out, int64_t& scanned) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t start = 0, next = 0;
    if (FindUnit(stream, EndOf(stream), atEnd, start, next, &scanned) == 0) return RESULT_OK;
    out = new CMpegHevcNalUnit();
    return out->ReadUnit(stream, start, next);
}

int CMpegHevcNalUnit::Read(CMemoryStream* stream, int end, bool atEnd, CMpegHevcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t start = 0, next = 0;
    if (FindUnit(stream, end, atEnd, start, next) == 0) return RESULT_OK;
    out = new CMpegHevcNalUnit();
    return out->ReadUnit(stream, start, next);
}

int CMpegHevcNalUnit::Read(CStream* stream, long long position, int count, CMpegHevcNalUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (position < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    const int head = NalUnitBytes::ReadStartCode(stream);
    if (head < 0) return head;
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    unit->SetPosition(position);
    unit->SetFourByteStartCode(head == 4);
    if ((result = unit->Read(stream, count - head)) < 0) return result;
    out = unit.SafeAcquire();
    return RESULT_OK;
}

int CMpegHevcNalUnit::SetUnitType(unsigned char type) {
    if (type >= 64) return RESULT_ARGUMENT_OUT_OF_RANGE;
    header[0] = static_cast<unsigned char>((header[0] & 0x81) | type << 1);
    StoreHeader();
    return RESULT_OK;
}

bool CMpegHevcNalUnit::IsAccessUnitDelimiter() const {
    const unsigned char type = GetUnitType();
    if (type < 32) return buffer != nullptr && buffer->GetLength() >= 3 && (buffer->GetData(2) & 0x80) != 0;
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
           (type >= 48 && type <= 55);
}

} // namespace Orvelle::Kiv
