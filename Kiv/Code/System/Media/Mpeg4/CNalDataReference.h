#pragma once

#include "Media/CAccessUnitDataReference.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryDataReference;

// A sample's access unit of NAL units held parsed; its bytes (Annex B form)
// exist only while the reference is locked. Self is the codec's reference
// class (it names TypeId), Unit its access unit and Record its decoder
// configuration record. Instantiated in the .cpp for H.264 and H.265.
template <typename Self, typename Unit, typename Record>
class CNalDataReference : public CAccessUnitDataReference {
public:
    ~CNalDataReference() override;

    // Annex B bytes. out holds a reference even when parsing fails.
    static int Create(CByteArray* bytes, Self*& out);
    static int Create(CByteArray* bytes, int length, Self*& out);
    // The sample form ('avc1', 'hvc1': length prefixes of the record's size)
    // or Annex B ('h264', 'h265'), aliases included; RESULT_NOT_SUPPORTED for
    // any other format.
    static int Create(unsigned int format, Record* configuration, CByteArray* bytes, Self*& out);
    static int Create(unsigned int format, Record* configuration, CByteArray* bytes, int length, Self*& out);

    bool IsType(uint32_t type) override;
    Unit* GetAccessUnit() const;

    int Lock() override;
    int GetLength() const override;

    // The unit in either form in a new buffer reference, with an access unit
    // delimiter and the record's first parameter sets put in front when asked
    // and the unit lacks them.
    int ToDataReference(unsigned int format, Record* configuration, bool addDelimiter, bool addParameterSets,
                        CMemoryDataReference*& out) const;

protected:
    explicit CNalDataReference(Unit* unit);

private:
    Unit* unit;
};

} // namespace Orvelle::Kiv
