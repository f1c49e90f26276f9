#pragma once

#include "CObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CBitStream;
class CMpeg4AvcNalUnit;
class CMpeg4AvcSpsNalUnit;

// An H.264 picture parameter set, read from and written back into a NAL unit.
class CMpeg4AvcPpsNalUnit : public CObject {
public:
    static constexpr int MaximumSliceGroups = 8;

    CMpeg4AvcPpsNalUnit();

    // RESULT_BAD_ORDER_ERROR for a unit that is not a PPS; the SPS gives the
    // chroma format (4:2:0 when null).
    int Read(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcNalUnit* unit);
    int Write(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcNalUnit* unit);

    // The built-in PPS of an AVC-Intra format id (one reference, the caller's), or null.
    static CMpeg4AvcPpsNalUnit* Create(unsigned int format);

    uint32_t pic_parameter_set_id = 0;
    uint32_t seq_parameter_set_id = 0;
    uint8_t entropy_coding_mode_flag = 0;
    uint8_t bottom_field_pic_order_in_frame_present_flag = 0;
    uint32_t num_slice_groups_minus1 = 0;
    uint32_t slice_group_map_type = 0;
    uint32_t run_length_minus1[MaximumSliceGroups] = {};
    uint32_t top_left[MaximumSliceGroups] = {};
    uint32_t bottom_right[MaximumSliceGroups] = {};
    uint8_t slice_group_change_direction_flag = 0;
    uint32_t slice_group_change_rate_minus1 = 0;
    uint32_t pic_size_in_map_units_minus1 = 0;
    std::vector<uint32_t> slice_group_id;
    uint32_t num_ref_idx_l0_default_active_minus1 = 0;
    uint32_t num_ref_idx_l1_default_active_minus1 = 0;
    uint8_t weighted_pred_flag = 0;
    uint32_t weighted_bipred_idc = 0;
    int32_t pic_init_qp_minus26 = 0;
    int32_t pic_init_qs_minus26 = 0;
    int32_t chroma_qp_index_offset = 0;
    uint8_t deblocking_filter_control_present_flag = 0;
    uint8_t constrained_intra_pred_flag = 0;
    uint8_t redundant_pic_cnt_present_flag = 0;
    uint8_t extension_present_flag = 0;
    uint8_t transform_8x8_mode_flag = 0;
    uint8_t pic_scaling_matrix_present_flag = 0;
    uint8_t pic_scaling_list_present_flag[12] = {};
    int ScalingList4x4[6][16] = {};
    int ScalingList8x8[6][64] = {};
    uint8_t UseDefaultScalingMatrix[12] = {};
    int32_t second_chroma_qp_index_offset = 0;

private:
    int ReadFields(CMpeg4AvcSpsNalUnit* sps, CBitStream* bits);
    int WriteFields(CMpeg4AvcSpsNalUnit* sps, CBitStream* bits);
};

} // namespace Orvelle::Kiv
