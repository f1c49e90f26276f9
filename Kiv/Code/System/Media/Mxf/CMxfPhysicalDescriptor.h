#pragma once
// Physical descriptors: the base, and the tape descriptor of a tape source package.
#include "Media/Mxf/CMxfMetadataSet.h"

namespace Orvelle::Kiv {

class CMxfPhysicalDescriptor : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x70687973; // "phys"
    bool IsType(uint32_t type) override;

protected:
    CMxfPhysicalDescriptor(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

class CMxfTapeDescriptor : public CMxfPhysicalDescriptor {
public:
    static constexpr uint32_t kType = 0x74617065; // "tape"
    static constexpr uint16_t kTapeItemTag = 0x3A02;

    CMxfTapeDescriptor();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
};

} // namespace Orvelle::Kiv
