#pragma once

#include "CObject.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBitStream;
class CMpeg4AvcNalUnit;

// An H.264 sequence parameter set, read from and written back into a NAL
// unit. Field names are those of the H.264 syntax; flags are bytes of 0 or 1.
class CMpeg4AvcSpsNalUnit : public CObject {
public:
    static constexpr int MaximumSchedules = 32;
    static constexpr int MaximumCycle = 256;

    struct hrd_parameters {
        uint8_t present_flag = 0;
        uint32_t cpb_cnt_minus1 = 0xFFFFFFFFu;
        uint32_t bit_rate_scale = 0;
        uint32_t cpb_size_scale = 0;
        uint32_t bit_rate_value_minus1[MaximumSchedules];
        uint32_t cpb_size_value_minus1[MaximumSchedules];
        uint8_t cbr_flag[MaximumSchedules] = {};
        uint32_t initial_cpb_removal_delay_length_minus1 = 0xFFFFFFFFu;
        uint32_t cpb_removal_delay_length_minus1 = 0xFFFFFFFFu;
        uint32_t dpb_output_delay_length_minus1 = 0xFFFFFFFFu;
        uint32_t time_offset_length = 0;
        hrd_parameters();
    };

    CMpeg4AvcSpsNalUnit();

    // RESULT_BAD_ORDER_ERROR for a unit that is not an SPS.
    int Read(CMpeg4AvcNalUnit* unit);
    // Writes the fields as the unit's new RBSP; the header byte stays.
    int Write(CMpeg4AvcNalUnit* unit);

    unsigned char GetProfile() const { return profile_idc; }
    unsigned char GetConstraints() const { return constraint_flags; }
    unsigned char GetLevel() const { return level_idc; }
    unsigned char GetChromaFormat() const { return chroma_format_idc; }
    int GetWidth() const;
    int GetHeight() const;
    bool GetPixelAspectRatio(Rational<int>& ratio) const;
    bool GetFrameRate(long long& numerator, long long& denominator) const;
    int GetVideoFormat() const;
    int GetColorPrimaries() const;
    long long GetBitRate() const;

    // Adds bits per second to the NAL HRD rate of schedule 0, keeping the
    // buffer's duration.
    int AdjustNalHrdBitrate(double amount);

    // useDefault marks a list coded as "use the default matrix".
    static int ReadScalingList(CBitStream* bits, int* list, int size, uint8_t* useDefault = nullptr);
    static int WriteScalingList(CBitStream* bits, const int* list, int size, bool useDefault = false);
    static int ReadHrdParameters(CBitStream* bits, hrd_parameters* hrd);
    static int WriteHrdParameters(CBitStream* bits, const hrd_parameters* hrd);
    static int AdjustHrdBitrate(hrd_parameters* hrd, double amount);

    // The built-in SPS of an AVC-Intra format id (one reference, the caller's), or null.
    static CMpeg4AvcSpsNalUnit* Create(unsigned int format);

    // Raster positions of the zig-zag frame scan, the order in which lists are kept.
    static const int ZigZag4x4[16];
    static const int ZigZag8x8[64];
    // The AVC-Intra matrices, in raster order.
    static const int ScalingList4x4_Intra_C_AvcIntra100_1080p[16];
    static const int ScalingList4x4_Intra_C_AvcIntra100_1080i[16];
    static const int ScalingList4x4_Intra_C_AvcIntra100_720p[16];
    static const int ScalingList4x4_Intra_C_AvcIntra50[16];
    static const int ScalingList8x8_Intra_Y_AvcIntra100_1080p[64];
    static const int ScalingList8x8_Intra_Y_AvcIntra100_1080i[64];
    static const int ScalingList8x8_Intra_Y_AvcIntra100_720p[64];
    static const int ScalingList8x8_Intra_Y_AvcIntra50p[64];
    static const int ScalingList8x8_Intra_Y_AvcIntra50_1080i[64];

    uint8_t profile_idc = 0;
    uint8_t constraint_flags = 0;
    uint8_t level_idc = 0;
    uint32_t seq_parameter_set_id = 0;
    uint8_t chroma_format_idc = 0;
    uint8_t separate_colour_plane_flag = 0;
    uint32_t bit_depth_luma_minus8 = 0;
    uint32_t bit_depth_chroma_minus8 = 0;
    uint8_t qpprime_y_zero_transform_bypass_flag = 0;
    uint8_t seq_scaling_matrix_present_flag = 0;
    uint8_t seq_scaling_list_present_flag[12] = {};
    int ScalingList4x4[6][16] = {};
    int ScalingList8x8[6][64] = {};
    // A list coded as "use the default matrix": held as 8s, written back as that signal.
    uint8_t UseDefaultScalingMatrix[12] = {};
    uint32_t log2_max_frame_num_minus4 = 0;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    uint8_t delta_pic_order_always_zero_flag = 0;
    int32_t offset_for_non_ref_pic = 0;
    int32_t offset_for_top_to_bottom_field = 0;
    uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
    int32_t offset_for_ref_frame[MaximumCycle] = {};
    uint32_t max_num_ref_frames = 0;
    uint8_t gaps_in_frame_num_value_allowed_flag = 0;
    uint32_t pic_width_in_mbs_minus1 = 0;
    uint32_t pic_height_in_map_units_minus1 = 0;
    uint8_t frame_mbs_only_flag = 0;
    uint8_t mb_adaptive_frame_field_flag = 0;
    uint8_t direct_8x8_inference_flag = 0;
    uint8_t frame_cropping_flag = 0;
    uint32_t frame_crop_left_offset = 0;
    uint32_t frame_crop_right_offset = 0;
    uint32_t frame_crop_top_offset = 0;
    uint32_t frame_crop_bottom_offset = 0;
    uint8_t vui_parameters_present_flag = 0;
    uint8_t aspect_ratio_info_present_flag = 0;
    uint32_t aspect_ratio_idc = 0;
    uint32_t sar_width = 0;
    uint32_t sar_height = 0;
    uint8_t overscan_info_present_flag = 0;
    uint8_t overscan_appropriate_flag = 0;
    uint8_t video_signal_type_present_flag = 0;
    uint8_t video_format = 0;
    uint8_t video_full_range_flag = 0;
    uint8_t colour_description_present_flag = 0;
    uint8_t colour_primaries = 0;
    uint8_t transfer_characteristics = 0;
    uint8_t matrix_coefficients = 0;
    uint8_t chroma_loc_info_present_flag = 0;
    uint32_t chroma_sample_loc_type_top_field = 0;
    uint32_t chroma_sample_loc_type_bottom_field = 0;
    uint8_t timing_info_present_flag = 0;
    uint32_t num_units_in_tick = 0;
    uint32_t time_scale = 0;
    uint8_t fixed_frame_rate_flag = 0;
    hrd_parameters nal_hrd;
    hrd_parameters vcl_hrd;
    uint8_t low_delay_hrd_flag = 0;
    uint8_t pic_struct_present_flag = 0;
    uint8_t bitstream_restriction_flag = 0;
    uint8_t motion_vectors_over_pic_boundaries_flag = 0;
    uint32_t max_bytes_per_pic_denom = 0;
    uint32_t max_bits_per_mb_denom = 0;
    uint32_t log2_max_mv_length_horizontal = 0;
    uint32_t log2_max_mv_length_vertical = 0;
    uint32_t max_num_reorder_frames = 0;
    uint32_t max_dec_frame_buffering = 0;

    // Picture-order state of the slice-header reader.
    int32_t prevPicOrderCntLsb = 0;
    int32_t prevPicOrderCntMsb = 0;
    int32_t prevFrameNum = 0;
    int32_t prevFrameNumOffset = 0;
    int32_t pictureOrderScale = 1;

private:
    int ReadFields(CBitStream* bits);
    int WriteFields(CBitStream* bits);
};

} // namespace Orvelle::Kiv
