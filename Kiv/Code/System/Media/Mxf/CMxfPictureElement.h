#pragma once
// Picture elements: a picture essence paired with its element key, frame- or
// clip-wrapped, and the factories that pick the kind for a descriptor read
// from a file by its essence container (and, for AVC, its coding) label.
#include "Media/Mxf/CMxfElement.h"
#include "Rational.h"

namespace Orvelle::Kiv {

class CMxfGenericPictureEssenceDescriptor;
class CMxfPictureEssence;
class CMxfPictureSample;
template <typename T> class CValueList;

class CMxfPictureElement : public CMxfEssenceElement {
public:
    CMxfPictureElement(uint32_t type, const MxfUL& key, CMxfPictureEssence* essence);
    ~CMxfPictureElement() override;

    // The element for a descriptor read from a file (the caller's reference).
    static int Create(CMxfGenericPictureEssenceDescriptor* descriptor, CValueList<MxfUL>* containers,
                      CMxfPictureElement*& element);

    MxfUL GetDataDefinition() override;
    // The label the kind keeps (the zero label for kinds that keep none);
    // kinds with one fixed label, or one of their essence's, answer that.
    MxfUL GetEssenceContainer() override;
    // Kinds that keep a label take only theirs (RESULT_NOT_SUPPORTED for
    // another); the others keep nothing and answer 0.
    int SetEssenceContainer(const MxfUL& label) override;
    virtual int SetVideoFormat(uint32_t format);
    virtual int64_t GetBitRate();

    CMxfPictureEssence* GetPictureEssence() const; // reference added
    uint32_t GetVideoFormat() const;
    uint8_t GetFrameLayout() const;
    uint8_t GetFieldDominance() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetDisplayWidth() const;
    int GetDisplayHeight() const;
    int GetHorizontalOffset() const;
    int GetVerticalOffset() const;
    MxfRational GetDisplayAspectRatio() const;
    uint8_t GetActiveFormatDescriptor() const;
    MxfUL GetCodingEquations() const;
    MxfUL GetColorPrimaries() const;
    // Each answers 0 unless the other direction's subsampling is set too.
    uint32_t GetHorizontalSubsampling() const;
    uint32_t GetVerticalSubsampling() const;
    Rational<int> GetPixelAspectRatio() const;
    MxfRational GetFrameRate() const;
    uint32_t GetEssenceCompression() const;
    int GetFrameSize() const;

    int SetFrameLayout(uint8_t value);
    int SetFieldDominance(uint8_t value);
    int SetWidth(int value);
    int SetHeight(int value);
    int SetFrameRate(MxfRational rate);
    int SetBitRate(int64_t rate);
    int SetMaxGopLength(uint16_t value);
    int SetProfileAndLevel(uint8_t value);
    int SetDisplayAspectRatio(int width, int height, Rational<int> pixelAspectRatio);
    int SetActiveFormatDescriptor(uint8_t value);
    int SetHorizontalSubsampling(uint32_t value);
    int SetVerticalSubsampling(uint32_t value);
    // Encodes the sample into this element's KLV.
    int SetEssenceSample(CMxfPictureSample* sample);
    // The element's bytes into the sample, as the essence decodes them.
    int GetEssenceSample(CMxfPictureSample* sample);

protected:
    RObject<CMxfPictureEssence> picture;
    MxfUL container;
};

// Frame-wrapped pictures: one element per edit unit, padded to the grid.
class CMxfPictureUnit : public CMxfPictureElement {
public:
    CMxfPictureUnit(const MxfUL& key, CMxfPictureEssence* essence);
    // The frame kind for a descriptor read from a file, by its container and
    // coding labels (the caller's reference); RESULT_NOT_SUPPORTED with a
    // level-1 line for labels of no kind.
    static int Create(CMxfGenericPictureEssenceDescriptor* descriptor, CMxfPictureUnit*& unit);
};

// Frames of one size each: the element and a fill to the grid.
class CMxfConstantPictureFrame : public CMxfPictureUnit {
public:
    using CMxfPictureUnit::CMxfPictureUnit;
    bool IsVariableSize() override { return false; }
    int64_t GetSize(uint32_t kag) override;
};

// Frames of their own sizes: the element as encoded and a fill to the grid.
class CMxfVariablePictureFrame : public CMxfPictureUnit {
public:
    using CMxfPictureUnit::CMxfPictureUnit;
    bool IsVariableSize() override { return true; }
    int64_t GetSize(uint32_t kag) override;
};

// Clip-wrapped pictures: the frames follow each other inside one KLV.
class CMxfPictureClip : public CMxfPictureElement {
public:
    CMxfPictureClip(const MxfUL& key, CMxfPictureEssence* essence);
};

// Frames of one size each, one after the other: a frame's bytes an edit unit.
class CMxfConstantPictureClip : public CMxfPictureClip {
public:
    using CMxfPictureClip::CMxfPictureClip;
    bool IsVariableSize() override { return false; }
    int64_t GetSize(uint32_t kag) override;
};

class CMxfVariablePictureClip : public CMxfPictureClip {
public:
    using CMxfPictureClip::CMxfPictureClip;
    bool IsVariableSize() override { return true; }
    int64_t GetSize(uint32_t kag) override;
};

#define MXF_PICTURE_CLASS(Name, Base)                                                                        \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        Name();                                                                                              \
        MxfUL GetEssenceContainer() override;                                                                \
        int SetEssenceContainer(const MxfUL& label) override;                                                \
        int SetVideoFormat(uint32_t format) override;                                                        \
    };

MXF_PICTURE_CLASS(CMxfMpeg2PictureFrame, CMxfVariablePictureFrame)
MXF_PICTURE_CLASS(CMxfAvcPictureFrame, CMxfVariablePictureFrame)
MXF_PICTURE_CLASS(CMxfAvcIntraVariablePictureFrame, CMxfVariablePictureFrame)
MXF_PICTURE_CLASS(CMxfAvcIntraPictureFrame, CMxfConstantPictureFrame)
MXF_PICTURE_CLASS(CMxfAvcIntraPictureClip, CMxfConstantPictureClip)
MXF_PICTURE_CLASS(CMxfDvPictureFrame, CMxfConstantPictureFrame)
MXF_PICTURE_CLASS(CMxfDvPictureClip, CMxfConstantPictureClip)
MXF_PICTURE_CLASS(CMxfD10PictureFrame, CMxfConstantPictureFrame)
MXF_PICTURE_CLASS(CMxfYuvPictureFrame, CMxfConstantPictureFrame)
MXF_PICTURE_CLASS(CMxfVc3PictureFrame, CMxfConstantPictureFrame)

#undef MXF_PICTURE_CLASS

class CByteArray;
class CJpeg2000SizeMarker;

class CMxfJpeg2000PictureFrame : public CMxfVariablePictureFrame {
public:
    CMxfJpeg2000PictureFrame();
    MxfUL GetEssenceContainer() override;
    // The codestream's SIZ marker, for the picture sub-descriptor (null: none).
    void SetMarker(CJpeg2000SizeMarker* marker);
    // The body of its COD marker (null: none).
    void SetCodingStyle(CByteArray* body);
};

// MPEG-2 clips hold each frame in whole 4 KiB blocks.
class CMxfMpeg2PictureClip : public CMxfVariablePictureClip {
public:
    CMxfMpeg2PictureClip();
    int64_t GetSize(uint32_t kag) override;
    int SetEssenceContainer(const MxfUL& label) override;
    int SetVideoFormat(uint32_t format) override;
};

// D-10 clips hold each frame in whole 4 KiB blocks.
class CMxfD10PictureClip : public CMxfConstantPictureClip {
public:
    CMxfD10PictureClip();
    int64_t GetSize(uint32_t kag) override;
    int SetEssenceContainer(const MxfUL& label) override;
    int SetVideoFormat(uint32_t format) override;
};

// The label of the clip follows its essence's compression id.
class CMxfDnxHdPictureClip : public CMxfConstantPictureClip {
public:
    struct Configuration {
        uint32_t compression;
        const MxfUL* label;
    };
    // Compression ids and their labels, in the order labels are matched.
    static const Configuration Configurations[11];

    CMxfDnxHdPictureClip();
    MxfUL GetEssenceContainer() override;
    int SetEssenceContainer(const MxfUL& label) override;
};

} // namespace Orvelle::Kiv
