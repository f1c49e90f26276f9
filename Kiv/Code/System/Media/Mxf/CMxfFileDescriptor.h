#pragma once
// The roots of the descriptors: the generic descriptor (locators and sub
// descriptors), the sub-descriptor, the file descriptor that a file
// package's track points to, and the multiple descriptor of a package whose
// tracks each have their own.
#include "Media/Mxf/CMxfMetadataSet.h"

namespace Orvelle::Kiv {

// The label of the Sub Descriptors item, whose tag the primer hands out.
extern const MxfUL MXF_SUBDESCRIPTOR_ID;

class CMxfGenericDescriptor : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x422E3220; // "B.2 "
    static constexpr uint16_t kLocatorsTag = 0x2F01;

    bool IsType(uint32_t type) override;
    int AddLocalTags(CMxfPrimer* primer) override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetLocatorCount(int& count) { return GetUUIDBatchItemCount(kLocatorsTag, count); }
    int GetLocator(int index, MxfUUID& value) { return GetUUIDBatchItemValue(kLocatorsTag, index, value); }
    int AddLocator(MxfUUID value) { return AddUUIDBatchItemValue(kLocatorsTag, value); }
    int AddSubDescriptor(MxfUUID value);

protected:
    CMxfGenericDescriptor(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

class CMxfSubDescriptor : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x422E3320; // "B.3 "
    bool IsType(uint32_t type) override;

protected:
    CMxfSubDescriptor(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

class CMxfFileDescriptor : public CMxfGenericDescriptor {
public:
    static constexpr uint32_t kFamilyType = 0x462E3220; // "F.2 "
    static constexpr uint16_t kSampleRateTag = 0x3001;
    static constexpr uint16_t kContainerDurationTag = 0x3002;
    static constexpr uint16_t kEssenceContainerTag = 0x3004;
    static constexpr uint16_t kCodecTag = 0x3005;
    static constexpr uint16_t kLinkedTrackTag = 0x3006;

    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetSampleRate(MxfRational& value) { return GetRationalItemValue(kSampleRateTag, value); }
    int SetSampleRate(MxfRational value) { return SetRationalItemValue(kSampleRateTag, value); }
    int SetContainerDuration(long long value) { return SetInt64ItemValue(kContainerDurationTag, value); }
    int GetEssenceContainer(MxfUL& value) { return GetULItemValue(kEssenceContainerTag, value); }
    int SetEssenceContainer(MxfUL value) { return SetULItemValue(kEssenceContainerTag, value); }
    int GetLinkedTrack(unsigned int& value) { return GetUInt32ItemValue(kLinkedTrackTag, value); }
    int SetLinkedTrack(unsigned int value) { return SetUInt32ItemValue(kLinkedTrackTag, value); }

protected:
    CMxfFileDescriptor(uint32_t type, const MxfUL& key) : CMxfGenericDescriptor(type, key) {}
};

class CMxfMultipleDescriptor : public CMxfFileDescriptor {
public:
    static constexpr uint32_t kType = 0x462E3320; // "F.3 "
    static constexpr uint16_t kSubDescriptorsTag = 0x3F01;

    CMxfMultipleDescriptor();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetSubDescriptorCount(int& count) { return GetUUIDBatchItemCount(kSubDescriptorsTag, count); }
    int GetSubDescriptor(int index, MxfUUID& value) {
        return GetUUIDBatchItemValue(kSubDescriptorsTag, index, value);
    }
    // The file descriptor of one more track of the package.
    int AddSubDescriptor(MxfUUID value) { return AddUUIDBatchItemValue(kSubDescriptorsTag, value); }
};

} // namespace Orvelle::Kiv
