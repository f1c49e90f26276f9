#include "Media/CClosedCaptionAtom.h"

#include "CByteArray.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

CClosedCaptionAtom::CClosedCaptionAtom(CBinary::ByteOrder order, uint32_t type) : CAtom(order, type) {}

int CClosedCaptionAtom::Parse(CByteArray* payload) {
    if (payload == nullptr) return RESULT_ARGUMENT_NULL;
    if (payload->length < 2) return RESULT_ERROR;
    const unsigned char* bytes = payload->GetData();
    field1[0] = bytes[0];
    field1[1] = bytes[1];
    if (payload->length < 6) {
        field1Valid = true;
        return RESULT_OK;
    }
    field2[0] = bytes[2];
    field2[1] = bytes[3];
    field1Valid = (bytes[4] & 0x01) != 0;
    field2Valid = (bytes[4] & 0x02) != 0;
    return RESULT_OK;
}

int CClosedCaptionAtom::CreateBufferAndWrite(CByteArray*& out) {
    const unsigned char bytes[6] = {
        field1[0],
        field1[1],
        field2[0],
        field2[1],
        static_cast<unsigned char>((field1Valid ? 0x01 : 0) | (field2Valid ? 0x02 : 0)),
        0};
    out = new CByteArray(bytes, 6);
    return RESULT_OK;
}

void CClosedCaptionAtom::GetCC(uint8_t& first, uint8_t& second) const {
    first = field1[0];
    second = field1[1];
}

void CClosedCaptionAtom::GetCC2(uint8_t& first, uint8_t& second) const {
    first = field2[0];
    second = field2[1];
}

} // namespace Orvelle::Kiv
