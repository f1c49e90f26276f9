#include "Media/Mxf/CMxfPreface.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"

namespace Orvelle::Kiv {

CMxfPreface::CMxfPreface() : CMxfMetadataSet(kType, MXF_PREFACE_METADATA_SET) {}

bool CMxfPreface::IsType(uint32_t type) {
    return type == kType || CMxfMetadataSet::IsType(type);
}

int CMxfPreface::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = SetModificationDate(MxfTimestamp());
    if (result >= 0) result = SetVersion(0x0102);
    if (result >= 0) result = SetInt32ItemValue(kObjectModelVersionTag, 1);
    if (result >= 0) result = MxfAppendItem<CMxfUUIDBatchItem>(this, kIdentificationsTag);
    if (result >= 0) result = SetContentStorage(MxfUUID());
    if (result >= 0) result = SetOperationalPattern(MxfUL());
    if (result >= 0) result = MxfAppendItem<CMxfULBatchItem>(this, kEssenceContainersTag);
    if (result >= 0) result = MxfAppendItem<CMxfULBatchItem>(this, kDmSchemesTag);
    return result;
}

CMxfMetadataItem* CMxfPreface::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kLastModifiedDateTag:
        return new CMxfTimestampItem(tag);
    case kVersionTag:
        return new CMxfUInt16Item(tag);
    case kObjectModelVersionTag:
        return new CMxfInt32Item(tag);
    case kIdentificationsTag:
        return new CMxfUUIDBatchItem(tag);
    case kContentStorageTag:
    case kPrimaryPackageTag:
        return new CMxfUUIDItem(tag);
    case kOperationalPatternTag:
        return new CMxfULItem(tag);
    case kEssenceContainersTag:
    case kDmSchemesTag:
        return new CMxfULBatchItem(tag);
    default:
        return CMxfMetadataSet::CreateItem(tag, length);
    }
}

CMxfIdentification::CMxfIdentification() : CMxfMetadataSet(kType, MXF_IDENTIFICATION_METADATA_SET) {}

bool CMxfIdentification::IsType(uint32_t type) {
    return type == kType || CMxfMetadataSet::IsType(type);
}

int CMxfIdentification::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = SetReferenceGenerationUID(MxfUUID());
    if (result >= 0) result = MxfAppendItem<CMxfStringItem>(this, kCompanyNameTag);
    if (result >= 0) result = MxfAppendItem<CMxfStringItem>(this, kProductNameTag);
    if (result >= 0) result = MxfAppendItem<CMxfStringItem>(this, kVersionStringTag);
    if (result >= 0) result = SetModificationDate(MxfTimestamp());
    if (result >= 0) result = SetProduct(MxfUUID());
    return result;
}

CMxfMetadataItem* CMxfIdentification::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kThisGenerationTag:
    case kProductUidTag:
        return new CMxfUUIDItem(tag);
    case kCompanyNameTag:
    case kProductNameTag:
    case kVersionStringTag:
    case kPlatformTag:
        return new CMxfStringItem(tag);
    case kModificationDateTag:
        return new CMxfTimestampItem(tag);
    case kProductVersionTag:
    case kToolkitVersionTag:
        return new CMxfVersionItem(tag);
    default:
        return CMxfMetadataSet::CreateItem(tag, length);
    }
}

CMxfContentStorage::CMxfContentStorage() : CMxfMetadataSet(kType, MXF_CONTENT_STORAGE_METADATA_SET) {}

bool CMxfContentStorage::IsType(uint32_t type) {
    return type == kType || CMxfMetadataSet::IsType(type);
}

int CMxfContentStorage::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = MxfAppendItem<CMxfUUIDBatchItem>(this, kPackagesTag);
    if (result >= 0) result = MxfAppendItem<CMxfUUIDBatchItem>(this, kEssenceContainerDataTag);
    return result;
}

CMxfMetadataItem* CMxfContentStorage::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kPackagesTag || tag == kEssenceContainerDataTag) return new CMxfUUIDBatchItem(tag);
    return CMxfMetadataSet::CreateItem(tag, length);
}

CMxfEssenceContainerData::CMxfEssenceContainerData()
    : CMxfMetadataSet(kType, MXF_ESSENCE_CONTAINER_DATA_METADATA_SET) {}

bool CMxfEssenceContainerData::IsType(uint32_t type) {
    return type == kType || CMxfMetadataSet::IsType(type);
}

int CMxfEssenceContainerData::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = MxfAppendItem<CMxfUMIDItem>(this, kLinkedPackageTag);
    if (result >= 0) result = SetIndexStream(0);
    if (result >= 0) result = SetBodyStream(0);
    return result;
}

CMxfMetadataItem* CMxfEssenceContainerData::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kLinkedPackageTag:
        return new CMxfUMIDItem(tag);
    case kIndexSidTag:
    case kBodySidTag:
        return new CMxfUInt32Item(tag);
    default:
        return CMxfMetadataSet::CreateItem(tag, length);
    }
}

} // namespace Orvelle::Kiv
