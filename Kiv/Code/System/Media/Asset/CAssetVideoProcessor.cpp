#include "Media/Asset/CAssetVideoProcessor.h"

#include "CByteArray.h"
#include "CValueList.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CSubtitleSample.h"
#include "Media/Subtitle/SubtitleGraphics.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "Media/CMetadata.h"
#include "RObject.h"
#include "Result.h"
#include "ipp/pkCopy.h"
#include "ipp/pkFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

int RoundHalfAway(double value) {
    return static_cast<int>(std::llround(value));
}

// A new picture over a fresh buffer of height rows of stride bytes, with the
// metadata of the picture it was made from.
int NewPicture(const CVideoSample* from, int stride, int height, CVideoSample*& out, unsigned char*& pixels) {
    out = nullptr;
    pixels = nullptr;
    const int64_t length = int64_t{stride} * height;
    if (stride <= 0 || height <= 0 || length > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(length)));
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, stride));
    out = new CVideoSample(0, 0, 0);
    int result = CAssetVideoProcessor::CopyMetadata(from, out);
    if (result >= 0) result = out->SetDataReference(reference);
    if (result < 0) {
        out->Release();
        out = nullptr;
        return result;
    }
    pixels = bytes->GetData();
    return 0;
}

} // namespace

// --- parameters and queue ---

CAssetVideoProcessor::CAssetVideoProcessor() : CObject(0) {}

CAssetVideoProcessor::~CAssetVideoProcessor() {
    for (CVideoSample* picture : queue)
        picture->Release();
    if (formatConverter != nullptr) formatConverter->End();
    ReleaseReference(formatConverter);
    ReleaseReference(subtitle);
    ReleaseReference(outputProperties);
    ReleaseReference(inputProperties);
}

int CAssetVideoProcessor::SetInputProperties(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_NULL_POINTER;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (properties->GetWidth() <= 0 || properties->GetHeight() <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    ReleaseReference(inputProperties);
    inputProperties = new CVideoProperties(properties);
    return 0;
}

CVideoProperties* CAssetVideoProcessor::GetInputProperties() const {
    return AddReference(inputProperties);
}

CVideoProperties* CAssetVideoProcessor::GetOutputProperties() const {
    return AddReference(outputProperties);
}

#define KIV_SETTER_GUARD                                                                                     \
    if (begun) return RESULT_BAD_ORDER_ERROR

int CAssetVideoProcessor::SetDeinterlacingMode(int mode) {
    KIV_SETTER_GUARD;
    deinterlacingMode = mode;
    return 0;
}

int CAssetVideoProcessor::GetDeinterlacingMode(int& mode) const {
    mode = deinterlacingMode;
    return 0;
}

int CAssetVideoProcessor::SetProcessingMode(int mode) {
    KIV_SETTER_GUARD;
    processingMode = mode;
    return 0;
}

int CAssetVideoProcessor::GetProcessingMode(int& mode) const {
    mode = processingMode;
    return 0;
}

int CAssetVideoProcessor::ForceFormatConversion(bool value) {
    KIV_SETTER_GUARD;
    forceConversion = value;
    return 0;
}

bool CAssetVideoProcessor::FormatConversionIsForced() const {
    return forceConversion && inputProperties != nullptr && inputProperties->GetFormat() != Bgra;
}

int CAssetVideoProcessor::SetTargetFieldOrder(int order) {
    KIV_SETTER_GUARD;
    targetFieldOrder = order;
    return 0;
}

int CAssetVideoProcessor::GetTargetFieldOrder(int& order) const {
    order = targetFieldOrder;
    return 0;
}

int CAssetVideoProcessor::SetTargetFrameRate(int64_t rate, int64_t scale) {
    KIV_SETTER_GUARD;
    targetRate = rate;
    targetScale = scale;
    return 0;
}

int CAssetVideoProcessor::GetTargetFrameRate(int64_t& rate, int64_t& scale) const {
    rate = targetRate;
    scale = targetScale;
    return 0;
}

int CAssetVideoProcessor::SetCrop(Rectangle<int> insets) {
    KIV_SETTER_GUARD;
    if (insets.top < 0 || insets.bottom < 0 || insets.left < 0 || insets.right < 0)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    crop = insets;
    return 0;
}

int CAssetVideoProcessor::GetCrop(Rectangle<int>& insets) const {
    insets = crop;
    return 0;
}

int CAssetVideoProcessor::SetCleanAperture(Rectangle<int> insets) {
    KIV_SETTER_GUARD;
    cleanAperture = insets;
    return 0;
}

int CAssetVideoProcessor::GetCleanAperture(Rectangle<int>& insets) const {
    insets = cleanAperture;
    return 0;
}

int CAssetVideoProcessor::SetRotation(int degrees, bool horizontal, bool vertical) {
    if (degrees % 90 != 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    KIV_SETTER_GUARD;
    rotation = degrees;
    horizontalFlip = horizontal;
    verticalFlip = vertical;
    return 0;
}

int CAssetVideoProcessor::GetRotation(int& degrees, bool& horizontal, bool& vertical) const {
    degrees = rotation;
    horizontal = horizontalFlip;
    vertical = verticalFlip;
    return 0;
}

int CAssetVideoProcessor::SetTargetDimensions(int width, int height) {
    if (width <= 0 || height <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    KIV_SETTER_GUARD;
    targetWidth = width;
    targetHeight = height;
    return 0;
}

int CAssetVideoProcessor::GetTargetDimensions(int& width, int& height) const {
    width = targetWidth;
    height = targetHeight;
    return 0;
}

int CAssetVideoProcessor::SetPreviewDimensions(int width, int height) {
    if (width <= 0 || height <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    KIV_SETTER_GUARD;
    previewWidth = width;
    previewHeight = height;
    return 0;
}

int CAssetVideoProcessor::GetPreviewDimensions(int& width, int& height) const {
    width = previewWidth;
    height = previewHeight;
    return 0;
}

int CAssetVideoProcessor::SetResizeMode(int mode, double red, double green, double blue, double alpha) {
    KIV_SETTER_GUARD;
    resizeMode = mode;
    fill[0] = red;
    fill[1] = green;
    fill[2] = blue;
    fill[3] = alpha;
    return 0;
}

int CAssetVideoProcessor::GetResizeMode(int& mode, double& red, double& green, double& blue,
                                        double& alpha) const {
    mode = resizeMode;
    red = fill[0];
    green = fill[1];
    blue = fill[2];
    alpha = fill[3];
    return 0;
}

#undef KIV_SETTER_GUARD

int CAssetVideoProcessor::SetReinterlacingMode(int) {
    return RESULT_NOT_IMPLEMENTED;
}

int CAssetVideoProcessor::GetReinterlacingMode(int&) const {
    return RESULT_NOT_IMPLEMENTED;
}

int CAssetVideoProcessor::SetSubtitleSample(CSubtitleSample* value) {
    if (value == subtitle) return 0;
    AddReference(value);
    ReleaseReference(subtitle);
    subtitle = value;
    return 0;
}

int CAssetVideoProcessor::ValidateProcessingParameters() const {
    if (inputProperties == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int w = inputProperties->GetWidth();
    const int h = inputProperties->GetHeight();
    if (w <= 0 || h <= 0 || targetWidth <= 0 || targetHeight <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (int64_t{crop.top} + crop.bottom >= h) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (int64_t{crop.left} + crop.right >= w) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return 0;
}

bool CAssetVideoProcessor::HasProcessing() {
    if (deinterlacingMode != 0) return true;
    if (crop.top != 0 || crop.bottom != 0 || crop.left != 0 || crop.right != 0) return true;
    if (inputProperties == nullptr) return true;
    if (inputProperties->GetWidth() != targetWidth || inputProperties->GetHeight() != targetHeight)
        return true;
    if (subtitle != nullptr || rotation != 0 || horizontalFlip || verticalFlip) return true;
    if (processingMode != 0 && processingMode != 1) return false;
    if (previewWidth != 0 && previewWidth != targetWidth) return true;
    if (previewHeight != 0 && previewHeight != targetHeight) return true;
    return cleanAperture.top != 0 || cleanAperture.bottom != 0 || cleanAperture.left != 0 ||
           cleanAperture.right != 0;
}

bool CAssetVideoProcessor::PassesThrough() {
    if (HasProcessing()) return false;
    return !forceConversion || (inputProperties != nullptr && inputProperties->GetFormat() == Bgra);
}

int CAssetVideoProcessor::GetWillPassthroughState(bool* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (!begun) return RESULT_BAD_ORDER_ERROR;
    *value = PassesThrough();
    return 0;
}

int CAssetVideoProcessor::CreateOutputProperties() {
    if (inputProperties == nullptr) return RESULT_BAD_ORDER_ERROR;
    ReleaseReference(outputProperties);
    outputProperties = new CVideoProperties(inputProperties);
    if (PassesThrough()) return 0;
    int result = outputProperties->SetFormat(Bgra);
    if (result >= 0) result = outputProperties->SetWidth(targetWidth);
    if (result >= 0) result = outputProperties->SetHeight(targetHeight);
    if (result >= 0 && deinterlacingMode == 2) {
        result = outputProperties->SetFieldOrder(1);
        if (result >= 0) result = outputProperties->SetTimeScale(2 * inputProperties->GetTimeScale());
    } else if (result >= 0 && deinterlacingMode == 1) {
        result = outputProperties->SetFieldOrder(1);
    }
    return result < 0 ? result : 0;
}

int CAssetVideoProcessor::Enqueue(CVideoSample* picture) {
    // The queue does not grow: a picture beyond its 32 is lost.
    if (static_cast<int>(queue.size()) >= QueueCapacity) return RESULT_ARRAY_FULL;
    queue.push_back(AddReference(picture));
    return 0;
}

int CAssetVideoProcessor::CopyMetadata(const CVideoSample* from, CVideoSample* to) {
    if (from == nullptr || to == nullptr) return RESULT_ARGUMENT_NULL;
    to->SetDuration(from->GetDuration());
    to->SetTime(from->GetTime());
    to->SetCompositionOffset(from->GetCompositionOffset());
    to->SetFrameNumber(from->GetFrameNumber());
    to->SetHint(from->GetHint());
    to->SetPictureType(from->GetPictureType());
    to->SetAtomData(from->GetAtomData(), from->GetAtomLength());
    CMetadata* metadata = from->GetMetadata();
    if (metadata != nullptr) {
        RObject<CMetadata> copy(new CMetadata(metadata));
        to->SetMetadata(copy);
        metadata->Release();
    }
    return 0;
}

int CAssetVideoProcessor::AddSourceSample(CVideoSample* picture, CSubtitleSample* subtitleSample) {
    if (picture == nullptr) return RESULT_ARGUMENT_NULL;
    if (!begun) return RESULT_BAD_ORDER_ERROR;
    SetSubtitleSample(subtitleSample);
    if (PassesThrough()) {
        Enqueue(picture);
        return 0;
    }
    if (deinterlacingMode == 2) {
        const int first = inputProperties->GetFieldOrder() == 3 ? 1 : 0;
        RObject<CVideoSample> one(new CVideoSample(picture));
        one->SetTime(picture->GetTime() * 2);
        one->SetFrameNumber(picture->GetFrameNumber() * 2);
        int result = ProcessSample(one, first);
        if (result != 0) return result;
        RObject<CVideoSample> two(new CVideoSample(picture));
        two->SetTime(picture->GetTime() * 2 + picture->GetDuration());
        two->SetFrameNumber(picture->GetFrameNumber() * 2 + 1);
        return ProcessSample(two, 1 - first);
    }
    return ProcessSample(picture, 0);
}

int CAssetVideoProcessor::GetTargetSample(CVideoSample*& picture) {
    picture = nullptr;
    if (!begun || queue.empty()) return RESULT_BAD_ORDER_ERROR;
    picture = queue.front();
    queue.pop_front();
    return 0;
}

// --- the pixel work ---

CAssetVideoProcessorIPP* CAssetVideoProcessorIPP::Create() {
    return new CAssetVideoProcessorIPP();
}

CAssetVideoProcessorIPP::~CAssetVideoProcessorIPP() {
    ReleaseReference(overlay);
}

int CAssetVideoProcessorIPP::SetSubtitleSample(CSubtitleSample* value) {
    if (value == subtitle) return 0;
    ReleaseReference(overlay);
    overlay = nullptr;
    overlayWidth = overlayHeight = 0;
    if (value != nullptr) RenderSubtitleData(value);
    return CAssetVideoProcessor::SetSubtitleSample(value);
}

int CAssetVideoProcessorIPP::RenderSubtitleData(CSubtitleSample* value) {
    RObject<CMediaSampleDataReference> reference(value->GetDataReference());
    // A gap between cues shows nothing.
    if (reference == nullptr) return 0;
    if (!reference->IsType(FourCharCode("sgdr"))) return RESULT_BAD_ORDER_ERROR;
    auto* scene = static_cast<CSubtitleGraphicsDataReference*>(reference.ObjectPointer());
    RObject<CSubtitleGraphicsCanvas> canvas(scene->GetCanvas());
    if (canvas == nullptr) return RESULT_BAD_ORDER_ERROR;
    int width = 0, height = 0;
    canvas->GetDimensions(width, height);
    CMediaSampleDataReference* drawn = nullptr;
    const int result = scene->Render(drawn);
    RObject<CMediaSampleDataReference> picture(drawn);
    if (result < 0) return result;
    if (picture == nullptr) return 0;
    if (!picture->IsType(FourCharCode("pdr "))) return RESULT_BAD_ORDER_ERROR;
    overlay = static_cast<CPixelDataReference*>(AddReference(picture.ObjectPointer()));
    overlayWidth = width;
    overlayHeight = height;
    return 0;
}

void CAssetVideoProcessorIPP::CompositeOver(const unsigned char* over, int overStride, unsigned char* picture,
                                            int pictureStride, int width, int height) {
    for (int y = 0; y < height; y++) {
        const unsigned char* s = over + int64_t{y} * overStride;
        unsigned char* d = picture + int64_t{y} * pictureStride;
        for (int x = 0; x < width; x++, s += 4, d += 4) {
            const unsigned a = s[3];
            if (a == 0) continue;
            if (a == 255) {
                memcpy(d, s, 4);
                continue;
            }
            const unsigned keep = 255 - a;
            // x * keep / 255, rounded, without a division.
            auto scaled = [keep](unsigned v) {
                const unsigned t = v * keep + 128;
                return (t + (t >> 8)) >> 8;
            };
            d[0] = static_cast<unsigned char>(std::min(255u, s[0] + scaled(d[0])));
            d[1] = static_cast<unsigned char>(std::min(255u, s[1] + scaled(d[1])));
            d[2] = static_cast<unsigned char>(std::min(255u, s[2] + scaled(d[2])));
            d[3] = static_cast<unsigned char>(std::min(255u, a + scaled(d[3])));
        }
    }
}

CValueList<unsigned int>* CAssetVideoProcessorIPP::GetInputFormats() {
    auto* list = new CValueList<unsigned int>();
    list->AddValue(Bgra);
    return list;
}

CValueList<unsigned int>* CAssetVideoProcessorIPP::GetOutputFormats() {
    return GetInputFormats();
}

int CAssetVideoProcessorIPP::Begin() {
    int result = ValidateProcessingParameters();
    if (result < 0) return result;
    result = CreateOutputProperties();
    if (result < 0) return result;
    begun = true;
    return 0;
}

int CAssetVideoProcessorIPP::End() {
    begun = false;
    ReleaseReference(outputProperties);
    outputProperties = nullptr;
    if (formatConverter != nullptr) formatConverter->End();
    ReleaseReference(formatConverter);
    formatConverter = nullptr;
    return 0;
}

uint32_t CAssetVideoProcessorIPP::ColorFromSRGBPixel(const double colour[4]) {
    auto byte = [](double c) { return static_cast<uint32_t>(std::clamp(RoundHalfAway(c * 255.0), 0, 255)); };
    const uint32_t value =
        byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
    return value;
}

int CAssetVideoProcessorIPP::ComputeGeometry(Region& source, Region& destination) const {
    return ComputeGeometry(inputProperties->GetWidth(), inputProperties->GetHeight(), crop, targetWidth,
                           targetHeight, resizeMode, source, destination);
}

int CAssetVideoProcessorIPP::ComputeGeometry(int w, int h, const Rectangle<int>& crop, int targetWidth,
                                             int targetHeight, int resizeMode, Region& source,
                                             Region& destination) {
    const double cw = w - crop.left - crop.right;
    const double ch = h - crop.top - crop.bottom;
    const double wt = targetWidth;
    const double ht = targetHeight;
    double sx0 = crop.left, sy0 = crop.top, sw = cw, sh = ch;
    double dx0 = 0, dy0 = 0, dw = wt, dh = ht;
    switch (resizeMode) {
    case NoScaling:
        if (wt >= cw) {
            dx0 = (wt - cw) / 2;
            dw = cw;
        } else {
            sx0 += (cw - wt) / 2;
            sw = wt;
        }
        if (ht >= ch) {
            dy0 = (ht - ch) / 2;
            dh = ch;
        } else {
            sy0 += (ch - ht) / 2;
            sh = ht;
        }
        break;
    case Fit: {
        const double fx = wt / cw;
        const double fy = ht / ch;
        if (fy > fx) {
            dh = fx * ch;
            dy0 = (ht - dh) / 2;
        } else if (fx > fy) {
            dw = fy * cw;
            dx0 = (wt - dw) / 2;
        }
        break;
    }
    case Fill: {
        const double fx = wt / cw;
        const double fy = ht / ch;
        if (fx > fy) {
            const double lost = (fx * ch - ht) * cw / wt;
            sy0 += lost / 2;
            sh -= lost;
        } else if (fy > fx) {
            const double lost = (fy * cw - wt) * ch / ht;
            sx0 += lost / 2;
            sw -= lost;
        }
        break;
    }
    case Stretch:
        break;
    default:
        return RESULT_BAD_ORDER_ERROR;
    }
    source.x = std::clamp(RoundHalfAway(sx0), 0, w);
    source.y = std::clamp(RoundHalfAway(sy0), 0, h);
    source.width = std::clamp(RoundHalfAway(sw), 0, w - source.x);
    source.height = std::clamp(RoundHalfAway(sh), 0, h - source.y);
    destination.x = std::clamp(RoundHalfAway(dx0), 0, targetWidth);
    destination.y = std::clamp(RoundHalfAway(dy0), 0, targetHeight);
    destination.width = std::clamp(RoundHalfAway(dw), 0, targetWidth - destination.x);
    destination.height = std::clamp(RoundHalfAway(dh), 0, targetHeight - destination.y);
    return 0;
}

int CAssetVideoProcessorIPP::BasicDeinterlace(CVideoSample* picture, CVideoSample*& out) {
    out = nullptr;
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    const int w = inputProperties->GetWidth();
    const int h = inputProperties->GetHeight();
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int stride = locked->GetStride() > 0 ? locked->GetStride() : 4 * w;
    if (int64_t{stride} * (h - 1) + 4 * w > locked->GetLength()) return RESULT_BAD_ORDER_ERROR;
    unsigned char* pixels = nullptr;
    int result = NewPicture(picture, 4 * w, h, out, pixels);
    if (result < 0) return result;
    if (pkDeinterlaceTriangle(locked->GetData(), stride, pixels, 4 * w, pkSize{4 * w, h}, 128) != pkOk)
        result = RESULT_ERROR;
    if (result >= 0) result = out->SetPictureStructure(0);
    return result < 0 ? result : 0;
}

int CAssetVideoProcessorIPP::DoubleRateDeinterlace(CVideoSample* picture, int field, CVideoSample*& out) {
    out = nullptr;
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    const int w = inputProperties->GetWidth();
    const int h = inputProperties->GetHeight();
    const int row = 4 * w;
    if (locked == nullptr || locked->GetData() == nullptr || h < 2) return RESULT_BAD_ORDER_ERROR;
    const int stride = locked->GetStride() > 0 ? locked->GetStride() : row;
    if (int64_t{stride} * (h - 1) + row > locked->GetLength()) return RESULT_BAD_ORDER_ERROR;
    unsigned char* pixels = nullptr;
    int result = NewPicture(picture, row, h, out, pixels);
    if (result < 0) return result;
    const unsigned char* in = locked->GetData();
    auto input = [&](int y) { return in + int64_t{y} * stride; };
    auto output = [&](int y) { return pixels + int64_t{y} * row; };
    for (int y = field; y < h; y += 2)
        pkCopyBlock(input(y), output(y), static_cast<size_t>(row));
    for (int y = field + 1; y + 1 < h; y += 2)
        pkAverage(input(y - 1), input(y + 1), output(y), row);
    if (field == 1) pkCopyBlock(input(1), output(0), static_cast<size_t>(row));
    // The last row of the other field has no field row below it.
    const int last = (h - 1 - field) % 2 == 1 ? h - 1 : -1;
    if (last >= 0) pkCopyBlock(input(last - 1), output(last), static_cast<size_t>(row));
    return out->SetPictureStructure(0) < 0 ? RESULT_ERROR : 0;
}

int CAssetVideoProcessorIPP::PrepareSample(CVideoSample* picture, int field, CVideoSample*& out,
                                           bool deinterlace) {
    out = nullptr;
    if (picture == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CVideoSample> current(AddReference(picture));
    const uint32_t format = inputProperties->GetFormat();
    if (format != 0 && format != Bgra) {
        if (formatConverter == nullptr) {
            formatConverter = new CVideoFormatConverter();
            int result = formatConverter->SetInputProperties(inputProperties);
            if (result >= 0) result = formatConverter->SetOutputFormat(Bgra);
            if (result >= 0) result = formatConverter->Begin();
            if (result < 0) {
                formatConverter->Release();
                formatConverter = nullptr;
                return result;
            }
        }
        CVideoSample* converted = nullptr;
        const int result = formatConverter->Convert(picture, converted);
        if (result < 0 || converted == nullptr) {
            ReleaseReference(converted);
            return result < 0 ? result : RESULT_ERROR;
        }
        CopyMetadata(picture, converted);
        current = converted;
    }
    if (deinterlace && (deinterlacingMode == 2 || deinterlacingMode == 1)) {
        CVideoSample* deinterlaced = nullptr;
        const int result = deinterlacingMode == 2 ? DoubleRateDeinterlace(current, field, deinterlaced)
                                                  : BasicDeinterlace(current, deinterlaced);
        if (result < 0) {
            ReleaseReference(deinterlaced);
            return result;
        }
        current = deinterlaced;
    }
    out = AddReference(current.ObjectPointer());
    return 0;
}

int CAssetVideoProcessorIPP::ProcessSample(CVideoSample* picture, int field) {
    CVideoSample* prepared = nullptr;
    const int prepareResult = PrepareSample(picture, field, prepared);
    RObject<CVideoSample> current(prepared);
    if (prepareResult < 0) return prepareResult;
    Region source{};
    Region destination{};
    int result = ComputeGeometry(source, destination);
    if (result < 0) return result;
    RObject<CLockedDataReference> locked(current->GetLockedDataReference());
    const int w = inputProperties->GetWidth();
    const int h = inputProperties->GetHeight();
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int inStride = locked->GetStride() > 0 ? locked->GetStride() : 4 * w;
    if (inStride < 4 * w || int64_t{inStride} * (h - 1) + 4 * w > locked->GetLength())
        return RESULT_BAD_ORDER_ERROR;
    const int outStride = outputProperties->GetStride() > 0 ? outputProperties->GetStride() : 4 * targetWidth;
    CVideoSample* made = nullptr;
    unsigned char* pixels = nullptr;
    result = NewPicture(current, outStride, targetHeight, made, pixels);
    if (result < 0) return result;
    RObject<CVideoSample> produced(made);
    if (source.width > 0 && source.height > 0 && destination.width > 0 && destination.height > 0) {
        const unsigned char* from = locked->GetData() + int64_t{source.y} * inStride + 4 * source.x;
        unsigned char* to = pixels + int64_t{destination.y} * outStride + 4 * destination.x;
        const int status = source.width == destination.width && source.height == destination.height
                               ? pkCopyC4(from, inStride, to, outStride, pkSize{source.width, source.height})
                               : pkResizeLanczosC4(from, inStride, pkSize{source.width, source.height}, to,
                                                   outStride, pkSize{destination.width, destination.height});
        if (status != pkOk) return RESULT_ERROR;
    }
    // The fill colour in the bands around the picture.
    const uint32_t colour = ColorFromSRGBPixel(fill);
    auto band = [&](int x, int y, int width, int height) {
        if (width > 0 && height > 0)
            pkSetC4(colour, pixels + int64_t{y} * outStride + 4 * x, outStride, pkSize{width, height});
    };
    band(0, 0, targetWidth, destination.y);
    band(0, destination.y + destination.height, targetWidth,
         targetHeight - destination.y - destination.height);
    band(0, destination.y, destination.x, destination.height);
    band(destination.x + destination.width, destination.y, targetWidth - destination.x - destination.width,
         destination.height);
    if (overlay != nullptr) {
        if (overlayWidth != targetWidth || overlayHeight != targetHeight) return RESULT_BAD_ORDER_ERROR;
        if (overlay->Lock() < 0) {
            overlay->Unlock();
            return RESULT_BAD_ORDER_ERROR;
        }
        const unsigned char* over = overlay->GetData();
        const int overStride = overlay->GetStride() > 0 ? overlay->GetStride() : 4 * overlayWidth;
        // A picture shorter than its canvas says is not read beyond its end.
        const bool whole =
            over != nullptr && overStride >= 4 * overlayWidth &&
            int64_t{overStride} * (overlayHeight - 1) + 4 * overlayWidth <= overlay->GetLength();
        if (whole) CompositeOver(over, overStride, pixels, outStride, targetWidth, targetHeight);
        overlay->Unlock();
        if (!whole) return RESULT_BAD_ORDER_ERROR;
    }
    Enqueue(produced);
    return 0;
}

} // namespace Orvelle::Kiv
