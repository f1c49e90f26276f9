#include "Media/Mpeg4/CMpegHevcParameterSets.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "Console.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

#define HEVC_TRY(expression)                                                                                 \
    do {                                                                                                     \
        const int tried = (expression);                                                                      \
        if (tried < 0) return tried;                                                                         \
    } while (false)

template <typename T> int U(CBitStream* bits, int count, T& value) {
    if constexpr (sizeof(T) == 1) {
        uint8_t read = 0;
        const int result = bits->Read(count, &read);
        value = static_cast<T>(read);
        return result;
    } else if constexpr (sizeof(T) == 2) {
        uint16_t read = 0;
        const int result = bits->Read(count, &read);
        value = static_cast<T>(read);
        return result;
    } else {
        uint32_t read = 0;
        const int result = bits->Read(count, &read);
        value = static_cast<T>(read);
        return result;
    }
}

int Flag(CBitStream* bits, bool& value) {
    return bits->Read(&value);
}

int Ue(CBitStream* bits, uint32_t& value) {
    return bits->Read(&value);
}

int Se(CBitStream* bits, int32_t& value) {
    return bits->Read(&value);
}

int Skip(CBitStream* bits, int count) {
    while (count > 0) {
        uint32_t dropped = 0;
        const int step = count > 32 ? 32 : count;
        HEVC_TRY(bits->Read(step, &dropped));
        count -= step;
    }
    return RESULT_OK;
}

int ReadProfile(CBitStream* bits, MpegHevcProfileTierLevel::Profile& profile) {
    HEVC_TRY(U(bits, 2, profile.profileSpace));
    HEVC_TRY(Flag(bits, profile.tierFlag));
    HEVC_TRY(U(bits, 5, profile.profileIdc));
    HEVC_TRY(U(bits, 32, profile.profileCompatibility));
    HEVC_TRY(U(bits, 16, profile.constraints));
    return Skip(bits, 32);
}

int ReadOrdering(CBitStream* bits, bool present, int maxSubLayersMinus1, MpegHevcSubLayerOrdering& ordering) {
    for (int i = present ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        HEVC_TRY(Ue(bits, ordering.maxDecPicBufferingMinus1[i]));
        HEVC_TRY(Ue(bits, ordering.maxNumReorderPics[i]));
        HEVC_TRY(Ue(bits, ordering.maxLatencyIncreasePlus1[i]));
    }
    return RESULT_OK;
}

// The RBSP of a unit of the wanted type, ready to read.
int OpenPayload(CMpegHevcNalUnit* unit, unsigned char type, RObject<CBitStream>& bits) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != type) return RESULT_BAD_ORDER_ERROR;
    RObject<CByteArray> payload;
    HEVC_TRY(unit->GetPayload(payload));
    bits = new CBitStream(payload.ObjectPointer());
    return RESULT_OK;
}

// The trailing bits; faults there are only logged.
void ReadTrailingBits(CBitStream* bits, bool extension, const char* name) {
    if (extension) {
        int stop = -1;
        if (bits->GetStopPosition(&stop) >= 0 && stop > bits->GetPosition()) bits->SetPosition(stop);
    }
    bool one = false;
    if (bits->Read(&one) < 0 || !one) {
        Console::SystemLog(2, "%s::Read: missing rbsp_stop_one_bit\n", name);
        return;
    }
    while (bits->GetPosition() % 8 != 0) {
        bool zero = false;
        if (bits->Read(&zero) < 0) break;
        if (zero) Console::SystemLog(2, "%s::Read: missing rbsp_alignment_zero_bit\n", name);
    }
}

} // namespace

int MpegHevcProfileTierLevel::Read(CBitStream* bits, int maxSubLayersMinus1) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    if (maxSubLayersMinus1 < 0 || maxSubLayersMinus1 > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    HEVC_TRY(ReadProfile(bits, general));
    HEVC_TRY(U(bits, 8, general.levelIdc));
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        HEVC_TRY(Flag(bits, subLayerProfilePresent[i]));
        HEVC_TRY(Flag(bits, subLayerLevelPresent[i]));
    }
    if (maxSubLayersMinus1 > 0) HEVC_TRY(Skip(bits, 2 * (8 - maxSubLayersMinus1)));
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (subLayerProfilePresent[i]) HEVC_TRY(ReadProfile(bits, subLayers[i]));
        if (subLayerLevelPresent[i]) HEVC_TRY(U(bits, 8, subLayers[i].levelIdc));
    }
    return RESULT_OK;
}

int MpegHevcHrdParameters::Read(CBitStream* bits, bool commonInfPresentFlag, int maxSubLayersMinus1) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    if (maxSubLayersMinus1 < 0 || maxSubLayersMinus1 > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (commonInfPresentFlag) {
        HEVC_TRY(Flag(bits, nalHrdParametersPresentFlag));
        HEVC_TRY(Flag(bits, vclHrdParametersPresentFlag));
        if (nalHrdParametersPresentFlag || vclHrdParametersPresentFlag) {
            HEVC_TRY(Flag(bits, subPicHrdParamsPresentFlag));
            if (subPicHrdParamsPresentFlag) {
                HEVC_TRY(U(bits, 8, tickDivisorMinus2));
                HEVC_TRY(U(bits, 5, duCpbRemovalDelayIncrementLengthMinus1));
                HEVC_TRY(Flag(bits, subPicCpbParamsInPicTimingSeiFlag));
                HEVC_TRY(U(bits, 5, dpbOutputDelayDuLengthMinus1));
            }
            HEVC_TRY(U(bits, 4, bitRateScale));
            HEVC_TRY(U(bits, 4, cpbSizeScale));
            if (subPicHrdParamsPresentFlag) HEVC_TRY(U(bits, 4, cpbSizeDuScale));
            HEVC_TRY(U(bits, 5, initialCpbRemovalDelayLengthMinus1));
            HEVC_TRY(U(bits, 5, auCpbRemovalDelayLengthMinus1));
            HEVC_TRY(U(bits, 5, dpbOutputDelayLengthMinus1));
        }
    }
    for (int i = 0; i <= maxSubLayersMinus1; ++i) {
        SubLayer& layer = subLayers[i];
        HEVC_TRY(Flag(bits, layer.fixedPicRateGeneralFlag));
        layer.fixedPicRateWithinCvsFlag = true;
        if (!layer.fixedPicRateGeneralFlag) HEVC_TRY(Flag(bits, layer.fixedPicRateWithinCvsFlag));
        if (layer.fixedPicRateWithinCvsFlag)
            HEVC_TRY(Ue(bits, layer.elementalDurationInTcMinus1));
        else
            HEVC_TRY(Flag(bits, layer.lowDelayHrdFlag));
        layer.cpbCntMinus1 = 0;
        if (!layer.lowDelayHrdFlag) HEVC_TRY(Ue(bits, layer.cpbCntMinus1));
        if (layer.cpbCntMinus1 > 7) {
            Console::SystemLog(1, "MpegHevcHrdParameters::Read: cpb_cnt_minus1 too large\n");
            return RESULT_NOT_IMPLEMENTED;
        }
        for (int kind = 0; kind < 2; ++kind) {
            if (!(kind == 0 ? nalHrdParametersPresentFlag : vclHrdParametersPresentFlag)) continue;
            SubLayerEntry* entries = kind == 0 ? layer.nal : layer.vcl;
            for (uint32_t j = 0; j <= layer.cpbCntMinus1; ++j) {
                HEVC_TRY(Ue(bits, entries[j].bitRateValueMinus1));
                HEVC_TRY(Ue(bits, entries[j].cpbSizeValueMinus1));
                if (subPicHrdParamsPresentFlag) {
                    HEVC_TRY(Ue(bits, entries[j].cpbSizeDuValueMinus1));
                    HEVC_TRY(Ue(bits, entries[j].bitRateDuValueMinus1));
                }
                HEVC_TRY(Flag(bits, entries[j].cbrFlag));
            }
        }
    }
    return RESULT_OK;
}

int MpegHevcVuiParameters::Read(CBitStream* bits, unsigned int maxSubLayersMinus1) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    HEVC_TRY(Flag(bits, aspectRatioInfoPresentFlag));
    if (aspectRatioInfoPresentFlag) {
        HEVC_TRY(U(bits, 8, aspectRatioIdc));
        if (aspectRatioIdc == 255) {
            HEVC_TRY(U(bits, 16, sarWidth));
            HEVC_TRY(U(bits, 16, sarHeight));
        }
    }
    HEVC_TRY(Flag(bits, overscanInfoPresentFlag));
    if (overscanInfoPresentFlag) HEVC_TRY(Flag(bits, overscanAppropriateFlag));
    HEVC_TRY(Flag(bits, videoSignalTypePresentFlag));
    if (videoSignalTypePresentFlag) {
        HEVC_TRY(U(bits, 3, videoFormat));
        HEVC_TRY(Flag(bits, videoFullRangeFlag));
        HEVC_TRY(Flag(bits, colourDescriptionPresentFlag));
        if (colourDescriptionPresentFlag) {
            HEVC_TRY(U(bits, 8, colourPrimaries));
            HEVC_TRY(U(bits, 8, transferCharacteristics));
            HEVC_TRY(U(bits, 8, matrixCoeffs));
        }
    }
    HEVC_TRY(Flag(bits, chromaLocInfoPresentFlag));
    if (chromaLocInfoPresentFlag) {
        HEVC_TRY(Ue(bits, chromaSampleLocTypeTopField));
        HEVC_TRY(Ue(bits, chromaSampleLocTypeBottomField));
    }
    HEVC_TRY(Flag(bits, neutralChromaIndicationFlag));
    HEVC_TRY(Flag(bits, fieldSeqFlag));
    HEVC_TRY(Flag(bits, frameFieldInfoPresentFlag));
    HEVC_TRY(Flag(bits, defaultDisplayWindowFlag));
    if (defaultDisplayWindowFlag) {
        HEVC_TRY(Ue(bits, defDispWinLeftOffset));
        HEVC_TRY(Ue(bits, defDispWinRightOffset));
        HEVC_TRY(Ue(bits, defDispWinTopOffset));
        HEVC_TRY(Ue(bits, defDispWinBottomOffset));
    }
    HEVC_TRY(Flag(bits, vuiTimingInfoPresentFlag));
    if (vuiTimingInfoPresentFlag) {
        HEVC_TRY(U(bits, 32, vuiNumUnitsInTick));
        HEVC_TRY(U(bits, 32, vuiTimeScale));
        HEVC_TRY(Flag(bits, vuiPocProportionalToTimingFlag));
        if (vuiPocProportionalToTimingFlag) HEVC_TRY(Ue(bits, vuiNumTicksPocDiffOneMinus1));
        HEVC_TRY(Flag(bits, vuiHrdParametersPresentFlag));
        if (vuiHrdParametersPresentFlag) HEVC_TRY(hrd.Read(bits, true, static_cast<int>(maxSubLayersMinus1)));
    }
    HEVC_TRY(Flag(bits, bitstreamRestrictionFlag));
    if (bitstreamRestrictionFlag) {
        HEVC_TRY(Flag(bits, tilesFixedStructureFlag));
        HEVC_TRY(Flag(bits, motionVectorsOverPicBoundariesFlag));
        HEVC_TRY(Flag(bits, restrictedRefPicListsFlag));
        HEVC_TRY(Ue(bits, minSpatialSegmentationIdc));
        HEVC_TRY(Ue(bits, maxBytesPerPicDenom));
        HEVC_TRY(Ue(bits, maxBitsPerMinCuDenom));
        HEVC_TRY(Ue(bits, log2MaxMvLengthHorizontal));
        HEVC_TRY(Ue(bits, log2MaxMvLengthVertical));
    }
    return RESULT_OK;
}

int MpegHevcShortTermRefPicSet::Read(CBitStream* bits, int index, MpegHevcShortTermRefPicSet* sets,
                                     int count) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    interRefPicSetPredictionFlag = false;
    if (index != 0) HEVC_TRY(Flag(bits, interRefPicSetPredictionFlag));
    if (interRefPicSetPredictionFlag) {
        deltaIdxMinus1 = 0;
        if (index == count) HEVC_TRY(Ue(bits, deltaIdxMinus1));
        HEVC_TRY(Flag(bits, deltaRpsSign));
        HEVC_TRY(Ue(bits, absDeltaRpsMinus1));
        const int64_t referenceIndex = int64_t(index) - int64_t(deltaIdxMinus1) - 1;
        if (sets == nullptr || referenceIndex < 0 || absDeltaRpsMinus1 > 32767) return RESULT_ERROR;
        const MpegHevcShortTermRefPicSet& ref = sets[referenceIndex];
        int flagged = 0;
        for (int j = 0; j <= ref.NumDeltaPocs; ++j) {
            HEVC_TRY(Flag(bits, usedByCurrPicFlag[j]));
            useDeltaFlag[j] = true;
            if (!usedByCurrPicFlag[j]) HEVC_TRY(Flag(bits, useDeltaFlag[j]));
            if (usedByCurrPicFlag[j] || useDeltaFlag[j]) ++flagged;
        }
        const int deltaRps = (deltaRpsSign ? -1 : 1) * (static_cast<int>(absDeltaRpsMinus1) + 1);
        int i = 0;
        auto addNegative = [&](int dPoc, bool used) {
            if (i >= MaximumPictures) return false;
            DeltaPocS0[i] = dPoc;
            UsedByCurrPicS0[i++] = used;
            return true;
        };
        for (int j = ref.NumPositivePics - 1; j >= 0; --j) {
            const int dPoc = ref.DeltaPocS1[j] + deltaRps;
            if (dPoc < 0 && useDeltaFlag[ref.NumNegativePics + j] &&
                !addNegative(dPoc, usedByCurrPicFlag[ref.NumNegativePics + j]))
                return RESULT_NOT_IMPLEMENTED;
        }
        if (deltaRps < 0 && useDeltaFlag[ref.NumDeltaPocs] &&
            !addNegative(deltaRps, usedByCurrPicFlag[ref.NumDeltaPocs]))
            return RESULT_NOT_IMPLEMENTED;
        for (int j = 0; j < ref.NumNegativePics; ++j) {
            const int dPoc = ref.DeltaPocS0[j] + deltaRps;
            if (dPoc < 0 && useDeltaFlag[j] && !addNegative(dPoc, usedByCurrPicFlag[j]))
                return RESULT_NOT_IMPLEMENTED;
        }
        NumNegativePics = i;
        i = 0;
        auto addPositive = [&](int dPoc, bool used) {
            if (i >= MaximumPictures) return false;
            DeltaPocS1[i] = dPoc;
            UsedByCurrPicS1[i++] = used;
            return true;
        };
        for (int j = ref.NumNegativePics - 1; j >= 0; --j) {
            const int dPoc = ref.DeltaPocS0[j] + deltaRps;
            if (dPoc > 0 && useDeltaFlag[j] && !addPositive(dPoc, usedByCurrPicFlag[j]))
                return RESULT_NOT_IMPLEMENTED;
        }
        if (deltaRps > 0 && useDeltaFlag[ref.NumDeltaPocs] &&
            !addPositive(deltaRps, usedByCurrPicFlag[ref.NumDeltaPocs]))
            return RESULT_NOT_IMPLEMENTED;
        for (int j = 0; j < ref.NumPositivePics; ++j) {
            const int dPoc = ref.DeltaPocS1[j] + deltaRps;
            if (dPoc > 0 && useDeltaFlag[ref.NumNegativePics + j] &&
                !addPositive(dPoc, usedByCurrPicFlag[ref.NumNegativePics + j]))
                return RESULT_NOT_IMPLEMENTED;
        }
        NumPositivePics = i;
        NumDeltaPocs = NumNegativePics + NumPositivePics;
        if (NumDeltaPocs != flagged) {
            Console::SystemLog(
                1,
                "MpegHevcShortTermRefPicSet::Read: num_positive_pics (%d) + num_negative_pics (%d) "
                "!= num_delta_pocs (%d)\n",
                NumPositivePics, NumNegativePics, flagged);
            return RESULT_ERROR;
        }
        return RESULT_OK;
    }
    uint32_t negative = 0, positive = 0;
    HEVC_TRY(Ue(bits, negative));
    HEVC_TRY(Ue(bits, positive));
    if (negative > MaximumPictures || positive > MaximumPictures) {
        Console::SystemLog(1, "MpegHevcShortTermRefPicSet::Read: too many pictures\n");
        return RESULT_NOT_IMPLEMENTED;
    }
    NumNegativePics = static_cast<int>(negative);
    NumPositivePics = static_cast<int>(positive);
    NumDeltaPocs = NumNegativePics + NumPositivePics;
    int64_t poc = 0;
    for (int i = 0; i < NumNegativePics; ++i) {
        uint32_t minus1 = 0;
        HEVC_TRY(Ue(bits, minus1));
        HEVC_TRY(Flag(bits, UsedByCurrPicS0[i]));
        poc -= int64_t(minus1) + 1;
        if (poc < -32768) return RESULT_ERROR;
        DeltaPocS0[i] = static_cast<int>(poc);
    }
    poc = 0;
    for (int i = 0; i < NumPositivePics; ++i) {
        uint32_t minus1 = 0;
        HEVC_TRY(Ue(bits, minus1));
        HEVC_TRY(Flag(bits, UsedByCurrPicS1[i]));
        poc += int64_t(minus1) + 1;
        if (poc > 32767) return RESULT_ERROR;
        DeltaPocS1[i] = static_cast<int>(poc);
    }
    return RESULT_OK;
}

CMpegHevcVpsNalUnit::CMpegHevcVpsNalUnit() : CObject(FourCharCode("hvps")) {}

int CMpegHevcVpsNalUnit::Read(CMpegHevcNalUnit* unit) {
    RObject<CBitStream> holder;
    HEVC_TRY(OpenPayload(unit, 32, holder));
    CBitStream* bits = holder.ObjectPointer();
    HEVC_TRY(U(bits, 4, vps_video_parameter_set_id));
    HEVC_TRY(Skip(bits, 2));
    HEVC_TRY(U(bits, 6, vps_max_layers_minus1));
    HEVC_TRY(U(bits, 3, vps_max_sub_layers_minus1));
    HEVC_TRY(Flag(bits, vps_temporal_id_nesting_flag));
    HEVC_TRY(Skip(bits, 16));
    HEVC_TRY(profileTierLevel.Read(bits, vps_max_sub_layers_minus1));
    HEVC_TRY(Flag(bits, vps_sub_layer_ordering_info_present_flag));
    HEVC_TRY(
        ReadOrdering(bits, vps_sub_layer_ordering_info_present_flag, vps_max_sub_layers_minus1, ordering));
    HEVC_TRY(U(bits, 6, vps_max_layer_id));
    HEVC_TRY(Ue(bits, vps_num_layer_sets_minus1));
    for (uint32_t i = 1; i <= vps_num_layer_sets_minus1; ++i) {
        if (i >= 32) {
            Console::SystemLog(1, "CMpegHevcVpsNalUnit::Read: vps_max_num_layer_sets exceeded\n");
            return RESULT_NOT_IMPLEMENTED;
        }
        for (int j = 0; j <= vps_max_layer_id; ++j)
            HEVC_TRY(Flag(bits, layer_id_included_flag[i][j]));
    }
    HEVC_TRY(Flag(bits, vps_timing_info_present_flag));
    if (vps_timing_info_present_flag) {
        HEVC_TRY(U(bits, 32, vps_num_units_in_tick));
        HEVC_TRY(U(bits, 32, vps_time_scale));
        HEVC_TRY(Flag(bits, vps_poc_proportional_to_timing_flag));
        if (vps_poc_proportional_to_timing_flag) HEVC_TRY(Ue(bits, vps_num_ticks_poc_diff_one_minus1));
        HEVC_TRY(Ue(bits, vps_num_hrd_parameters));
        for (uint32_t i = 0; i < vps_num_hrd_parameters; ++i) {
            if (i >= 32) {
                Console::SystemLog(1, "CMpegHevcVpsNalUnit::Read: vps_max_num_hrd_parameters exceeded\n");
                return RESULT_NOT_IMPLEMENTED;
            }
            HEVC_TRY(Ue(bits, hrd_layer_set_idx[i]));
            cprms_present_flag[i] = true;
            if (i > 0) HEVC_TRY(Flag(bits, cprms_present_flag[i]));
            HEVC_TRY(hrd[i].Read(bits, cprms_present_flag[i], vps_max_sub_layers_minus1));
        }
    }
    HEVC_TRY(Flag(bits, vps_extension_flag));
    ReadTrailingBits(bits, vps_extension_flag, "CMpegHevcVpsNalUnit");
    return RESULT_OK;
}

int CMpegHevcVpsNalUnit::Write(CMpegHevcNalUnit*) const {
    return RESULT_NOT_IMPLEMENTED;
}

bool CMpegHevcVpsNalUnit::GetFrameRate(long long& timeScale, long long& frameDuration) const {
    if (!vps_timing_info_present_flag) return false;
    timeScale = vps_time_scale;
    frameDuration = vps_num_units_in_tick;
    return true;
}

CMpegHevcSpsNalUnit::CMpegHevcSpsNalUnit() : CObject(FourCharCode("hsps")) {}

int CMpegHevcSpsNalUnit::Read(CMpegHevcNalUnit* unit) {
    RObject<CBitStream> holder;
    HEVC_TRY(OpenPayload(unit, 33, holder));
    CBitStream* bits = holder.ObjectPointer();
    HEVC_TRY(U(bits, 4, sps_video_parameter_set_id));
    HEVC_TRY(U(bits, 3, sps_max_sub_layers_minus1));
    HEVC_TRY(Flag(bits, sps_temporal_id_nesting_flag));
    HEVC_TRY(profileTierLevel.Read(bits, sps_max_sub_layers_minus1));
    HEVC_TRY(Ue(bits, sps_seq_parameter_set_id));
    HEVC_TRY(Ue(bits, chroma_format_idc));
    if (chroma_format_idc == 3) HEVC_TRY(Flag(bits, separate_colour_plane_flag));
    HEVC_TRY(Ue(bits, pic_width_in_luma_samples));
    HEVC_TRY(Ue(bits, pic_height_in_luma_samples));
    HEVC_TRY(Flag(bits, conformance_window_flag));
    if (conformance_window_flag) {
        HEVC_TRY(Ue(bits, conf_win_left_offset));
        HEVC_TRY(Ue(bits, conf_win_right_offset));
        HEVC_TRY(Ue(bits, conf_win_top_offset));
        HEVC_TRY(Ue(bits, conf_win_bottom_offset));
    }
    HEVC_TRY(Ue(bits, bit_depth_luma_minus8));
    HEVC_TRY(Ue(bits, bit_depth_chroma_minus8));
    HEVC_TRY(Ue(bits, log2_max_pic_order_cnt_lsb_minus4));
    HEVC_TRY(Flag(bits, sps_sub_layer_ordering_info_present_flag));
    HEVC_TRY(
        ReadOrdering(bits, sps_sub_layer_ordering_info_present_flag, sps_max_sub_layers_minus1, ordering));
    HEVC_TRY(Ue(bits, log2_min_luma_coding_block_size_minus3));
    HEVC_TRY(Ue(bits, log2_diff_max_min_luma_coding_block_size));
    HEVC_TRY(Ue(bits, log2_min_luma_transform_block_size_minus2));
    HEVC_TRY(Ue(bits, log2_diff_max_min_luma_transform_block_size));
    HEVC_TRY(Ue(bits, max_transform_hierarchy_depth_inter));
    HEVC_TRY(Ue(bits, max_transform_hierarchy_depth_intra));
    HEVC_TRY(Flag(bits, scaling_list_enabled_flag));
    if (scaling_list_enabled_flag) {
        HEVC_TRY(Flag(bits, sps_scaling_list_data_present_flag));
        if (sps_scaling_list_data_present_flag) {
            Console::SystemLog(1, "CMpegHevcSpsNalUnit::Read: scaling_list_data not implemented\n");
            return RESULT_NOT_IMPLEMENTED;
        }
    }
    HEVC_TRY(Flag(bits, amp_enabled_flag));
    HEVC_TRY(Flag(bits, sample_adaptive_offset_enabled_flag));
    HEVC_TRY(Flag(bits, pcm_enabled_flag));
    if (pcm_enabled_flag) {
        HEVC_TRY(U(bits, 4, pcm_sample_bit_depth_luma_minus1));
        HEVC_TRY(U(bits, 4, pcm_sample_bit_depth_chroma_minus1));
        HEVC_TRY(Ue(bits, log2_min_pcm_luma_coding_block_size_minus3));
        HEVC_TRY(Ue(bits, log2_diff_max_min_pcm_luma_coding_block_size));
        HEVC_TRY(Flag(bits, pcm_loop_filter_disabled_flag));
    }
    HEVC_TRY(Ue(bits, num_short_term_ref_pic_sets));
    if (num_short_term_ref_pic_sets > 32) {
        Console::SystemLog(1, "CMpegHevcSpsNalUnit::Read: num_short_term_ref_pic_sets too large\n");
        return RESULT_NOT_IMPLEMENTED;
    }
    const int setCount = static_cast<int>(num_short_term_ref_pic_sets);
    for (int i = 0; i < setCount; ++i)
        HEVC_TRY(shortTermRefPicSets[i].Read(bits, i, shortTermRefPicSets, setCount));
    HEVC_TRY(Flag(bits, long_term_ref_pics_present_flag));
    if (long_term_ref_pics_present_flag) {
        HEVC_TRY(Ue(bits, num_long_term_ref_pics_sps));
        if (num_long_term_ref_pics_sps > 32) {
            Console::SystemLog(1, "CMpegHevcSpsNalUnit::Read: num_long_term_ref_pics_sps too large\n");
            return RESULT_NOT_IMPLEMENTED;
        }
        if (log2_max_pic_order_cnt_lsb_minus4 > 12) return RESULT_ARGUMENT_OUT_OF_RANGE;
        for (uint32_t i = 0; i < num_long_term_ref_pics_sps; ++i) {
            HEVC_TRY(
                U(bits, static_cast<int>(log2_max_pic_order_cnt_lsb_minus4) + 4, lt_ref_pic_poc_lsb_sps[i]));
            HEVC_TRY(Flag(bits, used_by_curr_pic_lt_sps_flag[i]));
        }
    }
    HEVC_TRY(Flag(bits, sps_temporal_mvp_enabled_flag));
    HEVC_TRY(Flag(bits, strong_intra_smoothing_enabled_flag));
    HEVC_TRY(Flag(bits, vui_parameters_present_flag));
    if (vui_parameters_present_flag) HEVC_TRY(vui.Read(bits, sps_max_sub_layers_minus1));
    HEVC_TRY(Flag(bits, sps_extension_flag));
    ReadTrailingBits(bits, sps_extension_flag, "CMpegHevcSpsNalUnit");
    return RESULT_OK;
}

int CMpegHevcSpsNalUnit::Write(CMpegHevcNalUnit*) const {
    return RESULT_NOT_IMPLEMENTED;
}

int CMpegHevcSpsNalUnit::GetWidth() const {
    int64_t width = pic_width_in_luma_samples;
    if (conformance_window_flag) {
        const int sub = chroma_format_idc == 1 || chroma_format_idc == 2 ? 2 : 1;
        width -= int64_t(sub) * (int64_t(conf_win_left_offset) + conf_win_right_offset);
    }
    return width < 0 ? 0 : width > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(width);
}

int CMpegHevcSpsNalUnit::GetHeight() const {
    int64_t height = pic_height_in_luma_samples;
    if (conformance_window_flag) {
        const int sub = chroma_format_idc == 1 ? 2 : 1;
        height -= int64_t(sub) * (int64_t(conf_win_top_offset) + conf_win_bottom_offset);
    }
    return height < 0 ? 0 : height > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(height);
}

bool CMpegHevcSpsNalUnit::GetPixelAspectRatio(Rational<int>& value) const {
    if (!vui_parameters_present_flag || !vui.aspectRatioInfoPresentFlag) return false;
    static const int ratios[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                      {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                      {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
    const int idc = vui.aspectRatioIdc;
    if (idc >= 1 && idc <= 16) {
        value = Rational<int>(ratios[idc][0], ratios[idc][1]);
    } else if (idc == 255) {
        int width = vui.sarWidth, height = vui.sarHeight;
        if (width >= 2) {
            for (int factor = 2; factor <= width && factor <= height;) {
                if (width % factor == 0 && height % factor == 0) {
                    width /= factor;
                    height /= factor;
                } else {
                    ++factor;
                }
            }
        }
        value = Rational<int>(width, height);
    }
    return true;
}

bool CMpegHevcSpsNalUnit::GetFrameRate(long long& timeScale, long long& frameDuration) const {
    if (!vui_parameters_present_flag || !vui.vuiTimingInfoPresentFlag) return false;
    timeScale = vui.vuiTimeScale;
    frameDuration = vui.vuiNumUnitsInTick;
    return true;
}

int CMpegHevcSpsNalUnit::GetMinimumSpatialSegmentation() const {
    return vui_parameters_present_flag ? static_cast<int>(vui.minSpatialSegmentationIdc) : 0;
}

CMpegHevcPpsNalUnit::CMpegHevcPpsNalUnit() : CObject(FourCharCode("hpps")) {}

int CMpegHevcPpsNalUnit::Read(CMpegHevcNalUnit* unit) {
    RObject<CBitStream> holder;
    HEVC_TRY(OpenPayload(unit, 34, holder));
    CBitStream* bits = holder.ObjectPointer();
    HEVC_TRY(Ue(bits, pps_pic_parameter_set_id));
    HEVC_TRY(Ue(bits, pps_seq_parameter_set_id));
    HEVC_TRY(Flag(bits, dependent_slice_segments_enabled_flag));
    HEVC_TRY(Flag(bits, output_flag_present_flag));
    HEVC_TRY(U(bits, 3, num_extra_slice_header_bits));
    HEVC_TRY(Flag(bits, sign_data_hiding_enabled_flag));
    HEVC_TRY(Flag(bits, cabac_init_present_flag));
    HEVC_TRY(Ue(bits, num_ref_idx_l0_default_active_minus1));
    HEVC_TRY(Ue(bits, num_ref_idx_l1_default_active_minus1));
    HEVC_TRY(Se(bits, init_qp_minus26));
    HEVC_TRY(Flag(bits, constrained_intra_pred_flag));
    HEVC_TRY(Flag(bits, transform_skip_enabled_flag));
    HEVC_TRY(Flag(bits, cu_qp_delta_enabled_flag));
    if (cu_qp_delta_enabled_flag) HEVC_TRY(Ue(bits, diff_cu_qp_delta_depth));
    HEVC_TRY(Se(bits, pps_cb_qp_offset));
    HEVC_TRY(Se(bits, pps_cr_qp_offset));
    HEVC_TRY(Flag(bits, pps_slice_chroma_qp_offsets_present_flag));
    HEVC_TRY(Flag(bits, weighted_pred_flag));
    HEVC_TRY(Flag(bits, weighted_bipred_flag));
    HEVC_TRY(Flag(bits, transquant_bypass_enabled_flag));
    HEVC_TRY(Flag(bits, tiles_enabled_flag));
    HEVC_TRY(Flag(bits, entropy_coding_sync_enabled_flag));
    if (tiles_enabled_flag) {
        HEVC_TRY(Ue(bits, num_tile_columns_minus1));
        if (num_tile_columns_minus1 >= 32) {
            Console::SystemLog(1, "CMpegHevcPpsNalUnit::Read: num_tile_columns_minus1 too large\n");
            return RESULT_NOT_IMPLEMENTED;
        }
        HEVC_TRY(Ue(bits, num_tile_rows_minus1));
        if (num_tile_rows_minus1 >= 32) {
            Console::SystemLog(1, "CMpegHevcPpsNalUnit::Read: num_tile_rows_minus1 too large\n");
            return RESULT_NOT_IMPLEMENTED;
        }
        HEVC_TRY(Flag(bits, uniform_spacing_flag));
        if (!uniform_spacing_flag) {
            for (uint32_t i = 0; i < num_tile_columns_minus1; ++i)
                HEVC_TRY(Ue(bits, column_width_minus1[i]));
            for (uint32_t i = 0; i < num_tile_rows_minus1; ++i)
                HEVC_TRY(Ue(bits, row_height_minus1[i]));
        }
        HEVC_TRY(Flag(bits, loop_filter_across_tiles_enabled_flag));
    }
    HEVC_TRY(Flag(bits, pps_loop_filter_across_slices_enabled_flag));
    HEVC_TRY(Flag(bits, deblocking_filter_control_present_flag));
    if (deblocking_filter_control_present_flag) {
        HEVC_TRY(Flag(bits, deblocking_filter_override_enabled_flag));
        HEVC_TRY(Flag(bits, pps_deblocking_filter_disabled_flag));
        if (!pps_deblocking_filter_disabled_flag) {
            HEVC_TRY(Se(bits, pps_beta_offset_div2));
            HEVC_TRY(Se(bits, pps_tc_offset_div2));
        }
    }
    HEVC_TRY(Flag(bits, pps_scaling_list_data_present_flag));
    if (pps_scaling_list_data_present_flag) {
        Console::SystemLog(1, "CMpegHevcPpsNalUnit::Read: %s", "scaling_list_data not implemented\n");
        return RESULT_NOT_IMPLEMENTED;
    }
    HEVC_TRY(Flag(bits, lists_modification_present_flag));
    HEVC_TRY(Ue(bits, log2_parallel_merge_level_minus2));
    HEVC_TRY(Flag(bits, slice_segment_header_extension_present_flag));
    HEVC_TRY(Flag(bits, pps_extension_flag));
    ReadTrailingBits(bits, pps_extension_flag, "CMpegHevcPpsNalUnit");
    return RESULT_OK;
}

int CMpegHevcPpsNalUnit::Write(CMpegHevcNalUnit*) const {
    return RESULT_NOT_IMPLEMENTED;
}

} // namespace Orvelle::Kiv
