#include "Media/Asset/CVideoAssetSample.h"

#include "Console.h"
#include "Media/CCoreVideoSurface.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "RObject.h"

#include <cstring>
#include "ObjectReferences.h"
#include "Rational.h"
#include "Rectangle.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

namespace Orvelle::Kiv {

namespace {

// The pixel-buffer format of a frame format; 0 for none.
uint32_t PixelFormatOf(uint32_t format) {
    switch (format) {
    case FourCharCode("24BG"):
        return 24;
    case FourCharCode("BGRA"):
    case FourCharCode("v210"):
    case FourCharCode("v410"):
    case FourCharCode("y416"):
        return format;
    case FourCharCode("UYVY"):
        return FourCharCode("2vuy");
    default:
        return 0;
    }
}

} // namespace

CVideoAssetSample::~CVideoAssetSample() {
    pxBufferRelease(pixelBuffer);
    ReleaseReference(videoSample);
    ReleaseReference(properties);
}

int CVideoAssetSample::SetVideoSample(CVideoProperties* videoProperties, CVideoSample* sample, int number,
                                      int index, bool passThru) {
    const int64_t scale = videoProperties != nullptr ? videoProperties->GetTimeScale() : 0;
    const int64_t at = sample != nullptr ? sample->GetCompositionTime() : 0;
    SetTime(scale >= 1 ? static_cast<double>(at) / static_cast<double>(scale) : static_cast<double>(at));
    SetTrackIndex(index);
    SetFormat(videoProperties != nullptr ? videoProperties->GetFormat() : 0);
    frameNumber = number;
    CVideoProperties* heldProperties = AddReference(videoProperties);
    ReleaseReference(properties);
    properties = heldProperties;
    CVideoSample* heldSample = AddReference(sample);
    ReleaseReference(videoSample);
    videoSample = heldSample;
    pxBufferRelease(pixelBuffer);
    pixelBuffer = nullptr;
    if (passThru) return 0;
    RObject<CMediaSampleDataReference> data(sample != nullptr ? sample->GetDataReference() : nullptr);
    if (data == nullptr) {
        Console::SystemLog(1, "CVideoAssetSample::SetVideoSample: passing back empty frame\n");
        return 0;
    }
    if (data->IsType(FourCharCode("cvib"))) {
        pixelBuffer = static_cast<CCVImageBufferDataReference*>(data.ObjectPointer())->GetBuffer();
        return 0;
    }
    if (data->IsType(FourCharCode("gsdr"))) {
        // Only a surface over a platform buffer has one to hand on.
        RObject<CGraphicsSurface> surface(
            static_cast<CGraphicsSurfaceDataReference*>(data.ObjectPointer())->GetSurface());
        if (auto* video = dynamic_cast<CCoreVideoSurface*>(surface.ObjectPointer()))
            pixelBuffer = video->GetPixelBuffer();
        return 0;
    }
    const uint32_t format = GetFormat();
    const uint32_t pixelFormat = PixelFormatOf(format);
    if (pixelFormat == 0) {
        const char code[5] = {static_cast<char>(format >> 24), static_cast<char>(format >> 16),
                              static_cast<char>(format >> 8), static_cast<char>(format), 0};
        Console::SystemLog(1, "CVideoAssetSample::SetVideoSample: unexpected format '%s'\n", code);
        return 0;
    }
    return CCVImageBufferDataReference::CreateCVImageBufferRef(pixelBuffer, sample, videoProperties,
                                                               pixelFormat);
}

const char* CVideoAssetSample::ColorSpaceForCode(uint32_t code) {
    switch (code) {
    case FourCharCode("n601"):
        return "Composite NTSC";
    case FourCharCode("p601"):
        return "Composite PAL";
    case FourCharCode("r709"):
        return "HDTV";
    case FourCharCode("sRGB"):
        return "sRGB IEC61966-2.1";
    default:
        return nullptr;
    }
}

void CVideoAssetSample::AssignColorSpace(const char* space) {
    if (space == nullptr || pixelBuffer == nullptr) return;
    pxBufferSetAttachment(pixelBuffer, ColorSpaceKey, space, strlen(space), pxAttachmentShouldPropagate);
}

void CVideoAssetSample::SetPixelAspectRatio(const CVideoProperties* videoProperties) {
    if (videoProperties == nullptr || pixelBuffer == nullptr) return;
    const Rational<int> ratio = videoProperties->GetPixelAspectRatio();
    if (ratio.numerator == ratio.denominator) return;
    const int32_t spacing[2] = {ratio.numerator, ratio.denominator};
    pxBufferSetAttachment(pixelBuffer, PixelAspectRatioKey, spacing, sizeof spacing,
                          pxAttachmentShouldPropagate);
}

int CVideoAssetSample::SetCleanAperture(const CVideoProperties* videoProperties) {
    if (videoProperties == nullptr) return RESULT_NULL_POINTER;
    const Rectangle<int> insets = videoProperties->GetCleanAperture();
    if (insets.top == 0 && insets.bottom == 0 && insets.left == 0 && insets.right == 0) return 0;
    // Like the other attachments: nothing to attach to is no failure.
    if (pixelBuffer == nullptr) return 0;
    const int32_t aperture[4] = {videoProperties->GetWidth() - insets.left - insets.right,
                                 videoProperties->GetHeight() - insets.top - insets.bottom,
                                 insets.left - (insets.left + insets.right) / 2,
                                 insets.top - (insets.top + insets.bottom) / 2};
    const int result = pxBufferSetAttachment(pixelBuffer, CleanApertureKey, aperture, sizeof aperture,
                                             pxAttachmentShouldPropagate);
    return result < 0 ? RESULT_NULL_POINTER : 0;
}

pxBuffer* CVideoAssetSample::GetPixelBuffer() const {
    return pixelBuffer != nullptr ? pxBufferRetain(pixelBuffer) : nullptr;
}

int CVideoAssetSample::GetVideoSample(CVideoSample*& out) const {
    out = AddReference(videoSample);
    return 0;
}

int64_t CVideoAssetSample::GetTime() const {
    return videoSample != nullptr ? videoSample->GetCompositionTime() : 0;
}

int64_t CVideoAssetSample::GetDuration() const {
    return videoSample != nullptr ? videoSample->GetDuration() : 0;
}

CVideoProperties* CVideoAssetSample::GetProperties() const {
    return AddReference(properties);
}

int CVideoAssetSample::GetTimeCode(CTimeCode& timeCode) const {
    RObject<CMetadata> metadata(videoSample != nullptr ? videoSample->GetMetadata() : nullptr);
    return GetTimeCode(timeCode, properties, metadata);
}

int CVideoAssetSample::GetTimeCode(CTimeCode& timeCode, const CVideoProperties* videoProperties,
                                   CMetadata* metadata) {
    if (videoProperties == nullptr || metadata == nullptr) return RESULT_NULL_POINTER;
    const int64_t scale = videoProperties->GetTimeScale();
    const int64_t duration = videoProperties->GetFrameDuration();
    const int rate =
        duration > 0 ? static_cast<int>(static_cast<double>(scale) / static_cast<double>(duration) + 0.5) : 0;
    for (uint32_t type : {FourCharCode("vtc1"), FourCharCode("vtc2"), FourCharCode("ltc ")}) {
        RObject<CMetadataElement> element(metadata->GetElement(type));
        if (element == nullptr) continue;
        uint8_t hours = 0;
        uint8_t minutes = 0;
        uint8_t seconds = 0;
        uint8_t frames = 0;
        static_cast<CTimeCodeMetadata*>(element.ObjectPointer())
            ->GetTimeCode(hours, minutes, seconds, frames);
        const bool drop = (frames & 0x40) != 0;
        CTimeCode::TimeCodeTime digits{
            CTimeCode::DecimalToBinary(hours & 0x3F), CTimeCode::DecimalToBinary(minutes & 0x7F),
            CTimeCode::DecimalToBinary(seconds & 0x7F), CTimeCode::DecimalToBinary(frames & 0x3F)};
        timeCode.Initialize(scale, duration, rate, drop);
        timeCode.FromTime(&digits);
        return 0;
    }
    RObject<CMetadataElement> movie(metadata->GetElement(CMovTimeCodeMetadata::TypeId));
    if (movie == nullptr) return RESULT_NOT_SUPPORTED;
    timeCode = static_cast<CMovTimeCodeMetadata*>(movie.ObjectPointer())->GetTimeCode();
    return 0;
}

void CreateVideoAssetSample(RObject<CVideoAssetSample>& sample) {
    // Made before the handle is touched: a failure leaves it as it was.
    try {
        sample = new CVideoAssetSample();
    } catch (...) {
    }
}

} // namespace Orvelle::Kiv
