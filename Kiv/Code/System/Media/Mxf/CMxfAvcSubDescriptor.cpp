#include "Media/Mxf/CMxfAvcSubDescriptor.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"

namespace Orvelle::Kiv {

#define MXF_AVC_LABEL(Name, n)                                                                               \
    constexpr MxfUL Name(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0e, 0x04, 0x01, 0x06, 0x06, 0x01, n,    \
                         0x00, 0x00);
MXF_AVC_LABEL(MXF_AVC_CONSTANT_B_PICTURES_ID, 0x03)
MXF_AVC_LABEL(MXF_AVC_CODED_CONTENT_KIND_ID, 0x04)
MXF_AVC_LABEL(MXF_AVC_CLOSED_GOP_ID, 0x06)
MXF_AVC_LABEL(MXF_AVC_IDENTICAL_GOP_ID, 0x07)
MXF_AVC_LABEL(MXF_AVC_MAXIMUM_GOP_SIZE_ID, 0x08)
MXF_AVC_LABEL(MXF_AVC_MAXIMUM_B_PICTURES_ID, 0x09)
MXF_AVC_LABEL(MXF_AVC_PROFILE_ID, 0x0a)
MXF_AVC_LABEL(MXF_AVC_MAXIMUM_BITRATE_ID, 0x0b)
MXF_AVC_LABEL(MXF_AVC_PROFILE_CONSTRAINT_ID, 0x0c)
MXF_AVC_LABEL(MXF_AVC_LEVEL_ID, 0x0d)
MXF_AVC_LABEL(MXF_AVC_DECODING_DELAY_ID, 0x0e)
MXF_AVC_LABEL(MXF_AVC_MAXIMUM_REF_FRAMES_ID, 0x0f)
MXF_AVC_LABEL(MXF_AVC_SPS_ID, 0x10)
MXF_AVC_LABEL(MXF_AVC_PPS_ID, 0x11)
MXF_AVC_LABEL(MXF_AVC_AVERAGE_BITRATE_ID, 0x14)
#undef MXF_AVC_LABEL

namespace {

enum class AvcItem { Boolean, Byte, UInt16, UInt32 };

// The items in the order they are registered and matched.
const struct {
    const MxfUL* label;
    AvcItem kind;
} kAvcItems[] = {
    {&MXF_AVC_DECODING_DELAY_ID, AvcItem::Byte},
    {&MXF_AVC_CONSTANT_B_PICTURES_ID, AvcItem::Boolean},
    {&MXF_AVC_CODED_CONTENT_KIND_ID, AvcItem::Byte},
    {&MXF_AVC_CLOSED_GOP_ID, AvcItem::Boolean},
    {&MXF_AVC_IDENTICAL_GOP_ID, AvcItem::Boolean},
    {&MXF_AVC_MAXIMUM_GOP_SIZE_ID, AvcItem::UInt16},
    {&MXF_AVC_MAXIMUM_B_PICTURES_ID, AvcItem::UInt16},
    {&MXF_AVC_MAXIMUM_BITRATE_ID, AvcItem::UInt32},
    {&MXF_AVC_AVERAGE_BITRATE_ID, AvcItem::UInt32},
    {&MXF_AVC_PROFILE_ID, AvcItem::Byte},
    {&MXF_AVC_PROFILE_CONSTRAINT_ID, AvcItem::Byte},
    {&MXF_AVC_LEVEL_ID, AvcItem::Byte},
    {&MXF_AVC_MAXIMUM_REF_FRAMES_ID, AvcItem::Byte},
    {&MXF_AVC_SPS_ID, AvcItem::Byte},
    {&MXF_AVC_PPS_ID, AvcItem::Byte},
};

} // namespace

CMxfAvcSubDescriptor::CMxfAvcSubDescriptor() : CMxfSubDescriptor(kType, MXF_AVC_SUBDESCRIPTOR) {}

int CMxfAvcSubDescriptor::AddLocalTags(CMxfPrimer* newPrimer) {
    int result = CMxfSubDescriptor::AddLocalTags(newPrimer);
    if (result >= 0 && newPrimer == nullptr) result = RESULT_ARGUMENT_NULL;
    for (const auto& item : kAvcItems) {
        if (result < 0) return result;
        result = newPrimer->Add(*item.label);
    }
    return result;
}

int CMxfAvcSubDescriptor::Initialize() {
    const int result = CMxfSubDescriptor::Initialize();
    if (result < 0) return result;
    uint16_t tag = 0;
    const int found = MxfFindDynamicTagForSetting(primer, MXF_AVC_DECODING_DELAY_ID, tag);
    if (found < 0) return found;
    return SetByteItemValue(tag, 0xFF);
}

CMxfMetadataItem* CMxfAvcSubDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    const MxfUL label = MxfLabelOfTag(primer, tag);
    for (const auto& item : kAvcItems) {
        if (!item.label->Matches(label)) continue;
        switch (item.kind) {
        case AvcItem::Boolean:
            return new CMxfBooleanItem(tag);
        case AvcItem::Byte:
            return new CMxfByteItem(tag);
        case AvcItem::UInt16:
            return new CMxfUInt16Item(tag);
        case AvcItem::UInt32:
            return new CMxfUInt32Item(tag);
        }
    }
    return CMxfSubDescriptor::CreateItem(tag, length);
}

MXF_DYNAMIC_GETTER(CMxfAvcSubDescriptor, GetClosedGOP, bool, MXF_AVC_CLOSED_GOP_ID, GetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAvcSubDescriptor, GetIdenticalGOP, bool, MXF_AVC_IDENTICAL_GOP_ID, GetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAvcSubDescriptor, GetMaximumGOP, unsigned short, MXF_AVC_MAXIMUM_GOP_SIZE_ID,
                   GetUInt16ItemValue)
MXF_DYNAMIC_GETTER(CMxfAvcSubDescriptor, GetMaximumBitRate, unsigned int, MXF_AVC_MAXIMUM_BITRATE_ID,
                   GetUInt32ItemValue)
MXF_DYNAMIC_GETTER(CMxfAvcSubDescriptor, GetProfile, unsigned char, MXF_AVC_PROFILE_ID, GetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAvcSubDescriptor, GetLevel, unsigned char, MXF_AVC_LEVEL_ID, GetByteItemValue)

} // namespace Orvelle::Kiv
