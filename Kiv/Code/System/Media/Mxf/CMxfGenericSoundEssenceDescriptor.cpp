#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"
#include "RObject.h"

namespace Orvelle::Kiv {

constexpr MxfUL MXF_IMAGE_EDIT_RATE_ID(0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0e, 0x06, 0x06, 0x02,
                                       0x02, 0x01, 0x00, 0x00);
constexpr MxfUL MXF_MPEG_AUDIO_BIT_RATE_ID(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0a, 0x04, 0x02, 0x04,
                                           0x04, 0x01, 0x02, 0x00, 0x00);

namespace {

int Done(int result) {
    return result < 0 ? result : RESULT_OK;
}

} // namespace

int CMxfAes3ChannelStatusArrayItem::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t count = 0;
    uint32_t size = 0;
    int result = reader->ReadInt32(&count);
    if (result >= 0) result = reader->ReadInt32(&size);
    if (result < 0) return result;
    Console::SystemLog(5, "CMxfAes3ChannelStatusArrayItem::Read: tag: %04x entries: %ld\n", GetTag(),
                       static_cast<long>(count));
    // The blocks end where the item's local length says, whatever the count claims.
    const int32_t room = length >= 8 ? (length - 8) / 24 : 0;
    if (count > room) count = room;
    for (int32_t i = 0; i < count; ++i) {
        MxfAes3ChannelStatus block;
        result = reader->ReadBytes(block.bytes, 24);
        if (result < 0) return result;
        blocks.push_back(block);
    }
    const int consumed = 8 + 24 * (count > 0 ? count : 0);
    if (length > consumed) return Done(reader->Skip(length - consumed));
    return RESULT_OK;
}

int CMxfAes3ChannelStatusArrayItem::Write(CBinaryWriter* writer) {
    int result = CMxfMetadataItem::Write(writer);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(blocks.size()));
    if (result >= 0) result = writer->WriteInt32(24);
    for (size_t i = 0; i < blocks.size() && result >= 0; ++i)
        result = writer->WriteBytes(blocks[i].bytes, 24);
    return Done(result);
}

CMxfGenericSoundEssenceDescriptor::CMxfGenericSoundEssenceDescriptor()
    : CMxfFileDescriptor(kType, MXF_GENERIC_SOUND_ESSENCE_DESCRIPTOR) {}

bool CMxfGenericSoundEssenceDescriptor::IsType(uint32_t type) {
    return type == kFamilyType || CMxfFileDescriptor::IsType(type);
}

int CMxfGenericSoundEssenceDescriptor::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfFileDescriptor::AddLocalTags(newPrimer);
    if (result < 0) return result;
    return Done(newPrimer->Add(MXF_IMAGE_EDIT_RATE_ID));
}

int CMxfGenericSoundEssenceDescriptor::Initialize() {
    int result = CMxfFileDescriptor::Initialize();
    if (result >= 0) result = SetAudioSampleRate(MxfRational(0, 0));
    if (result >= 0) result = SetLocked(true);
    if (result >= 0) result = SetChannelCount(2);
    if (result >= 0) result = SetQuantizationBits(16);
    return result;
}

CMxfMetadataItem* CMxfGenericSoundEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kQuantizationBitsTag:
    case kChannelCountTag:
        return new CMxfUInt32Item(tag);
    case kLockedTag:
        return new CMxfBooleanItem(tag);
    case kAudioSamplingRateTag:
        return new CMxfRationalItem(tag);
    case kAudioReferenceLevelTag:
    case kElectroSpatialFormulationTag:
    case kDialNormTag:
        return new CMxfByteItem(tag);
    case kSoundEssenceCodingTag:
        return new CMxfULItem(tag);
    default:
        return CMxfFileDescriptor::CreateItem(tag, length);
    }
}

int CMxfGenericSoundEssenceDescriptor::SetImageEditRate(MxfRational value) {
    uint16_t tag = 0;
    const int found = MxfFindDynamicTagForSetting(primer, MXF_IMAGE_EDIT_RATE_ID, tag);
    if (found < 0) return found;
    return Done(SetRationalItemValue(tag, value));
}

CMxfWaveAudioEssenceDescriptor::CMxfWaveAudioEssenceDescriptor()
    : CMxfGenericSoundEssenceDescriptor(kType, MXF_GC_WAVE_AUDIO_ESSENCE_DESCRIPTOR) {}

bool CMxfWaveAudioEssenceDescriptor::IsType(uint32_t type) {
    return type == kType || CMxfGenericSoundEssenceDescriptor::IsType(type);
}

int CMxfWaveAudioEssenceDescriptor::Initialize() {
    int result = CMxfGenericSoundEssenceDescriptor::Initialize();
    if (result >= 0) result = SetBlockAlign(2);
    if (result >= 0) result = SetAverageBytesPerSecond(96000);
    return result;
}

CMxfMetadataItem* CMxfWaveAudioEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kAverageBytesPerSecondTag) return new CMxfUInt32Item(tag);
    if (tag == kBlockAlignTag) return new CMxfUInt16Item(tag);
    return CMxfGenericSoundEssenceDescriptor::CreateItem(tag, length);
}

CMxfAes3AudioEssenceDescriptor::CMxfAes3AudioEssenceDescriptor()
    : CMxfWaveAudioEssenceDescriptor(kType, MXF_GC_AES3_AUDIO_ESSENCE_DESCRIPTOR) {}

int CMxfAes3AudioEssenceDescriptor::Initialize() {
    const int result = CMxfWaveAudioEssenceDescriptor::Initialize();
    if (result < 0) return result;
    MxfAppendItem<CMxfByteArrayItem>(this, kChannelStatusModeTag);
    return result;
}

CMxfMetadataItem* CMxfAes3AudioEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == kChannelStatusModeTag) return new CMxfByteArrayItem(tag);
    return CMxfWaveAudioEssenceDescriptor::CreateItem(tag, length);
}

int CMxfAes3AudioEssenceDescriptor::AddChannelStatusData(MxfAes3ChannelStatus block) {
    RObject<CMxfMetadataItem> item(GetItem(kFixedChannelStatusDataTag));
    if (item == nullptr) {
        const int result = MxfAppendItem<CMxfAes3ChannelStatusArrayItem>(this, kFixedChannelStatusDataTag);
        if (result < 0) return result;
        item = GetItem(kFixedChannelStatusDataTag);
    }
    if (item == nullptr || item->GetType() != CMxfAes3ChannelStatusArrayItem::kType)
        return RESULT_TYPE_MISMATCH;
    static_cast<CMxfAes3ChannelStatusArrayItem*>(item.ObjectPointer())->Add(block);
    return RESULT_OK;
}

CMxfMpegAudioEssenceDescriptor::CMxfMpegAudioEssenceDescriptor()
    : CMxfGenericSoundEssenceDescriptor(kType, MXF_GC_MPEG_AUDIO_ESSENCE_DESCRIPTOR) {}

int CMxfMpegAudioEssenceDescriptor::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfGenericSoundEssenceDescriptor::AddLocalTags(newPrimer);
    if (result < 0) return result;
    return newPrimer->Add(MXF_MPEG_AUDIO_BIT_RATE_ID);
}

CMxfMetadataItem* CMxfMpegAudioEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (MXF_MPEG_AUDIO_BIT_RATE_ID.Matches(MxfLabelOfTag(primer, tag))) return new CMxfUInt32Item(tag);
    return CMxfGenericSoundEssenceDescriptor::CreateItem(tag, length);
}

MXF_DYNAMIC_GETTER(CMxfMpegAudioEssenceDescriptor, GetBitRate, unsigned int, MXF_MPEG_AUDIO_BIT_RATE_ID,
                   GetUInt32ItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegAudioEssenceDescriptor, SetBitRate, unsigned int, MXF_MPEG_AUDIO_BIT_RATE_ID,
                   SetUInt32ItemValue)

} // namespace Orvelle::Kiv
