#pragma once
// Data essence descriptors: the generic data descriptor and its VBI and ANC
// forms, which describe the tracks of vertical-interval and ancillary data.
#include "Media/Mxf/CMxfFileDescriptor.h"

namespace Orvelle::Kiv {

class CMxfGenericDataEssenceDescriptor : public CMxfFileDescriptor {
public:
    static constexpr uint32_t kType = 0x462E3620; // "F.6 "
    static constexpr uint32_t kFamilyType = kType;
    static constexpr uint16_t kDataEssenceCodingTag = 0x3E01;

    CMxfGenericDataEssenceDescriptor();
    // Written under another data descriptor's key, with no type id of its own.
    explicit CMxfGenericDataEssenceDescriptor(const MxfUL& key);
    bool IsType(uint32_t type) override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetDataEssenceCoding(MxfUL& value) { return GetULItemValue(kDataEssenceCodingTag, value); }

protected:
    CMxfGenericDataEssenceDescriptor(uint32_t type, const MxfUL& key) : CMxfFileDescriptor(type, key) {}
};

class CMxfVbiDataEssenceDescriptor : public CMxfGenericDataEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x76626920; // "vbi "
    CMxfVbiDataEssenceDescriptor();
};

class CMxfAncDataEssenceDescriptor : public CMxfGenericDataEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x616E6320; // "anc "
    CMxfAncDataEssenceDescriptor();
};

} // namespace Orvelle::Kiv
