#pragma once
// Sound descriptors: the generic sound items, wave and AES3 audio (with the
// AES3 channel status), and MPEG audio.
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfMetadataItem.h"

#include <vector>

namespace Orvelle::Kiv {

extern const MxfUL MXF_IMAGE_EDIT_RATE_ID;
extern const MxfUL MXF_MPEG_AUDIO_BIT_RATE_ID;

// One AES3 channel status block (192 bits), copied as a whole.
struct MxfAes3ChannelStatus {
    unsigned char bytes[24] = {};
};

class CMxfAes3ChannelStatusArrayItem : public CMxfMetadataItem {
public:
    static constexpr uint32_t kType = 0x6D613369; // "ma3i"
    explicit CMxfAes3ChannelStatusArrayItem(uint16_t tag) : CMxfMetadataItem(kType, tag) {}

    uint16_t GetLength() override { return static_cast<uint16_t>(GetValueSize()); }
    size_t GetValueSize() override { return 8 + 24 * blocks.size(); }
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;

    int GetCount() const { return static_cast<int>(blocks.size()); }
    const MxfAes3ChannelStatus& Get(int i) const { return blocks[static_cast<size_t>(i)]; }
    void Add(const MxfAes3ChannelStatus& block) { blocks.push_back(block); }

private:
    std::vector<MxfAes3ChannelStatus> blocks;
};

class CMxfGenericSoundEssenceDescriptor : public CMxfFileDescriptor {
public:
    static constexpr uint32_t kType = 0x462E3520; // "F.5 "
    static constexpr uint32_t kFamilyType = kType;
    static constexpr uint16_t kQuantizationBitsTag = 0x3D01;
    static constexpr uint16_t kLockedTag = 0x3D02;
    static constexpr uint16_t kAudioSamplingRateTag = 0x3D03;
    static constexpr uint16_t kAudioReferenceLevelTag = 0x3D04;
    static constexpr uint16_t kElectroSpatialFormulationTag = 0x3D05;
    static constexpr uint16_t kSoundEssenceCodingTag = 0x3D06;
    static constexpr uint16_t kChannelCountTag = 0x3D07;
    static constexpr uint16_t kDialNormTag = 0x3D0C;

    CMxfGenericSoundEssenceDescriptor();
    bool IsType(uint32_t type) override;
    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetQuantizationBits(unsigned int& v) { return GetUInt32ItemValue(kQuantizationBitsTag, v); }
    int SetQuantizationBits(unsigned int v) { return SetUInt32ItemValue(kQuantizationBitsTag, v); }
    int SetLocked(bool v) { return SetBooleanItemValue(kLockedTag, v); }
    int GetAudioSampleRate(MxfRational& v) { return GetRationalItemValue(kAudioSamplingRateTag, v); }
    int SetAudioSampleRate(MxfRational v) { return SetRationalItemValue(kAudioSamplingRateTag, v); }
    int SetAudioReferenceLevel(unsigned char v) { return SetByteItemValue(kAudioReferenceLevelTag, v); }
    int GetSoundEssenceCoding(MxfUL& v) { return GetULItemValue(kSoundEssenceCodingTag, v); }
    int SetSoundEssenceCoding(MxfUL v) { return SetULItemValue(kSoundEssenceCodingTag, v); }
    int GetChannelCount(unsigned int& v) { return GetUInt32ItemValue(kChannelCountTag, v); }
    int SetChannelCount(unsigned int v) { return SetUInt32ItemValue(kChannelCountTag, v); }
    // The picture edit rate of the package the sound belongs to.
    int SetImageEditRate(MxfRational value);

protected:
    CMxfGenericSoundEssenceDescriptor(uint32_t type, const MxfUL& key) : CMxfFileDescriptor(type, key) {}
};

class CMxfWaveAudioEssenceDescriptor : public CMxfGenericSoundEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x77617665; // "wave"
    static constexpr uint16_t kAverageBytesPerSecondTag = 0x3D09;
    static constexpr uint16_t kBlockAlignTag = 0x3D0A;

    CMxfWaveAudioEssenceDescriptor();
    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetAverageBytesPerSecond(unsigned int& v) { return GetUInt32ItemValue(kAverageBytesPerSecondTag, v); }
    int SetAverageBytesPerSecond(unsigned int v) { return SetUInt32ItemValue(kAverageBytesPerSecondTag, v); }
    int GetBlockAlign(unsigned short& v) { return GetUInt16ItemValue(kBlockAlignTag, v); }
    int SetBlockAlign(unsigned short v) { return SetUInt16ItemValue(kBlockAlignTag, v); }

protected:
    CMxfWaveAudioEssenceDescriptor(uint32_t type, const MxfUL& key)
        : CMxfGenericSoundEssenceDescriptor(type, key) {}
};

class CMxfAes3AudioEssenceDescriptor : public CMxfWaveAudioEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x61657333; // "aes3"
    static constexpr uint16_t kChannelStatusModeTag = 0x3D10;
    static constexpr uint16_t kFixedChannelStatusDataTag = 0x3D11;

    CMxfAes3AudioEssenceDescriptor();
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int AddChannelStatusMode(unsigned char mode) {
        return AddByteArrayItemValue(kChannelStatusModeTag, mode);
    }
    // RESULT_TYPE_MISMATCH when the item under the tag holds other bytes (as
    // one read from a file does).
    int AddChannelStatusData(MxfAes3ChannelStatus block);
};

class CMxfMpegAudioEssenceDescriptor : public CMxfGenericSoundEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x6D706761; // "mpga"

    CMxfMpegAudioEssenceDescriptor();
    int AddLocalTags(CMxfPrimer* primer) override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetBitRate(unsigned int& value);
    int SetBitRate(unsigned int value);
};

} // namespace Orvelle::Kiv
