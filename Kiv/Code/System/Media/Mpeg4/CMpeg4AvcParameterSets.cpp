#include "CBitStream.h"
#include "CByteArray.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>
#include <cstring>

// Every field access may fail on a short RBSP; the first failure ends the walk.
#define AVC_TRY(expression)                                                                                  \
    do {                                                                                                     \
        const int avcResult = (expression);                                                                  \
        if (avcResult < 0) return avcResult;                                                                 \
    } while (0)

namespace Orvelle::Kiv {

namespace {

// Room of the bit writer for one parameter set.
constexpr int WriterBits = 8192;

int ReadFlag(CBitStream* bits, uint8_t& flag) {
    bool bit = false;
    const int result = bits->Read(&bit);
    if (result >= 0) flag = bit ? 1 : 0;
    return result;
}

int ReadUe(CBitStream* bits, uint32_t& value) {
    return bits->Read(&value);
}

int ReadSe(CBitStream* bits, int32_t& value) {
    return bits->Read(&value);
}

int WriteFlag(CBitStream* bits, uint8_t flag) {
    return bits->Write(flag != 0);
}

int WriteUe(CBitStream* bits, uint32_t value) {
    return bits->Write(value);
}

int WriteSe(CBitStream* bits, int32_t value) {
    return bits->Write(value);
}

int WriteTrailingBits(CBitStream* bits) {
    AVC_TRY(bits->Write(true));
    while (bits->GetLength() % 8 != 0)
        AVC_TRY(bits->Write(false));
    return RESULT_OK;
}

// Writes the RBSP of a filled writer into the unit; the unit keeps its bytes on failure.
int StoreRbsp(CBitStream* bits, CMpeg4AvcNalUnit* unit) {
    CByteArray* bytes = bits->ToByteArray();
    const int result = unit->SetPayload(bytes);
    ReleaseReference(bytes);
    return result;
}

bool IsHighProfile(uint8_t profile) {
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
        return true;
    default:
        return false;
    }
}

int ReadRbsp(CMpeg4AvcNalUnit* unit, CBitStream*& bits) {
    bits = nullptr;
    RObject<CByteArray> payload;
    AVC_TRY(unit->GetPayload(payload));
    bits = new CBitStream(payload.ObjectPointer());
    return RESULT_OK;
}

// The scaling-list syntax shared by both parameter sets.
int ReadLists(CBitStream* bits, int count, uint8_t* present, int (*lists4)[16], int (*lists8)[64],
              uint8_t* useDefault) {
    for (int i = 0; i < count; ++i) {
        AVC_TRY(ReadFlag(bits, present[i]));
        if (present[i] == 0) continue;
        if (i < 6)
            AVC_TRY(CMpeg4AvcSpsNalUnit::ReadScalingList(bits, lists4[i], 16, &useDefault[i]));
        else
            AVC_TRY(CMpeg4AvcSpsNalUnit::ReadScalingList(bits, lists8[i - 6], 64, &useDefault[i]));
    }
    return RESULT_OK;
}

int WriteLists(CBitStream* bits, int count, const uint8_t* present, const int (*lists4)[16],
               const int (*lists8)[64], const uint8_t* useDefault) {
    for (int i = 0; i < count; ++i) {
        AVC_TRY(WriteFlag(bits, present[i]));
        if (present[i] == 0) continue;
        if (i < 6)
            AVC_TRY(CMpeg4AvcSpsNalUnit::WriteScalingList(bits, lists4[i], 16, useDefault[i] != 0));
        else
            AVC_TRY(CMpeg4AvcSpsNalUnit::WriteScalingList(bits, lists8[i - 6], 64, useDefault[i] != 0));
    }
    return RESULT_OK;
}

// Units of 2^scale: the scale grows while the count is even, up to 15.
void Normalise(uint32_t units, uint32_t& scale, uint32_t& valueMinus1) {
    scale = 0;
    while ((units & 1) == 0 && scale < 15) {
        units >>= 1;
        ++scale;
    }
    valueMinus1 = units - 1;
}

} // namespace

CMpeg4AvcSpsNalUnit::hrd_parameters::hrd_parameters() {
    std::memset(bit_rate_value_minus1, 0xFF, sizeof bit_rate_value_minus1);
    std::memset(cpb_size_value_minus1, 0xFF, sizeof cpb_size_value_minus1);
}

CMpeg4AvcSpsNalUnit::CMpeg4AvcSpsNalUnit() : CObject(FourCharCode("asps")) {}

int CMpeg4AvcSpsNalUnit::Read(CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != 7) return RESULT_BAD_ORDER_ERROR;
    CBitStream* bits = nullptr;
    AVC_TRY(ReadRbsp(unit, bits));
    const int result = ReadFields(bits);
    bits->Release();
    return result;
}

int CMpeg4AvcSpsNalUnit::ReadFields(CBitStream* bits) {
    AVC_TRY(bits->Read(8, &profile_idc));
    AVC_TRY(bits->Read(8, &constraint_flags));
    AVC_TRY(bits->Read(8, &level_idc));
    AVC_TRY(ReadUe(bits, seq_parameter_set_id));
    chroma_format_idc = 1;
    separate_colour_plane_flag = 0;
    if (IsHighProfile(profile_idc)) {
        AVC_TRY(bits->Read(&chroma_format_idc));
        if (chroma_format_idc > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (chroma_format_idc == 3) AVC_TRY(ReadFlag(bits, separate_colour_plane_flag));
        AVC_TRY(ReadUe(bits, bit_depth_luma_minus8));
        AVC_TRY(ReadUe(bits, bit_depth_chroma_minus8));
        AVC_TRY(ReadFlag(bits, qpprime_y_zero_transform_bypass_flag));
        AVC_TRY(ReadFlag(bits, seq_scaling_matrix_present_flag));
        if (seq_scaling_matrix_present_flag != 0)
            AVC_TRY(ReadLists(bits, chroma_format_idc != 3 ? 8 : 12, seq_scaling_list_present_flag,
                              ScalingList4x4, ScalingList8x8, UseDefaultScalingMatrix));
    }
    AVC_TRY(ReadUe(bits, log2_max_frame_num_minus4));
    AVC_TRY(ReadUe(bits, pic_order_cnt_type));
    if (pic_order_cnt_type == 0) {
        AVC_TRY(ReadUe(bits, log2_max_pic_order_cnt_lsb_minus4));
    } else if (pic_order_cnt_type == 1) {
        AVC_TRY(ReadFlag(bits, delta_pic_order_always_zero_flag));
        AVC_TRY(ReadSe(bits, offset_for_non_ref_pic));
        AVC_TRY(ReadSe(bits, offset_for_top_to_bottom_field));
        uint32_t cycle = 0;
        AVC_TRY(ReadUe(bits, cycle));
        if (cycle >= MaximumCycle) return RESULT_ARGUMENT_OUT_OF_RANGE;
        num_ref_frames_in_pic_order_cnt_cycle = cycle;
        for (uint32_t i = 0; i < cycle; ++i)
            AVC_TRY(ReadSe(bits, offset_for_ref_frame[i]));
    }
    AVC_TRY(ReadUe(bits, max_num_ref_frames));
    AVC_TRY(ReadFlag(bits, gaps_in_frame_num_value_allowed_flag));
    AVC_TRY(ReadUe(bits, pic_width_in_mbs_minus1));
    AVC_TRY(ReadUe(bits, pic_height_in_map_units_minus1));
    AVC_TRY(ReadFlag(bits, frame_mbs_only_flag));
    mb_adaptive_frame_field_flag = 0;
    if (frame_mbs_only_flag == 0) AVC_TRY(ReadFlag(bits, mb_adaptive_frame_field_flag));
    AVC_TRY(ReadFlag(bits, direct_8x8_inference_flag));
    AVC_TRY(ReadFlag(bits, frame_cropping_flag));
    frame_crop_left_offset = frame_crop_right_offset = frame_crop_top_offset = frame_crop_bottom_offset = 0;
    if (frame_cropping_flag != 0) {
        AVC_TRY(ReadUe(bits, frame_crop_left_offset));
        AVC_TRY(ReadUe(bits, frame_crop_right_offset));
        AVC_TRY(ReadUe(bits, frame_crop_top_offset));
        AVC_TRY(ReadUe(bits, frame_crop_bottom_offset));
    }
    AVC_TRY(ReadFlag(bits, vui_parameters_present_flag));
    if (vui_parameters_present_flag != 0) {
        AVC_TRY(ReadFlag(bits, aspect_ratio_info_present_flag));
        if (aspect_ratio_info_present_flag != 0) {
            AVC_TRY(bits->Read(8, &aspect_ratio_idc));
            if (aspect_ratio_idc == 255) {
                AVC_TRY(bits->Read(16, &sar_width));
                AVC_TRY(bits->Read(16, &sar_height));
                // Some encoders write 4:3 anamorphic as 3:4.
                if (sar_width == 3 && sar_height == 4) {
                    sar_width = 4;
                    sar_height = 3;
                }
            }
        }
        AVC_TRY(ReadFlag(bits, overscan_info_present_flag));
        if (overscan_info_present_flag != 0) AVC_TRY(ReadFlag(bits, overscan_appropriate_flag));
        AVC_TRY(ReadFlag(bits, video_signal_type_present_flag));
        if (video_signal_type_present_flag != 0) {
            AVC_TRY(bits->Read(3, &video_format));
            AVC_TRY(ReadFlag(bits, video_full_range_flag));
            AVC_TRY(ReadFlag(bits, colour_description_present_flag));
            if (colour_description_present_flag != 0) {
                AVC_TRY(bits->Read(8, &colour_primaries));
                AVC_TRY(bits->Read(8, &transfer_characteristics));
                AVC_TRY(bits->Read(8, &matrix_coefficients));
            }
        }
        AVC_TRY(ReadFlag(bits, chroma_loc_info_present_flag));
        if (chroma_loc_info_present_flag != 0) {
            AVC_TRY(ReadUe(bits, chroma_sample_loc_type_top_field));
            AVC_TRY(ReadUe(bits, chroma_sample_loc_type_bottom_field));
        }
        AVC_TRY(ReadFlag(bits, timing_info_present_flag));
        if (timing_info_present_flag != 0) {
            AVC_TRY(bits->Read(32, &num_units_in_tick));
            AVC_TRY(bits->Read(32, &time_scale));
            AVC_TRY(ReadFlag(bits, fixed_frame_rate_flag));
        }
        AVC_TRY(ReadHrdParameters(bits, &nal_hrd));
        AVC_TRY(ReadHrdParameters(bits, &vcl_hrd));
        if (nal_hrd.present_flag != 0 || vcl_hrd.present_flag != 0)
            AVC_TRY(ReadFlag(bits, low_delay_hrd_flag));
        AVC_TRY(ReadFlag(bits, pic_struct_present_flag));
        AVC_TRY(ReadFlag(bits, bitstream_restriction_flag));
        if (bitstream_restriction_flag != 0) {
            AVC_TRY(ReadFlag(bits, motion_vectors_over_pic_boundaries_flag));
            AVC_TRY(ReadUe(bits, max_bytes_per_pic_denom));
            AVC_TRY(ReadUe(bits, max_bits_per_mb_denom));
            AVC_TRY(ReadUe(bits, log2_max_mv_length_horizontal));
            AVC_TRY(ReadUe(bits, log2_max_mv_length_vertical));
            AVC_TRY(ReadUe(bits, max_num_reorder_frames));
            AVC_TRY(ReadUe(bits, max_dec_frame_buffering));
        }
    }
    bool stop = false;
    if (bits->Read(&stop) < 0 || !stop) {
        Console::SystemLog(2, "CMpeg4AvcSpsNalUnit::Read: missing rbsp_stop_one_bit");
        return RESULT_OK;
    }
    while (bits->GetPosition() % 8 != 0) {
        bool zero = false;
        if (bits->Read(&zero) < 0) break;
        if (zero) Console::SystemLog(2, "CMpeg4AvcSpsNalUnit::Read: missing rbsp_alignment_zero_bit");
    }
    return RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::Write(CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    CBitStream* bits = new CBitStream(WriterBits);
    int result = WriteFields(bits);
    if (result >= 0) result = WriteTrailingBits(bits);
    if (result >= 0) result = StoreRbsp(bits, unit);
    bits->Release();
    return result < 0 ? result : RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::WriteFields(CBitStream* bits) {
    AVC_TRY(bits->Write(8, profile_idc));
    AVC_TRY(bits->Write(8, constraint_flags));
    AVC_TRY(bits->Write(8, level_idc));
    AVC_TRY(WriteUe(bits, seq_parameter_set_id));
    if (IsHighProfile(profile_idc)) {
        AVC_TRY(WriteUe(bits, chroma_format_idc));
        if (chroma_format_idc == 3) AVC_TRY(WriteFlag(bits, separate_colour_plane_flag));
        AVC_TRY(WriteUe(bits, bit_depth_luma_minus8));
        AVC_TRY(WriteUe(bits, bit_depth_chroma_minus8));
        AVC_TRY(WriteFlag(bits, qpprime_y_zero_transform_bypass_flag));
        AVC_TRY(WriteFlag(bits, seq_scaling_matrix_present_flag));
        if (seq_scaling_matrix_present_flag != 0)
            AVC_TRY(WriteLists(bits, chroma_format_idc != 3 ? 8 : 12, seq_scaling_list_present_flag,
                               ScalingList4x4, ScalingList8x8, UseDefaultScalingMatrix));
    }
    AVC_TRY(WriteUe(bits, log2_max_frame_num_minus4));
    AVC_TRY(WriteUe(bits, pic_order_cnt_type));
    if (pic_order_cnt_type == 0) {
        AVC_TRY(WriteUe(bits, log2_max_pic_order_cnt_lsb_minus4));
    } else if (pic_order_cnt_type == 1) {
        if (num_ref_frames_in_pic_order_cnt_cycle >= MaximumCycle) return RESULT_ARGUMENT_OUT_OF_RANGE;
        AVC_TRY(WriteFlag(bits, delta_pic_order_always_zero_flag));
        AVC_TRY(WriteSe(bits, offset_for_non_ref_pic));
        AVC_TRY(WriteSe(bits, offset_for_top_to_bottom_field));
        AVC_TRY(WriteUe(bits, num_ref_frames_in_pic_order_cnt_cycle));
        for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle; ++i)
            AVC_TRY(WriteSe(bits, offset_for_ref_frame[i]));
    }
    AVC_TRY(WriteUe(bits, max_num_ref_frames));
    AVC_TRY(WriteFlag(bits, gaps_in_frame_num_value_allowed_flag));
    AVC_TRY(WriteUe(bits, pic_width_in_mbs_minus1));
    AVC_TRY(WriteUe(bits, pic_height_in_map_units_minus1));
    AVC_TRY(WriteFlag(bits, frame_mbs_only_flag));
    if (frame_mbs_only_flag == 0) AVC_TRY(WriteFlag(bits, mb_adaptive_frame_field_flag));
    AVC_TRY(WriteFlag(bits, direct_8x8_inference_flag));
    AVC_TRY(WriteFlag(bits, frame_cropping_flag));
    if (frame_cropping_flag != 0) {
        AVC_TRY(WriteUe(bits, frame_crop_left_offset));
        AVC_TRY(WriteUe(bits, frame_crop_right_offset));
        AVC_TRY(WriteUe(bits, frame_crop_top_offset));
        AVC_TRY(WriteUe(bits, frame_crop_bottom_offset));
    }
    AVC_TRY(WriteFlag(bits, vui_parameters_present_flag));
    if (vui_parameters_present_flag == 0) return RESULT_OK;
    AVC_TRY(WriteFlag(bits, aspect_ratio_info_present_flag));
    if (aspect_ratio_info_present_flag != 0) {
        AVC_TRY(bits->Write(8, aspect_ratio_idc));
        if (aspect_ratio_idc == 255) {
            AVC_TRY(bits->Write(16, sar_width));
            AVC_TRY(bits->Write(16, sar_height));
        }
    }
    AVC_TRY(WriteFlag(bits, overscan_info_present_flag));
    if (overscan_info_present_flag != 0) AVC_TRY(WriteFlag(bits, overscan_appropriate_flag));
    AVC_TRY(WriteFlag(bits, video_signal_type_present_flag));
    if (video_signal_type_present_flag != 0) {
        AVC_TRY(bits->Write(3, video_format));
        AVC_TRY(WriteFlag(bits, video_full_range_flag));
        AVC_TRY(WriteFlag(bits, colour_description_present_flag));
        if (colour_description_present_flag != 0) {
            AVC_TRY(bits->Write(8, colour_primaries));
            AVC_TRY(bits->Write(8, transfer_characteristics));
            AVC_TRY(bits->Write(8, matrix_coefficients));
        }
    }
    AVC_TRY(WriteFlag(bits, chroma_loc_info_present_flag));
    if (chroma_loc_info_present_flag != 0) {
        AVC_TRY(WriteUe(bits, chroma_sample_loc_type_top_field));
        AVC_TRY(WriteUe(bits, chroma_sample_loc_type_bottom_field));
    }
    AVC_TRY(WriteFlag(bits, timing_info_present_flag));
    if (timing_info_present_flag != 0) {
        AVC_TRY(bits->Write(32, num_units_in_tick));
        AVC_TRY(bits->Write(32, time_scale));
        AVC_TRY(WriteFlag(bits, fixed_frame_rate_flag));
    }
    AVC_TRY(WriteHrdParameters(bits, &nal_hrd));
    AVC_TRY(WriteHrdParameters(bits, &vcl_hrd));
    if (nal_hrd.present_flag != 0 || vcl_hrd.present_flag != 0) AVC_TRY(WriteFlag(bits, low_delay_hrd_flag));
    AVC_TRY(WriteFlag(bits, pic_struct_present_flag));
    AVC_TRY(WriteFlag(bits, bitstream_restriction_flag));
    if (bitstream_restriction_flag != 0) {
        AVC_TRY(WriteFlag(bits, motion_vectors_over_pic_boundaries_flag));
        AVC_TRY(WriteUe(bits, max_bytes_per_pic_denom));
        AVC_TRY(WriteUe(bits, max_bits_per_mb_denom));
        AVC_TRY(WriteUe(bits, log2_max_mv_length_horizontal));
        AVC_TRY(WriteUe(bits, log2_max_mv_length_vertical));
        AVC_TRY(WriteUe(bits, max_num_reorder_frames));
        AVC_TRY(WriteUe(bits, max_dec_frame_buffering));
    }
    return RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::ReadScalingList(CBitStream* bits, int* list, int size, uint8_t* useDefault) {
    if (bits == nullptr || list == nullptr) return RESULT_ARGUMENT_NULL;
    int lastScale = 8;
    int nextScale = 8;
    if (useDefault != nullptr) *useDefault = 0;
    for (int j = 0; j < size; ++j) {
        if (nextScale != 0) {
            int32_t delta = 0;
            AVC_TRY(ReadSe(bits, delta));
            if (delta < -128 || delta > 127) return RESULT_ARGUMENT_OUT_OF_RANGE;
            nextScale = (lastScale + delta + 256) % 256;
            if (j == 0 && nextScale == 0 && useDefault != nullptr) *useDefault = 1;
        }
        list[j] = nextScale == 0 ? lastScale : nextScale;
        lastScale = list[j];
    }
    return RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::WriteScalingList(CBitStream* bits, const int* list, int size, bool useDefault) {
    if (bits == nullptr || list == nullptr) return RESULT_ARGUMENT_NULL;
    // The default-matrix signal: a first delta that makes the next scale 0.
    if (useDefault) return WriteSe(bits, -8);
    int previous = 8;
    for (int j = 0; j < size; ++j) {
        // The decoder adds modulo 256, so the shortest delta lies in -128 ... 127.
        int delta = (list[j] - previous) & 0xFF;
        if (delta > 127) delta -= 256;
        AVC_TRY(WriteSe(bits, delta));
        previous = list[j];
        if (list[j] == 0) break;
    }
    return RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::ReadHrdParameters(CBitStream* bits, hrd_parameters* hrd) {
    if (bits == nullptr || hrd == nullptr) return RESULT_ARGUMENT_NULL;
    AVC_TRY(ReadFlag(bits, hrd->present_flag));
    if (hrd->present_flag == 0) return RESULT_OK;
    uint32_t count = 0;
    AVC_TRY(ReadUe(bits, count));
    if (count >= MaximumSchedules) return RESULT_ARGUMENT_OUT_OF_RANGE;
    hrd->cpb_cnt_minus1 = count;
    AVC_TRY(bits->Read(4, &hrd->bit_rate_scale));
    AVC_TRY(bits->Read(4, &hrd->cpb_size_scale));
    for (uint32_t i = 0; i <= count; ++i) {
        AVC_TRY(ReadUe(bits, hrd->bit_rate_value_minus1[i]));
        AVC_TRY(ReadUe(bits, hrd->cpb_size_value_minus1[i]));
        AVC_TRY(ReadFlag(bits, hrd->cbr_flag[i]));
    }
    AVC_TRY(bits->Read(5, &hrd->initial_cpb_removal_delay_length_minus1));
    AVC_TRY(bits->Read(5, &hrd->cpb_removal_delay_length_minus1));
    AVC_TRY(bits->Read(5, &hrd->dpb_output_delay_length_minus1));
    AVC_TRY(bits->Read(5, &hrd->time_offset_length));
    return RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::WriteHrdParameters(CBitStream* bits, const hrd_parameters* hrd) {
    if (bits == nullptr || hrd == nullptr) return RESULT_ARGUMENT_NULL;
    AVC_TRY(WriteFlag(bits, hrd->present_flag));
    if (hrd->present_flag == 0) return RESULT_OK;
    if (hrd->cpb_cnt_minus1 >= MaximumSchedules) return RESULT_ARGUMENT_OUT_OF_RANGE;
    AVC_TRY(WriteUe(bits, hrd->cpb_cnt_minus1));
    AVC_TRY(bits->Write(4, hrd->bit_rate_scale));
    AVC_TRY(bits->Write(4, hrd->cpb_size_scale));
    for (uint32_t i = 0; i <= hrd->cpb_cnt_minus1; ++i) {
        AVC_TRY(WriteUe(bits, hrd->bit_rate_value_minus1[i]));
        AVC_TRY(WriteUe(bits, hrd->cpb_size_value_minus1[i]));
        AVC_TRY(WriteFlag(bits, hrd->cbr_flag[i]));
    }
    AVC_TRY(bits->Write(5, hrd->initial_cpb_removal_delay_length_minus1));
    AVC_TRY(bits->Write(5, hrd->cpb_removal_delay_length_minus1));
    AVC_TRY(bits->Write(5, hrd->dpb_output_delay_length_minus1));
    AVC_TRY(bits->Write(5, hrd->time_offset_length));
    return RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::AdjustNalHrdBitrate(double amount) {
    return AdjustHrdBitrate(&nal_hrd, amount);
}

int CMpeg4AvcSpsNalUnit::AdjustHrdBitrate(hrd_parameters* hrd, double amount) {
    if (hrd == nullptr) return RESULT_ARGUMENT_NULL;
    const double rate =
        std::ldexp(double(hrd->bit_rate_value_minus1[0]) + 1, 6 + int(hrd->bit_rate_scale)) + 0.5;
    const double size =
        std::ldexp(double(hrd->cpb_size_value_minus1[0]) + 1, 4 + int(hrd->cpb_size_scale)) + 0.5;
    const double newRate = std::trunc(rate + amount);
    // The buffer keeps its duration at the new rate.
    const double newSize = std::trunc(size + std::trunc(size) / std::trunc(rate) * amount);
    if (!(newRate >= 64) || newRate > 4294967295.0 || !(newSize >= 1) || newSize > 4294967295.0 - 15)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    const uint32_t units = static_cast<uint32_t>(newRate) >> 6;
    const uint32_t sizeUnits = (static_cast<uint32_t>(newSize) + 15) >> 4;
    Normalise(units, hrd->bit_rate_scale, hrd->bit_rate_value_minus1[0]);
    Normalise(sizeUnits, hrd->cpb_size_scale, hrd->cpb_size_value_minus1[0]);
    return RESULT_OK;
}

int CMpeg4AvcSpsNalUnit::GetWidth() const {
    static constexpr int cropUnitX[4] = {1, 2, 2, 1};
    return int((pic_width_in_mbs_minus1 + 1) * 16 -
               (frame_crop_left_offset + frame_crop_right_offset) * cropUnitX[chroma_format_idc & 3]);
}

int CMpeg4AvcSpsNalUnit::GetHeight() const {
    static constexpr int subHeightC[4] = {1, 2, 1, 1};
    const uint32_t fields = 2 - (frame_mbs_only_flag != 0 ? 1 : 0);
    return int((pic_height_in_map_units_minus1 + 1) * 16 * fields -
               (frame_crop_top_offset + frame_crop_bottom_offset) * fields *
                   subHeightC[chroma_format_idc & 3]);
}

bool CMpeg4AvcSpsNalUnit::GetPixelAspectRatio(Rational<int>& ratio) const {
    static constexpr int table[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                         {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                         {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
    if (vui_parameters_present_flag == 0 || aspect_ratio_info_present_flag == 0) return false;
    if (aspect_ratio_idc >= 1 && aspect_ratio_idc <= 16) {
        ratio = Rational<int>(table[aspect_ratio_idc][0], table[aspect_ratio_idc][1]);
    } else if (aspect_ratio_idc == 255) {
        uint32_t numerator = sar_width;
        uint32_t denominator = sar_height;
        if (numerator >= 2 && denominator != 0) {
            for (uint32_t factor = 2; factor <= numerator && factor <= denominator;) {
                if (numerator % factor == 0 && denominator % factor == 0) {
                    numerator /= factor;
                    denominator /= factor;
                } else {
                    ++factor;
                }
            }
        }
        ratio = Rational<int>(int(numerator), int(denominator));
    }
    return true;
}

bool CMpeg4AvcSpsNalUnit::GetFrameRate(long long& numerator, long long& denominator) const {
    if (vui_parameters_present_flag == 0 || timing_info_present_flag == 0) return false;
    if (fixed_frame_rate_flag != 0) {
        numerator = time_scale;
        denominator = 2LL * num_units_in_tick;
        return true;
    }
    if (time_scale == 25 && num_units_in_tick == 1000) {
        numerator = 50000;
        denominator = 1000;
        return true;
    }
    return false;
}

int CMpeg4AvcSpsNalUnit::GetVideoFormat() const {
    if (vui_parameters_present_flag != 0 && video_signal_type_present_flag != 0) return video_format;
    return 5;
}

int CMpeg4AvcSpsNalUnit::GetColorPrimaries() const {
    if (vui_parameters_present_flag != 0 && video_signal_type_present_flag != 0 &&
        colour_description_present_flag != 0)
        return colour_primaries;
    return 2;
}

long long CMpeg4AvcSpsNalUnit::GetBitRate() const {
    if (nal_hrd.present_flag == 0) return 0;
    return std::llround(
        std::ldexp(double(nal_hrd.bit_rate_value_minus1[0]) + 1, 6 + int(nal_hrd.bit_rate_scale)));
}

CMpeg4AvcPpsNalUnit::CMpeg4AvcPpsNalUnit() : CObject(FourCharCode("apps")) {}

int CMpeg4AvcPpsNalUnit::Read(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != 8) return RESULT_BAD_ORDER_ERROR;
    CBitStream* bits = nullptr;
    AVC_TRY(ReadRbsp(unit, bits));
    const int result = ReadFields(sps, bits);
    bits->Release();
    return result;
}

namespace {

int SliceGroupIdBits(uint32_t groupsMinus1) {
    int bits = 0;
    while ((1u << bits) < groupsMinus1 + 1)
        ++bits;
    return bits;
}

int ScalingListCount(const CMpeg4AvcSpsNalUnit* sps, uint8_t transform8x8) {
    const int chroma = sps != nullptr ? sps->chroma_format_idc : 1;
    return 6 + (transform8x8 != 0 ? (chroma != 3 ? 2 : 6) : 0);
}

} // namespace

int CMpeg4AvcPpsNalUnit::ReadFields(CMpeg4AvcSpsNalUnit* sps, CBitStream* bits) {
    AVC_TRY(ReadUe(bits, pic_parameter_set_id));
    AVC_TRY(ReadUe(bits, seq_parameter_set_id));
    AVC_TRY(ReadFlag(bits, entropy_coding_mode_flag));
    AVC_TRY(ReadFlag(bits, bottom_field_pic_order_in_frame_present_flag));
    uint32_t groups = 0;
    AVC_TRY(ReadUe(bits, groups));
    if (groups >= MaximumSliceGroups) return RESULT_ARGUMENT_OUT_OF_RANGE;
    num_slice_groups_minus1 = groups;
    if (groups > 0) {
        AVC_TRY(ReadUe(bits, slice_group_map_type));
        switch (slice_group_map_type) {
        case 0:
            for (uint32_t i = 0; i <= groups; ++i)
                AVC_TRY(ReadUe(bits, run_length_minus1[i]));
            break;
        case 2:
            for (uint32_t i = 0; i <= groups; ++i) {
                AVC_TRY(ReadUe(bits, top_left[i]));
                AVC_TRY(ReadUe(bits, bottom_right[i]));
            }
            break;
        case 3:
        case 4:
        case 5:
            AVC_TRY(ReadFlag(bits, slice_group_change_direction_flag));
            AVC_TRY(ReadUe(bits, slice_group_change_rate_minus1));
            break;
        case 6: {
            AVC_TRY(ReadUe(bits, pic_size_in_map_units_minus1));
            const int width = SliceGroupIdBits(groups);
            // Every id takes at least one bit: a count beyond the bits left is damage.
            if (uint64_t(pic_size_in_map_units_minus1) + 1 >
                uint64_t(bits->GetLength() - bits->GetPosition()))
                return RESULT_ARGUMENT_OUT_OF_RANGE;
            slice_group_id.assign(size_t(pic_size_in_map_units_minus1) + 1, 0);
            for (uint32_t& id : slice_group_id)
                AVC_TRY(bits->Read(width, &id));
            break;
        }
        default:
            return RESULT_NOT_SUPPORTED;
        }
    }
    AVC_TRY(ReadUe(bits, num_ref_idx_l0_default_active_minus1));
    AVC_TRY(ReadUe(bits, num_ref_idx_l1_default_active_minus1));
    AVC_TRY(ReadFlag(bits, weighted_pred_flag));
    AVC_TRY(bits->Read(2, &weighted_bipred_idc));
    AVC_TRY(ReadSe(bits, pic_init_qp_minus26));
    AVC_TRY(ReadSe(bits, pic_init_qs_minus26));
    AVC_TRY(ReadSe(bits, chroma_qp_index_offset));
    AVC_TRY(ReadFlag(bits, deblocking_filter_control_present_flag));
    AVC_TRY(ReadFlag(bits, constrained_intra_pred_flag));
    AVC_TRY(ReadFlag(bits, redundant_pic_cnt_present_flag));
    const int remaining = bits->GetLength() - bits->GetPosition();
    if (remaining >= 9) {
        extension_present_flag = 1;
    } else if (remaining <= 0) {
        extension_present_flag = 0;
    } else {
        const int start = bits->GetPosition();
        uint32_t tail = 0;
        AVC_TRY(bits->Read(remaining, &tail));
        extension_present_flag = tail == (1u << (remaining - 1)) ? 0 : 1;
        AVC_TRY(bits->SetPosition(start));
    }
    if (extension_present_flag != 0) {
        AVC_TRY(ReadFlag(bits, transform_8x8_mode_flag));
        AVC_TRY(ReadFlag(bits, pic_scaling_matrix_present_flag));
        if (pic_scaling_matrix_present_flag != 0)
            AVC_TRY(ReadLists(bits, ScalingListCount(sps, transform_8x8_mode_flag),
                              pic_scaling_list_present_flag, ScalingList4x4, ScalingList8x8,
                              UseDefaultScalingMatrix));
        AVC_TRY(ReadSe(bits, second_chroma_qp_index_offset));
    } else {
        transform_8x8_mode_flag = 0;
        pic_scaling_matrix_present_flag = 0;
        second_chroma_qp_index_offset = chroma_qp_index_offset;
    }
    // The trailing bits are not checked.
    while (bits->GetPosition() % 8 != 0 && bits->GetPosition() < bits->GetLength()) {
        bool ignored = false;
        AVC_TRY(bits->Read(&ignored));
    }
    return RESULT_OK;
}

int CMpeg4AvcPpsNalUnit::Write(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    CBitStream* bits = new CBitStream(WriterBits);
    int result = WriteFields(sps, bits);
    if (result >= 0) result = WriteTrailingBits(bits);
    if (result >= 0) result = StoreRbsp(bits, unit);
    bits->Release();
    return result < 0 ? result : RESULT_OK;
}

int CMpeg4AvcPpsNalUnit::WriteFields(CMpeg4AvcSpsNalUnit* sps, CBitStream* bits) {
    AVC_TRY(WriteUe(bits, pic_parameter_set_id));
    AVC_TRY(WriteUe(bits, seq_parameter_set_id));
    AVC_TRY(WriteFlag(bits, entropy_coding_mode_flag));
    AVC_TRY(WriteFlag(bits, bottom_field_pic_order_in_frame_present_flag));
    if (num_slice_groups_minus1 >= MaximumSliceGroups) return RESULT_ARGUMENT_OUT_OF_RANGE;
    AVC_TRY(WriteUe(bits, num_slice_groups_minus1));
    if (num_slice_groups_minus1 > 0) {
        AVC_TRY(WriteUe(bits, slice_group_map_type));
        switch (slice_group_map_type) {
        case 0:
            for (uint32_t i = 0; i <= num_slice_groups_minus1; ++i)
                AVC_TRY(WriteUe(bits, run_length_minus1[i]));
            break;
        case 2:
            for (uint32_t i = 0; i <= num_slice_groups_minus1; ++i) {
                AVC_TRY(WriteUe(bits, top_left[i]));
                AVC_TRY(WriteUe(bits, bottom_right[i]));
            }
            break;
        case 3:
        case 4:
        case 5:
            AVC_TRY(WriteFlag(bits, slice_group_change_direction_flag));
            AVC_TRY(WriteUe(bits, slice_group_change_rate_minus1));
            break;
        case 6: {
            if (slice_group_id.size() != size_t(pic_size_in_map_units_minus1) + 1)
                return RESULT_ARGUMENT_OUT_OF_RANGE;
            AVC_TRY(WriteUe(bits, pic_size_in_map_units_minus1));
            const int width = SliceGroupIdBits(num_slice_groups_minus1);
            for (uint32_t id : slice_group_id)
                AVC_TRY(bits->Write(width, id));
            break;
        }
        default:
            return RESULT_NOT_SUPPORTED;
        }
    }
    AVC_TRY(WriteUe(bits, num_ref_idx_l0_default_active_minus1));
    AVC_TRY(WriteUe(bits, num_ref_idx_l1_default_active_minus1));
    AVC_TRY(WriteFlag(bits, weighted_pred_flag));
    AVC_TRY(bits->Write(2, weighted_bipred_idc));
    AVC_TRY(WriteSe(bits, pic_init_qp_minus26));
    AVC_TRY(WriteSe(bits, pic_init_qs_minus26));
    AVC_TRY(WriteSe(bits, chroma_qp_index_offset));
    AVC_TRY(WriteFlag(bits, deblocking_filter_control_present_flag));
    AVC_TRY(WriteFlag(bits, constrained_intra_pred_flag));
    AVC_TRY(WriteFlag(bits, redundant_pic_cnt_present_flag));
    AVC_TRY(WriteFlag(bits, transform_8x8_mode_flag));
    AVC_TRY(WriteFlag(bits, pic_scaling_matrix_present_flag));
    if (pic_scaling_matrix_present_flag != 0)
        AVC_TRY(WriteLists(bits, ScalingListCount(sps, transform_8x8_mode_flag),
                           pic_scaling_list_present_flag, ScalingList4x4, ScalingList8x8,
                           UseDefaultScalingMatrix));
    AVC_TRY(WriteSe(bits, second_chroma_qp_index_offset));
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
