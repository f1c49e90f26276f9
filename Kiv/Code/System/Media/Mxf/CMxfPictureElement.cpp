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

bool CMxfPictureElement::IsVariableSize() {
    return picture->GetFrameSize() == 0;
}

MxfUL CMxfPictureElement::GetEssenceContainer() {
    return container != MxfUL() ? container : GetDefaultEssenceContainer();
}

int CMxfPictureElement::SetEssenceContainer(const MxfUL& label) {
    container = label;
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
    if (MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfAvcPictureFrame();
    if (MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfMpeg2PictureFrame();
    if (MXF_GC_MPEG_ANY_ES_CLIP_ESSENCE_CONTAINER.Matches(ec)) e = new CMxfMpeg2PictureClip();
    if (MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
        MXF_GC_ANY_AVC_NAL_UNIT_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        if (CMxfPictureElement* byCoding = AvcFrameByCoding(pc)) e = byCoding;
        if (e == nullptr) return unsupportedCoding();
    }
    if (MXF_GC_ANY_AVC_BYTE_STREAM_CLIP_ESSENCE_CONTAINER.Matches(ec)) {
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
    RObject<CMxfPictureUnit> unit;
    if (MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
        MXF_GC_ANY_AVC_NAL_UNIT_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        RObject<CMxfPictureElement> byCoding(AvcFrameByCoding(pc));
        if (byCoding == nullptr && MXF_GC_ANY_AVC_BYTE_STREAM_FRAME_ESSENCE_CONTAINER.Matches(ec))
            byCoding = new CMxfAvcPictureFrame();
        if (byCoding == nullptr) {
            LogLabel(1, "CMxfPictureUnit::Create: unsupported picture coding %s\n", pc);
            return RESULT_NOT_SUPPORTED;
        }
        unit.SafeAcquire(static_cast<CMxfPictureUnit*>(byCoding.ObjectPointer()));
    } else if (MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        unit = new CMxfMpeg2PictureFrame();
    } else if (MXF_GC_DV_ANY_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        unit = new CMxfDvPictureFrame();
    } else if (MXF_GC_D10_ANY_ESSENCE_CONTAINER.Matches(ec)) {
        unit = new CMxfD10PictureFrame();
    } else if (MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER.Matches(ec) ||
               MXF_GC_JPEG2000_ESSENCE_CONTAINER.Matches(ec)) {
        unit = new CMxfJpeg2000PictureFrame();
    } else if (MXF_GC_VC3_ANY_FRAME_ESSENCE_CONTAINER.Matches(ec)) {
        unit = new CMxfVc3PictureFrame();
    } else if (MXF_GC_ANY_UNCOMPRESSSED_ESSENCE_CONTAINER.Matches(ec) && (ec.GetByte(16) & 0x03) != 0x02) {
        unit = new CMxfYuvPictureFrame();
    } else {
        LogLabel(1, "CMxfPictureUnit::Create: unsupported essence container %s\n", ec);
        return RESULT_NOT_SUPPORTED;
    }
    result = unit->SetEssenceDescriptor(d);
    if (result < 0) return result;
    out = unit.SafeAcquire();
    return RESULT_OK;
}

int64_t CMxfPictureUnit::GetSize(uint32_t kag) {
    const int frame = picture->GetFrameSize();
    const int64_t s = frame > 0 ? 16 + element->GetLengthSize() + frame : element->GetSize();
    return MxfAlignedSize(s, kag);
}

CMxfPictureClip::CMxfPictureClip(const MxfUL& key, CMxfPictureEssence* essence)
    : CMxfPictureElement(kClip, key, essence) {}

int64_t CMxfPictureClip::GetSize(uint32_t) {
    return picture->GetFrameSize();
}

#define MXF_PICTURE_DEFINE(Name, Essence, Key, Container)                                                    \
    Name::Name() : MXF_PICTURE_BASE(Key, RObject<CMxfPictureEssence>(new Essence())) {}                      \
    MxfUL Name::GetDefaultEssenceContainer() {                                                               \
        return Container;                                                                                    \
    }

#define MXF_PICTURE_BASE CMxfPictureUnit
MXF_PICTURE_DEFINE(CMxfMpeg2PictureFrame, CMxfMpeg2PictureEssence, MXF_GC_MPEG_FRAME_PICTURE_ELEMENT,
                   MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcPictureFrame, CMxfAvcPictureEssence, MXF_GC_MPEG_FRAME_PICTURE_ELEMENT,
                   MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcIntraPictureFrame, CMxfAvcIntraPictureEssence, MXF_GC_MPEG_FRAME_PICTURE_ELEMENT,
                   MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcIntraVariablePictureFrame, CMxfAvcIntraVariablePictureEssence,
                   MXF_GC_MPEG_FRAME_PICTURE_ELEMENT, MXF_GC_AVC_BYTE_STREAM_0_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfDvPictureFrame, CMxfDvPictureEssence, MXF_GC_DV_FRAME_COMPOUND_ELEMENT,
                   MXF_GC_DV_BASED_25_625_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfD10PictureFrame, CMxfD10PictureEssence, MXF_GC_D10_PICTURE_ELEMENT,
                   MXF_GC_D10_50_625_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfYuvPictureFrame, CMxfYuvPictureEssence, MXF_GC_UNCOMPRESSSED_FRAME_PICTURE_ELEMENT,
                   MXF_GC_UNCOMPRESSSED_625_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfVc3PictureFrame, CMxfVc3PictureEssence, MXF_GC_VC3_FRAME_PICTURE_ELEMENT,
                   MXF_GC_VC3_FRAME_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfJpeg2000PictureFrame, CMxfJpeg2000PictureEssence,
                   MXF_GC_JPEG2000_FRAME_PICTURE_ELEMENT, MXF_GC_JPEG2000_FRAME_ESSENCE_CONTAINER)

void CMxfJpeg2000PictureFrame::SetMarker(CJpeg2000SizeMarker* marker) {
    static_cast<CMxfJpeg2000PictureEssence*>(picture.ObjectPointer())->SetMarker(marker);
}

void CMxfJpeg2000PictureFrame::SetCodingStyle(CByteArray* body) {
    static_cast<CMxfJpeg2000PictureEssence*>(picture.ObjectPointer())->SetCodingStyle(body);
}
#undef MXF_PICTURE_BASE
#define MXF_PICTURE_BASE CMxfPictureClip
MXF_PICTURE_DEFINE(CMxfMpeg2PictureClip, CMxfMpeg2PictureEssence, MXF_GC_MPEG_CLIP_PICTURE_ELEMENT,
                   MXF_GC_MPEG_ES_VIDEO_STREAM_0_CLIP_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfAvcIntraPictureClip, CMxfAvcIntraPictureEssence, MXF_GC_MPEG_CLIP_PICTURE_ELEMENT,
                   MXF_GC_AVC_BYTE_STREAM_0_CLIP_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfDvPictureClip, CMxfDvPictureEssence, MXF_GC_DV_CLIP_COMPOUND_ELEMENT,
                   MXF_GC_DV_BASED_25_625_CLIP_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfDnxHdPictureClip, CMxfDnxHdPictureEssence, MXF_GC_VC3_CLIP_PICTURE_ELEMENT,
                   MXF_GC_VC3_CLIP_ESSENCE_CONTAINER)
MXF_PICTURE_DEFINE(CMxfD10PictureClip, CMxfD10PictureEssence, MXF_GC_MPEG_CLIP_PICTURE_ELEMENT,
                   MXF_GC_D10_50_625_CLIP_ESSENCE_CONTAINER)
#undef MXF_PICTURE_BASE
#undef MXF_PICTURE_DEFINE

int64_t CMxfD10PictureClip::GetSize(uint32_t) {
    const int64_t frame = picture->GetFrameSize();
    return (frame + 4095) / 4096 * 4096;
}

} // namespace Orvelle::Kiv
