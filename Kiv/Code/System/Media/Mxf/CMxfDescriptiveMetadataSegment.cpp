#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"

#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"
#include "RObject.h"

namespace Orvelle::Kiv {

bool CMxfDescriptiveMetadataEvent::IsType(uint32_t type) {
    return type == kFamilyType || CMxfStructuralComponent::IsType(type);
}

CMxfMetadataItem* CMxfDescriptiveMetadataEvent::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kEventStartPositionTag) return new CMxfInt64Item(tag);
    if (tag == kEventCommentTag) return new CMxfStringItem(tag);
    return CMxfStructuralComponent::CreateItem(tag, length);
}

CMxfDescriptiveMetadataSegment::CMxfDescriptiveMetadataSegment()
    : CMxfDescriptiveMetadataEvent(kType, MXF_DM_SEGMENT_METADATA_SET) {}

int CMxfDescriptiveMetadataSegment::Initialize() {
    int result = CMxfDescriptiveMetadataEvent::Initialize();
    if (result >= 0) result = SetFramework(MxfUUID());
    return result;
}

CMxfMetadataItem* CMxfDescriptiveMetadataSegment::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kFrameworkTag) return new CMxfUUIDItem(tag);
    if (tag == kTrackIdsTag) return new CMxfUInt32ArrayItem(tag);
    return CMxfDescriptiveMetadataEvent::CreateItem(tag, length);
}

bool CMxfDescriptiveMetadataFramework::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

MxfUL CMxfDescriptiveMetadataFramework::GetScheme() {
    return MXF_ZERO_UL;
}

CMxfNetworkLocator::CMxfNetworkLocator() : CMxfMetadataSet(kType, MXF_NETWORK_LOCATOR) {}

int CMxfNetworkLocator::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = MxfAppendItem<CMxfStringItem>(this, kUrlTag);
    return result;
}

CMxfMetadataItem* CMxfNetworkLocator::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kUrlTag) return new CMxfStringItem(tag);
    return CMxfMetadataSet::CreateItem(tag, length);
}

} // namespace Orvelle::Kiv
