#include "gnAudio.h"

#include "CByteArray.h"
#include "KivcoreCreate.h"
#include "KivcoreRegistration.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CBufferDataReference.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/PropertyKeys.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kOutputRate = 44100;
constexpr unsigned kFormatConverter = 0x61666320; // 'afc '
constexpr unsigned kRateConverter = 0x61737263;   // 'asrc'
// The media library's name for 32-bit floats in this machine's (little-endian)
// order; its 'fl32' is the big-endian coding.
constexpr unsigned kNativeFloat32 = 0x32336C66; // '23lf'

// The companion program's component list, and the two converters it lacks:
// the main application's list is the only one that registers them.
void register_components() {
    static std::once_flag once;
    std::call_once(once, [] {
        AddGlimmerpostComponentDependancies(nullptr);
        RObject<CAudioConverter> probe;
        CreateAudioConverter(probe, kFormatConverter);
        RObject<CAudioConverter> rate;
        CreateAudioConverter(rate, kRateConverter);
        if (!probe.ObjectPointer() || !rate.ObjectPointer()) AddHalvaneComponentDependancies(nullptr);
    });
}

RObject<CAudioProperties> properties(unsigned format, int channels, int rate, int bytesPerSample) {
    RObject<CAudioProperties> out;
    CreateAudioProperties(out);
    if (!out.ObjectPointer() || out->SetFormat(format) < 0 || out->SetChannels(channels) < 0 ||
        out->SetSampleRate(rate) < 0 || out->SetFramesPerPacket(1) < 0 ||
        out->SetBytesPerPacket(bytesPerSample * channels) < 0 ||
        out->SetBitsPerSample(bytesPerSample * 8) < 0)
        out = nullptr;
    return out;
}

// The converters only read their input: it is shown in place.
RObject<CAudioSample> wrap(const void* bytes, uint32_t length, int frames) {
    RObject<CAudioSample> sample;
    CreateAudioSample(sample, frames, 1);
    if (!sample.ObjectPointer()) return sample;
    RObject<CByteArray> array;
    CreateByteArray(array, int(length), const_cast<void*>(bytes));
    RObject<CBufferDataReference> reference;
    CreateAudioDataReference(reference, array);
    if (!reference.ObjectPointer() || sample->SetDataReference(reference.ObjectPointer()) < 0)
        sample = nullptr;
    return sample;
}

// Every output the converter gives for one input, in order; false on failure.
bool run(CAudioConverter* converter, CAudioSample* input, std::vector<RObject<CAudioSample>>& out) {
    out.clear();
    CAudioSample* first = nullptr;
    if (converter->Convert(input, first) < 0) {
        ReleaseReference(first);
        return false;
    }
    if (first) out.emplace_back(first);
    for (;;) {
        CAudioSample* more = nullptr;
        if (converter->ReadSample(more) != 0 || !more) break;
        out.emplace_back(more);
    }
    return true;
}

void gather(std::vector<RObject<CAudioSample>>& pieces, std::vector<unsigned char>& bytes) {
    bytes.clear();
    for (RObject<CAudioSample>& piece : pieces) {
        RObject<CLockedDataReference> locked(piece->GetLockedDataReference());
        if (!locked.ObjectPointer() || !locked->GetData()) continue;
        bytes.insert(bytes.end(), locked->GetData(), locked->GetData() + locked->GetLength());
    }
}

} // namespace

gnAudio::gnAudio() {}

gnAudio::~gnAudio() {}

bool gnAudio::ConvertAudioFrame(const void* data, uint32_t bytes, uint32_t sampleType, int rate, int channels,
                                void** out, uint32_t* outBytes) {
    if (out) *out = nullptr;
    if (outBytes) *outBytes = 0;
    if (!data || !bytes || !out || !outBytes || sampleType != kTypeFloat32 || channels <= 0 || rate <= 0)
        return false;
    register_components();
    const uint32_t frameBytes = uint32_t(channels) * 4;
    const int frames = int(bytes / frameBytes);
    if (frames <= 0) return false;
    if (!fFormatConverter.ObjectPointer()) {
        RObject<CAudioProperties> input = properties(kNativeFloat32, channels, rate, 4);
        RObject<CAudioConverter> converter;
        CreateAudioConverter(converter, kFormatConverter);
        if (!input.ObjectPointer() || !converter.ObjectPointer() ||
            converter->SetInputProperties(input.ObjectPointer()) < 0 ||
            converter->SetOutputFormat(kTypeInt16LE) < 0 || converter->Begin() < 0)
            return false;
        fFormatConverter = converter;
    }
    std::vector<RObject<CAudioSample>> pieces;
    RObject<CAudioSample> input = wrap(data, uint32_t(frames) * frameBytes, frames);
    if (!input.ObjectPointer() || !run(fFormatConverter.ObjectPointer(), input.ObjectPointer(), pieces) ||
        pieces.empty())
        return false;
    std::vector<unsigned char> result;
    gather(pieces, result);
    if (rate != kOutputRate) {
        if (!fRateConverter.ObjectPointer()) {
            RObject<CAudioProperties> stereo = properties(kTypeInt16LE, 2, rate, 2);
            RObject<CAudioConverter> converter;
            CreateAudioConverter(converter, kRateConverter);
            if (!stereo.ObjectPointer() || !converter.ObjectPointer() ||
                converter->SetInputProperties(stereo.ObjectPointer()) < 0 ||
                converter->SetProperty(CodeBookProperty::AudioConverter::SampleRate, int32_t(kOutputRate)) <
                    0 ||
                converter->SetOutputFormat(kTypeInt16LE) < 0 || converter->Begin() < 0)
                return false;
            fRateConverter = converter;
        }
        RObject<CAudioSample> stereo = wrap(result.data(), uint32_t(result.size()), int(result.size() / 4));
        if (!stereo.ObjectPointer() || !run(fRateConverter.ObjectPointer(), stereo.ObjectPointer(), pieces))
            return false;
        gather(pieces, result);
    }
    if (result.empty()) return false;
    void* block = std::malloc(result.size());
    if (!block) return false;
    std::memcpy(block, result.data(), result.size());
    *out = block;
    *outBytes = uint32_t(result.size());
    return true;
}
