#include "Media/Mxf/CMxfFileDescriptor.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"

namespace Orvelle::Kiv {

constexpr MxfUL MXF_SUBDESCRIPTOR_ID(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x09, 0x06, 0x01, 0x01, 0x04,
                                     0x06, 0x10, 0x00, 0x00);

bool CMxfGenericDescriptor::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

int CMxfGenericDescriptor::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfMetadataSet::AddLocalTags(newPrimer);
    if (result < 0) return result;
    if (newPrimer == nullptr) return RESULT_ARGUMENT_NULL;
    return newPrimer->Add(MXF_SUBDESCRIPTOR_ID);
}

CMxfMetadataItem* CMxfGenericDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kLocatorsTag) return new CMxfUUIDBatchItem(tag);
    if (MXF_SUBDESCRIPTOR_ID.Matches(MxfLabelOfTag(primer, tag))) return new CMxfUUIDBatchItem(tag);
    return CMxfMetadataSet::CreateItem(tag, length);
}

int CMxfGenericDescriptor::AddSubDescriptor(MxfUUID value) {
    uint16_t tag = 0;
    const int found = MxfFindDynamicTagForSetting(primer, MXF_SUBDESCRIPTOR_ID, tag);
    if (found < 0) return found;
    return AddUUIDBatchItemValue(tag, value);
}

bool CMxfSubDescriptor::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

bool CMxfFileDescriptor::IsType(uint32_t type) {
    return type == kFamilyType || CMxfGenericDescriptor::IsType(type);
}

int CMxfFileDescriptor::Initialize() {
    int result = CMxfGenericDescriptor::Initialize();
    if (result >= 0) result = SetSampleRate(MxfRational(0, 0));
    if (result >= 0) result = SetEssenceContainer(MxfUL());
    return result;
}

CMxfMetadataItem* CMxfFileDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kSampleRateTag:
        return new CMxfRationalItem(tag);
    case kContainerDurationTag:
        return new CMxfInt64Item(tag);
    case kEssenceContainerTag:
    case kCodecTag:
        return new CMxfULItem(tag);
    case kLinkedTrackTag:
        return new CMxfUInt32Item(tag);
    default:
        return CMxfGenericDescriptor::CreateItem(tag, length);
    }
}

CMxfMultipleDescriptor::CMxfMultipleDescriptor() : CMxfFileDescriptor(kType, MXF_MULTIPLE_DESCRIPTOR) {}

int CMxfMultipleDescriptor::Initialize() {
    const int result = CMxfFileDescriptor::Initialize();
    if (result < 0) return result;
    MxfAppendItem<CMxfUUIDBatchItem>(this, kSubDescriptorsTag);
    return result;
}

CMxfMetadataItem* CMxfMultipleDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kSubDescriptorsTag) return new CMxfUUIDBatchItem(tag);
    return CMxfFileDescriptor::CreateItem(tag, length);
}

} // namespace Orvelle::Kiv
