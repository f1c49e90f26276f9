#pragma once

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

// What the first sequence parameter set of an avcC record says of the picture.
struct H264SequenceInfo {
    int profile = 0;
    int width = 0;  // after cropping
    int height = 0; // after cropping
    int aspectNumerator = 0;
    int aspectDenominator = 0;
};

// False when the record holds no readable sequence parameter set.
bool ReadAvcConfigurationSps(const std::vector<uint8_t>& avcC, H264SequenceInfo& info);

} // namespace Orvelle::Kiv
