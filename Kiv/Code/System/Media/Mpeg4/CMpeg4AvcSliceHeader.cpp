#include "Media/Mpeg4/CMpeg4AvcSliceHeader.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#define SLICE_TRY(expression)                                                                                \
    do {                                                                                                     \
        const int sliceResult = (expression);                                                                \
        if (sliceResult < 0) return sliceResult;                                                             \
    } while (0)

namespace Orvelle::Kiv {

namespace {

constexpr unsigned char IdrUnitType = 5;
// Raw bytes of a slice unit that hold every field read, emulation prevention included.
constexpr int HeaderBytes = 128;

int ReadFlag(CBitStream* bits, uint8_t& flag) {
    bool bit = false;
    const int result = bits->Read(&bit);
    if (result >= 0) flag = bit ? 1 : 0;
    return result;
}

// Widths the SPS gives for frame_num and pic_order_cnt_lsb; the parameter
// set reader keeps them in range, but a hand-made SPS may not.
int FieldWidth(uint32_t minus4) {
    return minus4 <= 12 ? static_cast<int>(minus4) + 4 : -1;
}

} // namespace

CMpeg4AvcSliceHeader::CMpeg4AvcSliceHeader() : CObject(FourCharCode("aslh")) {}

int CMpeg4AvcSliceHeader::GetPictureStructure() const {
    if (field_pic_flag == 0) return 0;
    return bottom_field_flag != 0 ? 2 : 1;
}

int CMpeg4AvcSliceHeader::Read(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps, CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char type = unit->GetUnitType();
    if (type < 1 || type > 5) return RESULT_BAD_ORDER_ERROR;
    // The fields read here take at most about 75 bytes of RBSP: only the
    // opening of a long slice is taken out of its emulation prevention.
    RObject<CByteArray> rbsp;
    RObject<CByteArray> buffer(unit->GetBuffer());
    if (buffer != nullptr && buffer->GetLength() > HeaderBytes) {
        RObject<CMpeg4AvcNalUnit> opening(new CMpeg4AvcNalUnit());
        RObject<CByteArray> head(new CByteArray(buffer->GetData(), HeaderBytes));
        SLICE_TRY(opening->SetBuffer(head));
        SLICE_TRY(opening->GetPayload(rbsp));
    } else {
        SLICE_TRY(unit->GetPayload(rbsp));
    }
    if (rbsp == nullptr) rbsp = new CByteArray(0);
    RObject<CBitStream> bits(new CBitStream(rbsp.ObjectPointer()));

    SLICE_TRY(bits->Read(&first_mb_in_slice));
    SLICE_TRY(bits->Read(&slice_type));
    SLICE_TRY(bits->Read(&pic_parameter_set_id));
    if (sps == nullptr) return RESULT_OK;

    colour_plane_id = 0;
    if (sps->separate_colour_plane_flag != 0) SLICE_TRY(bits->Read(2, &colour_plane_id));
    const int frameNumBits = FieldWidth(sps->log2_max_frame_num_minus4);
    const int lsbBits = FieldWidth(sps->log2_max_pic_order_cnt_lsb_minus4);
    if (frameNumBits < 0 || lsbBits < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    SLICE_TRY(bits->Read(frameNumBits, &frame_num));
    field_pic_flag = 0;
    bottom_field_flag = 0;
    if (sps->frame_mbs_only_flag == 0) {
        SLICE_TRY(ReadFlag(bits, field_pic_flag));
        if (field_pic_flag != 0) SLICE_TRY(ReadFlag(bits, bottom_field_flag));
    }
    idr_pic_id = 0;
    if (type == IdrUnitType) SLICE_TRY(bits->Read(&idr_pic_id));
    pic_order_cnt_lsb = 0;
    delta_pic_order_cnt_bottom = 0;
    delta_pic_order_cnt[0] = 0;
    delta_pic_order_cnt[1] = 0;
    redundant_pic_cnt = 0;
    if (pps == nullptr) return RESULT_OK;

    const bool bottomPresent = pps->bottom_field_pic_order_in_frame_present_flag != 0 && field_pic_flag == 0;
    if (sps->pic_order_cnt_type == 0) {
        SLICE_TRY(bits->Read(lsbBits, &pic_order_cnt_lsb));
        if (bottomPresent) SLICE_TRY(bits->Read(&delta_pic_order_cnt_bottom));
    }
    if (sps->pic_order_cnt_type == 1 && sps->delta_pic_order_always_zero_flag == 0) {
        SLICE_TRY(bits->Read(&delta_pic_order_cnt[0]));
        if (bottomPresent) SLICE_TRY(bits->Read(&delta_pic_order_cnt[1]));
    }
    if (pps->redundant_pic_cnt_present_flag != 0) SLICE_TRY(bits->Read(&redundant_pic_cnt));

    // The picture order, from the state the SPS object keeps for the stream.
    const bool idr = type == IdrUnitType;
    switch (sps->pic_order_cnt_type) {
    case 0: {
        if (idr) {
            sps->prevPicOrderCntMsb = 0;
            sps->prevPicOrderCntLsb = 0;
        }
        const int64_t maxLsb = int64_t(1) << lsbBits;
        const int64_t lsb = pic_order_cnt_lsb;
        const int64_t prevLsb = sps->prevPicOrderCntLsb;
        int64_t msb = sps->prevPicOrderCntMsb;
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
            msb += maxLsb;
        else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
            msb -= maxLsb;
        sps->prevPicOrderCntLsb = static_cast<int32_t>(lsb);
        sps->prevPicOrderCntMsb = static_cast<int32_t>(msb);
        if (field_pic_flag == 0 && (lsb & 1) != 0) sps->pictureOrderScale = 2;
        pictureOrder = static_cast<int32_t>((msb + lsb) * sps->pictureOrderScale);
        break;
    }
    case 2: {
        int64_t offset = 0;
        if (idr) {
            pictureOrder = 0;
        } else {
            offset = sps->prevFrameNumOffset;
            if (static_cast<uint32_t>(sps->prevFrameNum) > frame_num) offset += int64_t(1) << frameNumBits;
            int64_t order = 2 * (offset + frame_num);
            if (unit->GetReferencePictureIdcFlag() == 0) --order;
            pictureOrder = static_cast<int32_t>(order);
        }
        sps->prevFrameNum = static_cast<int32_t>(frame_num);
        sps->prevFrameNumOffset = static_cast<int32_t>(offset);
        break;
    }
    default:
        pictureOrder = 0;
        break;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
