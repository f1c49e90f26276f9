#include "Media/Filter/AudioConverters/CMergeFanInConverter.h"

#include "CByteArray.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/PropertyKeys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// Taps of the Hilbert filter after its centre, at odd distances 1, 3, ... 13.
constexpr float HilbertHalf[7] = {0.63074976f,  0.19510515f,  0.10043183f, 0.056424022f,
                                  0.031142898f, 0.015821939f, 0.0077485f};

float HilbertTap(int index) {
    const int d = index - 13;
    if (d == 0 || d % 2 == 0) return 0.0f;
    const float h = HilbertHalf[(std::abs(d) - 1) / 2];
    return d > 0 ? h : -h;
}

int32_t ReadInt32(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Delays values by CMergeMix::Delay frames through carry: out[i] is carry[i]
// for the first frames and in[i - Delay] after; the last Delay frames of the
// combined run become the next carry.
template <typename T, typename Emit> void Delayed(const T* in, int frames, T* carry, Emit emit) {
    constexpr int D = CMergeMix::Delay;
    for (int i = 0; i < frames; ++i)
        emit(i, i < D ? carry[i] : in[i - D]);
    T next[D];
    for (int j = 0; j < D; ++j) {
        const int k = frames + j;
        next[j] = k < D ? carry[k] : in[k - D];
    }
    std::memcpy(carry, next, sizeof next);
}

} // namespace

CMergeMix::CMergeMix(int source, int destination, float gain, int phase)
    : CObject(0), source(source), destination(destination), gain(gain), phase(phase) {
    if (phase == -180) {
        this->gain = -gain;
        this->phase = 0;
    } else if (phase == 90 || phase == -90) {
        const float g = phase == -90 ? -gain : gain;
        for (int i = 0; i < Taps; ++i)
            taps[i] = g * HilbertTap(i);
        this->gain = 1.0f;
        filtered = true;
    }
}

void CMergeMix::Mix(const float* in, float* target, int frames, float* scratch, bool delayed) {
    if (filtered) {
        // y[n] = sum taps[k] x[n - k]; line[j] holds x[-1 - j] from earlier calls.
        for (int n = 0; n < frames; ++n) {
            float sum = 0;
            for (int k = 0; k < Taps; ++k) {
                const int i = n - k;
                sum += taps[k] * (i >= 0 ? in[i] : line[-1 - i]);
            }
            scratch[n] = sum;
        }
        float next[Taps - 1];
        for (int j = 0; j < Taps - 1; ++j) {
            const int i = frames - 1 - j;
            next[j] = i >= 0 ? in[i] : line[-1 - i];
        }
        std::memcpy(line, next, sizeof next);
        for (int n = 0; n < frames; ++n)
            target[n] += scratch[n];
        return;
    }
    if (gain == 0.0f) return;
    const float g = gain;
    if (!delayed) {
        for (int n = 0; n < frames; ++n)
            target[n] += g * in[n];
        return;
    }
    Delayed(in, frames, line, [&](int n, float v) { target[n] += g * v; });
}

void CMergeRoute::Route(const uint32_t* in, uint32_t* target, int frames, bool delayed) {
    if (!delayed) {
        std::memcpy(target, in, size_t(frames) * 4);
        return;
    }
    Delayed(in, frames, carry, [&](int n, uint32_t v) { target[n] = v; });
}

CMergeTrack::CMergeTrack(CMergeFanInConverter* converter, int index, const CAudioProperties* properties)
    : CConverterTrack(properties), converter(converter), index(index),
      queue(new CMediaSampleQueue(QueueCapacity)) {}

CMergeTrack::~CMergeTrack() {
    for (int i = 0; i < Slots; ++i) {
        ReleaseReference(mixes[i]);
        ReleaseReference(routes[i]);
    }
    ReleaseReference(queue);
}

int CMergeTrack::GetChannels() const {
    return inputProperties != nullptr ? inputProperties->GetChannels() : 0;
}

int CMergeTrack::Begin() {
    CByteArray* routeArray = GetProperty(CodeBookProperty::MergeRouteArray);
    CByteArray* mixArray = GetProperty(CodeBookProperty::MergeMixArray);
    if (routeArray != nullptr) {
        const int count = std::min(routeArray->GetLength() / 8, Slots);
        const unsigned char* bytes = count > 0 ? routeArray->GetData() : nullptr;
        for (int i = 0; i < Slots; ++i) {
            ReleaseReference(routes[i]);
            routes[i] = nullptr;
            if (i < count && bytes != nullptr)
                routes[i] = new CMergeRoute(ReadInt32(bytes + 8 * i) - 1, ReadInt32(bytes + 8 * i + 4) - 1);
        }
        if (mixArray == nullptr) {
            routeArray->Release();
            return RESULT_OK;
        }
    }
    if (routeArray == nullptr && mixArray == nullptr) {
        for (int i = 0; i < Slots; ++i) {
            ReleaseReference(mixes[i]);
            mixes[i] = new CMergeMix(i, i, 1.0f, 0);
        }
        return RESULT_OK;
    }
    const int count = std::min(mixArray->GetLength() / 16, Slots);
    const unsigned char* bytes = count > 0 ? mixArray->GetData() : nullptr;
    for (int i = 0; i < Slots; ++i) {
        ReleaseReference(mixes[i]);
        if (i < count && bytes != nullptr) {
            const unsigned char* entry = bytes + 16 * i;
            float gain;
            std::memcpy(&gain, entry + 8, 4);
            mixes[i] =
                new CMergeMix(ReadInt32(entry) - 1, ReadInt32(entry + 4) - 1, gain, ReadInt32(entry + 12));
        } else {
            mixes[i] = new CMergeMix(-1, -1, 1.0f, 0);
        }
        converter->phaseFilter = converter->phaseFilter || mixes[i]->HasFilter();
    }
    converter->configured = true;
    ReleaseReference(routeArray);
    mixArray->Release();
    return RESULT_OK;
}

int CMergeTrack::CreateOutputProperties(CAudioProperties*& out) const {
    out = NewFilterObject<CAudioProperties>(inputProperties);
    if (out == nullptr) return RESULT_OUT_OF_MEMORY;
    int64_t duration = 0;
    if (GetProperty(MediaProperty::Duration, 8, nullptr) > 0) {
        GetProperty(MediaProperty::Duration, duration);
        return out->SetDuration(duration);
    }
    return RESULT_OK;
}

int CMergeTrack::GetDeinterleavedSample(float* planes, int frames) {
    const int channels = GetChannels();
    uint32_t* words = reinterpret_cast<uint32_t*>(planes);
    int written = 0;
    while (written < frames) {
        CMediaSample* head = queue->Dequeue();
        if (head == nullptr) return RESULT_QUEUE_UNDERFLOW;
        const int duration = head->GetDuration();
        const int available = duration - readOffset;
        const int take = std::min(available, frames - written);
        CLockedDataReference* locked = head->GetLockedDataReference();
        const unsigned char* data = locked != nullptr ? locked->GetData() : nullptr;
        if (take < 0 || data == nullptr || locked->GetLength() < int64_t(duration) * channels * 4) {
            ReleaseReference(locked);
            head->Release();
            readOffset = 0;
            return RESULT_FORMAT_ERROR;
        }
        const unsigned char* from = data + size_t(readOffset) * channels * 4;
        for (int i = 0; i < take; ++i)
            for (int c = 0; c < channels; ++c)
                std::memcpy(&words[size_t(c) * frames + written + i], from + (size_t(i) * channels + c) * 4,
                            4);
        locked->Release();
        written += take;
        if (available > take) {
            readOffset += take;
            // Partly used: back to the front for the next step.
            const int result = queue->Requeue(head);
            head->Release();
            return result < 0 ? result : RESULT_OK;
        }
        readOffset = 0;
        head->Release();
    }
    return RESULT_OK;
}

CMergeFanInConverter::CMergeFanInConverter()
    : mixPool(new CAudioSamplePool()), trackPool(new CAudioSamplePool()) {}

CMergeFanInConverter::~CMergeFanInConverter() {
    for (CMergeTrack*& track : tracks)
        ReleaseReference(track);
    ReleaseReference(mixPool);
    ReleaseReference(trackPool);
}

CValueList<unsigned int>* CMergeFanInConverter::GetInputFormats() const {
    CValueList<unsigned int>* list = NewFilterObject<CValueList<unsigned int>>();
    if (list != nullptr) {
        list->AddValue(FourCharCode("23lf"));
        list->AddValue(FourCharCode("23ni"));
    }
    return list;
}

CValueList<unsigned int>* CMergeFanInConverter::GetOutputFormats() const {
    CValueList<unsigned int>* list = NewFilterObject<CValueList<unsigned int>>();
    const unsigned input = inputProperties != nullptr ? inputProperties->GetFormat() : 0;
    if (list != nullptr && input == FourCharCode("23lf")) {
        list->AddValue(FourCharCode("23lf"));
        list->AddValue(FourCharCode("23ni"));
    } else if (list != nullptr && input == FourCharCode("23ni")) {
        list->AddValue(FourCharCode("23ni"));
    }
    return list;
}

int CMergeFanInConverter::CoreBegin() {
    for (CMergeTrack* track : tracks) {
        if (track == nullptr) break;
        track->Begin();
    }
    return RESULT_OK;
}

int CMergeFanInConverter::CoreEnd() {
    return RESULT_OK;
}

int CMergeFanInConverter::CreateOutputProperties(unsigned int format, CAudioProperties*& out) const {
    int result = CAudioFanInConverter::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (GetProperty(CodeBookProperty::AudioConverter::Channels, 4, nullptr) > 0) {
        int32_t channels = out->GetChannels();
        GetProperty(CodeBookProperty::AudioConverter::Channels, channels);
        if ((result = out->SetChannels(channels)) < 0) return result;
    }
    int64_t longest = -1;
    for (CMergeTrack* track : tracks) {
        if (track == nullptr) break;
        CAudioProperties* trackOut = nullptr;
        result = track->CreateOutputProperties(trackOut);
        if (result < 0) {
            ReleaseReference(trackOut);
            return result;
        }
        const int64_t scale = track->GetInputProperties()->GetTimeScale();
        if (scale > 0) {
            // Long double keeps the product of two 64-bit values exact enough to truncate.
            const long double scaled = (long double)(trackOut->GetDuration()) * out->GetTimeScale() / scale;
            longest = std::max(longest, int64_t(scaled));
        }
        trackOut->Release();
    }
    if (longest >= 0) result = out->SetDuration(longest);
    return result < 0 ? result : RESULT_OK;
}

int CMergeFanInConverter::GetTrackCount() {
    return trackCount;
}

int CMergeFanInConverter::AddTrack(CConverterTrack*& track, const CAudioProperties* properties) {
    track = nullptr;
    // Slots past the 32nd do not exist.
    if (trackCount >= MaximumTracks) return RESULT_ARRAY_FULL;
    CMergeTrack* made = NewFilterObject<CMergeTrack>(this, trackCount, properties);
    if (made == nullptr) return RESULT_OUT_OF_MEMORY;
    tracks[trackCount++] = made;
    track = AddReference(made);
    return RESULT_OK;
}

int CMergeFanInConverter::ClearQueues() {
    CAutoLock lock(this);
    for (CMergeTrack* track : tracks) {
        if (track == nullptr) break;
        if (track->GetQueue() == nullptr) return RESULT_NULL_POINTER;
        track->GetQueue()->Clear();
        // The offset belonged to the discarded head sample.
        track->SetReadOffset(0);
    }
    return RESULT_OK;
}

int CMergeFanInConverter::Convert(CAudioSample* input, int index, CAudioSample*& output, int&, int& status) {
    CAutoLock lock(this);
    ReleaseReference(output);
    output = nullptr;
    status = 0;
    if (input == nullptr) return 1;
    if (index < 0 || index >= trackCount) return RESULT_INDEX_OUT_OF_RANGE;
    if (outputProperties == nullptr) return RESULT_FILTER_NO_OUTPUT_FORMAT;
    CMergeTrack* track = tracks[index];
    const CAudioProperties* trackProperties = track->GetInputProperties();
    if (trackCount == 1 && !configured && trackProperties->GetChannels() == outputProperties->GetChannels() &&
        trackProperties->GetFormat() == outputProperties->GetFormat()) {
        output = AddReference(input);
        return RESULT_OK;
    }
    const int result = track->GetQueue()->Enqueue(input);
    if (result < 0) return result;
    return Merge(output);
}

int CMergeFanInConverter::Merge(CAudioSample*& output) {
    int64_t ready = INT64_MAX;
    for (CMergeTrack* track : tracks) {
        if (track == nullptr) break;
        ready = std::min(ready, track->GetQueue()->GetDuration() - track->GetReadOffset());
    }
    if (ready <= 0 || ready == INT64_MAX) return RESULT_OK;
    const int channels = outputProperties->GetChannels();
    if (ready > 0x7FFFFFFF / 4 / 32 || channels < 1 || channels > CAudioProperties::MaximumChannels)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int d = int(ready);
    const bool integerOutput = outputProperties->GetFormat() == FourCharCode("23ni");

    std::vector<float> accumulator(size_t(d) * channels, 0.0f);
    std::vector<uint32_t> routed(size_t(d) * channels, 0);
    std::vector<float> scratch(static_cast<size_t>(d));
    bool isRouted[CAudioProperties::MaximumChannels] = {};
    std::vector<std::vector<float>> planes;
    for (CMergeTrack* track : tracks) {
        if (track == nullptr) break;
        const int trackChannels = track->GetChannels();
        planes.emplace_back(size_t(d) * std::max(trackChannels, 0));
        const int result = track->GetDeinterleavedSample(planes.back().data(), d);
        if (result < 0) return result;
    }
    // Mixes work on floats: integer tracks are scaled to full scale 1.0 for
    // them, while routes copy the words as they are.
    std::vector<std::vector<float>> mixable(planes.size());
    for (size_t t = 0; t < planes.size(); ++t) {
        if (tracks[t]->GetInputProperties()->GetFormat() != FourCharCode("23ni")) continue;
        mixable[t].resize(planes[t].size());
        for (size_t i = 0; i < planes[t].size(); ++i) {
            int32_t v;
            std::memcpy(&v, &planes[t][i], 4);
            mixable[t][i] = float(v) * (1.0f / 2147483648.0f);
        }
    }
    for (int v = 0; v < channels; ++v) {
        for (size_t t = 0; t < planes.size(); ++t) {
            CMergeTrack* track = tracks[t];
            const int trackChannels = track->GetChannels();
            const float* mixSource = mixable[t].empty() ? planes[t].data() : mixable[t].data();
            for (int k = 0; k < CMergeTrack::Slots; ++k) {
                CMergeMix* mix = track->GetMix(k);
                if (mix != nullptr && mix->GetDestination() == v && mix->GetSource() >= 0 &&
                    mix->GetSource() < trackChannels)
                    mix->Mix(mixSource + size_t(mix->GetSource()) * d, &accumulator[size_t(v) * d], d,
                             scratch.data(), phaseFilter && !mix->HasFilter());
                CMergeRoute* route = track->GetRoute(k);
                if (route != nullptr && route->GetDestination() == v && route->GetSource() >= 0 &&
                    route->GetSource() < trackChannels) {
                    route->Route(reinterpret_cast<const uint32_t*>(planes[t].data()) +
                                     size_t(route->GetSource()) * d,
                                 &routed[size_t(v) * d], d, phaseFilter);
                    isRouted[v] = true;
                }
            }
        }
    }
    CAudioSample* sample = nullptr;
    int result = GetAudioSampleFromPool(mixPool, d, 1, d * channels * 4, sample);
    if (result < 0) return result;
    CLockedDataReference* locked = sample->GetLockedDataReference();
    uint32_t* target = locked != nullptr ? reinterpret_cast<uint32_t*>(locked->GetData()) : nullptr;
    if (target == nullptr) {
        ReleaseReference(locked);
        sample->Release();
        return RESULT_OUT_OF_MEMORY;
    }
    for (int v = 0; v < channels; ++v) {
        const uint32_t* routedPlane = &routed[size_t(v) * d];
        const float* mixed = &accumulator[size_t(v) * d];
        for (int i = 0; i < d; ++i) {
            uint32_t word;
            if (isRouted[v]) {
                word = routedPlane[i];
            } else if (integerOutput) {
                const double scaled = std::nearbyint(double(mixed[i]) * 2147483648.0);
                const int32_t value = std::isnan(scaled)        ? 0
                                      : scaled >= 2147483647.0  ? INT32_MAX
                                      : scaled <= -2147483648.0 ? INT32_MIN
                                                                : int32_t(scaled);
                std::memcpy(&word, &value, 4);
            } else {
                std::memcpy(&word, &mixed[i], 4);
            }
            target[size_t(i) * channels + v] = word;
        }
    }
    locked->Release();
    output = sample;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
