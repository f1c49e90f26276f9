#include "Media/Mxf/CMxfConstantPictureEssence.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kUyvy = FourCharCode("UYVY");
constexpr uint32_t kYuyv = FourCharCode("YUYV");
constexpr uint32_t kV210 = FourCharCode("v210");
constexpr uint32_t kAvdn = FourCharCode("AVdn");

struct Builder {
    int result = RESULT_OK;
    Builder& operator<<(int r) {
        if (result >= 0 && r < 0) result = r;
        return *this;
    }
};

// Active Format Descriptor only when it carries a code.
void AddAfd(Builder& b, CMxfGenericPictureEssenceDescriptor* d, uint8_t afd) {
    if (afd >= 8) b << d->SetActiveFormatDescriptor(afd);
}

void AddLevels(Builder& b, CMxfCdciPictureEssenceDescriptor* d, uint32_t depth) {
    if (depth == 10) {
        b << d->SetBlackReferenceLevel(64) << d->SetWhiteReferenceLevel(940) << d->SetColorRange(897);
    } else if (depth == 8) {
        b << d->SetBlackReferenceLevel(16) << d->SetWhiteReferenceLevel(235) << d->SetColorRange(225);
    }
}

// ---- uncompressed

struct YuvRow {
    int width, height;
    MxfRational rate;
    uint8_t byte15, byte16;
};

const YuvRow kYuvRows[] = {
    {720, 480, {30000, 1001}, 0x01, 0x00},   {720, 486, {30000, 1001}, 0x01, 0x00},
    {720, 512, {30000, 1001}, 0x01, 0x00},   {720, 525, {30000, 1001}, 0x01, 0x00},
    {720, 576, {25, 1}, 0x01, 0x04},         {720, 608, {25, 1}, 0x01, 0x04},
    {720, 625, {25, 1}, 0x01, 0x04},         {1920, 1080, {24000, 1001}, 0x02, 0x00},
    {1920, 1080, {24000, 1001}, 0x02, 0x04}, {1920, 1080, {24, 1}, 0x02, 0x10},
    {1920, 1080, {24, 1}, 0x02, 0x14},       {1920, 1080, {25, 1}, 0x02, 0x20},
    {1920, 1080, {25, 1}, 0x02, 0x24},       {1920, 1080, {25, 1}, 0x02, 0x28},
    {1920, 1080, {30000, 1001}, 0x02, 0x30}, {1920, 1080, {30000, 1001}, 0x02, 0x34},
    {1920, 1080, {30000, 1001}, 0x02, 0x38}, {1920, 1080, {30, 1}, 0x02, 0x40},
    {1920, 1080, {30, 1}, 0x02, 0x44},       {1920, 1080, {30, 1}, 0x02, 0x48},
    {1920, 1080, {50, 1}, 0x02, 0x50},       {1920, 1080, {60000, 1001}, 0x02, 0x58},
    {1920, 1080, {60, 1}, 0x02, 0x60},       {1280, 720, {24000, 1001}, 0x03, 0x00},
    {1280, 720, {24, 1}, 0x03, 0x04},        {1280, 720, {25, 1}, 0x03, 0x08},
    {1280, 720, {30000, 1001}, 0x03, 0x10},  {1280, 720, {30, 1}, 0x03, 0x14},
    {1280, 720, {50, 1}, 0x03, 0x18},        {1280, 720, {60000, 1001}, 0x03, 0x20},
    {1280, 720, {60, 1}, 0x03, 0x24},
};

} // namespace

CMxfYuvPictureEssence::CMxfYuvPictureEssence()
    : CMxfConstantPictureEssence(MXF_UNDEFINED_UNCOMPRESSED_PICTURE_CODING) {
    videoFormat = kUyvy;
    componentDepth = 8;
    horizontalSubsampling = 2;
    verticalSubsampling = 1;
}

int CMxfYuvPictureEssence::SetVideoFormat(uint32_t format) {
    if (format == kV210) {
        coding = MXF_PACKED_422_UYVY_10B_PICTURE_CODING;
        componentDepth = 10;
    } else if (format == kYuyv) {
        coding = MXF_PACKED_422_YUYV_8B_PICTURE_CODING;
        componentDepth = 8;
    } else if (format == kUyvy) {
        coding = MXF_PACKED_422_UYVY_8B_PICTURE_CODING;
        componentDepth = 8;
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    horizontalSubsampling = 2;
    verticalSubsampling = 1;
    videoFormat = format;
    return RESULT_OK;
}

int CMxfYuvPictureEssence::SetCoding(const MxfUL& c) {
    if (c == MXF_UNDEFINED_UNCOMPRESSED_PICTURE_CODING) {
        coding = c;
        return RESULT_OK;
    }
    uint32_t format = 0;
    if (c == MXF_PACKED_422_UYVY_8B_PICTURE_CODING)
        format = kUyvy;
    else if (c == MXF_PACKED_422_YUYV_8B_PICTURE_CODING)
        format = kYuyv;
    else if (c == MXF_PACKED_422_UYVY_10B_PICTURE_CODING)
        format = kV210;
    else
        return RESULT_NOT_SUPPORTED;
    SetVideoFormat(format);
    coding = c;
    return RESULT_OK;
}

int CMxfYuvPictureEssence::SetDescriptor(CMxfFileDescriptor* descriptor) {
    const int result = CMxfPictureEssence::SetDescriptor(descriptor);
    if (result < 0) return result;
    if (coding == MXF_UNDEFINED_UNCOMPRESSED_PICTURE_CODING) {
        if (componentDepth == 10) videoFormat = kV210;
        if (componentDepth == 8) videoFormat = kUyvy;
    }
    return result;
}

int CMxfYuvPictureEssence::GetFrameSize() {
    const bool undefined = coding == MXF_UNDEFINED_UNCOMPRESSED_PICTURE_CODING;
    if ((undefined && componentDepth == 10) || coding == MXF_PACKED_422_UYVY_10B_PICTURE_CODING) {
        frameSize = width / 6 * height * 16;
    } else if ((undefined && componentDepth == 8) || coding == MXF_PACKED_422_UYVY_8B_PICTURE_CODING ||
               coding == MXF_PACKED_422_YUYV_8B_PICTURE_CODING) {
        frameSize = width / 2 * height * 4;
    }
    return frameSize;
}

MxfUL CMxfYuvPictureEssence::GetEssenceContainer() const {
    MxfUL label = MXF_GC_ANY_UNCOMPRESSSED_ESSENCE_CONTAINER;
    for (const YuvRow& row : kYuvRows) {
        if (row.width != width || row.height != height || row.rate.numerator != sampleRate.numerator ||
            row.rate.denominator != sampleRate.denominator)
            continue;
        label.SetByte(15, row.byte15);
        label.SetByte(16, row.byte16);
        return label;
    }
    label.SetByte(15, 0xff);
    label.SetByte(16, 0xff);
    return label;
}

int CMxfYuvPictureEssence::SetEssenceContainer(const MxfUL& label) {
    int index = 0;
    for (const YuvRow& row : kYuvRows) {
        ++index;
        if (row.byte15 != label.GetByte(15) || row.byte16 != (label.GetByte(16) & 0xFC)) continue;
        if (index <= 4) {
            codingEquations = ITU_BT601_CODING_EQUATIONS;
            colorPrimaries = SMPTE_170M_COLOR_PRIMARIES;
        } else if (index <= 7) {
            codingEquations = ITU_BT709_CODING_EQUATIONS;
            colorPrimaries = ITU_BT470_COLOR_PRIMARIES;
        } else {
            codingEquations = ITU_BT709_CODING_EQUATIONS;
            colorPrimaries = ITU_BT709_COLOR_PRIMARIES;
        }
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfYuvPictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                         CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    int line1 = 0, line2 = 0;
    if (frameLayout == 1) {
        if (height == 480 || height == 486 || height == 512 || height == 525) {
            line1 = 23;
            line2 = 285;
        } else if (height == 576 || height == 608 || height == 625) {
            line1 = 7;
            line2 = 320;
        } else if (height == 1080) {
            line1 = 21;
            line2 = 584;
        } else {
            return RESULT_NOT_SUPPORTED;
        }
    } else if (frameLayout != 0 && frameLayout != 4) {
        return RESULT_NOT_SUPPORTED;
    }
    auto* d = new CMxfCdciPictureEssenceDescriptor();
    descriptor = d;
    subs = nullptr;
    Builder b;
    b << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetDisplayAspectRatio(displayAspectRatio)
      << d->SetPictureEssenceCoding(coding) << d->SetFrameLayout(frameLayout)
      << d->SetFieldDominance(fieldDominance) << d->SetStoredWidth(static_cast<unsigned>(width));
    if (frameLayout == 1) {
        b << d->SetStoredHeight(static_cast<unsigned>(height / 2)) << d->AddVideoLine(line1)
          << d->AddVideoLine(line2);
    } else {
        b << d->SetStoredHeight(static_cast<unsigned>(height));
    }
    AddAfd(b, d, activeFormatDescriptor);
    b << d->SetComponentDepth(componentDepth) << d->SetHorizontalSubsampling(2)
      << d->SetVerticalSubsampling(1) << d->SetColorSiting(4);
    AddLevels(b, d, componentDepth);
    if (b.result < 0) return b.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

// ---- DV

namespace {

struct DvRow {
    uint32_t format;
    int frameSize;
    uint32_t bitRate;
    int width, height;
    MxfRational aspect;
    uint32_t hs, vs;
    MxfRational rate;
    uint8_t layout, dominance, byte15;
    const MxfUL* coding;
};

const DvRow kDvRows[] = {
    {FourCharCode("dvc "),
     120000,
     25000000,
     720,
     480,
     {4, 3},
     4,
     1,
     {30000, 1001},
     1,
     2,
     0x01,
     &IEC_DV_25_525_PICTURE_CODING},
    {FourCharCode("dvcp"),
     144000,
     25000000,
     720,
     576,
     {4, 3},
     2,
     2,
     {25, 1},
     1,
     2,
     0x02,
     &IEC_DV_25_625_PICTURE_CODING},
    {FourCharCode("dvpn"),
     120000,
     25000000,
     720,
     480,
     {4, 3},
     4,
     1,
     {30000, 1001},
     1,
     2,
     0x40,
     &DV_BASED_25_525_PICTURE_CODING},
    {FourCharCode("dvpp"),
     144000,
     25000000,
     720,
     576,
     {4, 3},
     4,
     1,
     {25, 1},
     1,
     2,
     0x41,
     &DV_BASED_25_625_PICTURE_CODING},
    {FourCharCode("dv5n"),
     240000,
     50000000,
     720,
     480,
     {4, 3},
     2,
     1,
     {30000, 1001},
     1,
     2,
     0x50,
     &DV_BASED_50_525_PICTURE_CODING},
    {FourCharCode("dv5p"),
     288000,
     50000000,
     720,
     576,
     {4, 3},
     2,
     1,
     {25, 1},
     1,
     2,
     0x51,
     &DV_BASED_50_625_PICTURE_CODING},
    {FourCharCode("dvh6"),
     480000,
     100000000,
     1280,
     1080,
     {16, 9},
     2,
     1,
     {30000, 1001},
     1,
     1,
     0x60,
     &DV_BASED_100_1080I60_PICTURE_CODING},
    {FourCharCode("dvh5"),
     576000,
     100000000,
     1440,
     1080,
     {16, 9},
     2,
     1,
     {25, 1},
     1,
     1,
     0x61,
     &DV_BASED_100_1080I50_PICTURE_CODING},
    {FourCharCode("dvh3"),
     480000,
     100000000,
     1280,
     1080,
     {16, 9},
     2,
     1,
     {30000, 1001},
     0,
     0,
     0x60,
     &DV_BASED_100_1080I60_PICTURE_CODING},
    {FourCharCode("dvh2"),
     576000,
     100000000,
     1440,
     1080,
     {16, 9},
     2,
     1,
     {25, 1},
     0,
     0,
     0x61,
     &DV_BASED_100_1080I50_PICTURE_CODING},
    {FourCharCode("dvhp"),
     240000,
     100000000,
     960,
     720,
     {16, 9},
     2,
     1,
     {60000, 1001},
     0,
     0,
     0x62,
     &DV_BASED_100_720P60_PICTURE_CODING},
    {FourCharCode("dvhq"),
     288000,
     100000000,
     960,
     720,
     {16, 9},
     2,
     1,
     {50, 1},
     0,
     0,
     0x63,
     &DV_BASED_100_720P50_PICTURE_CODING},
};

} // namespace

CMxfDvPictureEssence::CMxfDvPictureEssence() = default;

namespace {

void TakeDvRow(const DvRow& row, uint32_t& videoFormat, int& frameSize, uint32_t& bitRate, int& width,
               int& height, int& displayWidth, int& displayHeight, uint32_t& hs, uint32_t& vs,
               MxfRational& rate, uint8_t& layout, uint8_t& dominance) {
    videoFormat = row.format;
    frameSize = row.frameSize;
    bitRate = row.bitRate;
    width = displayWidth = row.width;
    height = displayHeight = row.height;
    hs = row.hs;
    vs = row.vs;
    rate = row.rate;
    layout = row.layout;
    dominance = row.dominance;
}

} // namespace

int CMxfDvPictureEssence::SetVideoFormat(uint32_t format) {
    for (const DvRow& row : kDvRows) {
        if (row.format != format) continue;
        TakeDvRow(row, videoFormat, frameSize, bitRate, width, height, displayWidth, displayHeight,
                  horizontalSubsampling, verticalSubsampling, sampleRate, frameLayout, fieldDominance);
        coding = *row.coding;
        displayAspectRatio = row.aspect;
        containerByte = row.byte15;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfDvPictureEssence::SetCoding(const MxfUL& c) {
    for (const DvRow& row : kDvRows) {
        const bool byCoding = row.coding->Matches(c);
        const bool byContainer = MXF_GC_DV_ANY_ESSENCE_CONTAINER.Matches(c) && c.GetByte(15) == row.byte15;
        if (!byCoding && !byContainer) continue;
        TakeDvRow(row, videoFormat, frameSize, bitRate, width, height, displayWidth, displayHeight,
                  horizontalSubsampling, verticalSubsampling, sampleRate, frameLayout, fieldDominance);
        coding = byCoding ? c : *row.coding;
        if (displayAspectRatio.numerator == 0) displayAspectRatio = row.aspect;
        containerByte = row.byte15;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfDvPictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                        CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    struct Layout {
        uint8_t signal, layout, dominance;
        unsigned storedW, storedH, displayW, displayH;
        int line1, line2;
        bool sd, hd;
    } l{};
    const uint32_t f = videoFormat;
    if (f == FourCharCode("dvc ") || f == FourCharCode("dvpn") || f == FourCharCode("dv5n")) {
        l = {1, 1, 2, 720, 240, 720, 240, 23, 285, true, false};
    } else if (f == FourCharCode("dvcp") || f == FourCharCode("dvpp") || f == FourCharCode("dv5p")) {
        l = {1, 1, 2, 720, 288, 720, 288, 7, 320, true, false};
    } else if (f == FourCharCode("dvh6")) {
        l = {4, 1, 1, 1280, 540, 1920, 540, 21, 584, false, true};
    } else if (f == FourCharCode("dvh5")) {
        l = {4, 1, 1, 1440, 540, 1920, 540, 21, 584, false, true};
    } else if (f == FourCharCode("dvh3")) {
        l = {4, 0, 0, 1280, 1080, 1920, 1080, 1, 0, false, true};
    } else if (f == FourCharCode("dvh2")) {
        l = {4, 0, 0, 1440, 1080, 1920, 1080, 1, 0, false, true};
    } else if (f == FourCharCode("dvhp") || f == FourCharCode("dvhq")) {
        l = {5, 0, 0, 960, 720, 1280, 720, 1, 0, false, true};
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    auto* d = new CMxfCdciPictureEssenceDescriptor();
    descriptor = d;
    subs = nullptr;
    Builder b;
    b << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetDisplayAspectRatio(displayAspectRatio)
      << d->SetPictureEssenceCoding(coding) << d->SetSignalStandard(l.signal) << d->SetFrameLayout(l.layout);
    if (l.layout == 1) b << d->SetFieldDominance(l.dominance);
    b << d->SetStoredWidth(l.storedW) << d->SetStoredHeight(l.storedH) << d->SetSampledWidth(l.storedW)
      << d->SetSampledHeight(l.storedH) << d->SetDisplayWidth(l.displayW) << d->SetDisplayHeight(l.displayH)
      << d->AddVideoLine(l.line1) << d->AddVideoLine(l.line2);
    if (l.hd) b << d->SetDisplayAspectRatio(16, 9);
    if (l.sd) {
        b << d->SetStoredF2Offset(0) << d->SetSampledXOffset(0) << d->SetSampledYOffset(0)
          << d->SetDisplayXOffset(0) << d->SetDisplayYOffset(0) << d->SetDisplayF2Offset(0);
    }
    AddAfd(b, d, activeFormatDescriptor);
    b << d->SetTransferCharacteristic(ITU_BT709_TRANSFER_CHARACTERISTIC) << d->SetImageAlignmentOffset(0)
      << d->SetImageStartOffset(0) << d->SetImageEndOffset(0) << d->SetComponentDepth(8);
    if (f == FourCharCode("dvc ") || f == FourCharCode("dvpn") || f == FourCharCode("dvpp")) {
        b << d->SetHorizontalSubsampling(4) << d->SetVerticalSubsampling(1);
    } else if (f == FourCharCode("dvcp")) {
        b << d->SetHorizontalSubsampling(2) << d->SetVerticalSubsampling(2);
    } else {
        b << d->SetHorizontalSubsampling(2) << d->SetVerticalSubsampling(1);
    }
    b << d->SetColorSiting(4) << d->SetReversedByteOrder(false) << d->SetPaddingBits(0);
    AddLevels(b, d, 8);
    if (b.result < 0) return b.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

// ---- D-10

namespace {

struct D10Row {
    uint32_t format;
    int frameSize;
    uint32_t bitRate;
    int storedHeight, displayHeight;
    MxfRational rate;
    const MxfUL* coding;
};

const D10Row kD10Rows[] = {
    {FourCharCode("mx3n"), 125125, 30000000, 512, 486, {30000, 1001}, &D10_30_525_PICTURE_CODING},
    {FourCharCode("mx3p"), 150000, 30000000, 608, 576, {25, 1}, &D10_30_625_PICTURE_CODING},
    {FourCharCode("mx4n"), 166833, 40000000, 512, 486, {30000, 1001}, &D10_40_525_PICTURE_CODING},
    {FourCharCode("mx4p"), 200000, 40000000, 608, 576, {25, 1}, &D10_40_625_PICTURE_CODING},
    {FourCharCode("mx5n"), 208541, 50000000, 512, 486, {30000, 1001}, &D10_50_525_PICTURE_CODING},
    {FourCharCode("mx5p"), 250000, 50000000, 608, 576, {25, 1}, &D10_50_625_PICTURE_CODING},
};

} // namespace

CMxfD10PictureEssence::CMxfD10PictureEssence() : CMxfD10PictureEssence(true) {}

CMxfD10PictureEssence::CMxfD10PictureEssence(bool padToFrameSize) : pad(padToFrameSize) {
    frameLayout = 1;
    fieldDominance = 1;
    horizontalSubsampling = 2;
    verticalSubsampling = 1;
}

int CMxfD10PictureEssence::SetVideoFormat(uint32_t format) {
    for (const D10Row& row : kD10Rows) {
        if (row.format != format) continue;
        videoFormat = row.format;
        frameSize = row.frameSize;
        bitRate = row.bitRate;
        coding = *row.coding;
        width = displayWidth = 720;
        height = row.storedHeight;
        displayHeight = row.displayHeight;
        horizontalOffset = 0;
        verticalOffset = row.storedHeight - row.displayHeight;
        displayAspectRatio = MxfRational(4, 3);
        sampleRate = row.rate;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfD10PictureEssence::SetCoding(const MxfUL& c) {
    for (const D10Row& row : kD10Rows) {
        if (!row.coding->Matches(c)) continue;
        SetVideoFormat(row.format);
        coding = c;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfD10PictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                         CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    unsigned storedHeight = 0, shownHeight = 0;
    int yOffset = 0, line2 = 0;
    const uint32_t f = videoFormat;
    if (f == FourCharCode("mx3n") || f == FourCharCode("mx4n") || f == FourCharCode("mx5n")) {
        storedHeight = 256;
        shownHeight = 243;
        yOffset = 13;
        line2 = 270;
    } else if (f == FourCharCode("mx3p") || f == FourCharCode("mx4p") || f == FourCharCode("mx5p")) {
        storedHeight = 304;
        shownHeight = 288;
        yOffset = 16;
        line2 = 320;
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    auto* d = new CMxfCdciPictureEssenceDescriptor();
    descriptor = d;
    subs = nullptr;
    Builder b;
    b << d->Initialize() << d->SetSampleRate(GetFrameRate()) << d->SetSignalStandard(1)
      << d->SetFrameLayout(1) << d->SetStoredHeight(storedHeight) << d->SetDisplayHeight(shownHeight)
      << d->SetDisplayYOffset(yOffset) << d->SetStoredWidth(720) << d->SetStoredF2Offset(0)
      << d->SetSampledWidth(720) << d->SetSampledHeight(storedHeight) << d->SetSampledXOffset(0)
      << d->SetSampledYOffset(0) << d->SetDisplayWidth(720) << d->SetDisplayXOffset(0)
      << d->SetDisplayF2Offset(0) << d->AddVideoLine(7) << d->AddVideoLine(line2)
      << d->SetDisplayAspectRatio(displayAspectRatio);
    AddAfd(b, d, activeFormatDescriptor);
    b << d->SetTransferCharacteristic(ITU_BT709_TRANSFER_CHARACTERISTIC) << d->SetImageAlignmentOffset(0)
      << d->SetImageStartOffset(0) << d->SetImageEndOffset(0) << d->SetFieldDominance(1)
      << d->SetPictureEssenceCoding(coding) << d->SetComponentDepth(8) << d->SetHorizontalSubsampling(2)
      << d->SetVerticalSubsampling(1) << d->SetColorSiting(4) << d->SetReversedByteOrder(false)
      << d->SetPaddingBits(0);
    AddLevels(b, d, 8);
    if (b.result < 0) return b.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

int CMxfD10PictureEssence::EncodeElement(CMxfPictureSample* sample, CMxfElement* element) {
    if (sample == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> source(sample->GetBuffer());
    int n = sample->GetLength();
    if (source == nullptr || n < 16 || source->GetLength() < n)
        return n < 16 ? RESULT_END_OF_STREAM : RESULT_NULL_POINTER;
    const unsigned char* bytes = source->GetData();
    MxfUL label(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    if (MXF_GC_D10_PICTURE_ELEMENT.Matches(label)) {
        // A whole picture element: its value is the frame.
        CMemoryStream stream(n - 16, const_cast<unsigned char*>(bytes + 16));
        int64_t m = 0;
        const int read = CMxfObject::ReadLength(&stream, m);
        if (read < 0) return read;
        if (m > frameSize) return RESULT_ERROR;
        const int header = 16 + read;
        if (m > n - header) return RESULT_END_OF_STREAM;
        bytes += header;
        n = static_cast<int>(m);
    }
    const int size = pad ? frameSize : n;
    if (n > size) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> frame(new CByteArray(size));
    unsigned char* out = frame->GetData();
    if (n > 0) std::memcpy(out, bytes, static_cast<size_t>(n));
    if (size > n) std::memset(out + n, 0, static_cast<size_t>(size - n));
    element->SetBuffer(frame);
    return RESULT_OK;
}

int CMxfD10PictureEssence::DecodeElement(CMxfElement*, CMxfPictureSample*) {
    return RESULT_NOT_IMPLEMENTED;
}

// ---- VC-3 and DNxHD

namespace {

struct Vc3Row {
    uint32_t id;
    int frameSize;
    int width, height;
    uint32_t hs, vs;
    uint8_t layout;
    const MxfUL* coding;
};

const Vc3Row kVc3Rows[] = {
    {1235, 917504, 1920, 1080, 2, 1, 0, &VC3_10_1080P_PICTURE_CODING},
    {1237, 606208, 1920, 1080, 2, 1, 0, &VC3_8S_1080P_PICTURE_CODING},
    {1238, 917504, 1920, 1080, 2, 1, 0, &VC3_8H_1080P_PICTURE_CODING},
    {1241, 917504, 1920, 1080, 2, 1, 1, &VC3_10_1080I_PICTURE_CODING},
    {1242, 606208, 1920, 1080, 2, 1, 1, &VC3_8S_1080I_PICTURE_CODING},
    {1243, 917504, 1920, 1080, 2, 1, 1, &VC3_8H_1080I_PICTURE_CODING},
    {1244, 606208, 1440, 1080, 2, 1, 1, &VC3_8S_TR_1080I_PICTURE_CODING},
    {1250, 458752, 1280, 720, 2, 1, 0, &VC3_10_720P_PICTURE_CODING},
    {1251, 458752, 1280, 720, 2, 1, 0, &VC3_8H_720P_PICTURE_CODING},
    {1252, 303104, 1280, 720, 2, 1, 0, &VC3_8S_720P_PICTURE_CODING},
    {1253, 188416, 1920, 1080, 2, 1, 0, &VC3_8L_1080P_PICTURE_CODING},
    {1256, 1835008, 1920, 1080, 1, 1, 0, &VC3_10_1080P_444_PICTURE_CODING},
    {1258, 212992, 960, 720, 2, 1, 0, &VC3_8L_TR_720P_PICTURE_CODING},
    {1259, 417792, 1440, 1080, 2, 1, 0, &VC3_8L_TR_1080P_PICTURE_CODING},
    {1260, 417792, 1440, 1080, 2, 1, 1, &VC3_8L_TR_1080I_PICTURE_CODING},
};

const Vc3Row* FindVc3(uint32_t id) {
    for (const Vc3Row& row : kVc3Rows)
        if (row.id == id) return &row;
    return nullptr;
}

} // namespace

CMxfVc3PictureEssence::CMxfVc3PictureEssence() : CMxfVc3PictureEssence(MxfUL()) {}

CMxfVc3PictureEssence::CMxfVc3PictureEssence(const MxfUL& value) : CMxfConstantPictureEssence(value) {
    videoFormat = kAvdn;
    displayAspectRatio = MxfRational(16, 9);
    horizontalSubsampling = 2;
    verticalSubsampling = 1;
}

int CMxfVc3PictureEssence::SetEssenceCompression(uint32_t id) {
    const Vc3Row* row = FindVc3(id);
    if (row == nullptr) return RESULT_NOT_SUPPORTED;
    compression = id;
    frameSize = row->frameSize;
    width = displayWidth = row->width;
    height = displayHeight = row->height;
    horizontalSubsampling = row->hs;
    verticalSubsampling = row->vs;
    frameLayout = row->layout;
    coding = *row->coding;
    return RESULT_OK;
}

int CMxfVc3PictureEssence::SetCoding(const MxfUL& c) {
    if (DNXHD_PICTURE_CODING.Matches(c)) return RESULT_OK;
    MxfUL adjusted = c;
    adjusted.SetByte(8, VC3_10_1080P_PICTURE_CODING.GetByte(8));
    for (const Vc3Row& row : kVc3Rows) {
        if (!row.coding->Matches(adjusted)) continue;
        SetEssenceCompression(row.id);
        coding = adjusted;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfVc3PictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                         CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subs) {
    Builder b;
    subs = nullptr;
    if (compression == 1256) {
        auto* d = new CMxfRgbaPictureEssenceDescriptor();
        descriptor = d;
        b << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetSignalStandard(4)
          << d->SetFrameLayout(0) << d->SetStoredWidth(1920) << d->SetStoredHeight(1080)
          << d->SetDisplayWidth(1920) << d->SetDisplayHeight(1080) << d->AddVideoLine(1) << d->AddVideoLine(0)
          << d->SetDisplayAspectRatio(displayAspectRatio);
        AddAfd(b, d, activeFormatDescriptor);
        b << d->SetTransferCharacteristic(ITU_BT709_TRANSFER_CHARACTERISTIC)
          << d->SetPictureEssenceCoding(coding);
    } else {
        struct Layout {
            uint8_t signal, layout;
            unsigned sw, sh, dw, dh;
            int line2;
        } l{};
        switch (compression) {
        case 1235:
        case 1237:
        case 1238:
        case 1253:
            l = {4, 0, 1920, 1080, 1920, 1080, 0};
            break;
        case 1241:
        case 1242:
        case 1243:
            l = {4, 1, 1920, 540, 1920, 540, 541};
            break;
        case 1244:
        case 1260:
            l = {4, 1, 1440, 540, 1920, 540, 541};
            break;
        case 1250:
        case 1251:
        case 1252:
            l = {5, 0, 1280, 720, 1280, 720, 0};
            break;
        case 1258:
            l = {5, 0, 960, 720, 1280, 720, 0};
            break;
        case 1259:
            l = {4, 0, 1440, 1080, 1920, 1080, 0};
            break;
        default:
            return RESULT_NOT_SUPPORTED;
        }
        const bool tenBit = compression == 1235 || compression == 1241 || compression == 1250;
        auto* d = new CMxfCdciPictureEssenceDescriptor();
        descriptor = d;
        b << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetComponentDepth(tenBit ? 10 : 8);
        AddLevels(b, d, tenBit ? 10 : 8);
        b << d->SetSignalStandard(l.signal) << d->SetFrameLayout(l.layout) << d->SetStoredWidth(l.sw)
          << d->SetStoredHeight(l.sh) << d->SetDisplayWidth(l.dw) << d->SetDisplayHeight(l.dh)
          << d->AddVideoLine(1) << d->AddVideoLine(l.line2) << d->SetDisplayAspectRatio(displayAspectRatio);
        AddAfd(b, d, activeFormatDescriptor);
        b << d->SetTransferCharacteristic(ITU_BT709_TRANSFER_CHARACTERISTIC)
          << d->SetPictureEssenceCoding(coding) << d->SetHorizontalSubsampling(horizontalSubsampling)
          << d->SetVerticalSubsampling(verticalSubsampling) << d->SetColorSiting(4)
          << d->SetReversedByteOrder(false) << d->SetPaddingBits(0);
    }
    if (b.result < 0) return b.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

CMxfDnxHdPictureEssence::CMxfDnxHdPictureEssence() : CMxfVc3PictureEssence(DNXHD_PICTURE_CODING) {}

int CMxfDnxHdPictureEssence::SetCoding(const MxfUL& c) {
    return DNXHD_PICTURE_CODING.Matches(c) ? RESULT_OK : RESULT_NOT_SUPPORTED;
}

int CMxfDnxHdPictureEssence::SetEssenceCompression(uint32_t id) {
    const MxfUL keep = coding;
    const int result = CMxfVc3PictureEssence::SetEssenceCompression(id);
    coding = keep; // the legacy label names no compression
    return result;
}

// ---- AVC-Intra

namespace {

struct AvcIntraRow {
    uint32_t format;
    int frameSize;
    uint32_t bitRate;
    int width, height;
    uint32_t hs, vs;
    MxfRational rate;
    uint8_t layout, dominance;
    const MxfUL* coding;
};

const AvcIntraRow kAvcIntraRows[] = {
    {FourCharCode("ai56"),
     232960,
     50000000,
     1440,
     1080,
     2,
     2,
     {30000, 1001},
     1,
     1,
     &AVC_INTRA_50_1080I60_PICTURE_CODING},
    {FourCharCode("ai55"),
     281088,
     50000000,
     1440,
     1080,
     2,
     2,
     {25, 1},
     1,
     1,
     &AVC_INTRA_50_1080I50_PICTURE_CODING},
    {FourCharCode("ai53"),
     232960,
     50000000,
     1440,
     1080,
     2,
     2,
     {30000, 1001},
     0,
     0,
     &AVC_INTRA_50_1080P30_PICTURE_CODING},
    {FourCharCode("ai52"),
     281088,
     50000000,
     1440,
     1080,
     2,
     2,
     {25, 1},
     0,
     0,
     &AVC_INTRA_50_1080P25_PICTURE_CODING},
    {FourCharCode("ai5p"),
     116736,
     50000000,
     960,
     720,
     2,
     2,
     {60000, 1001},
     0,
     0,
     &AVC_INTRA_50_720P60_PICTURE_CODING},
    {FourCharCode("ai5q"),
     140800,
     50000000,
     960,
     720,
     2,
     2,
     {50, 1},
     0,
     0,
     &AVC_INTRA_50_720P50_PICTURE_CODING},
    {FourCharCode("ai16"),
     472576,
     100000000,
     1920,
     1080,
     2,
     1,
     {30000, 1001},
     1,
     1,
     &AVC_INTRA_100_1080I60_PICTURE_CODING},
    {FourCharCode("ai15"),
     568832,
     100000000,
     1920,
     1080,
     2,
     1,
     {25, 1},
     1,
     1,
     &AVC_INTRA_100_1080I50_PICTURE_CODING},
    {FourCharCode("ai13"),
     472576,
     100000000,
     1920,
     1080,
     2,
     1,
     {30000, 1001},
     0,
     0,
     &AVC_INTRA_100_1080P30_PICTURE_CODING},
    {FourCharCode("ai12"),
     568832,
     100000000,
     1920,
     1080,
     2,
     1,
     {25, 1},
     0,
     0,
     &AVC_INTRA_100_1080P25_PICTURE_CODING},
    {FourCharCode("ai1p"),
     236544,
     100000000,
     1280,
     720,
     2,
     1,
     {60000, 1001},
     0,
     0,
     &AVC_INTRA_100_720P60_PICTURE_CODING},
    {FourCharCode("ai1q"),
     284672,
     100000000,
     1280,
     720,
     2,
     1,
     {50, 1},
     0,
     0,
     &AVC_INTRA_100_720P50_PICTURE_CODING},
};

} // namespace

CMxfAvcIntraPictureEssence::CMxfAvcIntraPictureEssence() {
    displayAspectRatio = MxfRational(16, 9);
}

int CMxfAvcIntraPictureEssence::SetVideoFormat(uint32_t format) {
    for (const AvcIntraRow& row : kAvcIntraRows) {
        if (row.format != format) continue;
        videoFormat = row.format;
        coding = *row.coding;
        frameSize = row.frameSize;
        bitRate = row.bitRate;
        width = displayWidth = row.width;
        height = displayHeight = row.height;
        horizontalSubsampling = row.hs;
        verticalSubsampling = row.vs;
        sampleRate = row.rate;
        frameLayout = row.layout;
        fieldDominance = row.dominance;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfAvcIntraPictureEssence::SetCoding(const MxfUL& c) {
    for (const AvcIntraRow& row : kAvcIntraRows) {
        if (!row.coding->Matches(c)) continue;
        SetVideoFormat(row.format);
        coding = c;
        return RESULT_OK;
    }
    return RESULT_NOT_SUPPORTED;
}

int CMxfAvcIntraPictureEssence::NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                                              CMxfFileDescriptor*& descriptor,
                                              CList<CMxfSubDescriptor>*& subs) {
    struct Layout {
        uint8_t signal, layout, dominance;
        unsigned sw, sh, dw, dh;
        int line1, line2;
    } l{};
    const uint32_t f = videoFormat;
    if (f == FourCharCode("ai12") || f == FourCharCode("ai13"))
        l = {4, 0, 0, 1920, 1080, 1920, 1080, 1, 0};
    else if (f == FourCharCode("ai15") || f == FourCharCode("ai16"))
        l = {4, 1, 1, 1920, 540, 1920, 540, 21, 584};
    else if (f == FourCharCode("ai1p") || f == FourCharCode("ai1q"))
        l = {5, 0, 0, 1280, 720, 1280, 720, 1, 0};
    else if (f == FourCharCode("ai52") || f == FourCharCode("ai53"))
        l = {4, 0, 0, 1440, 1080, 1920, 1080, 1, 0};
    else if (f == FourCharCode("ai55") || f == FourCharCode("ai56"))
        l = {4, 1, 1, 1440, 540, 1920, 540, 21, 584};
    else if (f == FourCharCode("ai5p") || f == FourCharCode("ai5q"))
        l = {5, 0, 0, 960, 720, 1280, 720, 1, 0};
    else
        return RESULT_NOT_SUPPORTED;
    auto* d = new CMxfMpegVideoEssenceDescriptor();
    descriptor = d;
    subs = nullptr;
    Builder b;
    if (primer != nullptr) b << d->AddLocalTags(primer);
    b << d->Initialize() << d->SetSampleRate(sampleRate) << d->SetDisplayAspectRatio(displayAspectRatio)
      << d->SetPictureEssenceCoding(coding) << d->SetSignalStandard(l.signal) << d->SetFrameLayout(l.layout);
    if (l.layout == 1) b << d->SetFieldDominance(l.dominance);
    b << d->SetStoredWidth(l.sw) << d->SetStoredHeight(l.sh) << d->SetSampledWidth(l.sw)
      << d->SetSampledHeight(l.sh) << d->SetDisplayWidth(l.dw) << d->SetDisplayHeight(l.dh);
    if (f == FourCharCode("ai12") || f == FourCharCode("ai13")) b << d->SetDisplayF2Offset(0);
    b << d->AddVideoLine(l.line1) << d->AddVideoLine(l.line2);
    AddAfd(b, d, activeFormatDescriptor);
    b << d->SetComponentDepth(10) << d->SetHorizontalSubsampling(horizontalSubsampling)
      << d->SetVerticalSubsampling(verticalSubsampling) << d->SetBitRate(bitRate);
    if (b.result < 0) return b.result;
    return CMxfEssence::NewDescriptor(timestamp, primer, descriptor, subs);
}

} // namespace Orvelle::Kiv
