#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "FourString.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelDataReference.h"
#include "Media/PropertyKeys.h"
#include "ipp/pkCopy.h"
#include "ipp/pkLanczos.h"

#include <initializer_list>

namespace Orvelle::Kiv {

const char* const CVideoFormatConverter::CropTop = "UserCropValues_Top";
const char* const CVideoFormatConverter::CropBottom = "UserCropValues_Bottom";
const char* const CVideoFormatConverter::CropLeft = "UserCropValues_Left";
const char* const CVideoFormatConverter::CropRight = "UserCropValues_Right";

namespace {

const bool registered =
    ComponentCatalogue::AddClass<CVideoConverter, CVideoFormatConverter>(ComponentKind::VideoConverter);

constexpr unsigned int F(const char (&text)[5]) {
    return FourCharCode(text);
}
constexpr unsigned int k24 = 24, k32 = 32;

constexpr unsigned int kInputFormats[] = {
    F("r4fl"), F("y416"), F("L64A"), F("b64a"), F("A46L"), F("v216"), F("I444"), F("YV24"),
    F("v308"), F("24BG"), k24,       F("BGRA"), F("RGBA"), F("24BR"), F("24RR"), F("32BR"),
    F("32RR"), k32,       F("v210"), F("UYVY"), F("YUYV"), F("I422"), F("YV16"), F("I411"),
    F("Y41B"), F("I420"), F("YV12"), F("NV12"), F("NV21"),
};

struct Negotiation {
    unsigned int input;
    std::initializer_list<unsigned int> outputs;
};

// The contract: which outputs each input is offered, in order, the input first.
const Negotiation kNegotiation[] = {
    {F("r4fl"),
     {F("r4fl"), F("y416"), F("v216"), k24, F("24BG"), F("RGBA"), F("BGRA"), F("YV24"), F("I444"), F("YV16"),
      F("I422"), F("YV12"), F("I420")}},
    {F("y416"), {F("y416"), F("r4fl")}},
    {F("L64A"), {F("L64A"), k32}},
    {F("b64a"), {F("b64a"), k32}},
    {F("A46L"), {F("A46L"), F("BGRA")}},
    {F("v216"),
     {F("v216"), F("r4fl"), F("v210"), k24, F("24BG"), F("24RR"), F("24BR"), F("RGBA"), F("BGRA"), F("32RR"),
      F("32BR"), F("YV16"), F("I422")}},
    {F("I444"),
     {F("I444"), F("YV24"), F("v308"), k24, F("YUYV"), F("I422"), F("YV16"), F("I411"), F("Y41B"), F("I420"),
      F("YV12")}},
    {F("YV24"),
     {F("YV24"), F("I444"), F("v308"), k24, F("YUYV"), F("I422"), F("YV16"), F("I411"), F("Y41B"), F("I420"),
      F("YV12")}},
    {F("v308"),
     {F("v308"), F("I444"), F("YV24"), k24, F("24BG"), F("24RR"), F("24BR"), F("RGBA"), F("BGRA"), F("32RR"),
      F("32BR"), F("YUYV"), F("UYVY"), F("I422"), F("YV16"), F("I420"), F("YV12"), F("I411"), F("Y41B")}},
    {F("24BG"),
     {F("24BG"), F("24BR"), k24, F("BGRA"), F("RGBA"), F("v216"), F("YUYV"), F("UYVY"), F("I422"), F("YV16"),
      F("I411"), F("Y41B"), F("I420"), F("YV12")}},
    {k24,
     {k24, F("24RR"), F("24BG"), F("RGBA"), F("BGRA"), F("v308"), F("I444"), F("YUYV"), F("I411"), F("Y41B"),
      F("I420"), F("YV12")}},
    {F("BGRA"),
     {F("BGRA"), F("32BR"), F("RGBA"), k32, F("A46L"), k24, F("24BG"), F("YUYV"), F("UYVY"), F("I422"),
      F("YV16"), F("I411"), F("Y41B"), F("I420"), F("YV12")}},
    {F("RGBA"),
     {F("RGBA"), F("32RR"), F("BGRA"), k32, k24, F("24BG"), F("I422"), F("YV16"), F("I420"), F("YV12")}},
    {F("24BR"), {F("24BR"), F("24BG"), F("24RR"), F("32BR"), F("32RR"), F("v216")}},
    {F("24RR"), {F("24RR"), k24, F("24BR"), F("32BR"), F("32RR")}},
    {F("32BR"), {F("32BR"), F("BGRA"), F("32RR"), F("24BR"), F("24RR")}},
    {F("32RR"), {F("32RR"), F("RGBA"), F("32BR"), F("24BR"), F("24RR")}},
    {k32,
     {k32, F("BGRA"), F("L64A"), F("b64a"), F("YUYV"), F("UYVY"), F("I422"), F("YV16"), F("I420"),
      F("YV12")}},
    {F("v210"),
     {F("v210"), F("v216"), k24, F("24BG"), F("RGBA"), F("BGRA"), F("UYVY"), F("I422"), F("YV16")}},
    {F("UYVY"),
     {F("UYVY"), F("I422"), F("YV16"), k24, F("24BG"), F("24RR"), F("24BR"), F("RGBA"), F("BGRA"), F("32RR"),
      F("32BR"), F("I411"), F("Y41B"), F("I420"), F("YV12")}},
    {F("YUYV"),
     {F("YUYV"), F("UYVY"), F("I444"), F("YV24"), F("v308"), k24, F("24BG"), F("BGRA"), F("RGBA"), F("I411"),
      F("Y41B"), F("I420"), F("YV12")}},
    {F("I422"),
     {F("I422"), F("YV16"), F("UYVY"), F("YUYV"), F("I444"), F("YV24"), k24, F("24RR"), F("24BG"), F("24BR"),
      F("RGBA"), F("32RR"), F("BGRA"), F("32BR"), F("r4fl"), F("I411"), F("Y41B"), F("I420"), F("YV12")}},
    {F("YV16"),
     {F("YV16"), F("I422"), F("UYVY"), F("YUYV"), F("I444"), F("YV24"), k24, F("24BG"), F("RGBA"), F("BGRA"),
      F("r4fl"), F("I411"), F("Y41B"), F("I420"), F("YV12")}},
    {F("I411"),
     {F("I411"), F("Y41B"), F("I420"), F("YV12"), F("I422"), F("YV16"), F("UYVY"), F("YUYV"), F("I444"),
      F("YV24"), F("v308"), k24, F("24BG"), F("BGRA"), F("RGBA")}},
    {F("Y41B"),
     {F("Y41B"), F("I411"), F("I420"), F("YV12"), F("I422"), F("YV16"), F("UYVY"), F("YUYV"), F("I444"),
      F("YV24"), F("v308"), k24, F("24BG"), F("BGRA"), F("RGBA")}},
    {F("I420"),
     {F("I420"), F("YV12"), F("NV12"), F("NV21"), F("I411"), F("Y41B"), F("YUYV"), F("UYVY"), F("I422"),
      F("YV16"), F("v308"), F("I444"), F("YV24"), k24, F("24BG"), F("BGRA"), F("RGBA"), F("r4fl")}},
    {F("YV12"),
     {F("YV12"), F("I420"), F("NV12"), F("NV21"), F("I411"), F("Y41B"), F("YUYV"), F("UYVY"), F("I422"),
      F("YV16"), F("I444"), F("YV24"), k24, F("24BG"), F("BGRA"), F("RGBA"), F("r4fl")}},
    {F("NV12"), {F("NV12"), F("I420"), F("YV12"), F("UYVY")}},
    {F("NV21"), {F("NV21"), F("YV12"), F("I420")}},
};

// The chroma plane size of a format's class at a frame size; false for an id
// outside the classes.
bool ChromaSize(unsigned int format, int width, int height, int& cw, int& ch) {
    switch (format) {
    case k24:
    case k32:
    case F("24BG"):
    case F("BGRA"):
    case F("RGBA"):
    case F("24RR"):
    case F("24BR"):
    case F("32BR"):
    case F("32RR"):
    case F("b64a"):
    case F("L64A"):
    case F("A46L"):
    case F("v308"):
    case F("y416"):
    case F("r4fl"):
    case F("I444"):
    case F("YV24"):
        cw = width, ch = height;
        return true;
    case F("UYVY"):
    case F("YUYV"):
    case F("v210"):
    case F("v216"):
    case F("I422"):
    case F("YV16"):
        cw = width / 2, ch = height;
        return true;
    case F("I420"):
    case F("YV12"):
    case F("NV12"):
    case F("NV21"):
        cw = width / 2, ch = height / 2;
        return true;
    case F("I411"):
    case F("Y41B"):
        cw = width / 4, ch = height;
        return true;
    case F("I410"):
    case F("YVU9"):
        cw = width / 4, ch = height / 4;
        return true;
    default:
        return false;
    }
}

// Horizontal and vertical chroma subsampling of a planar format (1, 2 or 4).
void Subsampling(unsigned int format, int& h, int& v) {
    int cw = 0, ch = 0;
    ChromaSize(format, 4, 4, cw, ch);
    h = cw > 0 ? 4 / cw : 1;
    v = ch > 0 ? 4 / ch : 1;
}

int32_t ReadCrop(const IProperties* bag, const char* key, int32_t value) {
    bag->GetProperty(key, value);
    return value;
}

} // namespace

CVideoFormatConverter::CVideoFormatConverter() = default;

CVideoFormatConverter::~CVideoFormatConverter() {
    pkFree(resampleBuffer);
    pkFree(resampleSpec);
}

CValueList<unsigned int>* CVideoFormatConverter::GetInputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list == nullptr) return nullptr;
    for (unsigned int format : kInputFormats)
        list->AddValue(format);
    return list;
}

CValueList<unsigned int>* CVideoFormatConverter::GetOutputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    if (list == nullptr || inputProperties == nullptr) return list;
    const unsigned int input = inputProperties->GetFormat();
    for (const Negotiation& row : kNegotiation) {
        if (row.input != input) continue;
        for (unsigned int format : row.outputs)
            list->AddValue(format);
        break;
    }
    return list;
}

int CVideoFormatConverter::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    int result = CVideoConverter::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    const int32_t top = ReadCrop(this, CropTop, 0), bottom = ReadCrop(this, CropBottom, 0);
    const int32_t left = ReadCrop(this, CropLeft, 0), right = ReadCrop(this, CropRight, 0);
    // In 64 bits: margins from outside must not wrap the size into range.
    const int64_t width = int64_t(inputProperties->GetWidth()) - left - right;
    const int64_t height = int64_t(inputProperties->GetHeight()) - top - bottom;
    if (top < 0 || bottom < 0 || left < 0 || right < 0 || width < 1 || height < 1)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    result = out->SetWidth(static_cast<int>(width));
    if (result < 0) return result;
    result = out->SetHeight(static_cast<int>(height));
    return result < 0 ? result : RESULT_OK;
}

unsigned int CVideoFormatConverter::GetFlippedFormat(unsigned int format) const {
    bool bottomUp = false;
    GetProperty(CodeBookProperty::VideoFormatConverterBottomUp, bottomUp);
    if (!bottomUp) return format;
    switch (format) {
    case k24:
        return F("24RR");
    case F("24BG"):
        return F("24BR");
    case F("BGRA"):
        return F("32BR");
    case F("RGBA"):
        return F("32RR");
    default:
        return format;
    }
}

int CVideoFormatConverter::GetInputSamplePlanes(const unsigned char* data, unsigned int format, int width,
                                                int height, unsigned char** planes, int* strides) const {
    const int result = GetSamplePlanes(data, format, width, height, planes, strides);
    if (result < 0) return result;
    int h = 1, v = 1;
    Subsampling(format, h, v);
    if (format == F("NV12") || format == F("NV21")) h = 1; // the interleaved plane is as wide as Y
    planes[0] += static_cast<std::ptrdiff_t>(cropTop) * strides[0] + cropLeft;
    for (int p = 1; p < 3; ++p)
        planes[p] += static_cast<std::ptrdiff_t>(cropTop / v) * strides[p] + cropLeft / h;
    return result;
}

int CVideoFormatConverter::CoreBegin() {
    cropTop = ReadCrop(this, CropTop, cropTop);
    cropBottom = ReadCrop(this, CropBottom, cropBottom);
    cropLeft = ReadCrop(this, CropLeft, cropLeft);
    cropRight = ReadCrop(this, CropRight, cropRight);
    const unsigned int input = GetFlippedFormat(GetInputFormat());
    const unsigned int output = GetOutputFormat();
    const int width = outputProperties->GetWidth(), height = outputProperties->GetHeight();
    int icw = 0, ich = 0, ocw = 0, och = 0;
    if (!ChromaSize(input, width, height, icw, ich)) {
        Console::SystemLog(1, "CVideoFormatConverter::Begin : Unknown input format %s.\n",
                           FourString(input).c_str());
        return RESULT_FORMAT_ERROR;
    }
    if (!ChromaSize(output, width, height, ocw, och)) {
        Console::SystemLog(1, "CVideoFormatConverter::Begin : Unknown output format %s.\n",
                           FourString(output).c_str());
        return RESULT_FORMAT_ERROR;
    }
    if (icw == ocw && ich == och) return RESULT_OK;
    // A frame too small to have chroma on one side gets no resampler; a route
    // that needs one then logs the failed resample.
    int specSize = 0, bufferSize = 0;
    if (pkResizeLanczosGetSize({icw, ich}, {ocw, och}, &specSize, &bufferSize) != pkOk) return RESULT_OK;
    resampleSpec = static_cast<unsigned char*>(pkMalloc(specSize));
    resampleBuffer = static_cast<unsigned char*>(pkMalloc(bufferSize));
    if (resampleSpec == nullptr || resampleBuffer == nullptr ||
        pkResizeLanczosInit({icw, ich}, {ocw, och}, resampleSpec, specSize) != pkOk) {
        CoreEnd();
        return RESULT_OUT_OF_MEMORY;
    }
    return RESULT_OK;
}

int CVideoFormatConverter::CoreEnd() {
    pkFree(resampleBuffer);
    resampleBuffer = nullptr;
    pkFree(resampleSpec);
    resampleSpec = nullptr;
    return RESULT_OK;
}

int CVideoFormatConverter::Convert(CVideoSample* input, int, CVideoSample*& output, int&, int&) {
    output = nullptr;
    if (input == nullptr) return RESULT_OK;
    const unsigned int inId = GetFlippedFormat(GetInputFormat());
    const unsigned int outId = GetOutputFormat();
    CVideoSample* result = nullptr;
    if (inId == outId && cropTop == 0 && cropBottom == 0 && cropLeft == 0 && cropRight == 0) {
        result = AddReference(input);
    } else {
        int status = GetOutputSample(result);
        if (status >= 0) status = CopySampleMetadata(result, input);
        if (status < 0) {
            ReleaseReference(result);
            return status;
        }
        CMediaSampleDataReference* inReference = input->GetDataReference();
        CMediaSampleDataReference* outReference = result->GetDataReference();
        auto* inPixels = dynamic_cast<CPixelDataReference*>(inReference);
        auto* outPixels = dynamic_cast<CPixelDataReference*>(outReference);
        if (inPixels == nullptr || outPixels == nullptr) {
            ReleaseReference(inReference);
            ReleaseReference(outReference);
            result->Release();
            return RESULT_NOT_SUPPORTED;
        }
        CLockedDataReference* inLocked = NewFilterObject<CLockedDataReference>(inPixels);
        CLockedDataReference* outLocked = NewFilterObject<CLockedDataReference>(outPixels);
        ReleaseReference(inReference);
        ReleaseReference(outReference);
        if (inLocked == nullptr || outLocked == nullptr) {
            status = RESULT_OUT_OF_MEMORY;
        } else {
            switch (outId) {
            case k24:
            case k32:
            case F("24BG"):
            case F("24BR"):
            case F("24RR"):
            case F("32BR"):
            case F("32RR"):
            case F("A46L"):
            case F("BGRA"):
            case F("L64A"):
            case F("RGBA"):
            case F("b64a"):
                status = ConvertToPackedRGB(inLocked, outLocked);
                break;
            case F("UYVY"):
            case F("YUYV"):
                status = ConvertToPacked422YUV(inLocked, outLocked);
                break;
            case F("I411"):
            case F("Y41B"):
                status = ConvertToPlanar411YUV(inLocked, outLocked);
                break;
            case F("I420"):
            case F("YV12"):
                status = ConvertToPlanar420YUV(inLocked, outLocked);
                break;
            case F("I422"):
            case F("YV16"):
                status = ConvertToPlanar422YUV(inLocked, outLocked);
                break;
            case F("I444"):
            case F("YV24"):
                status = ConvertToPlanar444YUV(inLocked, outLocked);
                break;
            case F("NV12"):
            case F("NV21"):
                status = ConvertToBiplanar420YUV(inLocked, outLocked);
                break;
            case F("v308"):
                status = ConvertToPacked444YUV(inLocked, outLocked);
                break;
            case F("v210"):
                status = ConvertToPacked422UYVY_10(inLocked, outLocked);
                break;
            case F("v216"):
                status = ConvertToPacked422UYVY_16(inLocked, outLocked);
                break;
            case F("r4fl"):
                status = ConvertToPacked444AYUV_32f(inLocked, outLocked);
                break;
            case F("y416"):
                status = ConvertToPacked444AYUV_16(inLocked, outLocked);
                break;
            default:
                Console::SystemLog(
                    1,
                    "CVideoFormatConverter::Convert: unrecognized conversion from '%s' (0x%08x) to "
                    "'%s' (0x%08x)\n",
                    FourString(inId).c_str(), inId, FourString(outId).c_str(), outId);
                status = RESULT_NOT_SUPPORTED;
                break;
            }
        }
        ReleaseReference(inLocked);
        ReleaseReference(outLocked);
        if (status < 0) {
            result->Release();
            return status;
        }
    }
    const CFilterCallback& callback = GetOutputCallback();
    if (callback.IsSet()) {
        const int answer = callback.adapter(this, result, callback.callback, callback.userData);
        if (answer < 0)
            Console::SystemLog(1, "CVideoFormatConverter::Convert: receiveOutput returned %d\n", answer);
        result->Release();
        return answer;
    }
    output = result;
    return RESULT_OK;
}

// ---- shared by the routes ----

const unsigned char* CVideoFormatConverter::Frame::Region(int bytesPerPixel) const {
    return in + static_cast<std::ptrdiff_t>(top) * inStride +
           static_cast<std::ptrdiff_t>(left) * bytesPerPixel;
}

int CVideoFormatConverter::MakeFrame(CLockedDataReference* input, CLockedDataReference* output,
                                     Frame& frame) const {
    if (input == nullptr || output == nullptr || input->GetData() == nullptr || output->GetData() == nullptr)
        return RESULT_NULL_POINTER;
    if (inputProperties == nullptr || outputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    frame.in = input->GetData();
    frame.out = output->GetData();
    frame.inStride = input->GetStride();
    frame.outStride = output->GetStride();
    frame.iw = inputProperties->GetWidth();
    frame.ih = inputProperties->GetHeight();
    frame.ow = outputProperties->GetWidth();
    frame.oh = outputProperties->GetHeight();
    frame.top = cropTop, frame.bottom = cropBottom, frame.left = cropLeft, frame.right = cropRight;
    frame.inId = GetFlippedFormat(GetInputFormat());
    frame.outId = GetFlippedFormat(GetOutputFormat());
    frame.fieldOrder = inputProperties->GetFieldOrder();
    // The margins of Begin must still fit the frames the samples carry: a crop
    // changed after the output size was taken, or a sample shorter than its
    // properties, is refused rather than read or written out of bounds.
    const int64_t inLength = input->GetLength(), outLength = output->GetLength();
    if (frame.top < 0 || frame.bottom < 0 || frame.left < 0 || frame.right < 0 ||
        int64_t(frame.iw) - frame.left - frame.right != frame.ow ||
        int64_t(frame.ih) - frame.top - frame.bottom != frame.oh || frame.ow < 1 || frame.oh < 1 ||
        inLength < inputProperties->GetSampleLength() || outLength < outputProperties->GetSampleLength())
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    // Packed frames are addressed with the references' strides: they must hold a row.
    if (frame.inStride < inputProperties->GetStride() || frame.outStride < outputProperties->GetStride())
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    return RESULT_OK;
}

int CVideoFormatConverter::GetOutputPlanes(const Frame& frame, unsigned char** planes, int* strides) const {
    return GetSamplePlanes(frame.out, GetOutputFormat(), frame.ow, frame.oh, planes, strides);
}

void CVideoFormatConverter::Resample(const char* route, const unsigned char* src, int srcStep,
                                     unsigned char* dst, int dstStep) {
    const int status = resampleSpec != nullptr
                           ? pkResizeLanczos(src, srcStep, dst, dstStep, resampleSpec, resampleBuffer)
                           : pkErrMemory;
    if (status != pkOk) KitFailed(route, "pkResizeLanczos", status);
}

int CVideoFormatConverter::Unrecognized(const char* route, unsigned int format) {
    Console::SystemLog(1, "CVideoFormatConverter::%s: unrecognized input format '%s' (0x%08x)\n", route,
                       FourString(format).c_str(), format);
    return RESULT_NOT_SUPPORTED;
}

void CVideoFormatConverter::KitFailed(const char* route, const char* operation, int status, int level) {
    Console::SystemLog(level, "CVideoFormatConverter::%s: %s returned %d\n", route, operation, status);
}

void CreateFormatConverter(RObject<CVideoConverter>& converter) {
    // Made directly, not through the registry; a failure leaves the handle as
    // it was.
    try {
        CVideoConverter* made = NewFilterObject<CVideoFormatConverter>();
        if (made != nullptr) converter = made;
    } catch (...) {
    }
}

} // namespace Orvelle::Kiv
