#include "Media/Filter/VideoDecompressors/CAvidDNxHDDecompressor.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CAvidDNxHDApi.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

// The compression id the input carries, or -1 without one.
int CompressionOf(const CVideoProperties* properties) {
    if (properties == nullptr) return -1;
    CByteArray* stored = properties->GetProperty(VideoProperty::AvidCompression);
    if (stored == nullptr) return -1;
    stored->Release();
    int32_t id = -1;
    properties->GetProperty(VideoProperty::AvidCompression, id);
    return id;
}

} // namespace

CAvidDNxHDDecompressor::~CAvidDNxHDDecompressor() {
    ReleaseReference(api);
    api = nullptr;
}

CValueList<unsigned int>* CAvidDNxHDDecompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("AVdn")});
}

CValueList<unsigned int>* CAvidDNxHDDecompressor::GetOutputFormats() const {
    switch (CompressionOf(inputProperties)) {
    case 1235:
    case 1237:
    case 1238:
    case 1241:
    case 1242:
    case 1243:
    case 1244:
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1258:
    case 1259:
    case 1260:
    case 1271:
    case 1272:
    case 1273:
    case 1274:
        return FormatListOf({FourCharCode("v210"), FourCharCode("UYVY"), FourCharCode("YUYV")});
    case 1256:
        return FormatListOf({FourCharCode("BGRA"), 32u, FourCharCode("24BG"), 24u, FourCharCode("A46L"),
                             FourCharCode("L64A")});
    case 1270:
        return FormatListOf({FourCharCode("BGRA"), 32u, FourCharCode("24BG"), 24u});
    default:
        return FormatListOf({});
    }
}

int CAvidDNxHDDecompressor::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    const int result = CVideoDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    return out->RemoveProperty(VideoProperty::AvidCompression);
}

int CAvidDNxHDDecompressor::CoreBegin() {
    ReleaseReference(api);
    api = nullptr;
    const int compression = CompressionOf(inputProperties);
    if (compression < 0) return RESULT_UNEXPECTED;
    int32_t threads = 4;
    GetProperty(CodeBookProperty::FilterThreads, threads);
    api = NewFilterObject<CAvidDNxHDDecoderApi>(
        compression, threads, outputProperties->GetFormat(), outputProperties->GetColorSpace(),
        outputProperties->GetFieldOrder(), outputProperties->GetWidth(), outputProperties->GetHeight());
    return api != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

int CAvidDNxHDDecompressor::CoreEnd() {
    ReleaseReference(api);
    api = nullptr;
    return RESULT_OK;
}

int CAvidDNxHDDecompressor::Decompress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) return 1;
    if (api == nullptr) return RESULT_UNEXPECTED;
    RObject<CLockedDataReference> in(input->GetLockedDataReference());
    if (in->GetData() == nullptr || in->GetLength() <= 0) return RESULT_UNEXPECTED;
    int result = GetOutputSample(output);
    if (result < 0) return result;
    {
        RObject<CLockedDataReference> pixels(output->GetLockedDataReference());
        result = pixels->GetData() == nullptr
                     ? RESULT_UNEXPECTED
                     : api->DecodeFrame(in->GetData(), pixels->GetData(), in->GetLength(),
                                        pixels->GetStride(), pixels->GetLength());
    }
    if (result >= 0) result = CopySampleMetadata(output, input);
    if (result >= 0 && output->GetDuration() == 0)
        result = output->SetDuration(int(outputProperties->GetFrameDuration()));
    if (result < 0) {
        ReleaseReference(output);
        output = nullptr;
        return result;
    }
    return RESULT_OK;
}

namespace {
const bool dnxhdAdded = ComponentCatalogue::AddClass<CVideoDecompressor, CAvidDNxHDDecompressor>(
    ComponentKind::VideoDecompressor);
}

} // namespace Orvelle::Kiv
