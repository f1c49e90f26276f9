#pragma once
// Packages: the material package and the file (source) packages. A package
// lists its tracks by Instance UID and is named by its Package UID.
#include "Media/Mxf/CMxfMetadataSet.h"

namespace Orvelle::Kiv {

class CMxfGenericPackage : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x422E3120; // "B.1 ": any package
    static constexpr uint16_t kPackageUidTag = 0x4401;
    static constexpr uint16_t kPackageNameTag = 0x4402;
    static constexpr uint16_t kTracksTag = 0x4403;
    static constexpr uint16_t kModifiedDateTag = 0x4404;
    static constexpr uint16_t kCreationDateTag = 0x4405;

    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    // The Package UID; a new UMID when the set has none.
    MxfUMID GetPackage();
    int SetPackage(MxfUMID value) { return SetUMIDItemValue(kPackageUidTag, value); }
    int SetPackageName(CString* value) { return SetStringItemValue(kPackageNameTag, value); }
    int SetCreationDate(MxfTimestamp value) { return SetTimestampItemValue(kCreationDateTag, value); }
    int GetCreationDate(MxfTimestamp& value) { return GetTimestampItemValue(kCreationDateTag, value); }
    int SetModificationDate(MxfTimestamp value) { return SetTimestampItemValue(kModifiedDateTag, value); }
    int GetModificationDate(MxfTimestamp& value) { return GetTimestampItemValue(kModifiedDateTag, value); }
    int GetTrackCount(int& count) { return GetUUIDBatchItemCount(kTracksTag, count); }
    int GetTrack(int index, MxfUUID& value) { return GetUUIDBatchItemValue(kTracksTag, index, value); }
    int AddTrack(MxfUUID value) { return AddUUIDBatchItemValue(kTracksTag, value); }

protected:
    CMxfGenericPackage(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

class CMxfMaterialPackage : public CMxfGenericPackage {
public:
    static constexpr uint32_t kType = 0x452E3120; // "E.1 "
    CMxfMaterialPackage();
};

class CMxfSourcePackage : public CMxfGenericPackage {
public:
    static constexpr uint32_t kType = 0x452E3220; // "E.2 "
    static constexpr uint16_t kDescriptorTag = 0x4701;

    CMxfSourcePackage();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetDescriptor(MxfUUID& value) { return GetUUIDItemValue(kDescriptorTag, value); }
    int SetDescriptor(MxfUUID value) { return SetUUIDItemValue(kDescriptorTag, value); }
};

} // namespace Orvelle::Kiv
