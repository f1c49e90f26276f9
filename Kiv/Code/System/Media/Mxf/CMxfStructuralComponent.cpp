#include "Media/Mxf/CMxfStructuralComponent.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"

namespace Orvelle::Kiv {

bool CMxfStructuralComponent::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

int CMxfStructuralComponent::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = SetDataDefinition(MxfUL());
    return result;
}

CMxfMetadataItem* CMxfStructuralComponent::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kDataDefinitionTag) return new CMxfULItem(tag);
    if (tag == kDurationTag) return new CMxfInt64Item(tag);
    return CMxfMetadataSet::CreateItem(tag, length);
}

CMxfSequence::CMxfSequence() : CMxfStructuralComponent(kType, MXF_SEQUENCE_METADATA_SET) {}

int CMxfSequence::Initialize() {
    int result = CMxfStructuralComponent::Initialize();
    if (result >= 0) result = MxfAppendItem<CMxfUUIDBatchItem>(this, kStructuralComponentsTag);
    return result;
}

CMxfMetadataItem* CMxfSequence::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kStructuralComponentsTag) return new CMxfUUIDBatchItem(tag);
    return CMxfStructuralComponent::CreateItem(tag, length);
}

CMxfSourceClip::CMxfSourceClip() : CMxfStructuralComponent(kType, MXF_SOURCECLIP_METADATA_SET) {}

int CMxfSourceClip::Initialize() {
    int result = CMxfStructuralComponent::Initialize();
    if (result >= 0) result = SetStartPosition(0);
    if (result >= 0) result = MxfAppendItem<CMxfUMIDItem>(this, kSourcePackageTag);
    if (result >= 0) result = SetSourceTrack(0);
    return result;
}

CMxfMetadataItem* CMxfSourceClip::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kStartPositionTag:
        return new CMxfInt64Item(tag);
    case kSourcePackageTag:
        return new CMxfUMIDItem(tag);
    case kSourceTrackTag:
        return new CMxfUInt32Item(tag);
    default:
        return CMxfStructuralComponent::CreateItem(tag, length);
    }
}

CMxfTimeCodeComponent::CMxfTimeCodeComponent()
    : CMxfStructuralComponent(kType, MXF_TIMECODE_COMPONENT_METADATA_SET) {}

int CMxfTimeCodeComponent::Initialize() {
    int result = CMxfStructuralComponent::Initialize();
    if (result >= 0) result = SetStartingTimeCode(0);
    if (result >= 0) result = SetTimeCodeBase(30);
    if (result >= 0) result = SetDropFrame(false);
    return result;
}

CMxfMetadataItem* CMxfTimeCodeComponent::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kStartTimecodeTag:
        return new CMxfInt64Item(tag);
    case kTimecodeBaseTag:
        return new CMxfUInt16Item(tag);
    case kDropFrameTag:
        return new CMxfBooleanItem(tag);
    default:
        return CMxfStructuralComponent::CreateItem(tag, length);
    }
}

CMxfFiller::CMxfFiller() : CMxfStructuralComponent(kType, MXF_FILLER_METADATA_SET) {}

} // namespace Orvelle::Kiv
