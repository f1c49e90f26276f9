#include "Media/Filter/CVideoFilter.h"

#include "CByteArray.h"
#include "Console.h"
#include "FourString.h"
#include "Media/CGraphicsSurface.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CLinearDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CPixelDataReference.h"
#include "Media/Video/VideoFormat.h"
#include "ipp/ipFill.h"

#include <cmath>

namespace Orvelle::Kiv {

namespace {

bool DifferNonZero(int64_t configured, int64_t actual) {
    return configured != 0 && actual != 0 && configured != actual;
}

// Appends the value unless it is 0 or already listed (first occurrence keeps its place).
void AddUnique(CValueList<unsigned int>* list, unsigned int value) {
    if (list == nullptr || value == 0 || list->ContainsValue(value)) return;
    list->AddValue(value);
}

template <typename T> T* FromDataReference(CMediaSample* sample, const char (&type)[5]) {
    CMediaSampleDataReference* reference = sample->GetDataReference();
    if (reference == nullptr) return nullptr;
    if (!reference->IsType(FourCharCode(type))) {
        reference->Release();
        return nullptr;
    }
    T* typed = dynamic_cast<T*>(reference);
    if (typed == nullptr) reference->Release();
    return typed;
}

// The linear reference of a pooled sample of those properties.
int LinearReferenceFor(const void* properties, int length, CLinearDataReference*& out) {
    return CVideoFilter::CreateDataReference(static_cast<const CVideoProperties*>(properties), length, out);
}

} // namespace

bool CVideoFilter::ConfigurationMap::Matches(const Configuration& c, const CVideoProperties* properties) {
    int width = 0, height = 0, subsampling = 0, fieldOrder = 0;
    Rational<int> aspect(0, 0);
    unsigned int colorSpace = 0, format = 0;
    int64_t rateNumerator = 0, rateDenominator = 0, bitRate = 0;
    if (properties != nullptr) {
        width = properties->GetWidth();
        height = properties->GetHeight();
        aspect = properties->GetPixelAspectRatio();
        subsampling = properties->GetSubsampling();
        colorSpace = properties->GetColorSpace();
        const Rational<long long> rate = properties->GetFrameRate();
        rateNumerator = rate.numerator;
        rateDenominator = rate.denominator;
        fieldOrder = properties->GetFieldOrder();
        bitRate = properties->GetBitRate();
        format = properties->GetFormat();
    }
    if (DifferNonZero(c.width, width) || DifferNonZero(c.height, height) ||
        DifferNonZero(c.aspectNumerator, aspect.numerator) ||
        DifferNonZero(c.aspectDenominator, aspect.denominator) || DifferNonZero(c.subsampling, subsampling) ||
        DifferNonZero(c.colorSpace, colorSpace))
        return false;
    if (c.frameRateNumerator != 0 && c.frameRateDenominator != 0 && rateNumerator != 0 &&
        rateDenominator != 0) {
        const double configured = double(c.frameRateNumerator) / double(c.frameRateDenominator);
        const double actual = double(rateNumerator) / double(rateDenominator);
        if (std::fabs(configured - actual) > 0.01) return false;
    }
    if (DifferNonZero(c.fieldOrder, fieldOrder) || DifferNonZero(int64_t(c.bitRate), bitRate)) return false;
    return c.format == 0 || c.format == format;
}

int CVideoFilter::Evaluate(const CVideoProperties* properties) const {
    if (properties == nullptr) return 0;
    if (const ConfigurationMap* table = GetConfigurationTable()) {
        for (const ConfigurationMap* row = table; !row->IsTerminator(); ++row)
            if (ConfigurationMap::Matches(row->input, properties)) return 128;
        return 0;
    }
    const unsigned int format = properties->GetFormat();
    return EvaluateFormat(format, VideoFormat::GetCategoricalFormat(format),
                          VideoFormat::GetCanonicalFormat(format));
}

CValueList<unsigned int>* CVideoFilter::GetOutputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    const ConfigurationMap* table = GetConfigurationTable();
    if (list == nullptr || table == nullptr) return list;
    for (const ConfigurationMap* row = table; !row->IsTerminator(); ++row)
        if (ConfigurationMap::Matches(row->input, inputProperties)) AddUnique(list, row->output.format);
    return list;
}

CValueList<unsigned int>* CVideoFilter::GetInputFormats() const {
    auto* list = NewFilterObject<CValueList<unsigned int>>();
    const ConfigurationMap* table = GetConfigurationTable();
    if (list == nullptr || table == nullptr) return list;
    for (const ConfigurationMap* row = table; !row->IsTerminator(); ++row)
        if (ConfigurationMap::Matches(row->output, outputProperties)) AddUnique(list, row->input.format);
    return list;
}

int CVideoFilter::CreateDataReference(const CVideoProperties* properties, CPixelDataReference*& out) {
    out = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (CGraphicsContextExtension* extension = properties->GetExtension<CGraphicsContextExtension>()) {
        CGraphicsContext* context = extension->GetContext();
        extension->Release();
        if (context != nullptr) {
            CGraphicsSurface* surface = nullptr;
            const int result = context->CreateSurface(properties, surface);
            context->Release();
            if (result < 0) {
                ReleaseReference(surface);
                return result;
            }
            out = NewFilterObject<CGraphicsSurfaceDataReference>(surface);
            ReleaseReference(surface);
            return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
        }
    }
    const int length = properties->GetSampleLength();
    if (length < 0) return RESULT_FORMAT_ERROR;
    CByteArray* array = NewFilterObject<CByteArray>(length);
    if (array == nullptr) return RESULT_OUT_OF_MEMORY;
    out = NewFilterObject<CPixelBufferDataReference>(array, properties->GetStride());
    array->Release();
    return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

int CVideoFilter::CreateDataReference(const CVideoProperties* properties, int length,
                                      CLinearDataReference*& out) {
    out = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (CGraphicsContextExtension* extension = properties->GetExtension<CGraphicsContextExtension>()) {
        extension->Release();
        return RESULT_OK; // surfaces have no linear form
    }
    return NewBufferDataReference(length, out);
}

int CVideoFilter::GetVideoSampleFromPool(CVideoSamplePool* pool, const CVideoProperties* properties,
                                         CVideoSample*& out) {
    out = nullptr;
    if (pool == nullptr) return RESULT_ARGUMENT_NULL;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    CVideoSample* sample = TakeFromPool(pool);
    if (sample == nullptr) return RESULT_OUT_OF_MEMORY;
    CPixelDataReference* pixels = FromDataReference<CPixelDataReference>(sample, "pdr ");
    int result = RESULT_OK;
    if (pixels == nullptr) {
        result = CreateDataReference(properties, pixels);
        if (result >= 0) result = sample->SetDataReference(pixels);
    }
    ReleaseReference(pixels);
    if (result >= 0) result = sample->SetPictureType(0);
    if (result >= 0) result = sample->SetTime(UnsetTime);
    if (result >= 0) result = sample->SetDuration(static_cast<int>(properties->GetFrameDuration()));
    if (result >= 0) result = sample->SetTrim(0);
    if (result < 0) {
        sample->Release();
        return result;
    }
    out = sample;
    return RESULT_OK;
}

int CVideoFilter::GetVideoSampleFromPool(CVideoSamplePool* pool, const CVideoProperties* properties,
                                         int length, CVideoSample*& out) {
    out = nullptr;
    if (pool == nullptr || properties == nullptr) return RESULT_ARGUMENT_NULL;
    CVideoSample* sample = nullptr;
    int result = GetLinearSample(pool, length, LinearReferenceFor, properties, sample);
    if (result < 0) return result;
    if ((result = sample->SetTime(UnsetTime)) >= 0)
        result = sample->SetDuration(static_cast<int>(properties->GetFrameDuration()));
    if (result < 0) {
        sample->Release();
        return result;
    }
    out = sample;
    return RESULT_OK;
}

int CVideoFilter::GetBlackSampleFromPool(CVideoSamplePool* pool, const CVideoProperties* properties,
                                         CVideoSample*& out) {
    out = nullptr;
    CVideoSample* sample = nullptr;
    int result = GetVideoSampleFromPool(pool, properties, sample);
    if (result < 0) return result;
    CPixelDataReference* pixels = FromDataReference<CPixelDataReference>(sample, "pdr ");
    if (pixels == nullptr) {
        sample->Release();
        return RESULT_UNEXPECTED;
    }
    CLockedDataReference* locked = NewFilterObject<CLockedDataReference>(pixels);
    pixels->Release();
    if (locked == nullptr) {
        sample->Release();
        return RESULT_OUT_OF_MEMORY;
    }
    unsigned char* data = locked->GetData();
    const int length = locked->GetLength();
    const int stride = locked->GetStride();
    const int width = properties->GetWidth();
    const int height = properties->GetHeight();
    const unsigned int format = properties->GetFormat();
    if (data != nullptr && length > 0 && width > 0 && height > 0) {
        // Never write past the buffer, whatever the properties claim.
        auto rows = [&](int rowBytes) {
            if (stride <= 0) return 0;
            int fit = height;
            if (int64_t(stride) * (fit - 1) + rowBytes > length)
                fit = rowBytes <= length ? (length - rowBytes) / stride + 1 : 0;
            return fit;
        };
        const int64_t pixels64 = int64_t(width) * height;
        auto lumaFill = [&](int64_t zeroBytes) {
            const int zero = static_cast<int>(zeroBytes < length ? zeroBytes : length);
            ipp::ipSet_8u(0, data, zero);
            ipp::ipSet_8u(128, data + zero, length - zero);
        };
        switch (format) {
        case 24:
        case FourCharCode("24BG"): {
            const int rowBytes = width * 3;
            ipp::ipSet_8u_C1R(0, data, stride, rowBytes, rows(rowBytes));
            break;
        }
        case 32:
        case FourCharCode("BGRA"):
        case FourCharCode("RGBA"): {
            const int rowBytes = width * 4;
            ipp::ipSet_8u_C1R(0, data, stride, rowBytes, rows(rowBytes));
            break;
        }
        case FourCharCode("UYVY"):
            ipp::ipSet_16u_C1R(0x0080, data, stride, width, rows(width * 2));
            break;
        case FourCharCode("YUYV"):
            ipp::ipSet_16u_C1R(0x8000, data, stride, width, rows(width * 2));
            break;
        case FourCharCode("v210"):
            ipp::ipSet_64u(0x0408004020010200ull, data, length / 8);
            break;
        case FourCharCode("v216"):
            ipp::ipSet_64u(0x0000080000020020ull, data, length / 8);
            break;
        case FourCharCode("y416"):
            ipp::ipSet_64u(0xFFFF100080008000ull, data, length / 8);
            break;
        case FourCharCode("norm"):
            lumaFill(2 * pixels64);
            break;
        default:
            lumaFill(pixels64);
            break;
        }
    }
    locked->Release();
    out = sample;
    return RESULT_OK;
}

int CVideoFilter::GetSamplePlanes(const unsigned char* data, unsigned int format, int width, int height,
                                  unsigned char** planes, int* strides) {
    if (planes == nullptr || strides == nullptr) return RESULT_ARGUMENT_NULL;
    int cw = 0, ch = 0;
    bool swap = false;
    switch (format) {
    case FourCharCode("I410"):
        cw = width >> 2;
        ch = height >> 2;
        break;
    case FourCharCode("I411"):
        cw = width >> 2;
        ch = height;
        break;
    case FourCharCode("I420"):
        cw = width >> 1;
        ch = height >> 1;
        break;
    case FourCharCode("I422"):
        cw = width >> 1;
        ch = height;
        break;
    case FourCharCode("I444"):
        cw = width;
        ch = height;
        break;
    case FourCharCode("NV12"):
    case FourCharCode("NV21"):
        cw = width;
        ch = height >> 1;
        break;
    case FourCharCode("Y41B"):
        cw = width >> 2;
        ch = height;
        swap = true;
        break;
    case FourCharCode("YV12"):
        cw = width >> 1;
        ch = height >> 1;
        swap = true;
        break;
    case FourCharCode("YV16"):
        cw = width >> 1;
        ch = height;
        swap = true;
        break;
    case FourCharCode("YV24"):
        cw = width;
        ch = height;
        swap = true;
        break;
    case FourCharCode("YVU9"):
        cw = width >> 2;
        ch = height >> 2;
        swap = true;
        break;
    default:
        Console::SystemLog(2, "CVideoFilter::GetSamplePlanes : Unknown format %s.\n",
                           FourString(format).c_str());
        return RESULT_FORMAT_ERROR;
    }
    unsigned char* base = const_cast<unsigned char*>(data);
    strides[0] = width;
    strides[1] = cw;
    strides[2] = cw;
    planes[0] = base;
    planes[1] = base + static_cast<std::ptrdiff_t>(width) * height;
    planes[2] = planes[1] + static_cast<std::ptrdiff_t>(cw) * ch;
    if (swap) std::swap(planes[1], planes[2]);
    return RESULT_OK;
}

int CVideoFilter::GetOutputSample(CVideoSample*& out) {
    return GetVideoSampleFromPool(outputSamplePool, outputProperties, out);
}

int CVideoFilter::GetOutputSample(int length, CVideoSample*& out) {
    return GetVideoSampleFromPool(outputSamplePool, outputProperties, length, out);
}

int CVideoFilter::CreateIntermediateBuffer(unsigned int format, int width, int height,
                                           CFixedLengthByteArray*& out) {
    out = nullptr;
    CVideoProperties* properties = NewFilterObject<CVideoProperties>(nullptr);
    if (properties == nullptr) return RESULT_OUT_OF_MEMORY;
    int result = properties->SetFormat(format);
    if (result >= 0) result = properties->SetWidth(width);
    if (result >= 0) result = properties->SetHeight(height);
    int length = 0;
    if (result >= 0) {
        length = properties->GetSampleLength();
        if (length < 0) result = length;
    }
    properties->Release();
    if (result < 0) return result;
    return CreateIntermediateBuffer(length, out);
}

int CVideoFilter::SplitAndEnqueueSampleMetadata(CVideoSample* sample, int* id) {
    if (sample == nullptr || id == nullptr) return RESULT_ARGUMENT_NULL;
    CVideoSampleMetadata* record = NewFilterObject<CVideoSampleMetadata>(sample);
    if (record == nullptr) return RESULT_OUT_OF_MEMORY;
    *id = metadataQueue->Enqueue(record);
    record->Release();
    return RESULT_OK;
}

int CVideoFilter::DequeueAndMergeSampleMetadata(CVideoSample* sample, int id) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    CVideoSampleMetadata* record = metadataQueue->Dequeue(id);
    if (record == nullptr) return RESULT_UNEXPECTED;
    sample->SetOriginal(record->GetOriginal());
    CMetadata* metadata = record->GetMetadata();
    sample->SetMetadata(metadata);
    ReleaseReference(metadata);
    sample->SetFrameNumber(record->GetFrameNumber());
    sample->SetPictureType(record->GetPictureType());
    sample->SetPictureStructure(record->GetPictureStructure());
    sample->SetHint(record->GetHint());
    sample->SetTrim(record->GetTrim());
    sample->SetTime(record->GetTime());
    sample->SetDuration(record->GetDuration());
    sample->SetCompositionOffset(record->GetCompositionOffset());
    record->Release();
    return RESULT_OK;
}

int CVideoFilter::CopySampleMetadata(CVideoSample* target, CVideoSample* source) {
    int result = CopyCommonMetadata(target, source);
    if (result < 0) return result;
    if ((result = target->SetDuration(source->GetDuration())) < 0) return result;
    if ((result = target->SetCompositionOffset(source->GetCompositionOffset())) < 0) return result;
    if ((result = target->SetPictureType(source->GetPictureType())) < 0) return result;
    if ((result = target->SetPictureStructure(source->GetPictureStructure())) < 0) return result;
    if ((result = target->SetFrameNumber(source->GetFrameNumber())) < 0) return result;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
