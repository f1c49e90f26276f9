#include "Media/Mxf/CMxfGenericTrack.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"

namespace Orvelle::Kiv {

bool CMxfGenericTrack::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

int CMxfGenericTrack::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = SetTrack(0);
    if (result >= 0) result = SetTrackNumber(0);
    if (result >= 0) result = SetSequence(MxfUUID());
    return result;
}

CMxfMetadataItem* CMxfGenericTrack::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kTrackIdTag:
    case kTrackNumberTag:
        return new CMxfUInt32Item(tag);
    case kTrackNameTag:
        return new CMxfStringItem(tag);
    case kSequenceTag:
        return new CMxfUUIDItem(tag);
    default:
        return CMxfMetadataSet::CreateItem(tag, length);
    }
}

CMxfTimelineTrack::CMxfTimelineTrack() : CMxfGenericTrack(kType, MXF_TIMELINE_TRACK_METADATA_SET) {}

int CMxfTimelineTrack::Initialize() {
    int result = CMxfGenericTrack::Initialize();
    if (result >= 0) result = SetEditRate(MxfRational(0, 0));
    if (result >= 0) result = SetInt64ItemValue(kOriginTag, 0);
    return result;
}

CMxfMetadataItem* CMxfTimelineTrack::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kEditRateTag) return new CMxfRationalItem(tag);
    if (tag == kOriginTag) return new CMxfInt64Item(tag);
    return CMxfGenericTrack::CreateItem(tag, length);
}

CMxfEventTrack::CMxfEventTrack() : CMxfGenericTrack(kType, MXF_EVENT_TRACK_METADATA_SET) {}

int CMxfEventTrack::Initialize() {
    int result = CMxfGenericTrack::Initialize();
    if (result >= 0) result = SetRationalItemValue(kEventEditRateTag, MxfRational(0, 0));
    if (result >= 0) result = SetInt64ItemValue(kEventOriginTag, 0);
    return result;
}

CMxfMetadataItem* CMxfEventTrack::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kEventEditRateTag) return new CMxfRationalItem(tag);
    if (tag == kEventOriginTag) return new CMxfInt64Item(tag);
    return CMxfGenericTrack::CreateItem(tag, length);
}

CMxfStaticTrack::CMxfStaticTrack() : CMxfGenericTrack(kType, MXF_STATIC_TRACK_METADATA_SET) {}

} // namespace Orvelle::Kiv
