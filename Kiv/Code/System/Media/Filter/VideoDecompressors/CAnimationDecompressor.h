#pragma once

#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Run-length animation ('rle '): each chunk changes the previous picture in
// place, so every picture out shares one pixel buffer until a flush.
class CAnimationDecompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("ANIM");
    static constexpr const char* ComponentName = "Apple Animation Decompressor";

    ~CAnimationDecompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;
    void Flush() override;

    using CVideoDecompressor::Decompress;
    int Decompress(CVideoSample* input, CVideoSample*& output) override;

private:
    // The pixel depth the decoder-buffer extension names; 0 without one.
    int InputDepth() const;

    CVideoSample* previous = nullptr;
    int bytesPerPixel = 4;
};

} // namespace Orvelle::Kiv
