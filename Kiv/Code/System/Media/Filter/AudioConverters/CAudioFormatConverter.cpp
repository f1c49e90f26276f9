#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"

#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioDecompressors/AudioFormatLists.h"
#include "ipp/pkAudio.h"

namespace Orvelle::Kiv {

namespace {

constexpr unsigned F(const char (&text)[5]) {
    return FourCharCode(text);
}

const bool registered =
    ComponentCatalogue::AddClass<CAudioConverter, CAudioFormatConverter>(ComponentKind::AudioConverter);

bool IsBigEndian(unsigned format) {
    switch (format) {
    case F("twos"):
    case F("in20"):
    case F("in24"):
    case F("in32"):
    case F("fl32"):
    case F("fl64"):
        return true;
    default:
        return false;
    }
}

// The same coding in the other byte order, or 0.
unsigned OtherOrder(unsigned format) {
    switch (format) {
    case F("twos"):
        return F("sowt");
    case F("sowt"):
        return F("twos");
    case F("in20"):
        return F("02ni");
    case F("02ni"):
        return F("in20");
    case F("in24"):
        return F("42ni");
    case F("42ni"):
        return F("in24");
    case F("in32"):
        return F("23ni");
    case F("23ni"):
        return F("in32");
    case F("fl32"):
        return F("23lf");
    case F("23lf"):
        return F("fl32");
    case F("fl64"):
        return F("46lf");
    case F("46lf"):
        return F("fl64");
    default:
        return 0;
    }
}

// The little-endian form of a format (itself for one-byte and little-endian codes).
unsigned Little(unsigned format) {
    return IsBigEndian(format) ? OtherOrder(format) : format;
}

// Holds a sample's bytes locked for the scope.
class LockedBytes {
public:
    explicit LockedBytes(CAudioSample* sample)
        : view(sample != nullptr ? sample->GetLockedDataReference() : nullptr) {}
    ~LockedBytes() { ReleaseReference(view); }
    LockedBytes(const LockedBytes&) = delete;
    LockedBytes& operator=(const LockedBytes&) = delete;

    uint8_t* Data() const { return view != nullptr ? view->GetData() : nullptr; }
    int Length() const { return view != nullptr ? view->GetLength() : 0; }

private:
    CLockedDataReference* view;
};

template <typename T> T* As(uint8_t* bytes) {
    return reinterpret_cast<T*>(bytes);
}

} // namespace

CAudioFormatConverter::CAudioFormatConverter() : scratchPool(new CAudioSamplePool()) {}

CAudioFormatConverter::~CAudioFormatConverter() {
    ReleaseReference(scratchPool);
}

CValueList<unsigned int>* CAudioFormatConverter::GetInputFormats() const {
    return ListOf({F("46lf"), F("fl64"), F("23lf"), F("fl32"), F("23ni"), F("in32"), F("42ni"), F("in24"),
                   F("02ni"), F("in20"), F("sowt"), F("twos"), F("raw "), F("int8"), F("ulaw"), F("alaw")});
}

CValueList<unsigned int>* CAudioFormatConverter::GetOutputFormats() const {
    const unsigned input = inputProperties != nullptr ? inputProperties->GetFormat() : 0;
    // Either byte order of the input's own coding first, then the others.
    switch (input) {
    case F("46lf"):
    case F("fl64"):
        return ListOf(
            {input, OtherOrder(input), F("23lf"), F("fl32"), F("23ni"), F("in32"), F("sowt"), F("twos")});
    case F("23lf"):
    case F("fl32"):
        return ListOf({input, OtherOrder(input), F("46lf"), F("fl64"), F("23ni"), F("in32"), F("42ni"),
                       F("in24"), F("02ni"), F("in20"), F("sowt"), F("twos"), F("int8"), F("ulaw"),
                       F("alaw")});
    case F("23ni"):
    case F("in32"):
        return ListOf({input, OtherOrder(input), F("23lf"), F("fl32"), F("46lf"), F("fl64"), F("42ni"),
                       F("in24"), F("02ni"), F("in20"), F("sowt"), F("twos")});
    case F("42ni"):
    case F("in24"):
    case F("02ni"):
    case F("in20"):
        return ListOf(
            {input, OtherOrder(input), F("23ni"), F("in32"), F("23lf"), F("fl32"), F("sowt"), F("twos")});
    case F("sowt"):
    case F("twos"):
        return ListOf({input, OtherOrder(input), F("02ni"), F("in20"), F("42ni"), F("in24"), F("23ni"),
                       F("in32"), F("23lf"), F("fl32"), F("46lf"), F("fl64"), F("int8"), F("ulaw"),
                       F("alaw")});
    case F("raw "):
        return ListOf({F("raw "), F("23lf"), F("fl32")});
    case F("int8"):
        return ListOf({F("int8"), F("sowt"), F("twos"), F("23lf"), F("fl32")});
    case F("ulaw"):
    case F("alaw"):
        return ListOf({F("sowt"), F("23lf")});
    default:
        return ListOf({});
    }
}

int CAudioFormatConverter::CoreBegin() {
    if (inputProperties == nullptr || outputProperties == nullptr) return RESULT_NOT_SUPPORTED;
    if (inputProperties->GetChannels() != outputProperties->GetChannels() ||
        inputProperties->GetSampleRate() != outputProperties->GetSampleRate())
        return RESULT_NOT_SUPPORTED;
    return RESULT_OK;
}

int CAudioFormatConverter::CoreEnd() {
    return RESULT_OK;
}

int CAudioFormatConverter::Convert(CAudioSample* input, CAudioSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) return 1;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    if (outputProperties == nullptr) return RESULT_FILTER_NO_OUTPUT_FORMAT;
    const unsigned from = inputProperties->GetFormat();
    if (outputProperties->GetFormat() == from) {
        output = AddReference(input);
        return RESULT_OK;
    }
    int result = RESULT_NOT_SUPPORTED;
    switch (from) {
    case F("in20"):
    case F("02ni"):
        result = ConvertFromInt20(input, output);
        break;
    case F("fl32"):
    case F("23lf"):
        result = ConvertFromFloat32(input, output);
        break;
    case F("in32"):
    case F("23ni"):
        result = ConvertFromInt32(input, output);
        break;
    case F("in24"):
    case F("42ni"):
        result = ConvertFromInt24(input, output);
        break;
    case F("fl64"):
    case F("46lf"):
        result = ConvertFromFloat64(input, output);
        break;
    case F("alaw"):
    case F("ulaw"):
        result = ConvertFromLaw(input, output);
        break;
    case F("int8"):
        result = ConvertFromInt8(input, output);
        break;
    case F("raw "):
        result = ConvertFromUInt8(input, output);
        break;
    case F("twos"):
    case F("sowt"):
        result = ConvertFromInt16(input, output);
        break;
    default:
        break;
    }
    if (result < 0) {
        ReleaseReference(output);
        output = nullptr;
        return result;
    }
    if (output == nullptr) return RESULT_NULL_POINTER;
    result = CopySampleMetadata(output, input);
    if (result < 0) {
        output->Release();
        output = nullptr;
        return result;
    }
    return RESULT_OK;
}

int CAudioFormatConverter::SwapBytes(CAudioSample* input, CAudioSample*& output) {
    output = nullptr;
    const unsigned format = inputProperties->GetFormat();
    const int bits =
        CAudioProperties::GetBytesPerSample(format) == 3 ? 24 : inputProperties->GetBitsPerSample();
    int width = 0;
    switch (bits) {
    case 16:
        width = 2;
        break;
    case 20:
    case 24:
        width = 3;
        break;
    case 32:
        width = 4;
        break;
    case 64:
        width = 8;
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    const int frames = input->GetDuration();
    const int channels = inputProperties->GetChannels();
    const int64_t count = int64_t(frames) * channels;
    const int64_t length = count * width;
    if (frames < 0 || length > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    LockedBytes source(input);
    if (source.Length() < length || (length > 0 && source.Data() == nullptr)) return RESULT_FORMAT_ERROR;
    CAudioSample* swapped = nullptr;
    int result = GetAudioSampleFromPool(scratchPool, frames, 1, int(length), swapped);
    if (result < 0) return result;
    {
        LockedBytes target(swapped);
        if (length > 0 && target.Data() == nullptr) {
            swapped->Release();
            return RESULT_OUT_OF_MEMORY;
        }
        pkSwapBytes(source.Data(), target.Data(), int(count), width);
    }
    output = swapped;
    return RESULT_OK;
}

int CAudioFormatConverter::ConvertToLittleEndian(CAudioSample* input, CAudioSample*& output) {
    output = nullptr;
    if (IsBigEndian(inputProperties->GetFormat())) return SwapBytes(input, output);
    output = AddReference(input);
    return RESULT_OK;
}

namespace {

// What one conversion routine works on: the little-endian input values, the
// output bytes and, where asked for, a 32-bit intermediate.
struct ConversionJob {
    const uint8_t* source;
    uint8_t* target;
    int32_t* scratch;
    int count;
    unsigned targetFormat;
};

} // namespace

template <typename Body>
int CAudioFormatConverter::Run(CAudioSample* input, CAudioSample*& output, bool onePacket, bool needsScratch,
                               int inputWidth, Body body) {
    output = nullptr;
    const int frames = input->GetDuration();
    if (frames < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int64_t count = int64_t(frames) * inputProperties->GetChannels();
    if (count * 8 > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CAudioSample* little = nullptr;
    int result = ConvertToLittleEndian(input, little);
    if (result < 0) return result;
    CAudioSample* made = nullptr;
    result = onePacket ? GetOutputSample(1, frames, made) : GetOutputSample(frames, 1, made);
    CAudioSample* scratch = nullptr;
    if (result >= 0 && needsScratch)
        result = GetAudioSampleFromPool(scratchPool, frames, 1, int(count * 4), scratch);
    if (result >= 0) {
        LockedBytes source(little);
        LockedBytes target(made);
        LockedBytes work(scratch);
        const unsigned targetFormat = outputProperties->GetFormat();
        const int targetWidth = CAudioProperties::GetBytesPerSample(targetFormat);
        if (source.Length() < count * inputWidth || target.Length() < count * targetWidth) {
            result = RESULT_FORMAT_ERROR;
        } else if (count > 0 && (source.Data() == nullptr || target.Data() == nullptr ||
                                 (needsScratch && work.Data() == nullptr))) {
            result = RESULT_OUT_OF_MEMORY;
        } else {
            ConversionJob job{source.Data(), target.Data(), reinterpret_cast<int32_t*>(work.Data()),
                              int(count), Little(targetFormat)};
            result = body(job);
            if (result >= 0 && IsBigEndian(targetFormat))
                pkSwapBytes(target.Data(), target.Data(), int(count), targetWidth);
        }
    }
    ReleaseReference(scratch);
    ReleaseReference(little);
    if (result < 0) {
        ReleaseReference(made);
        return result;
    }
    output = made;
    return RESULT_OK;
}

int CAudioFormatConverter::ConvertFromLaw(CAudioSample* input, CAudioSample*& output) {
    const bool alaw = inputProperties->GetFormat() == F("alaw");
    return Run(input, output, true, false, 1, [alaw](ConversionJob& job) {
        switch (job.targetFormat) {
        case F("sowt"):
            (alaw ? pkALawToLin : pkMuLawToLin)(job.source, As<int16_t>(job.target), job.count);
            return RESULT_OK;
        case F("23lf"): {
            float* target = As<float>(job.target);
            for (int i = 0; i < job.count; ++i)
                target[i] =
                    float(alaw ? pkALawExpand(job.source[i]) : pkMuLawExpand(job.source[i])) / 32768.0f;
            return RESULT_OK;
        }
        default:
            return RESULT_NOT_SUPPORTED;
        }
    });
}

int CAudioFormatConverter::ConvertFromInt8(CAudioSample* input, CAudioSample*& output) {
    return Run(input, output, false, false, 1, [](ConversionJob& job) {
        const int8_t* source = reinterpret_cast<const int8_t*>(job.source);
        switch (job.targetFormat) {
        case F("23lf"):
            pk8sTo32f(source, As<float>(job.target), job.count, 1.0f / 128.0f);
            return RESULT_OK;
        case F("sowt"): {
            int16_t* target = As<int16_t>(job.target);
            for (int i = 0; i < job.count; ++i)
                target[i] = int16_t(source[i] * 256);
            return RESULT_OK;
        }
        default:
            return RESULT_NOT_SUPPORTED;
        }
    });
}

int CAudioFormatConverter::ConvertFromUInt8(CAudioSample* input, CAudioSample*& output) {
    return Run(input, output, false, false, 1, [](ConversionJob& job) {
        if (job.targetFormat != F("23lf")) return RESULT_NOT_SUPPORTED;
        pk8uTo32f(job.source, As<float>(job.target), job.count);
        return RESULT_OK;
    });
}

int CAudioFormatConverter::ConvertFromInt16(CAudioSample* input, CAudioSample*& output) {
    if (OtherOrder(inputProperties->GetFormat()) == outputProperties->GetFormat())
        return SwapBytes(input, output);
    const unsigned target = Little(outputProperties->GetFormat());
    const bool scratch = target == F("02ni") || target == F("42ni");
    return Run(input, output, false, scratch, 2, [](ConversionJob& job) {
        const int16_t* source = reinterpret_cast<const int16_t*>(job.source);
        switch (job.targetFormat) {
        case F("02ni"):
            pk16sTo32s(source, job.scratch, job.count, 4);
            pk32sTo24s(job.scratch, job.target, job.count);
            return RESULT_OK;
        case F("42ni"):
            pk16sTo32s(source, job.scratch, job.count, 8);
            pk32sTo24s(job.scratch, job.target, job.count);
            return RESULT_OK;
        case F("23ni"):
            pk16sTo32s(source, As<int32_t>(job.target), job.count, 16);
            return RESULT_OK;
        case F("23lf"):
            pk16sTo32f(source, As<float>(job.target), job.count, 1.0f / 32768.0f);
            return RESULT_OK;
        case F("46lf"):
            pk16sTo64f(source, As<double>(job.target), job.count, 1.0 / 32768.0);
            return RESULT_OK;
        case F("int8"):
            pkRShiftSat16s8s(source, As<int8_t>(job.target), job.count, 8);
            return RESULT_OK;
        case F("ulaw"):
            pkLinToMuLaw(source, job.target, job.count);
            return RESULT_OK;
        case F("alaw"):
            pkLinToALaw(source, job.target, job.count);
            return RESULT_OK;
        default:
            return RESULT_NOT_SUPPORTED;
        }
    });
}

int CAudioFormatConverter::ConvertFromInt20(CAudioSample* input, CAudioSample*& output) {
    return ConvertFrom3Bytes(input, output, 20);
}

int CAudioFormatConverter::ConvertFromInt24(CAudioSample* input, CAudioSample*& output) {
    return ConvertFrom3Bytes(input, output, 24);
}

int CAudioFormatConverter::ConvertFrom3Bytes(CAudioSample* input, CAudioSample*& output, int bits) {
    if (OtherOrder(inputProperties->GetFormat()) == outputProperties->GetFormat())
        return SwapBytes(input, output);
    // Widened to 32 bits first; the shifts and the scale follow from the width.
    const float scale = 1.0f / float(1 << (bits - 1));
    return Run(input, output, false, true, 3, [bits, scale](ConversionJob& job) {
        pk24sTo32s(job.source, job.scratch, job.count);
        switch (job.targetFormat) {
        case F("23ni"):
            pkLShift32s(job.scratch, As<int32_t>(job.target), job.count, 32 - bits);
            return RESULT_OK;
        case F("sowt"):
            pkRShiftSat32s16s(job.scratch, As<int16_t>(job.target), job.count, bits - 16);
            return RESULT_OK;
        case F("23lf"):
            pk32sTo32f(job.scratch, As<float>(job.target), job.count, scale);
            return RESULT_OK;
        default:
            return RESULT_NOT_SUPPORTED;
        }
    });
}

int CAudioFormatConverter::ConvertFromInt32(CAudioSample* input, CAudioSample*& output) {
    if (OtherOrder(inputProperties->GetFormat()) == outputProperties->GetFormat())
        return SwapBytes(input, output);
    const unsigned target = Little(outputProperties->GetFormat());
    const bool scratch = target == F("02ni") || target == F("42ni");
    return Run(input, output, false, scratch, 4, [](ConversionJob& job) {
        const int32_t* source = reinterpret_cast<const int32_t*>(job.source);
        switch (job.targetFormat) {
        case F("23lf"):
            pk32sTo32f(source, As<float>(job.target), job.count, 1.0f / 2147483648.0f);
            return RESULT_OK;
        case F("46lf"):
            pk32sTo64f(source, As<double>(job.target), job.count, 1.0 / 2147483648.0);
            return RESULT_OK;
        case F("42ni"):
            pkRShiftSat32s(source, job.scratch, job.count, 8, -8388608, 8388607);
            pk32sTo24s(job.scratch, job.target, job.count);
            return RESULT_OK;
        case F("02ni"):
            pkRShiftSat32s(source, job.scratch, job.count, 12, -524288, 524287);
            pk32sTo24s(job.scratch, job.target, job.count);
            return RESULT_OK;
        case F("sowt"):
            pkRShiftSat32s16s(source, As<int16_t>(job.target), job.count, 16);
            return RESULT_OK;
        default:
            return RESULT_NOT_SUPPORTED;
        }
    });
}

int CAudioFormatConverter::ConvertFromFloat32(CAudioSample* input, CAudioSample*& output) {
    if (OtherOrder(inputProperties->GetFormat()) == outputProperties->GetFormat())
        return SwapBytes(input, output);
    const unsigned target = Little(outputProperties->GetFormat());
    const bool scratch =
        target == F("02ni") || target == F("42ni") || target == F("ulaw") || target == F("alaw");
    return Run(input, output, false, scratch, 4, [](ConversionJob& job) {
        const float* source = reinterpret_cast<const float*>(job.source);
        switch (job.targetFormat) {
        case F("46lf"):
            pk32fTo64f(source, As<double>(job.target), job.count);
            return RESULT_OK;
        case F("23ni"):
            pk32fTo32s(source, As<int32_t>(job.target), job.count, 2147483648.0f, INT32_MIN, INT32_MAX);
            return RESULT_OK;
        case F("42ni"):
            pk32fTo32s(source, job.scratch, job.count, 8388608.0f, -8388608, 8388607);
            pk32sTo24s(job.scratch, job.target, job.count);
            return RESULT_OK;
        case F("02ni"):
            // Saturated to the 3-byte container, as the 24-bit route does.
            pk32fTo32s(source, job.scratch, job.count, 524288.0f, -8388608, 8388607);
            pk32sTo24s(job.scratch, job.target, job.count);
            return RESULT_OK;
        case F("sowt"):
            pk32fTo16s(source, As<int16_t>(job.target), job.count, 32768.0f);
            return RESULT_OK;
        case F("int8"):
            pk32fTo8s(source, As<int8_t>(job.target), job.count, 128.0f);
            return RESULT_OK;
        case F("ulaw"):
        case F("alaw"): {
            int16_t* linear = reinterpret_cast<int16_t*>(job.scratch);
            pk32fTo16s(source, linear, job.count, 32768.0f);
            (job.targetFormat == F("ulaw") ? pkLinToMuLaw : pkLinToALaw)(linear, job.target, job.count);
            return RESULT_OK;
        }
        default:
            return RESULT_NOT_SUPPORTED;
        }
    });
}

int CAudioFormatConverter::ConvertFromFloat64(CAudioSample* input, CAudioSample*& output) {
    if (OtherOrder(inputProperties->GetFormat()) == outputProperties->GetFormat())
        return SwapBytes(input, output);
    return Run(input, output, false, false, 8, [](ConversionJob& job) {
        const double* source = reinterpret_cast<const double*>(job.source);
        switch (job.targetFormat) {
        case F("23lf"):
            pk64fTo32f(source, As<float>(job.target), job.count);
            return RESULT_OK;
        case F("23ni"):
            pk64fTo32s(source, As<int32_t>(job.target), job.count, 2147483648.0, INT32_MIN, INT32_MAX);
            return RESULT_OK;
        case F("sowt"):
            pk64fTo16s(source, As<int16_t>(job.target), job.count, 32768.0);
            return RESULT_OK;
        default:
            return RESULT_NOT_SUPPORTED;
        }
    });
}

} // namespace Orvelle::Kiv
