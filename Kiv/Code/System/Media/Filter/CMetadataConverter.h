#pragma once

#include "Media/Filter/CFilter.h"

namespace Orvelle::Kiv {

// Base of the metadata converter kind. The library registers none, so lookups
// of this kind come back empty unless a program adds its own.
class CMetadataConverter : public CMetadataFilter {
public:
    // The full step: the input is written unless pending is negative, then
    // one output is read; 0 with an output, 1 without, negative on error.
    // pending is 0 on return: this base holds nothing back.
    virtual int Convert(CMediaSample* input, int track, CMediaSample*& output, int& variant, int& pending);
    // One input, at most one output.
    virtual int Convert(CMediaSample* input, CMediaSample*& output);
};

} // namespace Orvelle::Kiv
