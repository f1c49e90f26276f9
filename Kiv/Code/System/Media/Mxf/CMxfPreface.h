#pragma once
// The sets at the top of the header metadata: the preface, the identification
// of each application that wrote the file, the content storage that lists the
// packages, and the binding of a file package to its essence container's
// body and index streams.
#include "Media/Mxf/CMxfMetadataSet.h"

namespace Orvelle::Kiv {

class CMxfPreface : public CMxfMetadataSet {
public:
    static constexpr uint32_t kType = 0x412E3220; // "A.2 "
    static constexpr uint16_t kLastModifiedDateTag = 0x3B02;
    static constexpr uint16_t kVersionTag = 0x3B05;
    static constexpr uint16_t kObjectModelVersionTag = 0x3B07;
    static constexpr uint16_t kIdentificationsTag = 0x3B06;
    static constexpr uint16_t kContentStorageTag = 0x3B03;
    static constexpr uint16_t kOperationalPatternTag = 0x3B09;
    static constexpr uint16_t kEssenceContainersTag = 0x3B0A;
    static constexpr uint16_t kDmSchemesTag = 0x3B0B;
    static constexpr uint16_t kPrimaryPackageTag = 0x3B08;

    CMxfPreface();
    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int SetModificationDate(MxfTimestamp value) { return SetTimestampItemValue(kLastModifiedDateTag, value); }
    int SetVersion(unsigned short value) { return SetUInt16ItemValue(kVersionTag, value); }
    int AddIdentification(MxfUUID value) { return AddUUIDBatchItemValue(kIdentificationsTag, value); }
    int SetContentStorage(MxfUUID value) { return SetUUIDItemValue(kContentStorageTag, value); }
    int SetOperationalPattern(MxfUL value) { return SetULItemValue(kOperationalPatternTag, value); }
    int GetEssenceContainers(CValueList<MxfUL>* values) {
        return GetULBatchItemValue(kEssenceContainersTag, values);
    }
    int SetEssenceContainers(CValueList<MxfUL>* values) {
        return SetULBatchItemValue(kEssenceContainersTag, values);
    }
    int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* values) {
        return GetULBatchItemValue(kDmSchemesTag, values);
    }
    int SetDescriptiveMetadataSchemes(CValueList<MxfUL>* values) {
        return SetULBatchItemValue(kDmSchemesTag, values);
    }
};

class CMxfIdentification : public CMxfMetadataSet {
public:
    static constexpr uint32_t kType = 0x412E3320; // "A.3 "
    static constexpr uint16_t kThisGenerationTag = 0x3C09;
    static constexpr uint16_t kCompanyNameTag = 0x3C01;
    static constexpr uint16_t kProductNameTag = 0x3C02;
    static constexpr uint16_t kVersionStringTag = 0x3C04;
    static constexpr uint16_t kModificationDateTag = 0x3C06;
    static constexpr uint16_t kProductUidTag = 0x3C05;
    static constexpr uint16_t kProductVersionTag = 0x3C03;
    static constexpr uint16_t kToolkitVersionTag = 0x3C07;
    static constexpr uint16_t kPlatformTag = 0x3C08;

    CMxfIdentification();
    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int SetReferenceGenerationUID(MxfUUID value) { return SetUUIDItemValue(kThisGenerationTag, value); }
    int GetCompanyName(RObject<CString>& value) { return GetStringItemValue(kCompanyNameTag, value); }
    int SetCompanyName(const char* value) { return SetStringItemValue(kCompanyNameTag, value); }
    int GetProductName(RObject<CString>& value) { return GetStringItemValue(kProductNameTag, value); }
    int SetProductName(const char* value) { return SetStringItemValue(kProductNameTag, value); }
    int GetVersionString(RObject<CString>& value) { return GetStringItemValue(kVersionStringTag, value); }
    int SetVersionString(const char* value) { return SetStringItemValue(kVersionStringTag, value); }
    int SetProduct(MxfUUID value) { return SetUUIDItemValue(kProductUidTag, value); }
    int SetModificationDate(MxfTimestamp value) { return SetTimestampItemValue(kModificationDateTag, value); }
    int GetPlatform(RObject<CString>& value) { return GetStringItemValue(kPlatformTag, value); }
};

class CMxfContentStorage : public CMxfMetadataSet {
public:
    static constexpr uint32_t kType = 0x412E3420; // "A.4 "
    static constexpr uint16_t kPackagesTag = 0x1901;
    static constexpr uint16_t kEssenceContainerDataTag = 0x1902;

    CMxfContentStorage();
    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int AddPackage(MxfUUID value) { return AddUUIDBatchItemValue(kPackagesTag, value); }
    int AddEssenceContainerData(MxfUUID value) {
        return AddUUIDBatchItemValue(kEssenceContainerDataTag, value);
    }
};

class CMxfEssenceContainerData : public CMxfMetadataSet {
public:
    static constexpr uint32_t kType = 0x412E3520; // "A.5 "
    static constexpr uint16_t kLinkedPackageTag = 0x2701;
    static constexpr uint16_t kIndexSidTag = 0x3F06;
    static constexpr uint16_t kBodySidTag = 0x3F07;

    CMxfEssenceContainerData();
    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetLinkedPackage(MxfUMID& value) { return GetUMIDItemValue(kLinkedPackageTag, value); }
    int SetLinkedPackage(MxfUMID value) { return SetUMIDItemValue(kLinkedPackageTag, value); }
    int GetIndexStream(unsigned int& value) { return GetUInt32ItemValue(kIndexSidTag, value); }
    int SetIndexStream(unsigned int value) { return SetUInt32ItemValue(kIndexSidTag, value); }
    int GetBodyStream(unsigned int& value) { return GetUInt32ItemValue(kBodySidTag, value); }
    int SetBodyStream(unsigned int value) { return SetUInt32ItemValue(kBodySidTag, value); }
};

} // namespace Orvelle::Kiv
