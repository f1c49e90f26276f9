#include "Media/Mxf/CMxfVariablePictureEssence.h"

#include "CByteArray.h"
#include "CList.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

struct Builder {
    int result = RESULT_OK;
    Builder& operator<<(int r) {
        if (result >= 0 && r < 0) result = r;
        return *this;
    }
};

void AddAfd(Builder& b, CMxfGenericPictureEssenceDescriptor* d, uint8_t afd) {
    if (afd >= 8) b << d->SetActiveFormatDescriptor(afd);
}

struct Mpeg2Format {
    uint32_t format;
    MxfRational rate; // 0/0: unchanged
    int coding;       // 0 MP@HL, 1 422P@HL, 2 HDV by bit rate
};

const Mpeg2Format kMpeg2Formats[] = {
    {FourCharCode("mp2v"), {0, 0}, 0},        {FourCharCode("xd59"), {60000, 1001}, 1},
    {FourCharCode("xd5a"), {50, 1}, 1},       {FourCharCode("xd5b"), {30000, 1001}, 1},
    {FourCharCode("xd5c"), {25, 1}, 1},       {FourCharCode("xd5d"), {24, 1}, 1},
    {FourCharCode("xd5e"), {25, 1}, 1},       {FourCharCode("xd5f"), {30000, 1001}, 1},
    {FourCharCode("xdv2"), {30000, 1001}, 2}, {FourCharCode("xdv3"), {25, 1}, 2},
    {FourCharCode("xdv6"), {24, 1}, 2},       {FourCharCode("xdv7"), {25, 1}, 2},
    {FourCharCode("xdv8"), {30000, 1001}, 2},
};

} // namespace

CMxfMpeg2PictureEssence::CMxfMpeg2PictureEssence() : CMxfPictureEssence(MPEG2_MP_ML_LONG_GOP_PICTURE_CODING) {
    videoFormat = FourCharCode("mp2v");
    displayAspectRatio = MxfRational(16, 9);
    horizontalSubsampling = 2;
    verticalSubsampling = 1;
}

int CMxfMpeg2PictureEssence::SetVideoFormat(uint32_t format) {
    for (const Mpeg2Format& row : kMpeg2Formats) {
        if (row.format != format) continue;
        if (row.coding == 0)
            coding = MPEG2_MP_HL_LONG_GOP_PICTURE_CODING;
        else if (row.coding == 1)
            coding = MPEG2_422P_HL_LONG_GOP_PICTURE_CODING;
        else
            coding = bitRate == 25000000 ? MPEG2_MP_H1440L_LONG_GOP_PICTURE_CODING
                                         : MPEG2_MP_HL_LONG_GOP_PICTURE_CODING;
        if (row.rate.denominator != 0) sampleRate = row.rate;
        videoFormat = format;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfMpeg2PictureEssence::SetCoding(const MxfUL& value) {
    coding = value;
    if (MPEG2_HDV_480_30P_4X3_PICTURE_CODING.Matches(value)) {
        sampleRate = MxfRational(30000, 1001);
        displayAspectRatio = MxfRational(4, 3);
    }
    return RESULT_OK;
}

int CMxfMpeg2PictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                           CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    struct Layout {
        uint8_t signal, layout;
        unsigned sw, sh, dw, dh;
        int line1, line2;
        uint8_t content;
    } l{};
    const uint32_t f = videoFormat;
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);
    if (f == FourCharCode("mp2v")) {
        l = {1,
             1,
             w,
             (h / 2 + 15) & ~15u,
             w,
             h / 2,
             21,
             584,
             static_cast<uint8_t>(fieldDominance != 0 ? 2 : 1)};
    } else if (f == FourCharCode("xd59") || f == FourCharCode("xd5a")) {
        l = {5, 0, 1280, 720, 1280, 720, 1, 0, 1};
    } else if (f == FourCharCode("xd5b") || f == FourCharCode("xd5c")) {
        l = {4, 1, 1920, 540, 1920, 540, 1, 541, 2};
    } else if (f == FourCharCode("xd5d") || f == FourCharCode("xd5e") || f == FourCharCode("xd5f")) {
        l = {4, 0, 1920, 1080, 1920, 1080, 1, 0, 1};
    } else if (f == FourCharCode("xdv2") || f == FourCharCode("xdv3")) {
        l = {4, 1, 1440, 544, 1440, 540, 21, 584, 2};
    } else if (f == FourCharCode("xdv6") || f == FourCharCode("xdv7") || f == FourCharCode("xdv8")) {
        l = {4, 0, 1440, 1088, 1440, 1080, 42, 0, 1};
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    auto* d = new CMxfMpegVideoEssenceDescriptor();
    descriptor = d;
    subs = nullptr;
    Builder b;
    if (primer != nullptr) b << d->AddLocalTags(primer);
    b << d->Initialize() << d->SetSampleRate(GetFrameRate()) << d->SetPictureEssenceCoding(coding)
      << d->SetSignalStandard(l.signal) << d->SetFrameLayout(l.layout) << d->SetStoredWidth(l.sw)
      << d->SetStoredHeight(l.sh) << d->SetDisplayWidth(l.dw) << d->SetDisplayHeight(l.dh)
      << d->AddVideoLine(l.line1) << d->AddVideoLine(l.line2) << d->SetDisplayAspectRatio(16, 9)
      << d->SetCodedContentType(l.content);
    AddAfd(b, d, activeFormatDescriptor);
    b << d->SetTransferCharacteristic(ITU_BT709_TRANSFER_CHARACTERISTIC) << d->SetComponentDepth(8)
      << d->SetHorizontalSubsampling(horizontalSubsampling) << d->SetVerticalSubsampling(verticalSubsampling)
      << d->SetColorSiting(4) << d->SetReversedByteOrder(false) << d->SetPaddingBits(0)
      << d->SetBlackReferenceLevel(16) << d->SetWhiteReferenceLevel(235) << d->SetColorRange(225)
      << d->SetSingleSequence(false) << d->SetConstantBFrames(false) << d->SetLowDelay(false)
      << d->SetClosedGOP(false) << d->SetIdenticalGOP(false) << d->SetMaximumGOP(12) << d->SetBPictureCount(2)
      << d->SetBitRate(50000000);
    if (profileAndLevel != 0) b << d->SetProfileAndLevel(profileAndLevel);
    if (b.result < 0) return b.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

CMxfSimplePictureEssence::CMxfSimplePictureEssence(uint32_t format, const MxfUL& value)
    : CMxfPictureEssence(value), ownFormat(format) {
    videoFormat = format;
}

int CMxfSimplePictureEssence::SetCoding(const MxfUL& value) {
    coding = value;
    return RESULT_OK;
}

int CMxfSimplePictureEssence::SetVideoFormat(uint32_t format) {
    return format == ownFormat ? RESULT_OK : RESULT_NOT_SUPPORTED;
}

CMxfMpeg4PictureEssence::CMxfMpeg4PictureEssence()
    : CMxfSimplePictureEssence(FourCharCode("mp4v"), MPEG4_ADVANCED_REALTIME_SIMPLE_PROFILE_LEVEL_1) {}

int CMxfMpeg4PictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                           CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    auto* d = new CMxfCdciPictureEssenceDescriptor();
    descriptor = d;
    subs = nullptr;
    Builder b;
    if (primer != nullptr) b << d->AddLocalTags(primer);
    b << d->Initialize() << d->SetSampleRate(GetFrameRate()) << d->SetSignalStandard(0)
      << d->SetFrameLayout(0) << d->SetStoredWidth(static_cast<unsigned>(width))
      << d->SetDisplayWidth(static_cast<unsigned>(width)) << d->SetStoredHeight(static_cast<unsigned>(height))
      << d->SetDisplayHeight(static_cast<unsigned>(height)) << d->SetDisplayAspectRatio(displayAspectRatio)
      << d->SetPictureEssenceCoding(coding) << d->SetComponentDepth(8)
      << d->SetHorizontalSubsampling(horizontalSubsampling) << d->SetVerticalSubsampling(verticalSubsampling);
    if (primer != nullptr && decoderSpecificInfo != nullptr)
        b << d->SetDecoderSpecificInfo(decoderSpecificInfo);
    if (b.result < 0) return b.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

CMxfMpeg4PictureEssence::~CMxfMpeg4PictureEssence() = default;

void CMxfMpeg4PictureEssence::SetDecoderSpecificInfo(CByteArray* bytes) {
    decoderSpecificInfo.SafeAcquire(bytes);
}

namespace {

int NewAvcDescriptor(CMxfPictureEssence* e, CMxfPrimer* primer, bool maxGop, uint32_t bitRate, uint16_t gop,
                     CMxfFileDescriptor*& descriptor) {
    auto* d = new CMxfMpegVideoEssenceDescriptor();
    descriptor = d;
    Builder b;
    if (primer != nullptr) b << d->AddLocalTags(primer);
    const auto w = static_cast<unsigned>(e->GetWidth());
    const auto h = static_cast<unsigned>(e->GetHeight());
    b << d->Initialize() << d->SetSampleRate(e->GetFrameRate()) << d->SetSignalStandard(0)
      << d->SetFrameLayout(0) << d->SetStoredWidth(w) << d->SetStoredHeight(h) << d->SetDisplayWidth(w)
      << d->SetDisplayHeight(h) << d->SetDisplayAspectRatio(e->GetDisplayAspectRatio())
      << d->SetPictureEssenceCoding(e->GetCoding()) << d->SetComponentDepth(10)
      << d->SetHorizontalSubsampling(e->GetHorizontalSubsampling())
      << d->SetVerticalSubsampling(e->GetVerticalSubsampling()) << d->SetBitRate(bitRate);
    if (maxGop) b << d->SetMaximumGOP(gop);
    return b.result;
}

} // namespace

CMxfAvcPictureEssence::CMxfAvcPictureEssence()
    : CMxfSimplePictureEssence(FourCharCode("h264"), AVC_BASELINE_PICTURE_CODING) {}

int CMxfAvcPictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                         CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    subs = nullptr;
    const int result = NewAvcDescriptor(this, primer, true, bitRate, maxGopLength, descriptor);
    if (result < 0) return result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

CMxfAvcIntraVariablePictureEssence::CMxfAvcIntraVariablePictureEssence()
    : CMxfSimplePictureEssence(FourCharCode("aivx"), AVC_INTRA_HIGH_10_PICTURE_CODING) {}

int CMxfAvcIntraVariablePictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                                      CMxfFileDescriptor*& descriptor,
                                                      CList<CMxfSubDescriptor>*& subs) {
    subs = nullptr;
    const int result = NewAvcDescriptor(this, primer, false, bitRate, maxGopLength, descriptor);
    if (result < 0) return result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

CMxfJpeg2000PictureEssence::CMxfJpeg2000PictureEssence()
    : CMxfSimplePictureEssence(FourCharCode("mjp2"), ISO_JPEG2000_PICTURE_CODING) {
    displayAspectRatio = MxfRational(16, 9);
}

CMxfJpeg2000PictureEssence::~CMxfJpeg2000PictureEssence() = default;

int CMxfJpeg2000PictureEssence::SetCoding(const MxfUL& value) {
    if (value == MxfUL()) return RESULT_OK;
    if (!ANY_ISO_JPEG2000_PICTURE_CODING.Matches(value)) return RESULT_NOT_SUPPORTED;
    coding = value;
    return RESULT_OK;
}

void CMxfJpeg2000PictureEssence::SetMarker(CJpeg2000SizeMarker* value) {
    marker.SafeAcquire(value);
}

void CMxfJpeg2000PictureEssence::SetCodingStyle(CByteArray* body) {
    codingStyle.SafeAcquire(body);
}

int CMxfJpeg2000PictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                              CMxfFileDescriptor*& descriptor,
                                              CList<CMxfSubDescriptor>*& subs) {
    auto* d = new CMxfCdciPictureEssenceDescriptor();
    descriptor = d;
    subs = nullptr;
    Builder b;
    if (primer != nullptr) b << d->AddLocalTags(primer);
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);
    b << d->Initialize() << d->SetSampleRate(GetFrameRate()) << d->SetSignalStandard(4)
      << d->SetFrameLayout(0) << d->SetStoredWidth(w) << d->SetStoredHeight(h) << d->SetDisplayWidth(w)
      << d->SetDisplayHeight(h);
    if ((w == 4096 && h == 2160) || (w == 2048 && h == 1080)) displayAspectRatio = MxfRational(256, 135);
    b << d->SetDisplayAspectRatio(displayAspectRatio);
    AddAfd(b, d, activeFormatDescriptor);
    b << d->SetPictureEssenceCoding(coding) << d->SetComponentDepth(10) << d->SetHorizontalSubsampling(2)
      << d->SetVerticalSubsampling(1);
    if (b.result < 0) return b.result;
    if (marker != nullptr) {
        RObject<CMxfJpeg2000PictureSubDescriptor> sub(new CMxfJpeg2000PictureSubDescriptor());
        if (primer != nullptr) b << sub->AddLocalTags(primer);
        b << sub->Initialize() << sub->SetRsiz(marker->GetRsiz()) << sub->SetXsiz(marker->GetXsiz())
          << sub->SetYsiz(marker->GetYsiz()) << sub->SetXOsiz(marker->GetXOsiz())
          << sub->SetYOsiz(marker->GetYOsiz()) << sub->SetXTsiz(marker->GetXTsiz())
          << sub->SetYTsiz(marker->GetYTsiz()) << sub->SetXTOsiz(marker->GetXTOsiz())
          << sub->SetYTOsiz(marker->GetYTOsiz()) << sub->SetCsiz(marker->GetCsiz());
        for (int i = 0; i < marker->GetCsiz() && b.result >= 0; ++i) {
            CJpeg2000SizeMarker::_Component component;
            b << marker->GetComponent(i, component);
            MxfJpeg2000ComponentSizingEntry entry;
            entry.Ssiz = component.Ssiz;
            entry.XRsiz = component.XRsiz;
            entry.YRsiz = component.YRsiz;
            b << sub->AddComponent(entry);
        }
        if (codingStyle != nullptr) b << sub->SetCodingStyleDefault(codingStyle);
        if (b.result < 0) return b.result;
        auto* list = new CList<CMxfSubDescriptor>();
        list->Add(sub);
        subs = list;
        b << d->AddSubDescriptor(sub->GetInstance());
        if (b.result < 0) return b.result;
    }
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

} // namespace Orvelle::Kiv
