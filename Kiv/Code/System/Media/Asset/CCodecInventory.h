#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CAudioCompressor;
class CAudioDecompressor;
class CAudioProperties;

// The codecs a reader or writer may use, chosen from the registered
// components for a description.
class CCodecInventory : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Cinv");

    CCodecInventory() : CObject(TypeId) {}

    // A new decompressor for the properties in the handle (the caller's), or
    // an empty handle when none can decode them; negative on failure.
    virtual int GetAudioDecompressorForProperties(const CAudioProperties* properties,
                                                  CAudioDecompressor*& decompressor);
    // The first registered compressor that makes the properties' format;
    // RESULT_ARGUMENT_NULL without properties, RESULT_NOT_SUPPORTED without one.
    virtual int GetAudioCompressorForProperties(const CAudioProperties* properties,
                                                CAudioCompressor*& compressor);
};

} // namespace Orvelle::Kiv
