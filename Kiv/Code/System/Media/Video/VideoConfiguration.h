#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvelle::Kiv {

// What a format fixes about its pictures: eleven signed 32-bit values, in
// this order. 0 leaves a value open; a rate numerator of 0 leaves the rate
// open (its denominator 1001 marks the 24/30/60-based families). The key is a
// format code in Configurations and an Avid compression identifier in
// AvidConfigurations. The video properties consult these rows before their
// stored values (CVideoProperties::GetConfiguration answers from here).
struct VideoConfiguration {
    int32_t width;
    int32_t height;
    int32_t aspectNumerator;
    int32_t aspectDenominator;
    int32_t subsampling;
    int32_t colorSpace;
    int32_t rateNumerator;
    int32_t rateDenominator;
    int32_t fieldOrder;
    int32_t bitRate;
    int32_t key;

    // Row counts without the closing row (key 0) that ends each table.
    static constexpr size_t ConfigurationCount = 129;
    static constexpr size_t AvidConfigurationCount = 62;

    // One row per format that fixes its raster or coding, then the end row.
    static const VideoConfiguration Configurations[ConfigurationCount + 1];
    // One row per Avid compression identifier, then the end row.
    static const VideoConfiguration AvidConfigurations[AvidConfigurationCount + 1];

    // The first row of Configurations whose key equals format (no alias is
    // followed); null when none. The end row is never returned.
    static const VideoConfiguration* GetConfiguration(unsigned format);
    // The first row of AvidConfigurations whose key equals id; null when none.
    static const VideoConfiguration* GetAvidConfiguration(int id);
};

} // namespace Orvelle::Kiv
