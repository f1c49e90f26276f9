#include "Media/Mpeg4/CMpegHevcSliceNalUnit.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#define HSLICE_TRY(expression)                                                                               \
    do {                                                                                                     \
        const int hsliceResult = (expression);                                                               \
        if (hsliceResult < 0) return hsliceResult;                                                           \
    } while (0)

namespace Orvelle::Kiv {

namespace {

int ReadFlag(CBitStream* bits, bool& flag) {
    return bits->Read(&flag);
}

// Ceil(Log2(value)) for a value of 1 or more.
int CeilLog2(uint64_t value) {
    int bits = 0;
    while ((uint64_t(1) << bits) < value)
        ++bits;
    return bits;
}

} // namespace

CMpegHevcSliceNalUnit::CMpegHevcSliceNalUnit() : CObject(FourCharCode("hsln")) {}

int CMpegHevcSliceNalUnit::Read(CMpegHevcSpsNalUnit* sps, CMpegHevcPpsNalUnit* pps, CMpegHevcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (!unit->IsVideoCodingLayer()) return RESULT_BAD_ORDER_ERROR;
    if (sps == nullptr || pps == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> rbsp;
    HSLICE_TRY(unit->GetPayload(rbsp));
    if (rbsp == nullptr) rbsp = new CByteArray(0);
    RObject<CBitStream> bits(new CBitStream(rbsp.ObjectPointer()));
    const unsigned char type = unit->GetUnitType();
    const bool irap = type >= 16 && type <= 23;
    MpegHevcSliceHeader h;

    HSLICE_TRY(ReadFlag(bits, h.first_slice_segment_in_pic_flag));
    if (irap) HSLICE_TRY(ReadFlag(bits, h.no_output_of_prior_pics_flag));
    HSLICE_TRY(bits->Read(&h.slice_pic_parameter_set_id));
    if (!h.first_slice_segment_in_pic_flag) {
        if (pps->dependent_slice_segments_enabled_flag) HSLICE_TRY(ReadFlag(bits, h.dependent_slice_segment_flag));
        const uint32_t ctbLog2 = sps->log2_min_luma_coding_block_size_minus3 + 3 +
                                 sps->log2_diff_max_min_luma_coding_block_size;
        if (ctbLog2 > 16) return RESULT_ARGUMENT_OUT_OF_RANGE;
        const uint64_t ctbSize = uint64_t(1) << ctbLog2;
        const uint64_t width = (sps->pic_width_in_luma_samples + ctbSize - 1) / ctbSize;
        const uint64_t height = (sps->pic_height_in_luma_samples + ctbSize - 1) / ctbSize;
        const int addressBits = CeilLog2(width * height);
        if (addressBits > 32) return RESULT_ARGUMENT_OUT_OF_RANGE;
        HSLICE_TRY(bits->Read(addressBits, &h.slice_segment_address));
    }
    if (h.dependent_slice_segment_flag) {
        header = h;
        return RESULT_OK;
    }
    const int extraBits = pps->num_extra_slice_header_bits;
    for (int i = 0; i < extraBits; ++i) {
        bool reserved = false;
        HSLICE_TRY(ReadFlag(bits, reserved));
        if (i < MpegHevcSliceHeader::MaximumExtraBits) h.slice_reserved_flag[i] = reserved;
    }
    HSLICE_TRY(bits->Read(&h.slice_type));
    if (pps->output_flag_present_flag) HSLICE_TRY(ReadFlag(bits, h.pic_output_flag));
    if (sps->separate_colour_plane_flag) HSLICE_TRY(bits->Read(2, &h.colour_plane_id));

    const bool idr = type == 19 || type == 20;
    if (!idr) {
        if (sps->log2_max_pic_order_cnt_lsb_minus4 > 12) return RESULT_ARGUMENT_OUT_OF_RANGE;
        HSLICE_TRY(bits->Read(static_cast<int>(sps->log2_max_pic_order_cnt_lsb_minus4) + 4,
                              &h.slice_pic_order_cnt_lsb));
        HSLICE_TRY(ReadFlag(bits, h.short_term_ref_pic_set_sps_flag));
        const uint32_t setCount = sps->num_short_term_ref_pic_sets;
        if (setCount > 32) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (!h.short_term_ref_pic_set_sps_flag) {
            HSLICE_TRY(h.shortTermRefPicSet.Read(bits, static_cast<int>(setCount), sps->shortTermRefPicSets,
                                                 static_cast<int>(setCount)));
        } else if (setCount > 1) {
            HSLICE_TRY(bits->Read(CeilLog2(setCount), &h.short_term_ref_pic_set_idx));
        }
        if (sps->long_term_ref_pics_present_flag) {
            if (sps->num_long_term_ref_pics_sps > 0) HSLICE_TRY(bits->Read(&h.num_long_term_sps));
            HSLICE_TRY(bits->Read(&h.num_long_term_pics));
        }
    }

    // Picture order count from the state the SPS object keeps for the stream.
    const int64_t maxLsb = int64_t(1) << (sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
    const int64_t lsb = h.slice_pic_order_cnt_lsb;
    int64_t msb = 0;
    if (!irap) {
        const int64_t prevLsb = static_cast<int32_t>(sps->previousPicOrderCntLsb);
        const int64_t prevMsb = static_cast<int32_t>(sps->previousPicOrderCntMsb);
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
            msb = prevMsb + maxLsb;
        else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
            msb = prevMsb - maxLsb;
        else
            msb = prevMsb;
    }
    sps->previousPicOrderCntLsb = static_cast<uint32_t>(lsb);
    sps->previousPicOrderCntMsb = static_cast<uint32_t>(static_cast<int32_t>(msb));
    PicOrderCntVal = static_cast<int32_t>(msb + lsb);
    header = h;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
