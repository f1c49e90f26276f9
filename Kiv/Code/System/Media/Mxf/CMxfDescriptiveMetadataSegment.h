#pragma once
// Descriptive metadata on the material package: the DM event base and the
// DM segment, which points to the framework set holding one scheme's metadata.
#include "Media/Mxf/CMxfStructuralComponent.h"

namespace Orvelle::Kiv {

class CMxfDescriptiveMetadataEvent : public CMxfStructuralComponent {
public:
    static constexpr uint32_t kFamilyType = 0x422E3330; // "B.30"
    static constexpr uint16_t kEventStartPositionTag = 0x0601;
    static constexpr uint16_t kEventCommentTag = 0x0602;

    bool IsType(uint32_t type) override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

protected:
    CMxfDescriptiveMetadataEvent(uint32_t type, const MxfUL& key) : CMxfStructuralComponent(type, key) {}
};

class CMxfDescriptiveMetadataSegment : public CMxfDescriptiveMetadataEvent {
public:
    static constexpr uint32_t kType = 0x422E3332; // "B.32"
    static constexpr uint16_t kFrameworkTag = 0x6101;
    static constexpr uint16_t kTrackIdsTag = 0x6102;

    CMxfDescriptiveMetadataSegment();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetFramework(MxfUUID& value) { return GetUUIDItemValue(kFrameworkTag, value); }
    int SetFramework(MxfUUID value) { return SetUUIDItemValue(kFrameworkTag, value); }
};

// The base of the framework sets of the descriptive metadata schemes.
class CMxfDescriptiveMetadataFramework : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x442E3120; // "D.1 "
    bool IsType(uint32_t type) override;
    // The label of the scheme the framework belongs to (the zero label here).
    virtual MxfUL GetScheme();

protected:
    CMxfDescriptiveMetadataFramework(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

// A locator of external essence by URL, listed by descriptors.
class CMxfNetworkLocator : public CMxfMetadataSet {
public:
    static constexpr uint32_t kType = 0x422E3420; // "B.4 "
    static constexpr uint16_t kUrlTag = 0x4001;

    CMxfNetworkLocator();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetUrl(RObject<CString>& value) { return GetStringItemValue(kUrlTag, value); }
    int SetUrl(CString* value) { return SetStringItemValue(kUrlTag, value); }
};

} // namespace Orvelle::Kiv
