#include "Media/Mxf/CMxfGenericPackage.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"

namespace Orvelle::Kiv {

bool CMxfGenericPackage::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

int CMxfGenericPackage::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = MxfAppendItem<CMxfUMIDItem>(this, kPackageUidTag);
    if (result >= 0) result = SetCreationDate(MxfTimestamp());
    if (result >= 0) result = SetModificationDate(MxfTimestamp());
    if (result >= 0) result = MxfAppendItem<CMxfUUIDBatchItem>(this, kTracksTag);
    return result;
}

CMxfMetadataItem* CMxfGenericPackage::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kPackageUidTag:
        return new CMxfUMIDItem(tag);
    case kPackageNameTag:
        return new CMxfStringItem(tag);
    case kTracksTag:
        return new CMxfUUIDBatchItem(tag);
    case kModifiedDateTag:
    case kCreationDateTag:
        return new CMxfTimestampItem(tag);
    default:
        return CMxfMetadataSet::CreateItem(tag, length);
    }
}

MxfUMID CMxfGenericPackage::GetPackage() {
    MxfUMID package;
    GetUMIDItemValue(kPackageUidTag, package);
    return package;
}

CMxfMaterialPackage::CMxfMaterialPackage() : CMxfGenericPackage(kType, MXF_MATERIAL_PACKAGE_METADATA_SET) {}

CMxfSourcePackage::CMxfSourcePackage() : CMxfGenericPackage(kType, MXF_SOURCE_PACKAGE_METADATA_SET) {}

int CMxfSourcePackage::Initialize() {
    int result = CMxfGenericPackage::Initialize();
    if (result >= 0) result = SetDescriptor(MxfUUID());
    return result;
}

CMxfMetadataItem* CMxfSourcePackage::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kDescriptorTag) return new CMxfUUIDItem(tag);
    return CMxfGenericPackage::CreateItem(tag, length);
}

} // namespace Orvelle::Kiv
