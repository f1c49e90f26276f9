#pragma once

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

// The PCM sample layouts that the audio readers and writers serve.
enum class PcmLayout { None, Int16Little, Int16Big, Int24Little, Int24Big, Int32Little, Int32Big, Smpte331M };

// The layout of a PCM format code; the 20-bit codes use 24-bit containers.
inline PcmLayout PcmLayoutOf(unsigned format) {
    switch (format) {
    case FourCharCode("sowt"):
        return PcmLayout::Int16Little;
    case FourCharCode("twos"):
        return PcmLayout::Int16Big;
    case FourCharCode("02ni"):
    case FourCharCode("42ni"):
        return PcmLayout::Int24Little;
    case FourCharCode("in20"):
    case FourCharCode("in24"):
        return PcmLayout::Int24Big;
    case FourCharCode("23ni"):
        return PcmLayout::Int32Little;
    case FourCharCode("in32"):
        return PcmLayout::Int32Big;
    case FourCharCode("331m"):
        return PcmLayout::Smpte331M;
    default:
        return PcmLayout::None;
    }
}

// Bytes per sample of a layout whose buffer holds nothing but samples; 0 for
// none and for SMPTE 331M, whose elements begin with a header.
inline int PcmSampleSizeOf(PcmLayout layout) {
    switch (layout) {
    case PcmLayout::Int16Little:
    case PcmLayout::Int16Big:
        return 2;
    case PcmLayout::Int24Little:
    case PcmLayout::Int24Big:
        return 3;
    case PcmLayout::Int32Little:
    case PcmLayout::Int32Big:
        return 4;
    case PcmLayout::None:
    case PcmLayout::Smpte331M:
        break;
    }
    return 0;
}

} // namespace Orvelle::Kiv
