#pragma once

#include "ObjectReferences.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"

#include <cstdint>

namespace Orvelle::Kiv {

// A video "decoder" that hands each input sample on unchanged. It is the one
// component the library registers by itself, when it is loaded.
class CPassThroughDecompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("PASS");
    static constexpr const char* ComponentName = "Pass-through Video Decompressor";

    // Set once the load-time registration has put the class in the inventory.
    static bool addedToInventory;

    // Uncompressed formats (their aliases are taken too).
    CValueList<unsigned int>* GetInputFormats() const override;
    // The input's format, once set.
    CValueList<unsigned int>* GetOutputFormats() const override;
    int Evaluate(const CVideoProperties* properties) const override;

    using CVideoDecompressor::Decompress;
    int Decompress(CVideoSample* input, CVideoSample*& output) override;
};

} // namespace Orvelle::Kiv
