#pragma once

#include "CObject.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBitStream;
class CMpegHevcNalUnit;

// The syntax structures shared by the H.265 parameter sets, with the
// standard's element names. Readers return the first bit-reader error.

struct MpegHevcProfileTierLevel {
    struct Profile {
        uint8_t profileSpace = 0;
        bool tierFlag = false;
        uint8_t profileIdc = 0;
        // The first compatibility flag in the top bit.
        uint32_t profileCompatibility = 0;
        // The first 16 of the 48 constraint bits, progressive source flag on top.
        uint16_t constraints = 0;
        uint8_t levelIdc = 0;
    };
    Profile general;
    bool subLayerProfilePresent[8] = {};
    bool subLayerLevelPresent[8] = {};
    Profile subLayers[8];

    int Read(CBitStream* bits, int maxSubLayersMinus1);
};

struct MpegHevcHrdParameters {
    struct SubLayerEntry {
        uint32_t bitRateValueMinus1 = 0;
        uint32_t cpbSizeValueMinus1 = 0;
        uint32_t cpbSizeDuValueMinus1 = 0;
        uint32_t bitRateDuValueMinus1 = 0;
        bool cbrFlag = false;
    };
    struct SubLayer {
        bool fixedPicRateGeneralFlag = false;
        bool fixedPicRateWithinCvsFlag = false;
        uint32_t elementalDurationInTcMinus1 = 0;
        bool lowDelayHrdFlag = false;
        uint32_t cpbCntMinus1 = 0;
        SubLayerEntry nal[8];
        SubLayerEntry vcl[8];
    };
    bool nalHrdParametersPresentFlag = false;
    bool vclHrdParametersPresentFlag = false;
    bool subPicHrdParamsPresentFlag = false;
    uint8_t tickDivisorMinus2 = 0;
    uint8_t duCpbRemovalDelayIncrementLengthMinus1 = 0;
    bool subPicCpbParamsInPicTimingSeiFlag = false;
    uint8_t dpbOutputDelayDuLengthMinus1 = 0;
    uint8_t bitRateScale = 0;
    uint8_t cpbSizeScale = 0;
    uint8_t cpbSizeDuScale = 0;
    uint8_t initialCpbRemovalDelayLengthMinus1 = 0;
    uint8_t auCpbRemovalDelayLengthMinus1 = 0;
    uint8_t dpbOutputDelayLengthMinus1 = 0;
    SubLayer subLayers[8];

    int Read(CBitStream* bits, bool commonInfPresentFlag, int maxSubLayersMinus1);
};

struct MpegHevcVuiParameters {
    bool aspectRatioInfoPresentFlag = false;
    uint8_t aspectRatioIdc = 0;
    uint16_t sarWidth = 0;
    uint16_t sarHeight = 0;
    bool overscanInfoPresentFlag = false;
    bool overscanAppropriateFlag = false;
    bool videoSignalTypePresentFlag = false;
    uint8_t videoFormat = 5;
    bool videoFullRangeFlag = false;
    bool colourDescriptionPresentFlag = false;
    uint8_t colourPrimaries = 2;
    uint8_t transferCharacteristics = 2;
    uint8_t matrixCoeffs = 2;
    bool chromaLocInfoPresentFlag = false;
    uint32_t chromaSampleLocTypeTopField = 0;
    uint32_t chromaSampleLocTypeBottomField = 0;
    bool neutralChromaIndicationFlag = false;
    bool fieldSeqFlag = false;
    bool frameFieldInfoPresentFlag = false;
    bool defaultDisplayWindowFlag = false;
    uint32_t defDispWinLeftOffset = 0;
    uint32_t defDispWinRightOffset = 0;
    uint32_t defDispWinTopOffset = 0;
    uint32_t defDispWinBottomOffset = 0;
    bool vuiTimingInfoPresentFlag = false;
    uint32_t vuiNumUnitsInTick = 0;
    uint32_t vuiTimeScale = 0;
    bool vuiPocProportionalToTimingFlag = false;
    uint32_t vuiNumTicksPocDiffOneMinus1 = 0;
    bool vuiHrdParametersPresentFlag = false;
    MpegHevcHrdParameters hrd;
    bool bitstreamRestrictionFlag = false;
    bool tilesFixedStructureFlag = false;
    bool motionVectorsOverPicBoundariesFlag = false;
    bool restrictedRefPicListsFlag = false;
    uint32_t minSpatialSegmentationIdc = 0;
    uint32_t maxBytesPerPicDenom = 0;
    uint32_t maxBitsPerMinCuDenom = 0;
    uint32_t log2MaxMvLengthHorizontal = 0;
    uint32_t log2MaxMvLengthVertical = 0;

    int Read(CBitStream* bits, unsigned int maxSubLayersMinus1);
};

struct MpegHevcShortTermRefPicSet {
    static constexpr int MaximumPictures = 32;

    bool interRefPicSetPredictionFlag = false;
    uint32_t deltaIdxMinus1 = 0;
    bool deltaRpsSign = false;
    uint32_t absDeltaRpsMinus1 = 0;
    bool usedByCurrPicFlag[MaximumPictures * 2 + 1] = {};
    bool useDeltaFlag[MaximumPictures * 2 + 1] = {};
    int NumNegativePics = 0;
    int NumPositivePics = 0;
    int NumDeltaPocs = 0;
    int DeltaPocS0[MaximumPictures] = {};
    bool UsedByCurrPicS0[MaximumPictures] = {};
    int DeltaPocS1[MaximumPictures] = {};
    bool UsedByCurrPicS1[MaximumPictures] = {};

    // index: this set's index; sets: the SPS's sets (those below index read); count: their number.
    int Read(CBitStream* bits, int index, MpegHevcShortTermRefPicSet* sets, int count);
};

struct MpegHevcSubLayerOrdering {
    uint32_t maxDecPicBufferingMinus1[8] = {};
    uint32_t maxNumReorderPics[8] = {};
    uint32_t maxLatencyIncreasePlus1[8] = {};
};

// The parameter sets are read only: sets that go out are copied as bytes.
// The parsed values are public for the slice reader and the mappings.

class CMpegHevcVpsNalUnit : public CObject {
public:
    CMpegHevcVpsNalUnit();

    int Read(CMpegHevcNalUnit* unit);
    int Write(CMpegHevcNalUnit* unit) const;

    uint8_t GetProfileSpace() const { return profileTierLevel.general.profileSpace; }
    bool GetTier() const { return profileTierLevel.general.tierFlag; }
    uint8_t GetProfile() const { return profileTierLevel.general.profileIdc; }
    uint32_t GetProfileCompatibility() const { return profileTierLevel.general.profileCompatibility; }
    uint16_t GetConstraints() const { return profileTierLevel.general.constraints; }
    uint8_t GetLevel() const { return profileTierLevel.general.levelIdc; }
    // False without timing; else the time scale and the duration of a frame in its units.
    bool GetFrameRate(long long& timeScale, long long& frameDuration) const;

    uint8_t vps_video_parameter_set_id = 0;
    uint8_t vps_max_layers_minus1 = 0;
    uint8_t vps_max_sub_layers_minus1 = 0;
    bool vps_temporal_id_nesting_flag = false;
    MpegHevcProfileTierLevel profileTierLevel;
    bool vps_sub_layer_ordering_info_present_flag = false;
    MpegHevcSubLayerOrdering ordering;
    uint8_t vps_max_layer_id = 0;
    uint32_t vps_num_layer_sets_minus1 = 0;
    // Layer sets 1 to 31, layer ids 0 to 63.
    bool layer_id_included_flag[32][64] = {};
    bool vps_timing_info_present_flag = false;
    uint32_t vps_num_units_in_tick = 0;
    uint32_t vps_time_scale = 0;
    bool vps_poc_proportional_to_timing_flag = false;
    uint32_t vps_num_ticks_poc_diff_one_minus1 = 0;
    uint32_t vps_num_hrd_parameters = 0;
    uint32_t hrd_layer_set_idx[32] = {};
    bool cprms_present_flag[32] = {};
    MpegHevcHrdParameters hrd[32];
    bool vps_extension_flag = false;
};

class CMpegHevcSpsNalUnit : public CObject {
public:
    CMpegHevcSpsNalUnit();

    int Read(CMpegHevcNalUnit* unit);
    int Write(CMpegHevcNalUnit* unit) const;

    int GetMaximumSubLayers() const { return sps_max_sub_layers_minus1 + 1; }
    bool GetTemporalIdNesting() const { return sps_temporal_id_nesting_flag; }
    uint32_t GetChromaFormat() const { return chroma_format_idc; }
    // The picture size less the conformance window.
    int GetWidth() const;
    int GetHeight() const;
    int GetLumaBitDepth() const { return 8 + static_cast<int>(bit_depth_luma_minus8); }
    int GetChromaBitDepth() const { return 8 + static_cast<int>(bit_depth_chroma_minus8); }
    // False without an aspect ratio; for reserved codes true with value left alone.
    bool GetPixelAspectRatio(Rational<int>& value) const;
    int GetVideoFormat() const { return vui_parameters_present_flag ? vui.videoFormat : 5; }
    int GetColorPrimaries() const { return vui_parameters_present_flag ? vui.colourPrimaries : 2; }
    bool GetFrameRate(long long& timeScale, long long& frameDuration) const;
    int GetMinimumSpatialSegmentation() const;

    uint8_t sps_video_parameter_set_id = 0;
    uint8_t sps_max_sub_layers_minus1 = 0;
    bool sps_temporal_id_nesting_flag = false;
    MpegHevcProfileTierLevel profileTierLevel;
    uint32_t sps_seq_parameter_set_id = 0;
    uint32_t chroma_format_idc = 0;
    bool separate_colour_plane_flag = false;
    uint32_t pic_width_in_luma_samples = 0;
    uint32_t pic_height_in_luma_samples = 0;
    bool conformance_window_flag = false;
    uint32_t conf_win_left_offset = 0;
    uint32_t conf_win_right_offset = 0;
    uint32_t conf_win_top_offset = 0;
    uint32_t conf_win_bottom_offset = 0;
    uint32_t bit_depth_luma_minus8 = 0;
    uint32_t bit_depth_chroma_minus8 = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    bool sps_sub_layer_ordering_info_present_flag = false;
    MpegHevcSubLayerOrdering ordering;
    uint32_t log2_min_luma_coding_block_size_minus3 = 0;
    uint32_t log2_diff_max_min_luma_coding_block_size = 0;
    uint32_t log2_min_luma_transform_block_size_minus2 = 0;
    uint32_t log2_diff_max_min_luma_transform_block_size = 0;
    uint32_t max_transform_hierarchy_depth_inter = 0;
    uint32_t max_transform_hierarchy_depth_intra = 0;
    bool scaling_list_enabled_flag = false;
    bool sps_scaling_list_data_present_flag = false;
    bool amp_enabled_flag = false;
    bool sample_adaptive_offset_enabled_flag = false;
    bool pcm_enabled_flag = false;
    uint8_t pcm_sample_bit_depth_luma_minus1 = 0;
    uint8_t pcm_sample_bit_depth_chroma_minus1 = 0;
    uint32_t log2_min_pcm_luma_coding_block_size_minus3 = 0;
    uint32_t log2_diff_max_min_pcm_luma_coding_block_size = 0;
    bool pcm_loop_filter_disabled_flag = false;
    uint32_t num_short_term_ref_pic_sets = 0;
    MpegHevcShortTermRefPicSet shortTermRefPicSets[32];
    bool long_term_ref_pics_present_flag = false;
    uint32_t num_long_term_ref_pics_sps = 0;
    uint32_t lt_ref_pic_poc_lsb_sps[32] = {};
    bool used_by_curr_pic_lt_sps_flag[32] = {};
    bool sps_temporal_mvp_enabled_flag = false;
    bool strong_intra_smoothing_enabled_flag = false;
    bool vui_parameters_present_flag = false;
    MpegHevcVuiParameters vui;
    bool sps_extension_flag = false;

    // Picture-order state of the slices read against this set.
    uint32_t previousPicOrderCntLsb = 0;
    uint32_t previousPicOrderCntMsb = 0;
};

class CMpegHevcPpsNalUnit : public CObject {
public:
    CMpegHevcPpsNalUnit();

    int Read(CMpegHevcNalUnit* unit);
    int Write(CMpegHevcNalUnit* unit) const;

    uint32_t pps_pic_parameter_set_id = 0;
    uint32_t pps_seq_parameter_set_id = 0;
    bool dependent_slice_segments_enabled_flag = false;
    bool output_flag_present_flag = false;
    uint8_t num_extra_slice_header_bits = 0;
    bool sign_data_hiding_enabled_flag = false;
    bool cabac_init_present_flag = false;
    uint32_t num_ref_idx_l0_default_active_minus1 = 0;
    uint32_t num_ref_idx_l1_default_active_minus1 = 0;
    int32_t init_qp_minus26 = 0;
    bool constrained_intra_pred_flag = false;
    bool transform_skip_enabled_flag = false;
    bool cu_qp_delta_enabled_flag = false;
    uint32_t diff_cu_qp_delta_depth = 0;
    int32_t pps_cb_qp_offset = 0;
    int32_t pps_cr_qp_offset = 0;
    bool pps_slice_chroma_qp_offsets_present_flag = false;
    bool weighted_pred_flag = false;
    bool weighted_bipred_flag = false;
    bool transquant_bypass_enabled_flag = false;
    bool tiles_enabled_flag = false;
    bool entropy_coding_sync_enabled_flag = false;
    uint32_t num_tile_columns_minus1 = 0;
    uint32_t num_tile_rows_minus1 = 0;
    bool uniform_spacing_flag = false;
    uint32_t column_width_minus1[32] = {};
    uint32_t row_height_minus1[32] = {};
    bool loop_filter_across_tiles_enabled_flag = false;
    bool pps_loop_filter_across_slices_enabled_flag = false;
    bool deblocking_filter_control_present_flag = false;
    bool deblocking_filter_override_enabled_flag = false;
    bool pps_deblocking_filter_disabled_flag = false;
    int32_t pps_beta_offset_div2 = 0;
    int32_t pps_tc_offset_div2 = 0;
    bool pps_scaling_list_data_present_flag = false;
    bool lists_modification_present_flag = false;
    uint32_t log2_parallel_merge_level_minus2 = 0;
    bool slice_segment_header_extension_present_flag = false;
    bool pps_extension_flag = false;
};

} // namespace Orvelle::Kiv
