#pragma once

#include "Media/CMediaPropertiesExtension.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CByteArray;

// Base of the codec configurations a decoder needs beyond the common
// properties. Every configuration also answers the family id 'mspe', so a
// look-up by the family finds whichever configuration the properties carry.
class CDecoderSpecificProperties : public CMediaPropertiesExtension {
public:
    static constexpr uint32_t TypeId = FourCharCode("mspe");

    explicit CDecoderSpecificProperties(uint32_t typeId) : CMediaPropertiesExtension(typeId) {}

    bool IsType(uint32_t type) override;

    // The configuration as bytes, handed out with a reference for the caller.
    // Each configuration class gives its own; this base has none
    // (RESULT_NOT_IMPLEMENTED, out untouched).
    virtual int GetDecoderSpecificInfo(CByteArray*& out);
};

} // namespace Orvelle::Kiv
