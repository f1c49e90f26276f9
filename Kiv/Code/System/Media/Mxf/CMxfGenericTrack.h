#pragma once
// Tracks: each holds one sequence. Timeline tracks run at an edit rate;
// event tracks at an event edit rate; static tracks have no time line.
#include "Media/Mxf/CMxfMetadataSet.h"

namespace Orvelle::Kiv {

class CMxfGenericTrack : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x422E3620; // "B.6 ": any track
    static constexpr uint16_t kTrackIdTag = 0x4801;
    static constexpr uint16_t kTrackNameTag = 0x4802;
    static constexpr uint16_t kSequenceTag = 0x4803;
    static constexpr uint16_t kTrackNumberTag = 0x4804;

    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetTrack(unsigned int& value) { return GetUInt32ItemValue(kTrackIdTag, value); }
    int SetTrack(unsigned int value) { return SetUInt32ItemValue(kTrackIdTag, value); }
    int GetTrackNumber(unsigned int& value) { return GetUInt32ItemValue(kTrackNumberTag, value); }
    int SetTrackNumber(unsigned int value) { return SetUInt32ItemValue(kTrackNumberTag, value); }
    int SetTrackName(const char* value) { return SetStringItemValue(kTrackNameTag, value); }
    int GetSequence(MxfUUID& value) { return GetUUIDItemValue(kSequenceTag, value); }
    int SetSequence(MxfUUID value) { return SetUUIDItemValue(kSequenceTag, value); }

protected:
    CMxfGenericTrack(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

class CMxfTimelineTrack : public CMxfGenericTrack {
public:
    static constexpr uint32_t kType = 0x7474726B; // "ttrk"
    static constexpr uint16_t kEditRateTag = 0x4B01;
    static constexpr uint16_t kOriginTag = 0x4B02;

    CMxfTimelineTrack();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetEditRate(MxfRational& value) { return GetRationalItemValue(kEditRateTag, value); }
    int SetEditRate(MxfRational value) { return SetRationalItemValue(kEditRateTag, value); }
};

class CMxfEventTrack : public CMxfGenericTrack {
public:
    static constexpr uint32_t kType = 0x6574726B; // "etrk"
    static constexpr uint16_t kEventEditRateTag = 0x4901;
    static constexpr uint16_t kEventOriginTag = 0x4902;

    CMxfEventTrack();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
};

class CMxfStaticTrack : public CMxfGenericTrack {
public:
    static constexpr uint32_t kType = 0x7374726B; // "strk"
    CMxfStaticTrack();
};

} // namespace Orvelle::Kiv
