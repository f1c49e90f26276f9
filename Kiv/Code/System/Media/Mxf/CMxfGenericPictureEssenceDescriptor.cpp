#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"

#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"

namespace Orvelle::Kiv {

constexpr MxfUL MXF_DECODER_SPECIFIC_INFO_ID(0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0e, 0x06, 0x06,
                                             0x02, 0x02, 0x01, 0x00, 0x00);
#define MXF_MPEG_VIDEO_LABEL(Name, n)                                                                        \
    constexpr MxfUL Name(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04, 0x01, 0x06, 0x02, 0x01, n,    \
                         0x00, 0x00);
MXF_MPEG_VIDEO_LABEL(MXF_SINGLE_SEQUENCE_ID, 0x02)
MXF_MPEG_VIDEO_LABEL(MXF_CONSTANT_B_FRAMES_ID, 0x03)
MXF_MPEG_VIDEO_LABEL(MXF_CODED_CONTENT_TYPE_ID, 0x04)
MXF_MPEG_VIDEO_LABEL(MXF_LOW_DELAY_ID, 0x05)
MXF_MPEG_VIDEO_LABEL(MXF_CLOSED_GOP_ID, 0x06)
MXF_MPEG_VIDEO_LABEL(MXF_IDENTICAL_GOP_ID, 0x07)
MXF_MPEG_VIDEO_LABEL(MXF_MAX_GOP_ID, 0x08)
MXF_MPEG_VIDEO_LABEL(MXF_B_PICTURE_COUNT_ID, 0x09)
MXF_MPEG_VIDEO_LABEL(MXF_PROFILE_AND_LEVEL_ID, 0x0a)
MXF_MPEG_VIDEO_LABEL(MXF_BIT_RATE_ID, 0x0b)
#undef MXF_MPEG_VIDEO_LABEL

bool CMxfGenericPictureEssenceDescriptor::IsType(uint32_t type) {
    return type == kFamilyType || CMxfFileDescriptor::IsType(type);
}

int CMxfGenericPictureEssenceDescriptor::Initialize() {
    int result = CMxfFileDescriptor::Initialize();
    if (result >= 0) result = SetFrameLayout(1);
    if (result >= 0) result = SetStoredWidth(0);
    if (result >= 0) result = SetStoredHeight(0);
    if (result >= 0) result = SetDisplayAspectRatio(MxfRational(0, 0));
    if (result >= 0) result = MxfAppendItem<CMxfInt32ArrayItem>(this, kVideoLineMapTag);
    if (result >= 0) result = SetPictureEssenceCoding(MxfUL());
    return result;
}

CMxfMetadataItem* CMxfGenericPictureEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kPictureEssenceCodingTag:
    case kTransferCharacteristicTag:
    case kColorPrimariesTag:
    case kCodingEquationsTag:
        return new CMxfULItem(tag);
    case kStoredHeightTag:
    case kStoredWidthTag:
    case kSampledHeightTag:
    case kSampledWidthTag:
    case kDisplayHeightTag:
    case kDisplayWidthTag:
    case kImageAlignmentOffsetTag:
    case kImageStartOffsetTag:
    case kImageEndOffsetTag:
        return new CMxfUInt32Item(tag);
    case kSampledXOffsetTag:
    case kSampledYOffsetTag:
    case kDisplayXOffsetTag:
    case kDisplayYOffsetTag:
    case kStoredF2OffsetTag:
    case kDisplayF2OffsetTag:
        return new CMxfInt32Item(tag);
    case kFrameLayoutTag:
    case kAlphaTransparencyTag:
    case kFieldDominanceTag:
    case kSignalStandardTag:
    case kActiveFormatDescriptorTag:
        return new CMxfByteItem(tag);
    case kVideoLineMapTag:
        return new CMxfInt32ArrayItem(tag);
    case kAspectRatioTag:
        return new CMxfRationalItem(tag);
    default:
        return CMxfFileDescriptor::CreateItem(tag, length);
    }
}

CMxfCdciPictureEssenceDescriptor::CMxfCdciPictureEssenceDescriptor()
    : CMxfGenericPictureEssenceDescriptor(kType, MXF_CDCI_PICTURE_ESSENCE_DESCRIPTOR) {}

int CMxfCdciPictureEssenceDescriptor::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfGenericPictureEssenceDescriptor::AddLocalTags(newPrimer);
    if (result < 0) return result;
    const int added = newPrimer->Add(MXF_DECODER_SPECIFIC_INFO_ID);
    return added < 0 ? added : RESULT_OK;
}

int CMxfCdciPictureEssenceDescriptor::Initialize() {
    int result = CMxfGenericPictureEssenceDescriptor::Initialize();
    if (result >= 0) result = SetComponentDepth(8);
    if (result >= 0) result = SetHorizontalSubsampling(2);
    return result;
}

CMxfMetadataItem* CMxfCdciPictureEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kComponentDepthTag:
    case kHorizontalSubsamplingTag:
    case kBlackReferenceLevelTag:
    case kWhiteReferenceLevelTag:
    case kColorRangeTag:
    case kVerticalSubsamplingTag:
    case kAlphaSampleDepthTag:
        return new CMxfUInt32Item(tag);
    case kColorSitingTag:
        return new CMxfByteItem(tag);
    case kPaddingBitsTag:
        return new CMxfInt16Item(tag);
    case kReversedByteOrderTag:
        return new CMxfBooleanItem(tag);
    default:
        if (MXF_DECODER_SPECIFIC_INFO_ID.Matches(MxfLabelOfTag(primer, tag)))
            return new CMxfDarkMetadataItem(tag);
        return CMxfGenericPictureEssenceDescriptor::CreateItem(tag, length);
    }
}

int CMxfCdciPictureEssenceDescriptor::GetDecoderSpecificInfo(CByteArray*& value) {
    uint16_t tag = 0;
    const int found = MxfFindDynamicTag(primer, MXF_DECODER_SPECIFIC_INFO_ID, tag);
    if (found == 1) return RESULT_OK;
    if (found < 0) return found;
    const int result = GetDarkItemValue(tag, value);
    return result == 1 ? RESULT_OK : result;
}

int CMxfCdciPictureEssenceDescriptor::SetDecoderSpecificInfo(CByteArray* value) {
    uint16_t tag = 0;
    const int result = MxfFindDynamicTagForSetting(primer, MXF_DECODER_SPECIFIC_INFO_ID, tag);
    return result < 0 ? result : SetDarkItemValue(tag, value);
}

CMxfRgbaPictureEssenceDescriptor::CMxfRgbaPictureEssenceDescriptor()
    : CMxfGenericPictureEssenceDescriptor(kType, MXF_RGBA_PICTURE_ESSENCE_DESCRIPTOR) {}

CMxfMetadataItem* CMxfRgbaPictureEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    if (tag == 0x3405) return new CMxfByteItem(tag);
    if (tag >= 0x3406 && tag <= 0x3409) return new CMxfUInt32Item(tag);
    return CMxfGenericPictureEssenceDescriptor::CreateItem(tag, length);
}

namespace {

// The MPEG video labels in the order they are registered.
const MxfUL* const kMpegVideoLabels[] = {
    &MXF_SINGLE_SEQUENCE_ID, &MXF_CONSTANT_B_FRAMES_ID, &MXF_CODED_CONTENT_TYPE_ID,
    &MXF_LOW_DELAY_ID,       &MXF_CLOSED_GOP_ID,        &MXF_IDENTICAL_GOP_ID,
    &MXF_MAX_GOP_ID,         &MXF_B_PICTURE_COUNT_ID,   &MXF_PROFILE_AND_LEVEL_ID,
    &MXF_BIT_RATE_ID,
};

} // namespace

CMxfMpegVideoEssenceDescriptor::CMxfMpegVideoEssenceDescriptor()
    : CMxfCdciPictureEssenceDescriptor(kType, MXF_GC_MPEG_VIDEO_ESSENCE_DESCRIPTOR) {}

int CMxfMpegVideoEssenceDescriptor::AddLocalTags(CMxfPrimer* newPrimer) {
    int result = CMxfCdciPictureEssenceDescriptor::AddLocalTags(newPrimer);
    for (const MxfUL* label : kMpegVideoLabels) {
        if (result < 0) return result;
        result = newPrimer->Add(*label);
    }
    return result;
}

CMxfMetadataItem* CMxfMpegVideoEssenceDescriptor::CreateItem(uint16_t tag, uint16_t length) {
    const MxfUL label = MxfLabelOfTag(primer, tag);
    if (MXF_SINGLE_SEQUENCE_ID.Matches(label) || MXF_CONSTANT_B_FRAMES_ID.Matches(label))
        return new CMxfBooleanItem(tag);
    if (MXF_CODED_CONTENT_TYPE_ID.Matches(label)) return new CMxfByteItem(tag);
    if (MXF_LOW_DELAY_ID.Matches(label) || MXF_CLOSED_GOP_ID.Matches(label) ||
        MXF_IDENTICAL_GOP_ID.Matches(label))
        return new CMxfBooleanItem(tag);
    if (MXF_MAX_GOP_ID.Matches(label) || MXF_B_PICTURE_COUNT_ID.Matches(label))
        return new CMxfUInt16Item(tag);
    if (MXF_BIT_RATE_ID.Matches(label)) return new CMxfUInt32Item(tag);
    if (MXF_PROFILE_AND_LEVEL_ID.Matches(label)) return new CMxfByteItem(tag);
    return CMxfCdciPictureEssenceDescriptor::CreateItem(tag, length);
}

MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetSingleSequence, bool, MXF_SINGLE_SEQUENCE_ID,
                   SetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetConstantBFrames, bool, MXF_CONSTANT_B_FRAMES_ID,
                   SetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetCodedContentType, unsigned char,
                   MXF_CODED_CONTENT_TYPE_ID, SetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetLowDelay, bool, MXF_LOW_DELAY_ID, SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfMpegVideoEssenceDescriptor, GetClosedGOP, bool, MXF_CLOSED_GOP_ID, GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetClosedGOP, bool, MXF_CLOSED_GOP_ID, SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfMpegVideoEssenceDescriptor, GetIdenticalGOP, bool, MXF_IDENTICAL_GOP_ID,
                   GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetIdenticalGOP, bool, MXF_IDENTICAL_GOP_ID,
                   SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfMpegVideoEssenceDescriptor, GetMaximumGOP, unsigned short, MXF_MAX_GOP_ID,
                   GetUInt16ItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetMaximumGOP, unsigned short, MXF_MAX_GOP_ID,
                   SetUInt16ItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetBPictureCount, unsigned short, MXF_B_PICTURE_COUNT_ID,
                   SetUInt16ItemValue)
MXF_DYNAMIC_GETTER(CMxfMpegVideoEssenceDescriptor, GetProfileAndLevel, unsigned char,
                   MXF_PROFILE_AND_LEVEL_ID, GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetProfileAndLevel, unsigned char,
                   MXF_PROFILE_AND_LEVEL_ID, SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfMpegVideoEssenceDescriptor, GetBitRate, unsigned int, MXF_BIT_RATE_ID,
                   GetUInt32ItemValue)
MXF_DYNAMIC_SETTER(CMxfMpegVideoEssenceDescriptor, SetBitRate, unsigned int, MXF_BIT_RATE_ID,
                   SetUInt32ItemValue)

} // namespace Orvelle::Kiv
