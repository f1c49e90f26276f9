#include "Media/Mxf/CMxfPhysicalDescriptor.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"

namespace Orvelle::Kiv {

bool CMxfPhysicalDescriptor::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

CMxfTapeDescriptor::CMxfTapeDescriptor() : CMxfPhysicalDescriptor(kType, MXF_TAPE_DESCRIPTOR) {}

int CMxfTapeDescriptor::Initialize() {
    CMxfByteItem* item = new CMxfByteItem(kTapeItemTag, 1);
    int result = CMxfPhysicalDescriptor::Initialize();
    if (result >= 0) result = AddItem(item);
    item->Release();
    return result;
}

CMxfMetadataItem* CMxfTapeDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kTapeItemTag) return new CMxfByteItem(tag);
    return CMxfPhysicalDescriptor::CreateItem(tag, length);
}

} // namespace Orvelle::Kiv
