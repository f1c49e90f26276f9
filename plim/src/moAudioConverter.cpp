#include "moAudioConverter.h"

#include "KivcoreCreate.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/PropertyKeys.h"
#include "moKivAudio.h"

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// The media library's converters over audio format records.
class moAudioConverter_kiv : public moAudioConverter {
public:
    ~moAudioConverter_kiv() override = default;
    int Init(const moMediaRecord& input, const moMediaRecord& output) override;
    int Convert(const unsigned char* input, unsigned char* output, int inputBytes, int monoInputBytes,
                int outputCapacity, int& outputFrames, int& outputBytes) override;

private:
    int Fail(const moMediaRecord& input, const moMediaRecord& output);
    int Run(RObject<CAudioConverter>& converter, CAudioSample* input,
            std::vector<RObject<CAudioSample>>& out);

    RObject<CAudioConverter> fFormatConverter;
    RObject<CAudioConverter> fRateConverter;
    RObject<CAudioProperties> fFormatInput;
    RObject<CAudioProperties> fRateInput;
    bool fStereoToMono = false;
};

// Folds 16-bit stereo frames into their integer mean.
int FoldStereoToMono(const unsigned char* input, int inputBytes, unsigned char* output, int outputCapacity) {
    const int frames = inputBytes / 4;
    if (frames * 2 > outputCapacity) return -1;
    for (int i = 0; i < frames; ++i) {
        int16_t lr[2];
        std::memcpy(lr, input + 4 * i, 4);
        const int16_t mean = int16_t((int(lr[0]) + int(lr[1])) / 2);
        std::memcpy(output + 2 * i, &mean, 2);
    }
    return 0;
}

RObject<CAudioSample> Wrap(const unsigned char* bytes, int length, const CAudioProperties* properties) {
    const int perPacket = properties->GetBytesPerPacket();
    RObject<CAudioSample> sample;
    if (perPacket <= 0) return sample;
    CreateAudioSample(sample, length / perPacket, 1);
    if (sample.ObjectPointer() == nullptr) return sample;
    // The converters only read their input: it is shown in place.
    if (KIV_SetAudioSampleData(sample, const_cast<unsigned char*>(bytes), length, false) < 0)
        sample = nullptr;
    return sample;
}

int moAudioConverter_kiv::Fail(const moMediaRecord& input, const moMediaRecord& output) {
    input.Print(0, 0);
    output.Print(0, 0);
    fFormatConverter = nullptr;
    fRateConverter = nullptr;
    return -1;
}

int moAudioConverter_kiv::Init(const moMediaRecord& input, const moMediaRecord& output) {
    moAudioConverter::Init(input, output);
    fFormatConverter = nullptr;
    fRateConverter = nullptr;
    fStereoToMono = false;
    moMediaRecord working(input);
    if (input.BitsPerSample() != output.BitsPerSample()) {
        RObject<CAudioProperties> target;
        working.SetInt32(kMoBitsPerSample, output.BitsPerSample());
        if (KivAudioPropertiesFromMediaRecord(input, fFormatInput) < 0 ||
            KivAudioPropertiesFromMediaRecord(working, target) < 0)
            return Fail(input, output);
        CreateAudioConverter(fFormatConverter, FourCharCode("afc "));
        if (fFormatConverter.ObjectPointer() == nullptr ||
            fFormatConverter->SetInputProperties(fFormatInput.ObjectPointer()) < 0 ||
            fFormatConverter->SetOutputFormat(target->GetFormat()) < 0 || fFormatConverter->Begin() < 0)
            return Fail(input, output);
    }
    if (input.SampleRate() != output.SampleRate()) {
        moMediaRecord rateInput(input);
        rateInput.SetInt32(kMoBitsPerSample, output.BitsPerSample());
        RObject<CAudioProperties> target;
        working.SetInt32(kMoSampleRate, output.SampleRate());
        if (KivAudioPropertiesFromMediaRecord(rateInput, fRateInput) < 0 ||
            KivAudioPropertiesFromMediaRecord(working, target) < 0)
            return Fail(input, output);
        CreateAudioConverter(fRateConverter, FourCharCode("asrc"));
        if (fRateConverter.ObjectPointer() == nullptr ||
            fRateConverter->SetInputProperties(fRateInput.ObjectPointer()) < 0 ||
            fRateConverter->SetProperty(CodeBookProperty::AudioConverter::SampleRate,
                                        int32_t(output.SampleRate())) < 0 ||
            fRateConverter->SetOutputFormat(fRateInput->GetFormat()) < 0 || fRateConverter->Begin() < 0)
            return Fail(input, output);
    }
    if (input.Channels() != output.Channels()) {
        if (input.Channels() != 2 || output.Channels() != 1 || output.BitsPerSample() != 16)
            return Fail(input, output);
        fStereoToMono = true;
    }
    return 0;
}

// Every output the converter gives for one input, in order.
int moAudioConverter_kiv::Run(RObject<CAudioConverter>& converter, CAudioSample* input,
                              std::vector<RObject<CAudioSample>>& out) {
    out.clear();
    CAudioSample* first = nullptr;
    const int result = converter->Convert(input, first);
    if (result < 0) {
        ReleaseReference(first);
        return result;
    }
    if (first != nullptr) out.emplace_back(first);
    // A block longer than the rate converter's one-second step comes out in pieces.
    for (;;) {
        CAudioSample* more = nullptr;
        if (converter->ReadSample(more) != 0 || more == nullptr) break;
        out.emplace_back(more);
    }
    return 0;
}

int moAudioConverter_kiv::Convert(const unsigned char* input, unsigned char* output, int inputBytes,
                                  int monoInputBytes, int outputCapacity, int& outputFrames,
                                  int& outputBytes) {
    outputFrames = 0;
    outputBytes = 0;
    auto fail = [&] {
        if (output != nullptr && outputCapacity > 0) std::memset(output, 0, size_t(outputCapacity));
        outputFrames = 0;
        outputBytes = 0;
        return -1;
    };
    if (output == nullptr || outputCapacity < 0 || input == nullptr || inputBytes < 0) return fail();
    const int outputFrameBytes = fOutput.Channels() * fOutput.BitsPerSample() / 8;
    if (outputFrameBytes <= 0) return fail();
    if (fFormatConverter.ObjectPointer() == nullptr && fRateConverter.ObjectPointer() == nullptr) {
        if (!fStereoToMono) return fail();
        const int length = inputBytes / 2;
        if (length == 0 || length > outputCapacity || monoInputBytes < 0) return fail();
        if (FoldStereoToMono(input, monoInputBytes, output, outputCapacity) < 0) return fail();
        outputBytes = length;
        outputFrames = length / outputFrameBytes;
        return 0;
    }
    std::vector<RObject<CAudioSample>> results;
    if (fFormatConverter.ObjectPointer() != nullptr) {
        RObject<CAudioSample> wrapped = Wrap(input, inputBytes, fFormatInput.ObjectPointer());
        if (wrapped.ObjectPointer() == nullptr ||
            Run(fFormatConverter, wrapped.ObjectPointer(), results) < 0 || results.empty())
            return fail();
    }
    if (fRateConverter.ObjectPointer() != nullptr) {
        RObject<CAudioSample> source =
            results.empty() ? Wrap(input, inputBytes, fRateInput.ObjectPointer()) : results.front();
        if (source.ObjectPointer() == nullptr || Run(fRateConverter, source.ObjectPointer(), results) < 0)
            return fail();
    }
    // Gather the pieces; the result must hold data and fit.
    std::vector<unsigned char> bytes;
    for (RObject<CAudioSample>& piece : results) {
        RObject<CLockedDataReference> locked(piece->GetLockedDataReference());
        if (locked.ObjectPointer() == nullptr || locked->GetData() == nullptr) continue;
        bytes.insert(bytes.end(), locked->GetData(), locked->GetData() + locked->GetLength());
    }
    const int length = fStereoToMono ? int(bytes.size() / 2) : int(bytes.size());
    if (length == 0 || length > outputCapacity) return fail();
    if (fStereoToMono) {
        if (FoldStereoToMono(bytes.data(), int(bytes.size()), output, outputCapacity) < 0) return fail();
    } else {
        std::memcpy(output, bytes.data(), size_t(length));
    }
    outputBytes = length;
    outputFrames = length / outputFrameBytes;
    return 0;
}

} // namespace

// The host's own sample order: the blocks are native 16-bit integers or floats.
int KivAudioPropertiesFromMediaRecord(const moMediaRecord& record, RObject<CAudioProperties>& out) {
    unsigned format = 0;
    int bytes = 0;
    switch (record.BitsPerSample()) {
    case 16:
        format = FourCharCode("sowt");
        bytes = 2;
        break;
    case 32:
        format = FourCharCode("23lf");
        bytes = 4;
        break;
    default:
        return -1;
    }
    CreateAudioProperties(out);
    if (out.ObjectPointer() == nullptr) return -1;
    if (out->SetFormat(format) < 0 || out->SetChannels(record.Channels()) < 0 ||
        out->SetFramesPerPacket(1) < 0 || out->SetBytesPerPacket(bytes * record.Channels()) < 0 ||
        out->SetSampleRate(record.SampleRate()) < 0 || out->SetBitsPerSample(bytes * 8) < 0)
        return -1;
    return 0;
}

moAudioConverter* moAudioConverter::Factory() {
    return new moAudioConverter_kiv();
}

bool moAudioConverter::NeedsConversion(const moMediaRecord& input, const moMediaRecord& output) {
    return input.BitsPerSample() != output.BitsPerSample() || input.Channels() != output.Channels() ||
           input.SampleRate() != output.SampleRate();
}

moAudioConverter::~moAudioConverter() = default;

int moAudioConverter::Init(const moMediaRecord& input, const moMediaRecord& output) {
    fInput = input;
    fOutput = output;
    return 0;
}

int moAudioConverter::Convert(const unsigned char*, unsigned char* output, int, int, int outputCapacity,
                              int& outputFrames, int& outputBytes) {
    // Every converter comes from the factory; the base has nothing to convert with.
    if (output != nullptr && outputCapacity > 0) std::memset(output, 0, size_t(outputCapacity));
    outputFrames = 0;
    outputBytes = 0;
    return -1;
}
