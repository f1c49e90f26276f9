#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

// Parameter sets of AVC-Intra essence, which its containers often carry without them.

namespace Orvelle::Kiv {

const int CMpeg4AvcSpsNalUnit::ZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
const int CMpeg4AvcSpsNalUnit::ZigZag8x8[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const int CMpeg4AvcSpsNalUnit::ScalingList4x4_Intra_C_AvcIntra100_1080p[16] = {
    16, 20, 26, 32, 20, 26, 32, 38, 26, 32, 38, 44, 32, 38, 44, 50};
const int CMpeg4AvcSpsNalUnit::ScalingList4x4_Intra_C_AvcIntra100_1080i[16] = {
    16, 20, 26, 32, 20, 26, 32, 38, 26, 32, 38, 44, 32, 38, 44, 50};
const int CMpeg4AvcSpsNalUnit::ScalingList4x4_Intra_C_AvcIntra100_720p[16] = {16, 21, 27, 34, 21, 27, 34, 41,
                                                                              27, 34, 41, 46, 34, 41, 46, 54};
const int CMpeg4AvcSpsNalUnit::ScalingList4x4_Intra_C_AvcIntra50[16] = {16, 22, 28, 40, 22, 28, 40, 44,
                                                                        28, 40, 44, 48, 40, 44, 48, 60};
const int CMpeg4AvcSpsNalUnit::ScalingList8x8_Intra_Y_AvcIntra100_1080p[64] = {
    16, 18, 19, 20, 22, 23, 24, 26, 18, 19, 20, 22, 23, 24, 26, 32, 19, 20, 22, 23, 24, 26,
    32, 36, 20, 22, 23, 24, 26, 32, 36, 42, 22, 23, 24, 26, 32, 36, 42, 59, 23, 24, 26, 32,
    36, 42, 59, 63, 24, 26, 32, 36, 42, 59, 63, 68, 26, 32, 36, 42, 59, 63, 68, 72};
const int CMpeg4AvcSpsNalUnit::ScalingList8x8_Intra_Y_AvcIntra100_1080i[64] = {
    16, 19, 20, 23, 24, 26, 32, 42, 18, 19, 22, 24, 26, 32, 36, 42, 18, 20, 23, 24, 26, 32,
    36, 63, 19, 20, 23, 26, 32, 36, 42, 63, 20, 22, 24, 26, 32, 36, 59, 63, 22, 23, 24, 26,
    32, 36, 59, 68, 22, 23, 24, 26, 32, 42, 59, 68, 22, 23, 24, 26, 36, 42, 59, 72};
const int CMpeg4AvcSpsNalUnit::ScalingList8x8_Intra_Y_AvcIntra100_720p[64] = {
    16, 18, 19, 21, 22, 24, 26, 32, 18, 19, 19, 21, 22, 24, 26, 32, 19, 19, 21, 22, 22, 24,
    26, 32, 21, 21, 22, 22, 23, 24, 26, 34, 22, 22, 22, 23, 24, 25, 26, 34, 24, 24, 24, 24,
    25, 26, 34, 36, 26, 26, 26, 26, 26, 34, 36, 38, 32, 32, 32, 34, 34, 36, 38, 42};
const int CMpeg4AvcSpsNalUnit::ScalingList8x8_Intra_Y_AvcIntra50p[64] = {
    16, 18, 19, 21, 24, 27, 30, 33, 18, 19, 21, 24, 27, 30, 33, 78, 19, 21, 24, 27, 30, 33,
    78, 81, 21, 24, 27, 30, 33, 78, 81, 84, 24, 27, 30, 33, 78, 81, 84, 87, 27, 30, 33, 78,
    81, 84, 87, 90, 30, 33, 78, 81, 84, 87, 90, 93, 33, 78, 81, 84, 87, 90, 93, 96};
const int CMpeg4AvcSpsNalUnit::ScalingList8x8_Intra_Y_AvcIntra50_1080i[64] = {
    16, 18, 19, 21, 27, 33, 81, 87, 18, 19, 21, 24, 30, 33, 81, 87, 19, 21, 24, 27, 30, 78,
    84, 90, 21, 24, 27, 30, 33, 78, 84, 90, 24, 27, 30, 33, 78, 81, 84, 90, 24, 27, 30, 33,
    78, 81, 84, 93, 27, 30, 33, 78, 78, 81, 87, 93, 30, 33, 33, 78, 81, 84, 87, 96};

namespace {

struct IntraFormat {
    uint32_t id;
    int intraClass;
    uint8_t level;
    uint32_t widthMinus1;
    uint32_t heightMinus1;
    uint8_t framesOnly;
    uint32_t cropBottom; // 0: no cropping
    uint32_t unitsInTick;
    uint32_t timeScale;
    const int* chroma;
    const int* luma;
    int32_t chromaQpOffset;
    int32_t secondChromaQpOffset;
};

using S = CMpeg4AvcSpsNalUnit;

const IntraFormat kFormats[] = {
    {FourCharCode("ai12"), 100, 41, 119, 67, 1, 8, 1, 50, S::ScalingList4x4_Intra_C_AvcIntra100_1080p,
     S::ScalingList8x8_Intra_Y_AvcIntra100_1080p, 3, 3},
    {FourCharCode("ai13"), 100, 41, 119, 67, 1, 8, 1001, 60000, S::ScalingList4x4_Intra_C_AvcIntra100_1080p,
     S::ScalingList8x8_Intra_Y_AvcIntra100_1080p, 3, 3},
    {FourCharCode("ai15"), 100, 41, 119, 33, 0, 4, 1, 50, S::ScalingList4x4_Intra_C_AvcIntra100_1080i,
     S::ScalingList8x8_Intra_Y_AvcIntra100_1080i, 3, 3},
    {FourCharCode("ai16"), 100, 41, 119, 33, 0, 4, 1001, 60000, S::ScalingList4x4_Intra_C_AvcIntra100_1080i,
     S::ScalingList8x8_Intra_Y_AvcIntra100_1080i, 3, 3},
    {FourCharCode("ai1p"), 100, 41, 79, 44, 1, 0, 1001, 120000, S::ScalingList4x4_Intra_C_AvcIntra100_720p,
     S::ScalingList8x8_Intra_Y_AvcIntra100_720p, 3, 4},
    {FourCharCode("ai1q"), 100, 41, 79, 44, 1, 0, 1, 100, S::ScalingList4x4_Intra_C_AvcIntra100_720p,
     S::ScalingList8x8_Intra_Y_AvcIntra100_720p, 3, 4},
    {FourCharCode("ai52"), 50, 40, 89, 67, 1, 4, 1, 50, S::ScalingList4x4_Intra_C_AvcIntra50,
     S::ScalingList8x8_Intra_Y_AvcIntra50p, 4, 4},
    {FourCharCode("ai53"), 50, 40, 89, 67, 1, 4, 1001, 60000, S::ScalingList4x4_Intra_C_AvcIntra50,
     S::ScalingList8x8_Intra_Y_AvcIntra50p, 4, 4},
    {FourCharCode("ai55"), 50, 40, 89, 33, 0, 2, 1, 50, S::ScalingList4x4_Intra_C_AvcIntra50,
     S::ScalingList8x8_Intra_Y_AvcIntra50_1080i, 4, 4},
    {FourCharCode("ai56"), 50, 40, 89, 33, 0, 2, 1001, 60000, S::ScalingList4x4_Intra_C_AvcIntra50,
     S::ScalingList8x8_Intra_Y_AvcIntra50_1080i, 4, 4},
    {FourCharCode("ai5p"), 50, 32, 59, 44, 1, 0, 1001, 120000, S::ScalingList4x4_Intra_C_AvcIntra50,
     S::ScalingList8x8_Intra_Y_AvcIntra50p, 4, 4},
    {FourCharCode("ai5q"), 50, 32, 59, 44, 1, 0, 1, 100, S::ScalingList4x4_Intra_C_AvcIntra50,
     S::ScalingList8x8_Intra_Y_AvcIntra50p, 4, 4},
};

const IntraFormat* Find(unsigned int format) {
    const unsigned family = VideoFormat::GetCategoricalFormat(format);
    if (family != FourCharCode("ai1 ") && family != FourCharCode("ai5 ")) return nullptr;
    for (const IntraFormat& entry : kFormats)
        if (entry.id == format) return &entry;
    return nullptr;
}

} // namespace

CMpeg4AvcSpsNalUnit* CMpeg4AvcSpsNalUnit::Create(unsigned int format) {
    const IntraFormat* entry = Find(format);
    if (entry == nullptr) return nullptr;
    const bool class100 = entry->intraClass == 100;
    CMpeg4AvcSpsNalUnit* sps = new CMpeg4AvcSpsNalUnit();
    sps->profile_idc = class100 ? 122 : 110;
    sps->constraint_flags = 0x10;
    sps->level_idc = entry->level;
    sps->seq_parameter_set_id = 0;
    sps->chroma_format_idc = class100 ? 2 : 1;
    sps->bit_depth_luma_minus8 = 2;
    sps->bit_depth_chroma_minus8 = 2;
    sps->seq_scaling_matrix_present_flag = 1;
    sps->seq_scaling_list_present_flag[1] = 1;
    sps->seq_scaling_list_present_flag[2] = 1;
    sps->seq_scaling_list_present_flag[6] = 1;
    for (int i = 0; i < 16; ++i)
        sps->ScalingList4x4[1][i] = sps->ScalingList4x4[2][i] = entry->chroma[ZigZag4x4[i]];
    for (int i = 0; i < 64; ++i)
        sps->ScalingList8x8[0][i] = entry->luma[ZigZag8x8[i]];
    sps->log2_max_frame_num_minus4 = 0;
    sps->pic_order_cnt_type = 0;
    sps->log2_max_pic_order_cnt_lsb_minus4 = 0;
    sps->max_num_ref_frames = 0;
    sps->pic_width_in_mbs_minus1 = entry->widthMinus1;
    sps->pic_height_in_map_units_minus1 = entry->heightMinus1;
    sps->frame_mbs_only_flag = entry->framesOnly;
    sps->mb_adaptive_frame_field_flag = entry->framesOnly != 0 ? 0 : 1;
    sps->direct_8x8_inference_flag = 1;
    sps->frame_cropping_flag = entry->cropBottom != 0 ? 1 : 0;
    sps->frame_crop_bottom_offset = entry->cropBottom;
    sps->vui_parameters_present_flag = 1;
    sps->aspect_ratio_info_present_flag = 1;
    // Class 50 is anamorphic, signalled as 3:4 the way its cameras write it.
    sps->aspect_ratio_idc = class100 ? 1 : 255;
    sps->sar_width = class100 ? 0 : 3;
    sps->sar_height = class100 ? 0 : 4;
    sps->overscan_info_present_flag = 1;
    sps->overscan_appropriate_flag = 1;
    sps->video_signal_type_present_flag = 1;
    sps->video_format = 0;
    sps->video_full_range_flag = 1;
    sps->colour_description_present_flag = 1;
    sps->colour_primaries = 1;
    sps->transfer_characteristics = 1;
    sps->matrix_coefficients = 1;
    sps->timing_info_present_flag = 1;
    sps->num_units_in_tick = entry->unitsInTick;
    sps->time_scale = entry->timeScale;
    sps->fixed_frame_rate_flag = 1;
    return sps;
}

CMpeg4AvcPpsNalUnit* CMpeg4AvcPpsNalUnit::Create(unsigned int format) {
    const IntraFormat* entry = Find(format);
    if (entry == nullptr) return nullptr;
    CMpeg4AvcPpsNalUnit* pps = new CMpeg4AvcPpsNalUnit();
    pps->entropy_coding_mode_flag = entry->intraClass == 100 ? 0 : 1;
    pps->deblocking_filter_control_present_flag = 1;
    pps->transform_8x8_mode_flag = 1;
    pps->extension_present_flag = 1;
    pps->chroma_qp_index_offset = entry->chromaQpOffset;
    pps->second_chroma_qp_index_offset = entry->secondChromaQpOffset;
    return pps;
}

int CMpeg4AvcDecoderConfiguration::Create(unsigned int format, CMpeg4AvcDecoderConfiguration*& out) {
    out = nullptr;
    RObject<CMpeg4AvcSpsNalUnit> sps(CMpeg4AvcSpsNalUnit::Create(format));
    RObject<CMpeg4AvcPpsNalUnit> pps(CMpeg4AvcPpsNalUnit::Create(format));
    if (sps == nullptr || pps == nullptr) return RESULT_OK;
    CMpeg4AvcDecoderConfiguration* record = new CMpeg4AvcDecoderConfiguration();
    out = record;
    record->SetProfile(sps->GetProfile());
    record->SetCompatibility(sps->GetConstraints());
    record->SetLevel(sps->GetLevel());
    record->SetNalUnitLengthSize(4);
    RObject<CMpeg4AvcNalUnit> spsUnit(new CMpeg4AvcNalUnit());
    spsUnit->SetUnitType(7);
    int result = sps->Write(spsUnit);
    if (result < 0) return result;
    RObject<CByteArray> bytes(spsUnit->GetBuffer());
    if ((result = record->AddSequenceParameterSet(bytes)) < 0) return result;
    RObject<CMpeg4AvcNalUnit> ppsUnit(new CMpeg4AvcNalUnit());
    ppsUnit->SetUnitType(8);
    if ((result = pps->Write(sps, ppsUnit)) < 0) return result;
    bytes = ppsUnit->GetBuffer();
    return record->AddPictureParameterSet(bytes);
}

} // namespace Orvelle::Kiv
