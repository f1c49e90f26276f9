#include "Media/Asset/CAssetAudioComposition.h"

#include "CByteArray.h"
#include "CValueList.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"
#include "Media/Filter/AudioConverters/CConverterTrack.h"
#include "Media/Filter/AudioConverters/CMergeFanInConverter.h"
#include "Media/Filter/CAudioFilter.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/PropertyKeys.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "ipp/pkAudio.h"
#include "ipp/pkMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace Orvelle::Kiv {

namespace {

// Floating point in the host's byte order: what the fan-in converter mixes in.
constexpr uint32_t Float32 = FourCharCode("23lf");

struct MixEntry {
    int32_t input;
    int32_t output;
    float gain;
    int32_t phase;
};
static_assert(sizeof(MixEntry) == 16);

// A block of frames frames of silence in the description's layout, with the
// first bytes copied from source when one is given.
int SilentBlock(const CAudioProperties* description, int frames, CAudioSample* source, CAudioSample*& out) {
    out = nullptr;
    if (description == nullptr) return RESULT_NULL_POINTER;
    const int64_t length = int64_t{frames} * description->GetBytesPerFrame();
    if (frames < 0 || length > 0x7FFFFFFF) return RESULT_UNEXPECTED;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(length)));
    memset(bytes->GetData(), 0, static_cast<size_t>(length));
    if (source != nullptr) {
        RObject<CLockedDataReference> locked(source->GetLockedDataReference());
        const int64_t used = int64_t{source->GetDuration()} * description->GetBytesPerFrame();
        if (locked == nullptr || (used > 0 && locked->GetData() == nullptr) || used > locked->GetLength() ||
            used > length)
            return RESULT_UNEXPECTED;
        if (used > 0) memcpy(bytes->GetData(), locked->GetData(), static_cast<size_t>(used));
    }
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    out = new CAudioSample(frames, 1);
    if (source != nullptr) out->SetTime(source->GetTime());
    return out->SetDataReference(reference);
}

// A block's bytes locked for as long as it lives, as a CLockedDataReference
// locks them, without a view object on the heap.
class LockedBytes {
public:
    LockedBytes() = default;
    LockedBytes(const LockedBytes&) = delete;
    LockedBytes& operator=(const LockedBytes&) = delete;
    ~LockedBytes() {
        if (reference == nullptr) return;
        reference->Unlock();
        reference->Release();
    }
    // False when the block has no bytes.
    bool Lock(const CMediaSample* sample) {
        reference = sample->GetDataReference();
        if (reference == nullptr) return false;
        reference->Lock();
        return true;
    }
    unsigned char* GetData() const { return reference != nullptr ? reference->GetData() : nullptr; }
    int GetLength() const { return reference != nullptr ? reference->GetLength() : 0; }

private:
    CMediaSampleDataReference* reference = nullptr;
};

CAudioProperties* FloatCopy(const CAudioProperties* properties) {
    auto* copy = new CAudioProperties(properties);
    copy->SetFormat(Float32);
    copy->SetBitsPerSample(32);
    copy->SetBytesPerFrame(4 * copy->GetChannels());
    copy->SetFramesPerPacket(1);
    copy->SetBytesPerPacket(4 * copy->GetChannels());
    return copy;
}

} // namespace

// --- a source of the mix ---

CAudioAssetMixSource::CAudioAssetMixSource(CAudioProperties* properties, CConverterTrack* track)
    : CObject(0), properties(AddReference(properties)), track(AddReference(track)) {}

CAudioAssetMixSource::~CAudioAssetMixSource() {
    for (CAssetSourceMapping* mapping : mappings)
        mapping->Release();
    if (floatConverter != nullptr) floatConverter->End();
    ReleaseReference(floatConverter);
    ReleaseReference(track);
    ReleaseReference(properties);
}

int CAudioAssetMixSource::MapInputChannel(int input, int output, float gain, float phase) {
    if (output < 0 || output >= CAssetAudioMixer::MaximumOutputChannels) return RESULT_UNEXPECTED;
    for (CAssetSourceMapping* mapping : mappings) {
        if (mapping->input == input && mapping->output == output) {
            mapping->gain = gain;
            mapping->phase = phase;
            return 0;
        }
    }
    mappings.push_back(new CAssetSourceMapping(input, output, gain, phase));
    return 0;
}

int CAudioAssetMixSource::BuildMergeConverterMappings(float masterGain) {
    std::vector<MixEntry> entries;
    for (const CAssetSourceMapping* mapping : mappings) {
        if (mapping->input < 0 || mapping->input >= properties->GetChannels()) return RESULT_UNEXPECTED;
        entries.push_back({mapping->input + 1, mapping->output + 1,
                           mapping->gain * mapping->outputGain * masterGain,
                           static_cast<int32_t>(mapping->phase)});
        // The fan-in converter takes at most this many entries of a track.
        if (entries.size() == CMergeTrack::Slots) break;
    }
    const int result = track->SetProperty(CodeBookProperty::MergeMixArray,
                                          static_cast<int>(entries.size() * sizeof(MixEntry)),
                                          reinterpret_cast<const unsigned char*>(entries.data()));
    return result < 0 ? result : 0;
}

int CAudioAssetMixSource::BuildFloatConverter() {
    if (floatConverter != nullptr) {
        const int result = floatConverter->End();
        floatConverter->Release();
        floatConverter = nullptr;
        if (result < 0) return result;
    }
    if (properties->GetFormat() == Float32) return 0;
    floatConverter = new CAudioFormatConverter();
    int result = floatConverter->SetInputProperties(properties);
    if (result >= 0) result = floatConverter->SetOutputFormat(Float32);
    if (result >= 0) result = floatConverter->Begin();
    return result < 0 ? result : 0;
}

// --- the mixer ---

CAssetAudioMixer::CAssetAudioMixer(const CAudioProperties* properties)
    : CObject(0), output(new CAudioProperties(properties)), fanIn(new CMergeFanInConverter()),
      mixPool(new CAudioSamplePool()) {
    std::fill(std::begin(outputGains), std::end(outputGains), 1.0f);
    RObject<CAudioProperties> input(FloatCopy(output));
    fanIn->SetProperty(CodeBookProperty::AudioConverter::Channels,
                       static_cast<int32_t>(output->GetChannels()));
    fanIn->SetInputProperties(input);
    fanIn->SetOutputFormat(Float32);
}

CAssetAudioMixer::~CAssetAudioMixer() {
    for (CAudioSample* block : pending)
        ReleaseReference(block);
    for (CAudioAssetMixSource* source : sources)
        source->Release();
    ReleaseReference(outputConverter);
    ReleaseReference(fanIn);
    ReleaseReference(mixPool);
    ReleaseReference(output);
}

float CAssetAudioMixer::LinearToDecibel(float linear) {
    return static_cast<float>(20.0 * std::log10(static_cast<double>(linear)));
}

float CAssetAudioMixer::DecibelToLinear(float decibel) {
    return static_cast<float>(std::pow(10.0, static_cast<double>(decibel) / 20.0));
}

int CAssetAudioMixer::AddSource(CAudioProperties* properties) {
    CAutoLock lock(this);
    if (properties == nullptr || fanIn == nullptr) return RESULT_NULL_POINTER;
    if (properties->GetTimeScale() != output->GetTimeScale() ||
        properties->GetSampleRate() != output->GetSampleRate())
        return RESULT_UNEXPECTED;
    // The fan-in converter has 32 tracks.
    if (static_cast<int>(sources.size()) >= MaximumSources) return RESULT_ARRAY_FULL;
    RObject<CAudioProperties> floats(FloatCopy(properties));
    CConverterTrack* track = nullptr;
    planReady = false;
    int result = fanIn->AddTrack(track, floats);
    if (result < 0) return result;
    RObject<CConverterTrack> held(track);
    const int64_t duration = output->GetDuration();
    track->SetProperty("duration", 8, reinterpret_cast<const unsigned char*>(&duration));
    auto* source = new CAudioAssetMixSource(properties, track);
    source->BuildFloatConverter();
    sources.push_back(source);
    return 0;
}

int CAssetAudioMixer::GetSourceCount() {
    CAutoLock lock(this);
    return static_cast<int>(sources.size());
}

CAudioProperties* CAssetAudioMixer::GetSourceProperties(int index) {
    CAutoLock lock(this);
    if (index < 0 || index >= static_cast<int>(sources.size())) return nullptr;
    return AddReference(sources[static_cast<size_t>(index)]->properties);
}

CAudioProperties* CAssetAudioMixer::GetProperties() {
    CAutoLock lock(this);
    return AddReference(output);
}

bool CAssetAudioMixer::NeedsMixing() {
    CAutoLock lock(this);
    return needsMixing;
}

int CAssetAudioMixer::SetOutputChannelCount(int count) {
    CAutoLock lock(this);
    for (const CAudioAssetMixSource* source : sources)
        for (const CAssetSourceMapping* mapping : source->mappings)
            if (mapping->output >= count) return RESULT_ERROR;
    const int result = output->SetChannels(count);
    if (result < 0) return result;
    output->SetBytesPerFrame(output->GetBytesPerSample() * count);
    output->SetBytesPerPacket(output->GetBytesPerSample() * count);
    planReady = false;
    fanIn->SetProperty(CodeBookProperty::AudioConverter::Channels, static_cast<int32_t>(count));
    RObject<CAudioProperties> input(FloatCopy(output));
    fanIn->SetInputProperties(input);
    fanIn->SetOutputFormat(Float32);
    return 0;
}

int CAssetAudioMixer::SetMasterGain(float gain) {
    CAutoLock lock(this);
    masterGain = gain;
    return BuildMergeConverterParameters();
}

float CAssetAudioMixer::GetMasterGain() {
    CAutoLock lock(this);
    return masterGain;
}

int CAssetAudioMixer::SetOutputGain(int channel, float gain) {
    CAutoLock lock(this);
    if (channel < 0 || channel >= output->GetChannels() || channel >= MaximumOutputChannels)
        return RESULT_UNEXPECTED;
    const float previous = outputGains[channel];
    outputGains[channel] = gain;
    const int result = BuildMergeConverterParameters();
    if (result < 0) outputGains[channel] = previous;
    return result;
}

int CAssetAudioMixer::GetOutputGain(int channel, float& gain) {
    CAutoLock lock(this);
    if (channel < 0 || channel >= output->GetChannels() || channel >= MaximumOutputChannels)
        return RESULT_UNEXPECTED;
    gain = outputGains[channel];
    return 0;
}

int CAssetAudioMixer::ClearAllMappings() {
    CAutoLock lock(this);
    for (CAudioAssetMixSource* source : sources) {
        for (CAssetSourceMapping* mapping : source->mappings)
            mapping->Release();
        source->mappings.clear();
    }
    return 0;
}

int CAssetAudioMixer::GetMappingCount(int source) {
    CAutoLock lock(this);
    if (source < 0 || source >= static_cast<int>(sources.size())) return 0;
    return static_cast<int>(sources[static_cast<size_t>(source)]->mappings.size());
}

int CAssetAudioMixer::SetMapping(int source, int input, int outputChannel, float gain, float phase) {
    CAutoLock lock(this);
    if (source < 0 || source >= static_cast<int>(sources.size())) return 0;
    const int result =
        sources[static_cast<size_t>(source)]->MapInputChannel(input, outputChannel, gain, phase);
    if (result < 0) return result;
    return BuildMergeConverterParameters();
}

int CAssetAudioMixer::GetMapping(int source, int position, int& input, int& outputChannel, float& gain,
                                 float& phase) {
    CAutoLock lock(this);
    if (source < 0 || source >= static_cast<int>(sources.size())) return 0;
    const auto& mappings = sources[static_cast<size_t>(source)]->mappings;
    if (position < 0 || position >= static_cast<int>(mappings.size())) return 0;
    const CAssetSourceMapping* mapping = mappings[static_cast<size_t>(position)];
    input = mapping->input;
    outputChannel = mapping->output;
    gain = mapping->gain;
    phase = mapping->phase;
    return 0;
}

int CAssetAudioMixer::RemoveMapping(int source, int position) {
    CAutoLock lock(this);
    if (source < 0 || source >= static_cast<int>(sources.size())) return 0;
    auto& mappings = sources[static_cast<size_t>(source)]->mappings;
    if (position < 0 || position >= static_cast<int>(mappings.size())) return RESULT_ARGUMENT_OUT_OF_RANGE;
    mappings[static_cast<size_t>(position)]->Release();
    mappings.erase(mappings.begin() + position);
    return BuildMergeConverterParameters();
}

int CAssetAudioMixer::BuildMergeConverterParameters() {
    planReady = false;
    if (fanIn == nullptr) return RESULT_NULL_POINTER;
    bool mixing = sources.size() > 1;
    for (CAudioAssetMixSource* source : sources) {
        const CAudioProperties* properties = source->properties;
        if (properties == nullptr) return RESULT_NULL_POINTER;
        const int mapped = static_cast<int>(source->mappings.size());
        if (properties->GetChannels() != mapped || properties->GetChannels() != output->GetChannels() ||
            properties->GetFormat() != output->GetFormat())
            mixing = true;
        for (int j = 0; j < mapped; j++) {
            CAssetSourceMapping* mapping = source->mappings[static_cast<size_t>(j)];
            if (mapping->output < 0 || mapping->output >= MaximumOutputChannels) return RESULT_UNEXPECTED;
            mapping->outputGain = outputGains[mapping->output];
            if (!(j == mapping->output && j == mapping->input &&
                  mapping->outputGain * masterGain * mapping->gain == 1.0f && mapping->phase == 0.0f))
                mixing = true;
        }
        const int result = source->BuildMergeConverterMappings(masterGain);
        if (result < 0) return result;
    }
    needsMixing = mixing;
    fanIn->End();
    fanIn->Begin();
    return 0;
}

int CAssetAudioMixer::Begin() {
    CAutoLock lock(this);
    if (output == nullptr || fanIn == nullptr) return RESULT_NULL_POINTER;
    for (CAudioAssetMixSource* source : sources) {
        const int result = source->BuildFloatConverter();
        if (result < 0) return result;
    }
    planReady = false;
    int result = fanIn->Begin();
    if (result < 0) return result;
    for (CAudioSample* block : pending)
        ReleaseReference(block);
    pending.assign(sources.size(), nullptr);
    if (outputConverter != nullptr) {
        result = outputConverter->End();
        outputConverter->Release();
        outputConverter = nullptr;
        if (result < 0) return result;
    }
    if (output->GetFormat() != Float32) {
        RObject<CAudioProperties> input(FloatCopy(output));
        outputConverter = new CAudioFormatConverter();
        result = outputConverter->SetInputProperties(input);
        if (result >= 0) result = outputConverter->SetOutputFormat(output->GetFormat());
        if (result >= 0) result = outputConverter->Begin();
        if (result < 0) return result;
    }
    return 0;
}

int CAssetAudioMixer::SetSample(int index, CAudioSample* block) {
    CAutoLock lock(this);
    if (index < 0 || index >= static_cast<int>(pending.size())) return RESULT_INDEX_OUT_OF_RANGE;
    ReleaseReference(pending[static_cast<size_t>(index)]);
    pending[static_cast<size_t>(index)] = AddReference(block);
    return 0;
}

int CAssetAudioMixer::Mix(CAudioSample*& block) {
    CAutoLock lock(this);
    ReleaseReference(block);
    block = nullptr;
    if (output == nullptr || fanIn == nullptr || pending.size() != sources.size()) return RESULT_NULL_POINTER;
    int unused = 0;
    if (needsMixing && MixDirect(block, nullptr, 0, unused)) return 0;
    // The converter may begin itself again on the way.
    planReady = false;
    for (size_t i = 0; i < sources.size(); i++) {
        RObject<CAudioSample> taken(pending[i]);
        pending[i] = nullptr;
        if (taken == nullptr) return RESULT_NULL_POINTER;
        if (!needsMixing) {
            ReleaseReference(block);
            block = AddReference(taken.ObjectPointer());
            continue;
        }
        RObject<CAudioSample> floats(AddReference(taken.ObjectPointer()));
        if (sources[i]->floatConverter != nullptr) {
            CAudioSample* converted = nullptr;
            const int result = sources[i]->floatConverter->Convert(taken, converted);
            floats = converted;
            if (result < 0 || converted == nullptr || converted->GetDuration() != taken->GetDuration())
                return 0;
            converted->SetTime(taken->GetTime());
        }
        CAudioSample* mixed = nullptr;
        int unused = 0;
        int status = 0;
        const int result = fanIn->Convert(floats, static_cast<int>(i), mixed, unused, status);
        if (result < 0 || mixed == nullptr) {
            ReleaseReference(mixed);
            continue;
        }
        RObject<CAudioSample> mixedHeld(mixed);
        if (outputConverter != nullptr) {
            CAudioSample* converted = nullptr;
            outputConverter->Convert(mixed, converted);
            block = converted;
        } else {
            block = AddReference(mixed);
        }
        return i + 1 == sources.size() ? 0 : RESULT_UNEXPECTED;
    }
    return 0;
}

// Each output channel starts at 0.0f and adds, in track and slot order, the
// product of each mix's gain and its input channel in float, which is what the
// fan-in converter's mixes do; the 16-bit inputs scale as the float converter
// scales them. So the bits are the converter's, without its queues, planes
// and per-block buffers. Phase filters, identity tracks, routes, queued
// frames, other input formats and unequal or short blocks are left to it.
int CAssetAudioMixer::MixInto(unsigned char* bytes, int capacity, int& frames, CAudioSample*& block) {
    CAutoLock lock(this);
    frames = 0;
    ReleaseReference(block);
    block = nullptr;
    if (output == nullptr || fanIn == nullptr || pending.size() != sources.size()) return RESULT_NULL_POINTER;
    if (needsMixing && bytes != nullptr && MixDirect(block, bytes, capacity, frames)) return 0;
    return Mix(block);
}

bool CAssetAudioMixer::MixDirect(CAudioSample*& block, unsigned char* bytes, int capacity, int& written) {
    written = 0;
    if (!fanIn->IsConfigured() || fanIn->UsesPhaseFilter() || sources.empty()) return false;
    const int channels = output->GetChannels();
    if (channels < 1 || channels > CAudioProperties::MaximumChannels || pending[0] == nullptr) return false;
    if (!planReady) {
        plan.clear();
        planUsable = true;
        for (const CAudioAssetMixSource* source : sources) {
            const auto* track = static_cast<const CMergeTrack*>(source->track);
            for (int k = 0; k < CMergeTrack::Slots; k++)
                if (track->GetRoute(k) != nullptr ||
                    (track->GetMix(k) != nullptr && track->GetMix(k)->HasFilter()))
                    planUsable = false;
        }
        for (int v = 0; v < channels; v++)
            for (size_t i = 0; i < sources.size(); i++) {
                const auto* track = static_cast<const CMergeTrack*>(sources[i]->track);
                for (int k = 0; k < CMergeTrack::Slots; k++) {
                    const CMergeMix* mix = track->GetMix(k);
                    // The converter skips a mix of gain 0 and one of a channel the track lacks.
                    if (mix != nullptr && mix->GetDestination() == v && mix->GetSource() >= 0 &&
                        mix->GetSource() < track->GetChannels() && mix->GetGain() != 0.0f)
                        plan.push_back({v, static_cast<int>(i), mix->GetSource(), mix->GetGain()});
                }
            }
        planReady = true;
    }
    if (!planUsable) return false;
    const int frames = pending[0]->GetDuration();
    if (frames <= 0 || frames > 0x7FFFFFFF / 4 / 32) return false;
    LockedBytes locks[MaximumSources];
    int widths[MaximumSources] = {};
    for (size_t i = 0; i < sources.size(); i++) {
        const CAudioAssetMixSource* source = sources[i];
        if (pending[i] == nullptr || pending[i]->GetDuration() != frames) return false;
        const uint32_t format = source->properties->GetFormat();
        if (format == Float32 && source->floatConverter == nullptr)
            widths[i] = 4;
        else if (format == FourCharCode("sowt") && source->floatConverter != nullptr)
            widths[i] = 2;
        else
            return false;
        const auto* track = static_cast<const CMergeTrack*>(source->track);
        const int trackChannels = track->GetChannels();
        if (track->GetQueue() == nullptr || track->GetQueue()->GetDuration() != 0 ||
            track->GetReadOffset() != 0 || trackChannels != source->properties->GetChannels() ||
            trackChannels < 1)
            return false;
        if (!locks[i].Lock(pending[i]) || locks[i].GetData() == nullptr ||
            locks[i].GetLength() < int64_t{frames} * trackChannels * widths[i])
            return false;
    }
    const uint32_t format = output->GetFormat();
    if (format != Float32 && outputConverter == nullptr) return false;
    const bool sixteen = format == FourCharCode("sowt");
    // With only 16-bit sources and bounded gains every sum is finite: then
    // converting straight from the sums gives the same bits as the conversion
    // in frame order (the two differ only for NaN).
    bool bounded = sixteen;
    bool stereo = channels == 2;
    double gains = 0;
    for (const MixStep& mix : plan) {
        bounded = bounded && widths[mix.source] == 2 && std::isfinite(mix.gain);
        stereo = stereo && sources[static_cast<size_t>(mix.source)]->properties->GetChannels() == 2;
        gains += std::fabs(double(mix.gain));
    }
    bounded = bounded && gains < 1e30;
    const size_t values = static_cast<size_t>(frames) * channels;
    const int length = static_cast<int>(values * (sixteen ? 2 : 4));
    constexpr size_t StereoTerms = 64;
    if (bounded && stereo && plan.size() <= StereoTerms) {
        // Stereo from stereo sources: both sums of a frame in registers and
        // packed at once, with the planes' arithmetic step for step. The plan
        // is in output channel order already.
        pkStereoTerm terms[StereoTerms];
        int counts[2] = {};
        for (size_t k = 0; k < plan.size(); k++) {
            const MixStep& mix = plan[k];
            terms[k] = {reinterpret_cast<const int16_t*>(locks[mix.source].GetData()), mix.input, mix.gain};
            counts[mix.output]++;
        }
        const auto mix = [&](unsigned char* to) {
            pkMixStereo16s(terms, counts[0], terms + counts[0], counts[1], 1.0f / 32768.0f,
                           reinterpret_cast<int16_t*>(to), frames, 32768.0f);
        };
        if (bytes != nullptr && capacity >= length) {
            mix(bytes);
            written = frames;
        } else {
            CAudioSample* made = nullptr;
            if (CAudioFilter::GetAudioSampleFromPool(mixPool, frames, 1, length, made) < 0 || made == nullptr)
                return false;
            RObject<CAudioSample> mixed(made);
            {
                RObject<CLockedDataReference> target(mixed->GetLockedDataReference());
                if (target == nullptr || target->GetData() == nullptr || target->GetLength() < length)
                    return false;
                mix(target->GetData());
            }
            block = AddReference(mixed.ObjectPointer());
        }
        for (CAudioSample*& taken : pending) {
            ReleaseReference(taken);
            taken = nullptr;
        }
        return true;
    }
    planes.resize(values);
    size_t step = 0;
    for (int v = 0; v < channels; v++) {
        float* sum = planes.data() + static_cast<size_t>(v) * frames;
        // The first product starts the sum from 0.0f, as the converter's zeroed accumulator does.
        bool start = true;
        for (; step < plan.size() && plan[step].output == v; step++) {
            const MixStep& mix = plan[step];
            const int trackChannels = sources[static_cast<size_t>(mix.source)]->properties->GetChannels();
            const unsigned char* data = locks[mix.source].GetData();
            if (widths[mix.source] == 2)
                pkAddProduct16s32f(reinterpret_cast<const int16_t*>(data), trackChannels, mix.input,
                                   1.0f / 32768.0f, mix.gain, sum, frames, start);
            else
                pkAddProduct32f(reinterpret_cast<const float*>(data), trackChannels, mix.input, mix.gain, sum,
                                frames, start);
            start = false;
        }
        if (start) std::fill_n(sum, frames, 0.0f);
    }
    // Straight into the caller's bytes when they hold the mix in the output's format.
    const bool straight = bytes != nullptr && capacity >= length && (sixteen || format == Float32);
    RObject<CAudioSample> mixed;
    {
        RObject<CLockedDataReference> target;
        unsigned char* to = bytes;
        if (!straight) {
            CAudioSample* made = nullptr;
            if (CAudioFilter::GetAudioSampleFromPool(mixPool, frames, 1, length, made) < 0 || made == nullptr)
                return false;
            mixed = made;
            target = mixed->GetLockedDataReference();
            if (target == nullptr || target->GetData() == nullptr || target->GetLength() < length)
                return false;
            to = target->GetData();
        }
        if (bounded) {
            const float* rows[CAudioProperties::MaximumChannels];
            for (int v = 0; v < channels; v++)
                rows[v] = planes.data() + static_cast<size_t>(v) * frames;
            pkPlanes32fTo16s(rows, channels, reinterpret_cast<int16_t*>(to), frames, 32768.0f);
        } else if (sixteen) {
            // Interleaved first: the conversion works on the values in frame order.
            interleaved.resize(values);
            pkInterleave32f(planes.data(), frames, channels, interleaved.data(), frames);
            pk32fTo16s(interleaved.data(), reinterpret_cast<int16_t*>(to), static_cast<int>(values),
                       32768.0f);
        } else {
            pkInterleave32f(planes.data(), frames, channels, reinterpret_cast<float*>(to), frames);
        }
    }
    for (CAudioSample*& taken : pending) {
        ReleaseReference(taken);
        taken = nullptr;
    }
    if (straight) {
        written = frames;
        return true;
    }
    if (sixteen || format == Float32) {
        block = AddReference(mixed.ObjectPointer());
        return true;
    }
    CAudioSample* converted = nullptr;
    outputConverter->Convert(mixed, converted);
    block = converted;
    return true;
}

int CAssetAudioMixer::End() {
    CAutoLock lock(this);
    for (CAudioAssetMixSource* source : sources)
        if (source->floatConverter != nullptr) source->floatConverter->End();
    int result = fanIn != nullptr ? fanIn->End() : 0;
    if (result < 0) return result;
    result = outputConverter != nullptr ? outputConverter->End() : 0;
    return result < 0 ? result : 0;
}

// --- the composition ---

CAssetAudioComposition::CAssetAudioComposition(CAudioProperties* properties)
    : CAssetAudioReader(TypeId), output(AddReference(properties)),
      mixer(properties != nullptr ? new CAssetAudioMixer(properties) : nullptr) {}

CAssetAudioComposition::~CAssetAudioComposition() {
    ReleaseReference(pendingBlock);
    for (CAssetAudioReader* reader : readers)
        reader->Release();
    ReleaseReference(mixer);
    ReleaseReference(output);
}

int CAssetAudioComposition::AddAudioReader(CAssetAudioReader* reader) {
    CAutoLock lock(this);
    if (mixer == nullptr || reader == nullptr) return RESULT_UNEXPECTED;
    readers.push_back(AddReference(reader));
    RObject<CAudioProperties> properties(reader->GetProperties());
    // A refused source shows when Begin finds fewer sources than readers.
    mixer->AddSource(properties);
    return 0;
}

int CAssetAudioComposition::GetAudioReaderCount() {
    CAutoLock lock(this);
    return static_cast<int>(readers.size());
}

CAssetAudioReader* CAssetAudioComposition::GetAudioReader(int index) {
    CAutoLock lock(this);
    if (index < 0 || index >= static_cast<int>(readers.size())) return nullptr;
    return AddReference(readers[static_cast<size_t>(index)]);
}

CAudioProperties* CAssetAudioComposition::GetAudioReaderProperties(int index) {
    CAutoLock lock(this);
    if (index < 0 || index >= static_cast<int>(readers.size())) return nullptr;
    return readers[static_cast<size_t>(index)]->GetProperties();
}

int CAssetAudioComposition::SetOutputChannelCount(int count) {
    CAutoLock lock(this);
    if (mixer == nullptr || output == nullptr) return RESULT_NULL_POINTER;
    const int result = mixer->SetOutputChannelCount(count);
    if (result < 0) return result;
    RObject<CAudioProperties> mixed(mixer->GetProperties());
    output->SetChannels(count);
    output->SetBytesPerFrame(mixed->GetBytesPerFrame());
    output->SetBytesPerPacket(mixed->GetBytesPerPacket());
    return 0;
}

int CAssetAudioComposition::ClearAllMappings() {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->ClearAllMappings() : 0;
}

int CAssetAudioComposition::SetMapping(int source, int input, int outputChannel, float gain, float phase) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->SetMapping(source, input, outputChannel, gain, phase) : 0;
}

int CAssetAudioComposition::RemoveMapping(int source, int position) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->RemoveMapping(source, position) : 0;
}

int CAssetAudioComposition::GetMapping(int source, int position, int& input, int& outputChannel, float& gain,
                                       float& phase) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->GetMapping(source, position, input, outputChannel, gain, phase) : 0;
}

int CAssetAudioComposition::GetMappingCount(int source) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->GetMappingCount(source) : 0;
}

int CAssetAudioComposition::SetOutputGain(int channel, float gain) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->SetOutputGain(channel, gain) : 0;
}

int CAssetAudioComposition::GetOutputGain(int channel, float& gain) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->GetOutputGain(channel, gain) : 0;
}

int CAssetAudioComposition::SetMasterGain(float gain) {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->SetMasterGain(gain) : 0;
}

float CAssetAudioComposition::GetMasterGain() {
    CAutoLock lock(this);
    return mixer != nullptr ? mixer->GetMasterGain() : 0.0f;
}

CValueList<unsigned int>* CAssetAudioComposition::GetFormats() {
    auto* formats = new CValueList<unsigned int>();
    if (output != nullptr) formats->AddValue(output->GetFormat());
    return formats;
}

int CAssetAudioComposition::SetFormat(uint32_t) {
    return RESULT_NOT_SUPPORTED;
}

int CAssetAudioComposition::Begin() {
    CAutoLock lock(this);
    for (CAssetAudioReader* reader : readers) {
        const int result = reader->Begin();
        if (result < 0) return result;
    }
    if (mixer == nullptr) return RESULT_UNEXPECTED;
    const int result = mixer->Begin();
    if (result < 0) return result;
    time = 0;
    ReleaseReference(pendingBlock);
    pendingBlock = nullptr;
    readOffset = 0;
    return mixer->GetSourceCount() != static_cast<int>(readers.size()) ? RESULT_UNEXPECTED : 0;
}

int CAssetAudioComposition::End() {
    CAutoLock lock(this);
    for (CAssetAudioReader* reader : readers) {
        const int result = reader->End();
        if (result < 0) return result;
    }
    return mixer != nullptr ? mixer->End() : 0;
}

CAudioProperties* CAssetAudioComposition::GetProperties() {
    return AddReference(output);
}

bool CAssetAudioComposition::GetIndexerCompleted() {
    CAutoLock lock(this);
    for (CAssetAudioReader* reader : readers)
        if (!reader->GetIndexerCompleted()) return false;
    return true;
}

int64_t CAssetAudioComposition::GetDuration() {
    CAutoLock lock(this);
    int64_t longest = 0;
    for (CAssetAudioReader* reader : readers)
        longest = std::max(longest, reader->GetDuration());
    return longest;
}

int64_t CAssetAudioComposition::GetTimeScale() {
    return output != nullptr ? output->GetTimeScale() : 0;
}

int64_t CAssetAudioComposition::GetTime() {
    CAutoLock lock(this);
    return time;
}

int CAssetAudioComposition::Seek(int64_t target, int) {
    CAutoLock lock(this);
    if (target == time) return 0;
    bool any = false;
    for (CAssetAudioReader* reader : readers) {
        const int result = reader->Seek(target, 0);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) continue;
        if (result != 0) return result;
        any = true;
    }
    if (!any) return RESULT_BEYOND_END_OF_SAMPLES;
    time = target;
    ReleaseReference(pendingBlock);
    pendingBlock = nullptr;
    readOffset = 0;
    return 0;
}

int CAssetAudioComposition::PerformReadSample(CAudioSample*& block) {
    int unused = 0;
    return ReadCycle(block, nullptr, 0, unused);
}

int CAssetAudioComposition::ReadCycle(CAudioSample*& block, unsigned char* bytes, int capacity,
                                      int& written) {
    CAutoLock lock(this);
    written = 0;
    ReleaseReference(block);
    block = nullptr;
    if (mixer == nullptr) return RESULT_UNEXPECTED;
    for (CAssetAudioReader* reader : readers)
        if (!reader->GetIndexerCompleted() && reader->GetTime() + 2 * blockSize >= reader->GetDuration())
            return RESULT_BEYOND_INDEXER_PROGRESS;
    // Emptied on every way out; the vector keeps its storage for the next cycle.
    struct Emptied {
        std::vector<RObject<CAudioSample>>& blocks;
        ~Emptied() { blocks.clear(); }
    } emptied{cycleBlocks};
    std::vector<RObject<CAudioSample>>& blocks = cycleBlocks;
    blocks.clear();
    bool gave = false;
    int longest = 0;
    for (CAssetAudioReader* reader : readers) {
        CAudioSample* got = nullptr;
        bool ended = time >= reader->GetDuration();
        if (!ended) {
            const int result = reader->ReadSamples(got, blockSize);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) {
                ended = true;
            } else if (result < 0) {
                ReleaseReference(got);
                return result;
            } else {
                gave = true;
            }
        }
        if (ended) {
            ReleaseReference(got);
            got = nullptr;
            RObject<CAudioProperties> properties(reader->GetProperties());
            const int result = SilentBlock(properties, blockSize, nullptr, got);
            if (result < 0) {
                ReleaseReference(got);
                return result;
            }
        }
        if (got == nullptr) return RESULT_NULL_POINTER;
        blocks.emplace_back(got);
        if (got->GetDuration() > blockSize) return RESULT_UNEXPECTED;
        longest = std::max(longest, got->GetDuration());
    }
    if (!gave) return RESULT_BEYOND_END_OF_SAMPLES;
    for (size_t i = 0; i < readers.size(); i++) {
        RObject<CAudioSample> part(blocks[i]);
        if (part->GetDuration() < longest) {
            RObject<CAudioProperties> properties(readers[i]->GetProperties());
            CAudioSample* padded = nullptr;
            const int result = SilentBlock(properties, longest, part, padded);
            part = padded;
            if (result < 0) return RESULT_UNEXPECTED;
        }
        if (part->GetDuration() != longest) return RESULT_UNEXPECTED;
        const int result = mixer->SetSample(static_cast<int>(i), part);
        if (result < 0) return result;
    }
    blocks.clear();
    const int result = bytes != nullptr ? mixer->MixInto(bytes, capacity, written, block) : mixer->Mix(block);
    if (result < 0) return result;
    return block == nullptr && written == 0 ? RESULT_UNEXPECTED : 0;
}

int CAssetAudioComposition::ReadSample(CAudioSample*& block) {
    CAutoLock lock(this);
    const int result = PerformReadSample(block);
    if (result < 0) return result;
    block->SetTime(time);
    time += block->GetDuration();
    return 0;
}

int CAssetAudioComposition::ReadSamples(unsigned char* bytes, int capacity, int frames, int* framesRead) {
    CAutoLock lock(this);
    if (framesRead != nullptr) *framesRead = 0;
    if (output == nullptr) return RESULT_NULL_POINTER;
    const int b = output->GetBytesPerFrame();
    if (pendingBlock != nullptr && readOffset >= pendingBlock->GetDuration()) {
        pendingBlock->Release();
        pendingBlock = nullptr;
        readOffset = 0;
    }
    int delivered = 0;
    int wanted = frames;
    unsigned char* to = bytes;
    int room = capacity;
    int outcome = 0;
    // A cycle whose longest possible block the caller wants whole and has room
    // for is mixed straight into the caller's bytes, without a pending block;
    // a subclass that refines the cycle gets it through PerformReadSample.
    const bool straight = bytes != nullptr && b > 0 && typeid(*this) == typeid(CAssetAudioComposition);
    const auto next = [&]() -> int {
        readOffset = 0;
        if (!straight || wanted < blockSize || room / b < blockSize) return PerformReadSample(pendingBlock);
        int written = 0;
        const int result = ReadCycle(pendingBlock, to, room, written);
        if (result < 0 || written <= 0) return result;
        to += int64_t{written} * b;
        room -= written * b;
        delivered += written;
        wanted -= written;
        return result;
    };
    if (pendingBlock == nullptr) {
        const int result = next();
        if (result < 0) return result;
    }
    while (wanted > 0) {
        if (pendingBlock != nullptr) {
            const int n = std::min(wanted, pendingBlock->GetDuration() - readOffset);
            const int64_t length = int64_t{n} * b;
            if (to != nullptr && length >= 1) {
                RObject<CLockedDataReference> locked(pendingBlock->GetLockedDataReference());
                const int64_t from = int64_t{readOffset} * b;
                if (length > room || locked == nullptr || locked->GetData() == nullptr ||
                    from + length > locked->GetLength())
                    return RESULT_UNEXPECTED;
                memcpy(to, locked->GetData() + from, static_cast<size_t>(length));
                to += length;
                room -= static_cast<int>(length);
            }
            readOffset += n;
            delivered += n;
            wanted -= n;
            if (readOffset < pendingBlock->GetDuration()) break;
            pendingBlock->Release();
            pendingBlock = nullptr;
            readOffset = 0;
            if (wanted <= 0) break;
        }
        const int result = next();
        if (result == RESULT_BEYOND_INDEXER_PROGRESS) {
            // Undone: what was delivered comes again first next time.
            ReleaseReference(pendingBlock);
            pendingBlock = nullptr;
            if (bytes != nullptr && delivered > 0) {
                RObject<CByteArray> copy(new CByteArray(bytes, delivered * b));
                RObject<CBufferDataReference> reference(new CBufferDataReference(copy));
                pendingBlock = new CAudioSample(delivered, 1);
                pendingBlock->SetDataReference(reference);
            }
            delivered = 0;
            outcome = RESULT_BEYOND_INDEXER_PROGRESS;
            break;
        }
        if (result < 0) {
            ReleaseReference(pendingBlock);
            pendingBlock = nullptr;
            break;
        }
    }
    time += delivered;
    if (bytes != nullptr && frames - delivered > 0) {
        const int64_t silence = int64_t{frames - delivered} * b;
        unsigned char* at = bytes + int64_t{delivered} * b;
        if (int64_t{delivered} * b + silence > capacity) return RESULT_UNEXPECTED;
        memset(at, 0, static_cast<size_t>(silence));
    }
    if (framesRead != nullptr) *framesRead = delivered;
    return outcome;
}

int CAssetAudioComposition::ReadSamples(CAudioSample*& block, int frames) {
    CAutoLock lock(this);
    ReleaseReference(block);
    block = nullptr;
    if (output == nullptr) return RESULT_NULL_POINTER;
    const int64_t start = time;
    const int64_t length = int64_t{frames} * output->GetBytesPerFrame();
    if (frames < 0 || length > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(length)));
    int delivered = 0;
    const int result = ReadSamples(bytes->GetData(), static_cast<int>(length), frames, &delivered);
    if (result < 0) return result;
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    block = new CAudioSample(delivered, 1);
    block->SetTime(start);
    return block->SetDataReference(reference);
}

} // namespace Orvelle::Kiv
