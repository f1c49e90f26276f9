#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpeg4AvcNalUnit;
class CMpeg4AvcPpsNalUnit;
class CMpeg4AvcSpsNalUnit;

// The opening of an H.264 slice header, up to redundant_pic_cnt, and the
// picture order derived from it. Reading changes the picture-order state
// kept in the SPS object, so the slices of one stream are read in decoding
// order against the same SPS object.
class CMpeg4AvcSliceHeader : public CObject {
public:
    CMpeg4AvcSliceHeader();

    // RESULT_BAD_ORDER_ERROR for a unit that holds no slice. Without an SPS
    // only the first three fields are read; without a PPS no picture order is derived.
    int Read(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps, CMpeg4AvcNalUnit* unit);

    uint32_t GetSliceType() const { return slice_type; }
    // 0 frame, 1 top field, 2 bottom field.
    int GetPictureStructure() const;
    // Two per frame, one per field.
    int32_t GetPictureOrder() const { return pictureOrder; }

    uint32_t first_mb_in_slice = 0;
    uint32_t slice_type = 0;
    uint32_t pic_parameter_set_id = 0;
    uint32_t colour_plane_id = 0;
    uint32_t frame_num = 0;
    uint8_t field_pic_flag = 0;
    uint8_t bottom_field_flag = 0;
    uint32_t idr_pic_id = 0;
    uint32_t pic_order_cnt_lsb = 0;
    int32_t delta_pic_order_cnt_bottom = 0;
    int32_t delta_pic_order_cnt[2] = {};
    uint32_t redundant_pic_cnt = 0;
    int32_t pictureOrder = 0;
};

} // namespace Orvelle::Kiv
