#pragma once
// Structural components: sequences, source clips, time-code components and
// fillers, each with a data definition and (once set) a duration.
#include "Media/Mxf/CMxfMetadataSet.h"

namespace Orvelle::Kiv {

class CMxfStructuralComponent : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x422E3820; // "B.8 ": any structural component
    static constexpr uint16_t kDataDefinitionTag = 0x0201;
    static constexpr uint16_t kDurationTag = 0x0202;

    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetDataDefinition(MxfUL& value) { return GetULItemValue(kDataDefinitionTag, value); }
    int SetDataDefinition(MxfUL value) { return SetULItemValue(kDataDefinitionTag, value); }
    // -1 with result 1 when the component has no duration.
    int GetDuration(long long& value) {
        value = -1;
        return GetInt64ItemValue(kDurationTag, value);
    }
    int SetDuration(long long value) { return SetInt64ItemValue(kDurationTag, value); }

protected:
    CMxfStructuralComponent(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

class CMxfSequence : public CMxfStructuralComponent {
public:
    static constexpr uint32_t kType = 0x422E3920; // "B.9 "
    static constexpr uint16_t kStructuralComponentsTag = 0x1001;

    CMxfSequence();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetStructuralComponentCount(int& count) {
        return GetUUIDBatchItemCount(kStructuralComponentsTag, count);
    }
    int GetStructuralComponent(int index, MxfUUID& value) {
        return GetUUIDBatchItemValue(kStructuralComponentsTag, index, value);
    }
    int AddStructuralComponent(MxfUUID value) {
        return AddUUIDBatchItemValue(kStructuralComponentsTag, value);
    }
};

class CMxfSourceClip : public CMxfStructuralComponent {
public:
    static constexpr uint32_t kType = 0x422E3130; // "B.10"
    static constexpr uint16_t kStartPositionTag = 0x1201;
    static constexpr uint16_t kSourcePackageTag = 0x1101;
    static constexpr uint16_t kSourceTrackTag = 0x1102;

    CMxfSourceClip();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int SetStartPosition(long long value) { return SetInt64ItemValue(kStartPositionTag, value); }
    int GetSourcePackage(MxfUMID& value) { return GetUMIDItemValue(kSourcePackageTag, value); }
    int SetSourcePackage(MxfUMID value) { return SetUMIDItemValue(kSourcePackageTag, value); }
    int SetSourceTrack(unsigned int value) { return SetUInt32ItemValue(kSourceTrackTag, value); }
};

class CMxfTimeCodeComponent : public CMxfStructuralComponent {
public:
    static constexpr uint32_t kType = 0x422E3137; // "B.17"
    static constexpr uint16_t kStartTimecodeTag = 0x1501;
    static constexpr uint16_t kTimecodeBaseTag = 0x1502;
    static constexpr uint16_t kDropFrameTag = 0x1503;

    CMxfTimeCodeComponent();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    // The start as a count of frames.
    int GetStartingTimeCode(long long& value) { return GetInt64ItemValue(kStartTimecodeTag, value); }
    int SetStartingTimeCode(long long value) { return SetInt64ItemValue(kStartTimecodeTag, value); }
    // Whole frames per second.
    int GetTimeCodeBase(unsigned short& value) { return GetUInt16ItemValue(kTimecodeBaseTag, value); }
    int SetTimeCodeBase(unsigned short value) { return SetUInt16ItemValue(kTimecodeBaseTag, value); }
    int GetDropFrame(bool& value) { return GetBooleanItemValue(kDropFrameTag, value); }
    int SetDropFrame(bool value) { return SetBooleanItemValue(kDropFrameTag, value); }
};

class CMxfFiller : public CMxfStructuralComponent {
public:
    static constexpr uint32_t kType = 0x422E3131; // "B.11"
    CMxfFiller();
};

} // namespace Orvelle::Kiv
