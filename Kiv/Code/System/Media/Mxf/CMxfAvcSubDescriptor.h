#pragma once
// The AVC sub-descriptor beside an MPEG video descriptor: coding parameters
// of an H.264 stream, every item under a tag the primer hands out. Read only,
// apart from the decoding delay that a new one holds.
#include "Media/Mxf/CMxfFileDescriptor.h"

namespace Orvelle::Kiv {

extern const MxfUL MXF_AVC_DECODING_DELAY_ID;
extern const MxfUL MXF_AVC_CONSTANT_B_PICTURES_ID;
extern const MxfUL MXF_AVC_CODED_CONTENT_KIND_ID;
extern const MxfUL MXF_AVC_CLOSED_GOP_ID;
extern const MxfUL MXF_AVC_IDENTICAL_GOP_ID;
extern const MxfUL MXF_AVC_MAXIMUM_GOP_SIZE_ID;
extern const MxfUL MXF_AVC_MAXIMUM_B_PICTURES_ID;
extern const MxfUL MXF_AVC_MAXIMUM_BITRATE_ID;
extern const MxfUL MXF_AVC_AVERAGE_BITRATE_ID;
extern const MxfUL MXF_AVC_PROFILE_ID;
extern const MxfUL MXF_AVC_PROFILE_CONSTRAINT_ID;
extern const MxfUL MXF_AVC_LEVEL_ID;
extern const MxfUL MXF_AVC_MAXIMUM_REF_FRAMES_ID;
extern const MxfUL MXF_AVC_SPS_ID;
extern const MxfUL MXF_AVC_PPS_ID;

class CMxfAvcSubDescriptor : public CMxfSubDescriptor {
public:
    static constexpr uint32_t kType = 0x68323634; // "h264"

    CMxfAvcSubDescriptor();
    int AddLocalTags(CMxfPrimer* primer) override;
    // Needs the primer of AddLocalTags for the decoding delay's tag.
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetClosedGOP(bool& value);
    int GetIdenticalGOP(bool& value);
    int GetMaximumGOP(unsigned short& value);
    int GetMaximumBitRate(unsigned int& value);
    int GetProfile(unsigned char& value);
    int GetLevel(unsigned char& value);
};

} // namespace Orvelle::Kiv
