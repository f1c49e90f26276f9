#pragma once
// Picture descriptors: the generic picture items, colour-difference (CDCI)
// and RGBA component pictures, and MPEG video, whose coding items carry
// tags that the primer hands out.
#include "Media/Mxf/CMxfFileDescriptor.h"

namespace Orvelle::Kiv {

class CByteArray;

extern const MxfUL MXF_DECODER_SPECIFIC_INFO_ID;
extern const MxfUL MXF_SINGLE_SEQUENCE_ID;
extern const MxfUL MXF_CONSTANT_B_FRAMES_ID;
extern const MxfUL MXF_CODED_CONTENT_TYPE_ID;
extern const MxfUL MXF_LOW_DELAY_ID;
extern const MxfUL MXF_CLOSED_GOP_ID;
extern const MxfUL MXF_IDENTICAL_GOP_ID;
extern const MxfUL MXF_MAX_GOP_ID;
extern const MxfUL MXF_B_PICTURE_COUNT_ID;
extern const MxfUL MXF_PROFILE_AND_LEVEL_ID;
extern const MxfUL MXF_BIT_RATE_ID;

class CMxfGenericPictureEssenceDescriptor : public CMxfFileDescriptor {
public:
    static constexpr uint32_t kFamilyType = 0x462E3431; // "F.41"
    static constexpr uint16_t kPictureEssenceCodingTag = 0x3201;
    static constexpr uint16_t kStoredHeightTag = 0x3202;
    static constexpr uint16_t kStoredWidthTag = 0x3203;
    static constexpr uint16_t kSampledHeightTag = 0x3204;
    static constexpr uint16_t kSampledWidthTag = 0x3205;
    static constexpr uint16_t kSampledXOffsetTag = 0x3206;
    static constexpr uint16_t kSampledYOffsetTag = 0x3207;
    static constexpr uint16_t kDisplayHeightTag = 0x3208;
    static constexpr uint16_t kDisplayWidthTag = 0x3209;
    static constexpr uint16_t kDisplayXOffsetTag = 0x320A;
    static constexpr uint16_t kDisplayYOffsetTag = 0x320B;
    static constexpr uint16_t kFrameLayoutTag = 0x320C;
    static constexpr uint16_t kVideoLineMapTag = 0x320D;
    static constexpr uint16_t kAspectRatioTag = 0x320E;
    static constexpr uint16_t kAlphaTransparencyTag = 0x320F;
    static constexpr uint16_t kTransferCharacteristicTag = 0x3210;
    static constexpr uint16_t kImageAlignmentOffsetTag = 0x3211;
    static constexpr uint16_t kFieldDominanceTag = 0x3212;
    static constexpr uint16_t kImageStartOffsetTag = 0x3213;
    static constexpr uint16_t kImageEndOffsetTag = 0x3214;
    static constexpr uint16_t kSignalStandardTag = 0x3215;
    static constexpr uint16_t kStoredF2OffsetTag = 0x3216;
    static constexpr uint16_t kDisplayF2OffsetTag = 0x3217;
    static constexpr uint16_t kActiveFormatDescriptorTag = 0x3218;
    static constexpr uint16_t kColorPrimariesTag = 0x3219;
    static constexpr uint16_t kCodingEquationsTag = 0x321A;

    bool IsType(uint32_t type) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetPictureEssenceCoding(MxfUL& v) { return GetULItemValue(kPictureEssenceCodingTag, v); }
    int SetPictureEssenceCoding(MxfUL v) { return SetULItemValue(kPictureEssenceCodingTag, v); }
    int GetStoredHeight(unsigned int& v) { return GetUInt32ItemValue(kStoredHeightTag, v); }
    int SetStoredHeight(unsigned int v) { return SetUInt32ItemValue(kStoredHeightTag, v); }
    int GetStoredWidth(unsigned int& v) { return GetUInt32ItemValue(kStoredWidthTag, v); }
    int SetStoredWidth(unsigned int v) { return SetUInt32ItemValue(kStoredWidthTag, v); }
    int SetSampledHeight(unsigned int v) { return SetUInt32ItemValue(kSampledHeightTag, v); }
    int SetSampledWidth(unsigned int v) { return SetUInt32ItemValue(kSampledWidthTag, v); }
    int SetSampledXOffset(int v) { return SetInt32ItemValue(kSampledXOffsetTag, v); }
    int SetSampledYOffset(int v) { return SetInt32ItemValue(kSampledYOffsetTag, v); }
    int GetDisplayHeight(unsigned int& v) { return GetUInt32ItemValue(kDisplayHeightTag, v); }
    int SetDisplayHeight(unsigned int v) { return SetUInt32ItemValue(kDisplayHeightTag, v); }
    int GetDisplayWidth(unsigned int& v) { return GetUInt32ItemValue(kDisplayWidthTag, v); }
    int SetDisplayWidth(unsigned int v) { return SetUInt32ItemValue(kDisplayWidthTag, v); }
    int GetDisplayXOffset(int& v) { return GetInt32ItemValue(kDisplayXOffsetTag, v); }
    int SetDisplayXOffset(int v) { return SetInt32ItemValue(kDisplayXOffsetTag, v); }
    int GetDisplayYOffset(int& v) { return GetInt32ItemValue(kDisplayYOffsetTag, v); }
    int SetDisplayYOffset(int v) { return SetInt32ItemValue(kDisplayYOffsetTag, v); }
    int GetFrameLayout(unsigned char& v) { return GetByteItemValue(kFrameLayoutTag, v); }
    int SetFrameLayout(unsigned char v) { return SetByteItemValue(kFrameLayoutTag, v); }
    // 0 as the value for an index outside the map.
    int GetVideoLine(int index, int& v) { return GetInt32ArrayItemValue(kVideoLineMapTag, index, v); }
    int AddVideoLine(int v) { return AddInt32ArrayItemValue(kVideoLineMapTag, v); }
    int GetDisplayAspectRatio(MxfRational& v) { return GetRationalItemValue(kAspectRatioTag, v); }
    int SetDisplayAspectRatio(MxfRational v) { return SetRationalItemValue(kAspectRatioTag, v); }
    int SetDisplayAspectRatio(int numerator, int denominator) {
        return SetDisplayAspectRatio(MxfRational(numerator, denominator));
    }
    int GetTransferCharacteristic(MxfUL& v) { return GetULItemValue(kTransferCharacteristicTag, v); }
    int SetTransferCharacteristic(MxfUL v) { return SetULItemValue(kTransferCharacteristicTag, v); }
    int SetImageAlignmentOffset(unsigned int v) { return SetUInt32ItemValue(kImageAlignmentOffsetTag, v); }
    int GetFieldDominance(unsigned char& v) { return GetByteItemValue(kFieldDominanceTag, v); }
    int SetFieldDominance(unsigned char v) { return SetByteItemValue(kFieldDominanceTag, v); }
    int SetImageStartOffset(unsigned int v) { return SetUInt32ItemValue(kImageStartOffsetTag, v); }
    int SetImageEndOffset(unsigned int v) { return SetUInt32ItemValue(kImageEndOffsetTag, v); }
    int GetSignalStandard(unsigned char& v) { return GetByteItemValue(kSignalStandardTag, v); }
    int SetSignalStandard(unsigned char v) { return SetByteItemValue(kSignalStandardTag, v); }
    int SetStoredF2Offset(int v) { return SetInt32ItemValue(kStoredF2OffsetTag, v); }
    int SetDisplayF2Offset(int v) { return SetInt32ItemValue(kDisplayF2OffsetTag, v); }
    int GetActiveFormatDescriptor(unsigned char& v) {
        return GetByteItemValue(kActiveFormatDescriptorTag, v);
    }
    int SetActiveFormatDescriptor(unsigned char v) { return SetByteItemValue(kActiveFormatDescriptorTag, v); }
    int GetColorPrimaries(MxfUL& v) { return GetULItemValue(kColorPrimariesTag, v); }
    int GetCodingEquations(MxfUL& v) { return GetULItemValue(kCodingEquationsTag, v); }

protected:
    CMxfGenericPictureEssenceDescriptor(uint32_t type, const MxfUL& key) : CMxfFileDescriptor(type, key) {}
};

class CMxfCdciPictureEssenceDescriptor : public CMxfGenericPictureEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x462E3432; // "F.42"
    static constexpr uint16_t kComponentDepthTag = 0x3301;
    static constexpr uint16_t kHorizontalSubsamplingTag = 0x3302;
    static constexpr uint16_t kColorSitingTag = 0x3303;
    static constexpr uint16_t kBlackReferenceLevelTag = 0x3304;
    static constexpr uint16_t kWhiteReferenceLevelTag = 0x3305;
    static constexpr uint16_t kColorRangeTag = 0x3306;
    static constexpr uint16_t kPaddingBitsTag = 0x3307;
    static constexpr uint16_t kVerticalSubsamplingTag = 0x3308;
    static constexpr uint16_t kAlphaSampleDepthTag = 0x3309;
    static constexpr uint16_t kReversedByteOrderTag = 0x330B;

    CMxfCdciPictureEssenceDescriptor();
    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetComponentDepth(unsigned int& v) { return GetUInt32ItemValue(kComponentDepthTag, v); }
    int SetComponentDepth(unsigned int v) { return SetUInt32ItemValue(kComponentDepthTag, v); }
    int GetHorizontalSubsampling(unsigned int& v) { return GetUInt32ItemValue(kHorizontalSubsamplingTag, v); }
    int SetHorizontalSubsampling(unsigned int v) { return SetUInt32ItemValue(kHorizontalSubsamplingTag, v); }
    int SetColorSiting(unsigned char v) { return SetByteItemValue(kColorSitingTag, v); }
    int SetBlackReferenceLevel(unsigned int v) { return SetUInt32ItemValue(kBlackReferenceLevelTag, v); }
    int SetWhiteReferenceLevel(unsigned int v) { return SetUInt32ItemValue(kWhiteReferenceLevelTag, v); }
    int SetColorRange(unsigned int v) { return SetUInt32ItemValue(kColorRangeTag, v); }
    int SetPaddingBits(short v) { return SetInt16ItemValue(kPaddingBitsTag, v); }
    int GetVerticalSubsampling(unsigned int& v) { return GetUInt32ItemValue(kVerticalSubsamplingTag, v); }
    int SetVerticalSubsampling(unsigned int v) { return SetUInt32ItemValue(kVerticalSubsamplingTag, v); }
    int SetReversedByteOrder(bool v) { return SetBooleanItemValue(kReversedByteOrderTag, v); }
    // The item's bytes (a reference for the caller); 0 with the output untouched
    // when the descriptor has none.
    int GetDecoderSpecificInfo(CByteArray*& value);
    // Needs the primer the descriptor's tags were added to.
    int SetDecoderSpecificInfo(CByteArray* value);

protected:
    CMxfCdciPictureEssenceDescriptor(uint32_t type, const MxfUL& key)
        : CMxfGenericPictureEssenceDescriptor(type, key) {}
};

class CMxfRgbaPictureEssenceDescriptor : public CMxfGenericPictureEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x462E3433; // "F.43"
    CMxfRgbaPictureEssenceDescriptor();
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
};

class CMxfMpegVideoEssenceDescriptor : public CMxfCdciPictureEssenceDescriptor {
public:
    static constexpr uint32_t kType = 0x6D706776; // "mpgv"
    CMxfMpegVideoEssenceDescriptor();
    int AddLocalTags(CMxfPrimer* primer) override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int SetSingleSequence(bool value);
    int SetConstantBFrames(bool value);
    int SetCodedContentType(unsigned char value);
    int SetLowDelay(bool value);
    int GetClosedGOP(bool& value);
    int SetClosedGOP(bool value);
    int GetIdenticalGOP(bool& value);
    int SetIdenticalGOP(bool value);
    int GetMaximumGOP(unsigned short& value);
    int SetMaximumGOP(unsigned short value);
    int SetBPictureCount(unsigned short value);
    int GetProfileAndLevel(unsigned char& value);
    int SetProfileAndLevel(unsigned char value);
    int GetBitRate(unsigned int& value);
    int SetBitRate(unsigned int value);
};

} // namespace Orvelle::Kiv
