#pragma once
// Picture kinds whose every coded frame has the same size: uncompressed 4:2:2,
// DV, D-10, VC-3 (under its own labels and the legacy DNxHD one) and
// AVC-Intra 50/100. Each is configured from one row of its table, found by
// video format, coding label or compression id.
#include "Media/Mxf/CMxfPictureEssence.h"

namespace Orvelle::Kiv {

#define MXF_PICTURE_SETTER(Name, Type, field)                                                                \
    int Name(Type v) override {                                                                              \
        field = v;                                                                                           \
        return 0;                                                                                            \
    }

class CMxfYuvPictureEssence : public CMxfConstantPictureEssence {
public:
    CMxfYuvPictureEssence();
    int SetSampleRate(MxfRational rate) override { return StoreSampleRate(rate); }
    int SetCoding(const MxfUL& value) override;
    int SetDescriptor(CMxfFileDescriptor* descriptor) override;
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
    // Recomputed from the coding, depth and raster.
    int GetFrameSize() override;
    // The uncompressed container label of the first row with this raster and rate.
    MxfUL GetEssenceContainer() const;
    // Coding equations and colour primaries from the row of the label.
    int SetEssenceContainer(const MxfUL& label);
};

class CMxfDvPictureEssence : public CMxfConstantPictureEssence {
public:
    CMxfDvPictureEssence();
    int SetSampleRate(MxfRational rate) override { return StoreSampleRate(rate); }
    // A DV coding label, or a DV container label whose byte 15 names the row.
    int SetCoding(const MxfUL& value) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int SetVideoFormat(uint32_t format) override;
    MXF_PICTURE_SETTER(SetDisplayAspectRatio, MxfRational, displayAspectRatio)
    using CMxfPictureEssence::SetDisplayAspectRatio;
    // Byte 15 of the DV container label of the configured row, 0 without one.
    uint8_t GetContainerByte() const { return containerByte; }

private:
    uint8_t containerByte = 0;
};

class CMxfD10PictureEssence : public CMxfConstantPictureEssence {
public:
    CMxfD10PictureEssence();
    explicit CMxfD10PictureEssence(bool padToFrameSize);
    int SetCoding(const MxfUL& value) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int SetVideoFormat(uint32_t format) override;
    MXF_PICTURE_SETTER(SetDisplayAspectRatio, MxfRational, displayAspectRatio)
    using CMxfPictureEssence::SetDisplayAspectRatio;
    // A raw frame, or a whole D-10 picture element KLV, padded to the frame size.
    int EncodeElement(CMxfPictureSample* sample, CMxfElement* element) override;
    int DecodeElement(CMxfElement* element, CMxfPictureSample* sample) override;

private:
    bool pad = true;
};

class CMxfVc3PictureEssence : public CMxfConstantPictureEssence {
public:
    CMxfVc3PictureEssence();
    int SetSampleRate(MxfRational rate) override { return StoreSampleRate(rate); }
    int SetCoding(const MxfUL& value) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    uint32_t GetEssenceCompression() override { return compression; }
    int SetEssenceCompression(uint32_t id) override;

protected:
    explicit CMxfVc3PictureEssence(const MxfUL& coding);
    uint32_t compression = 0;
};

class CMxfDnxHdPictureEssence : public CMxfVc3PictureEssence {
public:
    CMxfDnxHdPictureEssence();
    int SetCoding(const MxfUL& value) override;
    int SetEssenceCompression(uint32_t id) override;
};

class CMxfAvcIntraPictureEssence : public CMxfConstantPictureEssence {
public:
    CMxfAvcIntraPictureEssence();
    int SetSampleRate(MxfRational rate) override { return StoreSampleRate(rate); }
    int SetCoding(const MxfUL& value) override;
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
    int SetVideoFormat(uint32_t format) override;
};

} // namespace Orvelle::Kiv
