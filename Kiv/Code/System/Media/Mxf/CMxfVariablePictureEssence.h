#pragma once
// Picture kinds whose coded frames vary in size: MPEG-2 long GOP (with the
// XDCAM HD and HDV formats), MPEG-4 visual, JPEG 2000, AVC long GOP and
// AVC-Intra class of variable frame size. Only MPEG-2 is stored reordered.
#include "Media/Mxf/CMxfConstantPictureEssence.h"

namespace Orvelle::Kiv {

class CByteArray;
class CJpeg2000SizeMarker;

class CMxfMpeg2PictureEssence : public CMxfPictureEssence {
public:
    CMxfMpeg2PictureEssence();
    int SetSampleRate(MxfRational rate) override { return StoreSampleRate(rate); }
    bool IsTemporallyReordered() override { return true; }
    // Any label is kept; the HDV 480/30p 4:3 one also sets its rate and shape.
    int SetCoding(const MxfUL& value) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int SetVideoFormat(uint32_t format) override;
    MXF_PICTURE_SETTER(SetFrameLayout, uint8_t, frameLayout)
    MXF_PICTURE_SETTER(SetFieldDominance, uint8_t, fieldDominance)
    MXF_PICTURE_SETTER(SetWidth, int, width)
    MXF_PICTURE_SETTER(SetHeight, int, height)
    MXF_PICTURE_SETTER(SetDisplayWidth, int, displayWidth)
    MXF_PICTURE_SETTER(SetDisplayHeight, int, displayHeight)
    MXF_PICTURE_SETTER(SetHorizontalOffset, int, horizontalOffset)
    MXF_PICTURE_SETTER(SetVerticalOffset, int, verticalOffset)
    MXF_PICTURE_SETTER(SetDisplayAspectRatio, MxfRational, displayAspectRatio)
    using CMxfPictureEssence::SetDisplayAspectRatio;
};

// The kinds whose width and height set the display size too.
class CMxfSimplePictureEssence : public CMxfPictureEssence {
public:
    int SetSampleRate(MxfRational rate) override { return StoreSampleRate(rate); }
    int SetCoding(const MxfUL& value) override;
    // Only the kind's own format is accepted.
    int SetVideoFormat(uint32_t format) override;
    MXF_PICTURE_SETTER(SetFrameLayout, uint8_t, frameLayout)
    MXF_PICTURE_SETTER(SetFieldDominance, uint8_t, fieldDominance)
    int SetWidth(int value) override {
        width = displayWidth = value;
        return 0;
    }
    int SetHeight(int value) override {
        height = displayHeight = value;
        return 0;
    }
    MXF_PICTURE_SETTER(SetDisplayAspectRatio, MxfRational, displayAspectRatio)
    using CMxfPictureEssence::SetDisplayAspectRatio;

protected:
    CMxfSimplePictureEssence(uint32_t format, const MxfUL& coding);
    uint32_t ownFormat;
};

class CMxfMpeg4PictureEssence : public CMxfSimplePictureEssence {
public:
    CMxfMpeg4PictureEssence();
    ~CMxfMpeg4PictureEssence() override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    // The visual object sequence the descriptor hands its decoder (null: none).
    void SetDecoderSpecificInfo(CByteArray* bytes);

private:
    RObject<CByteArray> decoderSpecificInfo;
};

class CMxfAvcPictureEssence : public CMxfSimplePictureEssence {
public:
    CMxfAvcPictureEssence();
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
};

class CMxfAvcIntraVariablePictureEssence : public CMxfSimplePictureEssence {
public:
    CMxfAvcIntraVariablePictureEssence();
    int SetFrameLayout(uint8_t) override { return 0; }
    int SetFieldDominance(uint8_t) override { return 0; }
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
};

class CMxfJpeg2000PictureEssence : public CMxfSimplePictureEssence {
public:
    CMxfJpeg2000PictureEssence();
    ~CMxfJpeg2000PictureEssence() override;
    int SetVideoFormat(uint32_t) override { return 0; }
    // The zero label is ignored; JPEG 2000 codings only.
    int SetCoding(const MxfUL& value) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    // The codestream's size marker, from which the sub-descriptor is built.
    void SetMarker(CJpeg2000SizeMarker* marker);
    // The body of the codestream's COD marker (null: the sub-descriptor has none).
    void SetCodingStyle(CByteArray* body);

private:
    RObject<CJpeg2000SizeMarker> marker;
    RObject<CByteArray> codingStyle;
};

} // namespace Orvelle::Kiv
