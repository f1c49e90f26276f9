#include "Media/Mxf/CMxfPictureElement.h"

#include "CValueList.h"
#include "Console.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfVariablePictureEssence.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

void LogLabel(int level, const char* format, const MxfUL& label) {
    char text[48];
    Console::SystemLog(level, format, label.ToString(text, sizeof text));
}

// Which class an AVC frame container gets by its coding; null for a coding
// of none of the AVC families.
CMxfPictureElement* AvcFrameByCoding(const MxfUL& coding) {
    if (ANY_AVC_PREDICTIVE_PICTURE_CODING.Matches(coding)) return new CMxfAvcPictureFrame();
    if (ANY_AVC_INTRA_50_PICTURE_CODING.Matches(coding) || ANY_AVC_INTRA_100_PICTURE_CODING.Matches(coding))
        return new CMxfAvcIntraPictureFrame();
    if (ANY_AVC_INTRA_HIGH_10_PICTURE_CODING.Matches(coding) ||
        ANY_AVC_INTRA_HIGH_422_PICTURE_CODING.Matches(coding))
        return new CMxfAvcIntraVariablePictureFrame();
    return nullptr;
}

} // namespace

CMxfPictureElement::CMxfPictureElement(uint32_t type, const MxfUL& key, CMxfPictureEssence* essence)
    : CMxfEssenceElement(type, key, essence), picture(AddReference(essence)) {}

CMxfPictureElement::~CMxfPictureElement() = default;

MxfUL CMxfPictureElement::GetDataDefinition() {
    return PICTURE_ESSENCE_TRACK;
}

MxfUL CMxfPictureElement::GetEssenceContainer() {
    return container;
}

int CMxfPictureElement::SetEssenceContainer(const MxfUL&) {
    return RESULT_OK;
}

int CMxfPictureElement::SetVideoFormat(uint32_t format) {
    return picture->SetVideoFormat(format);
}

int64_t CMxfPictureElement::GetBitRate() {
    return picture->GetBitRate();
}

CMxfPictureEssence* CMxfPictureElement::GetPictureEssence() const {
    return picture.SafeAcquire();
}

uint32_t CMxfPictureElement::GetVideoFormat() const {
    return picture->GetVideoFormat();
}
uint8_t CMxfPictureElement::GetFrameLayout() const {
    return picture->GetFrameLayout();
}
uint8_t CMxfPictureElement::GetFieldDominance() const {
    return picture->GetFieldDominance();
}
int CMxfPictureElement::GetWidth() const {
    return picture->GetWidth();
}
int CMxfPictureElement::GetHeight() const {
    return picture->GetHeight();
}
int CMxfPictureElement::GetDisplayWidth() const {
    return picture->GetDisplayWidth();
}
int CMxfPictureElement::GetDisplayHeight() const {
    return picture->GetDisplayHeight();
}
int CMxfPictureElement::GetHorizontalOffset() const {
    return picture->GetHorizontalOffset();
}
int CMxfPictureElement::GetVerticalOffset() const {
    return picture->GetVerticalOffset();
}
MxfRational CMxfPictureElement::GetDisplayAspectRatio() const {
    return picture->GetDisplayAspectRatio();
}
uint8_t CMxfPictureElement::GetActiveFormatDescriptor() const {
    return picture->GetActiveFormatDescriptor();
}
MxfUL CMxfPictureElement::GetCodingEquations() const {
    return picture->GetCodingEquations();
}
MxfUL CMxfPictureElement::GetColorPrimaries() const {
    return picture->GetColorPrimaries();
}
uint32_t CMxfPictureElement::GetHorizontalSubsampling() const {
    return picture->GetVerticalSubsampling() != 0 ? picture->GetHorizontalSubsampling() : 0;
}
uint32_t CMxfPictureElement::GetVerticalSubsampling() const {
    return picture->GetHorizontalSubsampling() != 0 ? picture->GetVerticalSubsampling() : 0;
}
Rational<int> CMxfPictureElement::GetPixelAspectRatio() const {
    return picture->GetPixelAspectRatio();
}
MxfRational CMxfPictureElement::GetFrameRate() const {
    return picture->GetFrameRate();
}
uint32_t CMxfPictureElement::GetEssenceCompression() const {
    return picture->GetEssenceCompression();
}
int CMxfPictureElement::GetFrameSize() const {
    return picture->GetFrameSize();
}

int CMxfPictureElement::SetFrameLayout(uint8_t value) {
    return picture->SetFrameLayout(value);
}
int CMxfPictureElement::SetFieldDominance(uint8_t value) {
    return picture->SetFieldDominance(value);
}
int CMxfPictureElement::SetWidth(int value) {
    return picture->SetWidth(value);
}
int CMxfPictureElement::SetHeight(int value) {
    return picture->SetHeight(value);
}
int CMxfPictureElement::SetFrameRate(MxfRational rate) {
    return picture->SetFrameRate(rate);
}
int CMxfPictureElement::SetBitRate(int64_t rate) {
    return picture->SetBitRate(rate);
}
int CMxfPictureElement::SetMaxGopLength(uint16_t value) {
    return picture->SetMaxGopLength(value);
}
int CMxfPictureElement::SetProfileAndLevel(uint8_t value) {
    return picture->SetProfileAndLevel(value);
}
int CMxfPictureElement::SetDisplayAspectRatio(int width, int height, Rational<int> pixelAspectRatio) {
    return picture->SetDisplayAspectRatio(width, height, pixelAspectRatio);
}
int CMxfPictureElement::SetActiveFormatDescriptor(uint8_t value) {
    picture->SetActiveFormatDescriptor(value);
    return RESULT_OK;
}
int CMxfPictureElement::SetHorizontalSubsampling(uint32_t value) {
    picture->SetHorizontalSubsampling(value);
    return RESULT_OK;
}
int CMxfPictureElement::SetVerticalSubsampling(uint32_t value) {
    picture->SetVerticalSubsampling(value);
    return RESULT_OK;
}
int CMxfPictureElement::SetEssenceSample(CMxfPictureSample* sample) {
    return picture->EncodeElement(sample, element);
}
int CMxfPictureElement::GetEssenceSample(CMxfPictureSample* sample) {
    return picture->DecodeElement(element, sample);
}

int CMxfPictureElement::Create(CMxfGenericPictureEssenceDescriptor* d, CValueList<MxfUL>* containers,
                               CMxfPictureElement*& out) {
    out = nullptr;
    if (d == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL ec = MXF_ZERO_UL, pc = MXF_ZERO_UL;
    int result = d->GetEssenceContainer(ec);
    if (result < 0) return result;
    result = d->GetPictureEssenceCoding(pc);
    if (result < 0) return result;
    if (AAF_GENERIC_ESSENCE_CONTAINER.Matches(ec) && containers != nullptr && containers->GetCount() > 0) {
        result = containers->GetValue(0, ec);
        if (result < 0) return result;
        result = d->SetEssenceContainer(ec);
        if (result < 0) return result;
    }
    // Later rules that hold replace earlier choices.
    RObject<CMxfPictureElement> e;
    auto unsupportedCoding = [&pc]() {
        LogLabel(1, "CMxfPictureElement::Create: unsupported picture coding %s\n", pc);
        return RESULT_NOT_SUPPORTED;
    };
    if (AAF_MPEG2_ANY_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfMpeg2PictureClip();
    if (AAF_DNXHD_ANY_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfDnxHdPictureClip();
    if (MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfMpeg2PictureFrame();
    if (MXF_GC_MPEG_ANY_ES_CLIP_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfMpeg2PictureClip();
    // A byte stream is long-GOP AVC unless its coding names an intra kind; a NAL-unit
    // stream has to name its coding.
    if (MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfAvcPictureFrame();
    if (MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
        MXF_GC_ANY_AVC_NAL_UNIT_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        if (RObject<CMxfPictureElement> byCoding = AvcFrameByCoding(pc); byCoding != nullptr) e = byCoding;
        if (e == nullptr) return unsupportedCoding();
    }
    if (MXF_GC_ANY_AVC_BYTE_STREAM_CLIP_ESSENCE_CONTAINER.Matches(ec)) {
        e = nullptr;
        if (ANY_AVC_INTRA_50_PICTURE_CODING.Matches(pc) || ANY_AVC_INTRA_100_PICTURE_CODING.Matches(pc))
            e = new CMxfAvcIntraPictureClip();
        if (e == nullptr) return unsupportedCoding();
    }
    if (MXF_GC_DV_ANY_FRAME_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfDvPictureFrame();
    if (MXF_GC_DV_ANY_CLIP_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfDvPictureClip();
    if (MXF_GC_D10_ANY_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfD10PictureFrame();
    if (MXF_GC_D10_ANY_CLIP_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfD10PictureClip();
    if (MXF_GC_JPEG2000_ESSENCE_CONTAINER.Matches(ec)) {
        LogLabel(
            2,
            "CMxfPictureElement::Create: ambiguous JPEG 2000 essence container %s, assuming frame wrapped\n",
            ec);
        ec = MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER;
    }
    if (MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfJpeg2000PictureFrame();
    if (MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfVc3PictureFrame();
    if (e == nullptr) {
        LogLabel(1, "CMxfPictureElement::Create: unsupported essence container %s\n", ec);
        return RESULT_NOT_SUPPORTED;
    }
    result = e->SetEssenceDescriptor(d);
    if (result < 0) return result;
    out = e.SafeAcquire();
    return RESULT_OK;
}

CMxfPictureUnit::CMxfPictureUnit(const MxfUL& key, CMxfPictureEssence* essence)
    : CMxfPictureElement(kUnit, key, essence) {}

int CMxfPictureUnit::Create(CMxfGenericPictureEssenceDescriptor* d, CMxfPictureUnit*& out) {
    if (d == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL ec = MXF_ZERO_UL, pc = MXF_ZERO_UL;
    int result = d->GetEssenceContainer(ec);
    if (result < 0) return result;
    result = d->GetPictureEssenceCoding(pc);
    if (result < 0) return result;
    out = nullptr;
    // Later rules that hold replace earlier choices.
    RObject<CMxfPictureUnit> unit;
    if (MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfMpeg2PictureFrame();
    // The frame family has no clip kind: an MPEG clip is read frame by frame too.
    if (MXF_GC_MPEG_ANY_ES_CLIP_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfMpeg2PictureFrame();
    if (MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
        MXF_GC_ANY_AVC_NAL_UNIT_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        RObject<CMxfPictureElement> byCoding(AvcFrameByCoding(pc));
        if (byCoding == nullptr) {
            LogLabel(1, "CMxfPictureUnit::Create: unsupported picture coding %s\n", pc);
            return RESULT_NOT_SUPPORTED;
        }
        unit = static_cast<CMxfPictureUnit*>(byCoding.SafeAcquire());
    }
    if (MXF_GC_DV_ANY_FRAME_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfDvPictureFrame();
    if (MXF_GC_ANY_UNCOMPRESSSED_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfYuvPictureFrame();
    if (MXF_GC_D10_ANY_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfD10PictureFrame();
    if (MXF_GC_JPEG2000_ESSENCE_CONTAINER == ec) {
        LogLabel(
            1, "CMxfPictureUnit::Create: ambiguous JPEG 2000 essence container %s, assuming frame wrapped\n",
            ec);
        ec = MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER;
    }
    if (MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER == ec) unit = new CMxfJpeg2000PictureFrame();
    if (MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER.Matches(ec)) unit = new CMxfVc3PictureFrame();
    if (unit == nullptr) {
        LogLabel(1, "CMxfPictureUnit::Create: unsupported essence container %s\n", ec);
        return RESULT_NOT_SUPPORTED;
    }
    out = AddReference(unit.ObjectPointer());
    result = unit->SetEssenceDescriptor(d);
    return result < 0 ? result : RESULT_OK;
}

int64_t CMxfConstantPictureFrame::GetSize(uint32_t kag) {
    // The key, a 4-byte length and the frame, then a fill of at least 21 bytes to the grid.
    return MxfAlignedSize(int64_t{picture->GetFrameSize()} + 20, kag);
}

int64_t CMxfVariablePictureFrame::GetSize(uint32_t kag) {
    return MxfAlignedSize(element->GetSize(), kag);
}

CMxfPictureClip::CMxfPictureClip(const MxfUL& key, CMxfPictureEssence* essence)
    : CMxfPictureElement(kClip, key, essence) {}

int64_t CMxfConstantPictureClip::GetSize(uint32_t) {
    return picture->GetFrameSize();
}

int64_t CMxfVariablePictureClip::GetSize(uint32_t) {
    return 0;
}

namespace {

// The pattern label matches when each of its bytes but the wild ones (0xFF) equals the label's.
bool IsAvcByteStreamFrame(const MxfUL& label) {
    return MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(label);
}

// D-10 rows in the order their labels are tested: 50, 40 and 30 Mbit/s at 525/60, then at 625/50.
struct D10Label {
    uint32_t format;
    uint8_t mm;
    const MxfUL* coding;
};
const D10Label kD10Labels[] = {
    {FourCharCode("mx5n"), 0x02, &D10_50_525_PICTURE_CODING},
    {FourCharCode("mx4n"), 0x04, &D10_40_525_PICTURE_CODING},
    {FourCharCode("mx3n"), 0x06, &D10_30_525_PICTURE_CODING},
    {FourCharCode("mx5p"), 0x01, &D10_50_625_PICTURE_CODING},
    {FourCharCode("mx4p"), 0x03, &D10_40_625_PICTURE_CODING},
    {FourCharCode("mx3p"), 0x05, &D10_30_625_PICTURE_CODING},
};

// The D-10 label of the row: frame wrapped (byte 16 01) or clip wrapped (7F).
MxfUL D10LabelOf(const D10Label& row, bool clip) {
    MxfUL label = MXF_GC_D10_50_625_ESSENCE_CONTAINER;
    label.SetByte(15, row.mm);
    label.SetByte(16, clip ? 0x7F : 0x01);
    return label;
}

int SetD10Label(const MxfUL& label, bool clip, CMxfPictureEssence* essence, MxfUL& stored) {
    for (const D10Label& row : kD10Labels) {
        if (D10LabelOf(row, clip) != label) continue;
        const int result = essence->SetCoding(*row.coding);
        if (result < 0) return result;
        stored = label;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int SetD10Format(uint32_t format, bool clip, CMxfPictureEssence* essence, MxfUL& stored) {
    for (const D10Label& row : kD10Labels) {
        if (row.format != format) continue;
        const int result = essence->SetVideoFormat(format);
        if (result < 0) return result;
        stored = D10LabelOf(row, clip);
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

// Byte 15 of the DV labels (ST 383) of 'dvc ', 'dvcp', 'dvpn', 'dvpp', 'dv5n', 'dv5p', 'dvh6',
// 'dvh5', 'dvhp' and 'dvhq', in the order frame labels are tested.
const uint8_t kDvLabels[] = {0x01, 0x02, 0x40, 0x41, 0x50, 0x51, 0x60, 0x61, 0x62, 0x63};

MxfUL DvLabelOf(uint8_t mm, bool clip) {
    MxfUL label = MXF_GC_DV_BASED_25_625_FRAME_ESSENCE_CONTAINER;
    label.SetByte(15, mm);
    label.SetByte(16, clip ? 0x02 : 0x01);
    return label;
}

// The label of the essence's row, which the 1080-line segmented-frame formats share with
// the interlaced ones of their rate.
int SetDvFormat(uint32_t format, bool clip, CMxfPictureEssence* essence, MxfUL& stored) {
    auto* dv = static_cast<CMxfDvPictureEssence*>(essence);
    const int result = dv->SetVideoFormat(format);
    if (result < 0) return result;
    stored = DvLabelOf(dv->GetContainerByte(), clip);
    return RESULT_OK;
}

} // namespace

#define MXF_PICTURE_DEFINE(Name, Base, Essence, Key, Container)                                              \
    Name::Name() : Base(Key, RObject<CMxfPictureEssence>(new Essence())) {                                   \
        container = Container;                                                                               \
    }

MXF_PICTURE_DEFINE(CMxfMpeg2PictureFrame, CMxfVariablePictureFrame, CMxfMpeg2PictureEssence,
                   MXF_GC_MPEG_FRAME_PICTURE_ELEMENT, MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcPictureFrame, CMxfVariablePictureFrame, CMxfAvcPictureEssence,
                   MXF_GC_MPEG_FRAME_PICTURE_ELEMENT, MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcIntraVariablePictureFrame, CMxfVariablePictureFrame,
                   CMxfAvcIntraVariablePictureEssence, MXF_GC_MPEG_FRAME_PICTURE_ELEMENT,
                   MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcIntraPictureFrame, CMxfConstantPictureFrame, CMxfAvcIntraPictureEssence,
                   MXF_GC_MPEG_FRAME_PICTURE_ELEMENT, MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcIntraPictureClip, CMxfConstantPictureClip, CMxfAvcIntraPictureEssence,
                   MXF_GC_MPEG_CLIP_PICTURE_ELEMENT, MXF_GC_AVC_BYTE_STREAM_0_CLIP_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfDvPictureFrame, CMxfConstantPictureFrame, CMxfDvPictureEssence,
                   MXF_GC_DV_FRAME_COMPOUND_ELEMENT, MXF_ZERO_UL)
MXF_PICTURE_DEFINE(CMxfDvPictureClip, CMxfConstantPictureClip, CMxfDvPictureEssence,
                   MXF_GC_DV_CLIP_COMPOUND_ELEMENT, MXF_ZERO_UL)
MXF_PICTURE_DEFINE(CMxfD10PictureFrame, CMxfConstantPictureFrame, CMxfD10PictureEssence,
                   MXF_GC_D10_PICTURE_ELEMENT, MXF_ZERO_UL)
MXF_PICTURE_DEFINE(CMxfYuvPictureFrame, CMxfConstantPictureFrame, CMxfYuvPictureEssence,
                   MXF_GC_UNCOMPRESSSED_FRAME_PICTURE_ELEMENT, MXF_ZERO_UL)
MXF_PICTURE_DEFINE(CMxfVc3PictureFrame, CMxfConstantPictureFrame, CMxfVc3PictureEssence,
                   MXF_GC_VC3_FRAME_PICTURE_ELEMENT, MXF_GC_VC3_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfJpeg2000PictureFrame, CMxfVariablePictureFrame, CMxfJpeg2000PictureEssence,
                   MXF_GC_JPEG2000_FRAME_PICTURE_ELEMENT, MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfMpeg2PictureClip, CMxfVariablePictureClip, CMxfMpeg2PictureEssence,
                   MXF_GC_MPEG_CLIP_PICTURE_ELEMENT, MXF_GC_MPEG_ES_VIDEO_STREAM_0_CLIP_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfD10PictureClip, CMxfConstantPictureClip, CMxfD10PictureEssence,
                   MXF_GC_MPEG_CLIP_PICTURE_ELEMENT, MXF_GC_MPEG_ES_VIDEO_STREAM_0_CLIP_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfDnxHdPictureClip, CMxfConstantPictureClip, CMxfDnxHdPictureEssence,
                   MXF_GC_VC3_CLIP_PICTURE_ELEMENT, MXF_ZERO_UL)
#undef MXF_PICTURE_DEFINE

// The kinds of one fixed label take any label and keep none; their formats are the essence's.
#define MXF_PICTURE_FIXED(Name)                                                                              \
    MxfUL Name::GetEssenceContainer() {                                                                      \
        return container;                                                                                    \
    }                                                                                                        \
    int Name::SetEssenceContainer(const MxfUL&) {                                                            \
        return RESULT_OK;                                                                                    \
    }                                                                                                        \
    int Name::SetVideoFormat(uint32_t format) {                                                              \
        return CMxfPictureElement::SetVideoFormat(format);                                                   \
    }
MXF_PICTURE_FIXED(CMxfMpeg2PictureFrame)
MXF_PICTURE_FIXED(CMxfVc3PictureFrame)
#undef MXF_PICTURE_FIXED

MxfUL CMxfJpeg2000PictureFrame::GetEssenceContainer() {
    return MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER;
}

void CMxfJpeg2000PictureFrame::SetMarker(CJpeg2000SizeMarker* marker) {
    static_cast<CMxfJpeg2000PictureEssence*>(picture.ObjectPointer())->SetMarker(marker);
}

void CMxfJpeg2000PictureFrame::SetCodingStyle(CByteArray* body) {
    static_cast<CMxfJpeg2000PictureEssence*>(picture.ObjectPointer())->SetCodingStyle(body);
}

// AVC frames keep the byte-stream or NAL-unit-stream label they are given.
#define MXF_PICTURE_AVC_FRAME(Name)                                                                          \
    MxfUL Name::GetEssenceContainer() {                                                                      \
        return container;                                                                                    \
    }                                                                                                        \
    int Name::SetEssenceContainer(const MxfUL& label) {                                                      \
        if (!IsAvcByteStreamFrame(label) &&                                                                  \
            !MXF_GC_ANY_AVC_NAL_UNIT_STREAM_FRAME_ESSENCE_CONTAINER.Matches(label))                          \
            return RESULT_NOT_SUPPORTED;                                                                     \
        container = label;                                                                                   \
        return RESULT_OK;                                                                                    \
    }                                                                                                        \
    int Name::SetVideoFormat(uint32_t format) {                                                              \
        return CMxfPictureElement::SetVideoFormat(format);                                                   \
    }
MXF_PICTURE_AVC_FRAME(CMxfAvcPictureFrame)
MXF_PICTURE_AVC_FRAME(CMxfAvcIntraVariablePictureFrame)
#undef MXF_PICTURE_AVC_FRAME

MxfUL CMxfAvcIntraPictureFrame::GetEssenceContainer() {
    return container;
}

int CMxfAvcIntraPictureFrame::SetEssenceContainer(const MxfUL& label) {
    if (!IsAvcByteStreamFrame(label)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    container = label;
    return RESULT_OK;
}

int CMxfAvcIntraPictureFrame::SetVideoFormat(uint32_t format) {
    return CMxfPictureElement::SetVideoFormat(format);
}

MxfUL CMxfAvcIntraPictureClip::GetEssenceContainer() {
    return container;
}

int CMxfAvcIntraPictureClip::SetEssenceContainer(const MxfUL& label) {
    if (!MXF_GC_ANY_AVC_BYTE_STREAM_CLIP_ESSENCE_CONTAINER.Matches(label))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    container = label;
    return RESULT_OK;
}

int CMxfAvcIntraPictureClip::SetVideoFormat(uint32_t format) {
    return CMxfPictureElement::SetVideoFormat(format);
}

MxfUL CMxfDvPictureFrame::GetEssenceContainer() {
    return container;
}

int CMxfDvPictureFrame::SetEssenceContainer(const MxfUL& label) {
    for (const uint8_t mm : kDvLabels) {
        if (DvLabelOf(mm, false) != label) continue;
        // The DV essence takes its row from the container label's byte 15.
        const int result = picture->SetCoding(label);
        if (result < 0) return result;
        container = label;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfDvPictureFrame::SetVideoFormat(uint32_t format) {
    return SetDvFormat(format, false, picture, container);
}

MxfUL CMxfDvPictureClip::GetEssenceContainer() {
    return container;
}

int CMxfDvPictureClip::SetEssenceContainer(const MxfUL&) {
    return RESULT_OK;
}

int CMxfDvPictureClip::SetVideoFormat(uint32_t format) {
    return SetDvFormat(format, true, picture, container);
}

MxfUL CMxfD10PictureFrame::GetEssenceContainer() {
    return container;
}

int CMxfD10PictureFrame::SetEssenceContainer(const MxfUL& label) {
    return SetD10Label(label, false, picture, container);
}

int CMxfD10PictureFrame::SetVideoFormat(uint32_t format) {
    return SetD10Format(format, false, picture, container);
}

int64_t CMxfD10PictureClip::GetSize(uint32_t) {
    const int frame = picture->GetFrameSize();
    return (frame + 4095) / 4096 * 4096;
}

int CMxfD10PictureClip::SetEssenceContainer(const MxfUL& label) {
    return SetD10Label(label, true, picture, container);
}

int CMxfD10PictureClip::SetVideoFormat(uint32_t format) {
    return SetD10Format(format, true, picture, container);
}

int64_t CMxfMpeg2PictureClip::GetSize(uint32_t) {
    const int frame = picture->GetFrameSize();
    return (frame + 4095) / 4096 * 4096;
}

int CMxfMpeg2PictureClip::SetEssenceContainer(const MxfUL& label) {
    if (MXF_GC_MPEG_ES_VIDEO_STREAM_0_CLIP_ESSENCE_CONTAINER != label &&
        !AAF_MPEG2_ANY_ESSENCE_CONTAINER.Matches(label))
        return RESULT_NOT_SUPPORTED;
    const int result = picture->SetCoding(MPEG2_MP_ML_LONG_GOP_PICTURE_CODING);
    if (result < 0) return result;
    container = label;
    return RESULT_OK;
}

int CMxfMpeg2PictureClip::SetVideoFormat(uint32_t format) {
    if (format != FourCharCode("mp2v")) return RESULT_NOT_SUPPORTED;
    const int result = CMxfPictureElement::SetVideoFormat(format);
    if (result < 0) return result;
    container = MXF_GC_MPEG_ES_VIDEO_STREAM_0_CLIP_ESSENCE_CONTAINER;
    return RESULT_OK;
}

MxfUL CMxfYuvPictureFrame::GetEssenceContainer() {
    MxfUL label = static_cast<CMxfYuvPictureEssence*>(picture.ObjectPointer())->GetEssenceContainer();
    label.SetByte(16, static_cast<uint8_t>((label.GetByte(16) & 0xFC) | 0x01));
    return label;
}

int CMxfYuvPictureFrame::SetEssenceContainer(const MxfUL& label) {
    if (!MXF_GC_ANY_UNCOMPRESSSED_ESSENCE_CONTAINER.Matches(label) || (label.GetByte(16) & 0x03) != 0x01)
        return RESULT_NOT_SUPPORTED;
    return static_cast<CMxfYuvPictureEssence*>(picture.ObjectPointer())->SetEssenceContainer(label);
}

int CMxfYuvPictureFrame::SetVideoFormat(uint32_t format) {
    return CMxfPictureElement::SetVideoFormat(format);
}

const CMxfDnxHdPictureClip::Configuration CMxfDnxHdPictureClip::Configurations[11] = {
    {1235, &DNXHD_10_1080P_ESSENCE_CONTAINER},    {1237, &DNXHD_8S_1080P_ESSENCE_CONTAINER},
    {1238, &DNXHD_8H_1080P_ESSENCE_CONTAINER},    {1241, &DNXHD_10_1080I_ESSENCE_CONTAINER},
    {1243, &DNXHD_8H_1080I_ESSENCE_CONTAINER},    {1242, &DNXHD_8S_1080I_ESSENCE_CONTAINER},
    {1244, &DNXHD_8S_TR_1080I_ESSENCE_CONTAINER}, {1250, &DNXHD_10_720P_ESSENCE_CONTAINER},
    {1251, &DNXHD_8H_720P_ESSENCE_CONTAINER},     {1252, &DNXHD_8S_720P_ESSENCE_CONTAINER},
    {1253, &DNXHD_8L_1080P_ESSENCE_CONTAINER},
};

MxfUL CMxfDnxHdPictureClip::GetEssenceContainer() {
    const uint32_t id = picture->GetEssenceCompression();
    for (const Configuration& row : Configurations)
        if (row.compression == id) return *row.label;
    return MXF_ZERO_UL;
}

int CMxfDnxHdPictureClip::SetEssenceContainer(const MxfUL& label) {
    for (const Configuration& row : Configurations)
        if (row.label->Matches(label)) return picture->SetEssenceCompression(row.compression);
    return RESULT_NOT_SUPPORTED;
}

} // namespace Orvelle::Kiv
