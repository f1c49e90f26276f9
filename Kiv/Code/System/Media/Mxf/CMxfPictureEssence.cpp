#include "Media/Mxf/CMxfPictureEssence.h"

#include "CByteArray.h"
#include "Console.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <numeric>

namespace Orvelle::Kiv {

namespace {

// SD rasters with extra lines count as their active height.
int ActiveHeight(int width, int height) {
    if (width == 704 || width == 720) {
        if (height == 486 || height == 512) return 480;
        if (height == 608) return 576;
    }
    return height;
}

} // namespace

CMxfPictureSample::CMxfPictureSample() = default;

CMxfPictureSample::CMxfPictureSample(const CTimeCode& code, int type, int8_t offset, int length,
                                     CByteArray* buffer)
    : CMxfSample(length, buffer), timeCode(code), pictureType(type), displayOffset(offset) {}

CMxfPictureEssence::CMxfPictureEssence(const MxfUL& value)
    : coding(value), transferCharacteristic(ITU_BT470_TRANSFER_CHARACTERISTIC) {}

int CMxfPictureEssence::SetCoding(const MxfUL&) {
    return RESULT_OK;
}

int CMxfPictureEssence::SetVideoFormat(uint32_t) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetSignalStandard(uint8_t) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetFrameLayout(uint8_t) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetFieldDominance(uint8_t) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetWidth(int) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetHeight(int) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetDisplayWidth(int) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetDisplayHeight(int) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetHorizontalOffset(int) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetVerticalOffset(int) {
    return RESULT_OK;
}
int CMxfPictureEssence::SetDisplayAspectRatio(MxfRational) {
    return RESULT_OK;
}

MxfRational CMxfPictureEssence::GetFrameRate() {
    return sampleRate;
}

int CMxfPictureEssence::SetFrameRate(MxfRational rate) {
    return SetSampleRate(rate);
}

int64_t CMxfPictureEssence::GetBitRate() {
    return bitRate;
}

int CMxfPictureEssence::SetBitRate(int64_t rate) {
    if (rate < 0 || rate > int64_t{UINT32_MAX}) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bitRate = static_cast<uint32_t>(rate);
    return RESULT_OK;
}

uint16_t CMxfPictureEssence::GetMaxGopLength() {
    return maxGopLength;
}

int CMxfPictureEssence::SetMaxGopLength(uint16_t value) {
    maxGopLength = value;
    return RESULT_OK;
}

uint8_t CMxfPictureEssence::GetProfileAndLevel() {
    return profileAndLevel;
}

int CMxfPictureEssence::SetProfileAndLevel(uint8_t value) {
    profileAndLevel = value;
    return RESULT_OK;
}

uint32_t CMxfPictureEssence::GetEssenceCompression() {
    return 0;
}

int CMxfPictureEssence::SetEssenceCompression(uint32_t) {
    return RESULT_OK;
}

int CMxfPictureEssence::GetFrameSize() {
    return 0;
}

int CMxfPictureEssence::DecodeElement(CMxfElement* element, CMxfPictureSample* sample) {
    if (element == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes(element->GetBuffer());
    return sample->SetBuffer(static_cast<int>(element->GetLength()), bytes);
}

int CMxfPictureEssence::EncodeElement(CMxfPictureSample* sample, CMxfElement* element) {
    if (element == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes(sample->GetBuffer());
    return element->SetBuffer(sample->GetLength(), bytes);
}

int CMxfPictureEssence::SetDisplayAspectRatio(int w, int h, Rational<int> pixel) {
    int64_t n = int64_t{w} * pixel.numerator;
    int64_t d = int64_t{ActiveHeight(w, h)} * pixel.denominator;
    const int64_t g = std::gcd(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    return SetDisplayAspectRatio(MxfRational(static_cast<int>(n), static_cast<int>(d)));
}

Rational<int> CMxfPictureEssence::GetPixelAspectRatio() const {
    int64_t n = int64_t{ActiveHeight(width, height)} * displayAspectRatio.numerator;
    int64_t d = int64_t{width} * displayAspectRatio.denominator;
    if (n >= 2) {
        const int64_t g = std::gcd(n, d);
        if (g > 1) {
            n /= g;
            d /= g;
        }
    }
    return Rational<int>(static_cast<int>(n), static_cast<int>(d));
}

int CMxfPictureEssence::SetDescriptor(CMxfFileDescriptor* descriptor) {
    if (descriptor == nullptr) return RESULT_ARGUMENT_NULL;
    const bool mpeg = descriptor->IsType(CMxfMpegVideoEssenceDescriptor::kType);
    const bool cdci = mpeg || descriptor->IsType(CMxfCdciPictureEssenceDescriptor::kType);
    if (!cdci && !descriptor->IsType(CMxfRgbaPictureEssenceDescriptor::kType) &&
        !descriptor->IsType(CMxfGenericPictureEssenceDescriptor::kFamilyType)) {
        char text[48];
        Console::SystemLog(1, "CMxfPictureEssence::SetDescriptor: unsupported essence descriptor %s\n",
                           descriptor->GetKey().ToString(text, sizeof text));
        return RESULT_NOT_SUPPORTED;
    }
    auto* d = static_cast<CMxfGenericPictureEssenceDescriptor*>(descriptor);
    int result = RESULT_OK;
    auto step = [&result](int r) {
        if (result >= 0 && r < 0) result = r;
        return result >= 0;
    };

    MxfUL label = coding;
    if (!step(d->GetPictureEssenceCoding(label)) || !step(SetCoding(label))) return result;
    if (!step(d->GetSignalStandard(signalStandard))) return result;
    MxfRational rate(30000, 1001);
    if (!step(d->GetSampleRate(rate)) || !step(SetSampleRate(rate))) return result;
    uint8_t layout = 255;
    if (!step(d->GetFrameLayout(layout)) || !step(SetFrameLayout(layout))) return result;

    uint8_t dominance = 1;
    if (frameLayout == 1) {
        int l1 = 0, l2 = 0;
        d->GetVideoLine(0, l1);
        d->GetVideoLine(1, l2);
        if (l1 > 0 && l2 > 0) dominance = (l1 % 2) == (l2 % 2) ? 2 : 1;
    }
    if (!step(d->GetFieldDominance(dominance)) || !step(SetFieldDominance(dominance))) return result;

    unsigned int w = 0, h = 0;
    if (!step(d->GetStoredWidth(w)) || !step(d->GetStoredHeight(h))) return result;
    unsigned int dw = w, dh = h;
    int dx = 0, dy = 0;
    if (!step(d->GetDisplayWidth(dw)) || !step(d->GetDisplayHeight(dh)) || !step(d->GetDisplayXOffset(dx)) ||
        !step(d->GetDisplayYOffset(dy)))
        return result;
    int W = static_cast<int>(w), H = static_cast<int>(h), DW = static_cast<int>(dw),
        DH = static_cast<int>(dh);
    if (frameLayout == 1) {
        // Heights that look like field heights become frame heights.
        if (2 * H < W) H *= 2;
        if (2 * DH < DW) DH *= 2;
        dy *= 2;
    }
    if (W == 720) {
        DW = 720;
        dx = 0;
        switch (H) {
        case 480:
            DH = 480;
            dy = 0;
            break;
        case 512:
            if (DH == 486) {
                dy = 26;
            } else if (DH == 480) {
                dy = 30;
            } else {
                DH = 512;
                dy = 0;
            }
            break;
        case 576:
            DH = 576;
            dy = 0;
            break;
        case 608:
            if (DH == 576) {
                dy = 32;
            } else {
                DH = 608;
                dy = 0;
            }
            break;
        case 1088:
            H = 1080;
            break;
        default:
            break;
        }
    } else if (H == 1088) {
        H = 1080;
    }
    if (!step(SetWidth(W)) || !step(SetHeight(H)) || !step(SetDisplayWidth(DW)) ||
        !step(SetDisplayHeight(DH)) || !step(SetHorizontalOffset(dx)) || !step(SetVerticalOffset(dy)))
        return result;
    MxfRational aspect(4, 3);
    if (!step(d->GetDisplayAspectRatio(aspect)) || !step(SetDisplayAspectRatio(aspect))) return result;
    if (!step(d->GetActiveFormatDescriptor(activeFormatDescriptor)) ||
        !step(d->GetTransferCharacteristic(transferCharacteristic)) ||
        !step(d->GetCodingEquations(codingEquations)) || !step(d->GetColorPrimaries(colorPrimaries)))
        return result;

    if (cdci) {
        auto* c = static_cast<CMxfCdciPictureEssenceDescriptor*>(descriptor);
        if (!step(c->GetComponentDepth(componentDepth)) ||
            !step(c->GetHorizontalSubsampling(horizontalSubsampling)) ||
            !step(c->GetVerticalSubsampling(verticalSubsampling)))
            return result;
    }
    if (mpeg && !step(static_cast<CMxfMpegVideoEssenceDescriptor*>(descriptor)->GetBitRate(bitRate)))
        return result;
    return CMxfEssence::SetDescriptor(descriptor);
}

int64_t CMxfConstantPictureEssence::GetBitRate() {
    if (sampleRate.denominator == 0) return 0;
    return int64_t{frameSize} * sampleRate.numerator / sampleRate.denominator * 8;
}

} // namespace Orvelle::Kiv
