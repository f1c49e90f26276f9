#pragma once

#include "CObject.h"
#include "Media/Mpeg4/CMpegHevcParameterSets.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpegHevcNalUnit;
class CMpegHevcPpsNalUnit;
class CMpegHevcSpsNalUnit;

// The start of an H.265 slice segment header, up to the long-term picture counts.
struct MpegHevcSliceHeader {
    static constexpr int MaximumExtraBits = 8;

    bool first_slice_segment_in_pic_flag = false;
    bool no_output_of_prior_pics_flag = false;
    uint32_t slice_pic_parameter_set_id = 0;
    bool dependent_slice_segment_flag = false;
    uint32_t slice_segment_address = 0;
    bool slice_reserved_flag[MaximumExtraBits] = {};
    uint32_t slice_type = 2;
    bool pic_output_flag = true;
    uint32_t colour_plane_id = 0;
    uint32_t slice_pic_order_cnt_lsb = 0;
    bool short_term_ref_pic_set_sps_flag = false;
    uint32_t short_term_ref_pic_set_idx = 0;
    MpegHevcShortTermRefPicSet shortTermRefPicSet;
    uint32_t num_long_term_sps = 0;
    uint32_t num_long_term_pics = 0;
};

// A slice NAL unit's header start and picture order count. Reading changes
// the picture-order state kept in the SPS object, so the slices of one
// stream are read in decoding order against the same SPS object.
class CMpegHevcSliceNalUnit : public CObject {
public:
    CMpegHevcSliceNalUnit();

    // RESULT_BAD_ORDER_ERROR for a unit that holds no slice. The caller picks
    // the parameter sets; their ids are not compared.
    int Read(CMpegHevcSpsNalUnit* sps, CMpegHevcPpsNalUnit* pps, CMpegHevcNalUnit* unit);

    // 0 B, 1 P, 2 I.
    uint32_t GetSliceType() const { return header.slice_type; }
    int32_t GetPictureOrder() const { return PicOrderCntVal; }

    MpegHevcSliceHeader header;
    int32_t PicOrderCntVal = 0;
};

} // namespace Orvelle::Kiv
