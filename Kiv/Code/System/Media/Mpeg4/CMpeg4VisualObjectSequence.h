#pragma once

#include "CObject.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// The configuration of an MPEG-4 Part 2 video stream: the visual object
// sequence, visual object and video object layer headers, read into fields
// and written back as decoder-specific information. Element names are those
// of the standard's headers.
class CMpeg4VisualObjectSequence : public CObject {
public:
    static constexpr int SequenceUserDataSize = 35;
    static constexpr int ObjectUserDataSize = 33;
    static constexpr int LayerUserDataSize = 32;

    CMpeg4VisualObjectSequence();

    int Read(CByteArray* bytes);
    // RESULT_ARGUMENT_OUT_OF_RANGE when the array is too small for the headers.
    int Write(CByteArray* bytes) const;
    // The bytes Write produces.
    int GetLength() const;

    unsigned char GetProfileAndLevel() const { return profile_and_level_indication; }
    void SetProfileAndLevel(unsigned char value) { profile_and_level_indication = value; }
    int GetWidth() const { return video_object_layer_width; }
    int GetHeight() const { return video_object_layer_height; }
    bool IsInterlaced() const { return interlaced != 0; }
    // False unless the rate is fixed: then the resolution and the fixed increment.
    bool GetFrameRate(long long& timeScale, long long& frameDuration) const;
    bool GetPixelAspectRatio(Rational<int>& ratio) const;
    bool GetVideoFormat(unsigned char& format) const;
    bool GetColorDescription(unsigned char& primaries, unsigned char& transfer, unsigned char& matrix) const;
    bool GetChromaFormat(unsigned char& format) const;
    bool GetBitRate(long long& bitsPerSecond) const;

    // Visual object sequence.
    uint32_t profile_and_level_indication = 0;
    unsigned char sequenceUserData[SequenceUserDataSize] = {};
    int sequenceUserDataCount = 0;
    // Visual object.
    uint32_t is_visual_object_identifier = 0;
    uint32_t visual_object_verid = 1;
    uint32_t visual_object_priority = 0;
    uint32_t visual_object_type = 1;
    uint32_t video_signal_type = 0;
    uint32_t video_format = 0;
    uint32_t video_range = 0;
    uint32_t colour_description = 0;
    uint32_t colour_primaries = 0;
    uint32_t transfer_characteristics = 0;
    uint32_t matrix_coefficients = 0;
    unsigned char objectUserData[ObjectUserDataSize] = {};
    int objectUserDataCount = 0;
    uint32_t video_object_start_code = 0;
    // Video object layer.
    uint32_t video_object_layer_start_code = 0x20;
    uint32_t random_accessible_vol = 0;
    uint32_t video_object_type_indication = 0;
    uint32_t is_object_layer_identifier = 0;
    uint32_t video_object_layer_verid = 1;
    uint32_t video_object_layer_priority = 0;
    uint32_t aspect_ratio_info = 0;
    uint32_t par_width = 0;
    uint32_t par_height = 0;
    uint32_t vol_control_parameters = 0;
    uint32_t chroma_format = 0;
    uint32_t low_delay = 0;
    uint32_t vbv_parameters = 0;
    uint32_t first_half_bit_rate = 0;
    uint32_t latter_half_bit_rate = 0;
    uint32_t first_half_vbv_buffer_size = 0;
    uint32_t latter_half_vbv_buffer_size = 0;
    uint32_t first_half_vbv_occupancy = 0;
    uint32_t latter_half_vbv_occupancy = 0;
    uint32_t video_object_layer_shape = 0;
    uint32_t video_object_layer_shape_extension = 0;
    uint32_t vop_time_increment_resolution = 0;
    uint32_t fixed_vop_rate = 0;
    uint32_t fixed_vop_time_increment = 0;
    uint32_t video_object_layer_width = 0;
    uint32_t video_object_layer_height = 0;
    uint32_t interlaced = 0;
    uint32_t obmc_disable = 0;
    uint32_t sprite_enable = 0;
    uint32_t sadct_disable = 0;
    uint32_t not_8_bit = 0;
    uint32_t quant_precision = 5;
    uint32_t bits_per_pixel = 8;
    uint32_t quant_type = 0;
    uint32_t quarter_sample = 0;
    uint32_t complexity_estimation_disable = 1;
    uint32_t resync_marker_disable = 0;
    uint32_t data_partitioned = 0;
    uint32_t reversible_vlc = 0;
    uint32_t newpred_enable = 0;
    uint32_t requested_upstream_message_type = 0;
    uint32_t newpred_segment_type = 0;
    uint32_t reduced_resolution_vop_enable = 0;
    uint32_t scalability = 0;
    unsigned char layerUserData[LayerUserDataSize] = {};
    int layerUserDataCount = 0;

private:
    template <typename Bits> int WalkObject(Bits& bits);
    template <typename Bits> int WalkLayer(Bits& bits);
};

} // namespace Orvelle::Kiv
