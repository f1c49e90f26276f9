#pragma once

#include "Media/CAtom.h"

#include <cstdint>

namespace Orvelle::Kiv {

// The 'cc  ' atom: the CEA-608 byte pairs of both fields of a frame. Payload:
// field-1 pair, field-2 pair, a flags byte (bit 0 field 1 valid, bit 1 field 2
// valid) and a zero byte; a 2-byte payload holds only the field-1 pair.
class CClosedCaptionAtom : public CAtom {
public:
    CClosedCaptionAtom(CBinary::ByteOrder order, uint32_t type);

    // RESULT_ERROR below 2 bytes; from 2 to 5 bytes only field 1 is taken
    // (and becomes valid), the rest stays as it was.
    int Parse(CByteArray* payload) override;
    // A new 6-byte payload.
    int CreateBufferAndWrite(CByteArray*& out) override;

    void GetCC(uint8_t& first, uint8_t& second) const;
    void GetCC2(uint8_t& first, uint8_t& second) const;
    bool IsField1Valid() const { return field1Valid; }
    bool IsField2Valid() const { return field2Valid; }

private:
    uint8_t field1[2] = {};
    uint8_t field2[2] = {};
    bool field1Valid = false;
    bool field2Valid = false;
};

} // namespace Orvelle::Kiv
