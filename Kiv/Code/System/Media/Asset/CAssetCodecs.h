#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CAudioCompressor;
class CAudioDecompressor;
class CAudioProperties;
class CVideoCompressor;
class CVideoDecompressor;
class CVideoProperties;

// The codecs the asset readers and writers use, chosen from the registered
// components for a description: the first decoder that validates the
// properties, the first encoder that makes their format. Readers and writers
// hold one so that a caller can hand them another choice.
class CAssetCodecs : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Acod");

    CAssetCodecs() : CObject(TypeId) {}

    // A new decompressor for the properties in the handle (the caller's), or
    // an empty handle when none can decode them; negative on failure.
    virtual int GetAudioDecompressorForProperties(const CAudioProperties* properties,
                                                  CAudioDecompressor*& decompressor);
    // The first registered compressor that makes the properties' format;
    // RESULT_ARGUMENT_NULL without properties, RESULT_NOT_SUPPORTED without one.
    virtual int GetAudioCompressorForProperties(const CAudioProperties* properties,
                                                CAudioCompressor*& compressor);
    // A new decompressor for the video properties (the caller's): the first
    // that takes them as input; an empty handle when none does.
    virtual int GetVideoDecompressorForProperties(const CVideoProperties* properties,
                                                  CVideoDecompressor*& decompressor);
    // The same for video; a compressor whose outputs depend on its input is
    // asked with the source as its input.
    virtual int GetVideoCompressorForProperties(const CVideoProperties* properties,
                                                CVideoCompressor*& compressor,
                                                const CVideoProperties* source = nullptr);
};

} // namespace Orvelle::Kiv
