#include "Media/Mxf/CMxfGenericDataEssenceDescriptor.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"

namespace Orvelle::Kiv {

CMxfGenericDataEssenceDescriptor::CMxfGenericDataEssenceDescriptor()
    : CMxfFileDescriptor(kType, MXF_GENERIC_DATA_ESSENCE_DESCRIPTOR) {}

CMxfGenericDataEssenceDescriptor::CMxfGenericDataEssenceDescriptor(const MxfUL& key)
    : CMxfFileDescriptor(0, key) {}

bool CMxfGenericDataEssenceDescriptor::IsType(uint32_t type) {
    return type == kFamilyType || CMxfFileDescriptor::IsType(type);
}

CMxfMetadataItem* CMxfGenericDataEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kDataEssenceCodingTag) return new CMxfULItem(tag);
    return CMxfFileDescriptor::CreateItem(tag, length);
}

CMxfVbiDataEssenceDescriptor::CMxfVbiDataEssenceDescriptor()
    : CMxfGenericDataEssenceDescriptor(kType, MXF_VBI_DATA_ESSENCE_DESCRIPTOR) {}

CMxfAncDataEssenceDescriptor::CMxfAncDataEssenceDescriptor()
    : CMxfGenericDataEssenceDescriptor(kType, MXF_ANC_DATA_ESSENCE_DESCRIPTOR) {}

} // namespace Orvelle::Kiv
