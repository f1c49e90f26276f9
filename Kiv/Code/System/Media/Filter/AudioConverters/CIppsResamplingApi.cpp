#include "Media/Filter/AudioConverters/CIppsResamplingApi.h"

#include "Media/CLockedDataReference.h"
#include "Media/Filter/CAudioFilter.h"
#include "ipp/pkResample.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace Orvelle::Kiv {

namespace {

// The parameters of the resampling filter.
constexpr int FilterLength = 2 * CIppsResamplingApi::History;
constexpr float RollOff = 0.95f;
constexpr float KaiserAlpha = 9.0f;
constexpr float Normalisation = 0.98f;

int Resample(const int16_t* src, int len, int16_t* dst, double* time, int* outLen,
             const pkResampleSpec* spec) {
    return pkResamplePolyphaseFixed_16s(src, len, dst, Normalisation, time, outLen, spec);
}
int Resample(const float* src, int len, float* dst, double* time, int* outLen, const pkResampleSpec* spec) {
    return pkResamplePolyphaseFixed_32f(src, len, dst, Normalisation, time, outLen, spec);
}

} // namespace

CIppsResamplingApi::CIppsResamplingApi(int channels)
    : CObject(0), outputLength(size_t(channels), 0), time(size_t(channels), double(History)),
      lastRead(size_t(channels), History), channels(channels) {}

template <typename T> class CIppsResamplingTypedApi : public CIppsResamplingApi {
public:
    CIppsResamplingTypedApi(int channels, unsigned format)
        : CIppsResamplingApi(channels), format(format), states(size_t(channels), nullptr),
          inputs(size_t(channels)), outputs(size_t(channels)) {}
    ~CIppsResamplingTypedApi() override {
        for (pkResampleSpec* state : states)
            pkResamplePolyphaseFixedFree(state);
    }

    int Init(int inputRate, int outputRate) override {
        if (inputRate < 1 || outputRate < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
        // Channel 0's filter bank is made once and copied to the others.
        states[0] = pkResamplePolyphaseFixedInit(inputRate, outputRate, FilterLength, RollOff, KaiserAlpha);
        if (states[0] == nullptr) return RESULT_OUT_OF_MEMORY;
        for (int c = 1; c < channels; ++c) {
            states[size_t(c)] = pkResamplePolyphaseFixedCopy(states[0]);
            if (states[size_t(c)] == nullptr) return RESULT_OUT_OF_MEMORY;
        }
        blockMaximum = 2 * inputRate;
        // Room for the history on both sides of a block of up to two seconds.
        const int64_t inputSize = int64_t(2) * History + blockMaximum + 2;
        const int64_t outputSize = (inputSize * outputRate) / inputRate + 4;
        if (inputSize > 0x7FFFFFFF / 8 || outputSize > 0x7FFFFFFF / 8) return RESULT_ARGUMENT_OUT_OF_RANGE;
        try {
            for (int c = 0; c < channels; ++c) {
                inputs[size_t(c)].assign(size_t(inputSize), T(0));
                outputs[size_t(c)].assign(size_t(outputSize), T(0));
            }
        } catch (const std::bad_alloc&) {
            return RESULT_OUT_OF_MEMORY;
        }
        return RESULT_OK;
    }

    int Convert(const uint8_t* data, int first, int count) override {
        if (data == nullptr || first < 0 || count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (count > blockMaximum / 2 + History || states[0] == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
        const T* frames = reinterpret_cast<const T*>(data) + size_t(first) * channels;
        if constexpr (std::is_same_v<T, float>)
            if (channels > 1 && channels <= MaximumChannels && SharedPosition())
                return ConvertTogether(frames, count);
        for (int c = 0; c < channels; ++c) {
            std::vector<T>& buffer = inputs[size_t(c)];
            int& last = lastRead[size_t(c)];
            if (size_t(last) + size_t(count) + History > buffer.size()) return RESULT_ARGUMENT_OUT_OF_RANGE;
            T* target = buffer.data() + last;
            if (channels == 1) {
                std::memcpy(target, frames, size_t(count) * sizeof(T));
            } else {
                for (int i = 0; i < count; ++i)
                    target[i] = frames[size_t(i) * channels + c];
            }
            last += count;
            double& t = time[size_t(c)];
            const int len = last - History - int(t);
            int produced = 0;
            if (len > 0 &&
                Resample(buffer.data(), len, outputs[size_t(c)].data(), &t, &produced, states[size_t(c)]) < 0)
                return RESULT_ERROR;
            outputLength[size_t(c)] = len > 0 ? produced : 0;
            Keep(c);
        }
        return RESULT_OK;
    }

    int GetAudioSample(CAudioSamplePool* pool, CAudioSample*& out) override {
        out = nullptr;
        const int length = outputLength[0];
        CAudioSample* sample = nullptr;
        int result = CAudioFilter::GetAudioSampleFromPool(pool, length, 1, channels, format, sample);
        if (result < 0) return result;
        CLockedDataReference* locked = sample->GetLockedDataReference();
        T* target = locked != nullptr ? reinterpret_cast<T*>(locked->GetData()) : nullptr;
        if (target == nullptr && length > 0) {
            ReleaseReference(locked);
            sample->Release();
            return RESULT_OUT_OF_MEMORY;
        }
        if (channels == 1) {
            if (length > 0) std::memcpy(target, outputs[0].data(), size_t(length) * sizeof(T));
        } else {
            for (int c = 0; c < channels; ++c) {
                // Every channel runs the same filter over as many frames.
                const T* source = outputs[size_t(c)].data();
                for (int i = 0; i < length; ++i)
                    target[size_t(i) * channels + c] = source[i];
            }
        }
        ReleaseReference(locked);
        out = sample;
        return RESULT_OK;
    }

    int Flush() override {
        for (int c = 0; c < channels; ++c) {
            std::vector<T>& buffer = inputs[size_t(c)];
            if (buffer.empty()) continue;
            int& last = lastRead[size_t(c)];
            double& t = time[size_t(c)];
            std::fill(buffer.begin() + last, buffer.begin() + last + History, T(0));
            const int len = last - int(t);
            int produced = 0;
            if (len > 0)
                Resample(buffer.data(), len, outputs[size_t(c)].data(), &t, &produced, states[size_t(c)]);
            outputLength[size_t(c)] = len > 0 ? produced : 0;
            t = double(History);
            last = History;
            std::fill(buffer.begin(), buffer.begin() + History, T(0));
        }
        return RESULT_OK;
    }

private:
    // Whether every channel is at the same place in its buffer, as they are
    // when all have been given the same frames.
    bool SharedPosition() const {
        for (int c = 1; c < channels; ++c)
            if (time[size_t(c)] != time[0] || lastRead[size_t(c)] != lastRead[0]) return false;
        return true;
    }

    // Convert for all channels at once: the same outputs, with the filter
    // table read once for every two channels.
    int ConvertTogether(const T* frames, int count) {
        const T* sources[MaximumChannels];
        T* targets[MaximumChannels];
        for (int c = 0; c < channels; ++c) {
            std::vector<T>& buffer = inputs[size_t(c)];
            if (size_t(lastRead[0]) + size_t(count) + History > buffer.size())
                return RESULT_ARGUMENT_OUT_OF_RANGE;
            T* target = buffer.data() + lastRead[0];
            for (int i = 0; i < count; ++i)
                target[i] = frames[size_t(i) * channels + c];
            sources[c] = buffer.data();
            targets[c] = outputs[size_t(c)].data();
        }
        const int last = lastRead[0] + count;
        double t = time[0];
        const int len = last - History - int(t);
        int produced = 0;
        if (len > 0 && pkResamplePolyphaseFixedChannels_32f(sources, channels, len, targets, Normalisation,
                                                            &t, &produced, states[0]) < 0)
            return RESULT_ERROR;
        for (int c = 0; c < channels; ++c) {
            lastRead[size_t(c)] = last;
            time[size_t(c)] = t;
            outputLength[size_t(c)] = len > 0 ? produced : 0;
            Keep(c);
        }
        return RESULT_OK;
    }

    // Moves the frames still needed (the history before the next position
    // onwards) to the front of the channel buffer.
    void Keep(int c) {
        std::vector<T>& buffer = inputs[size_t(c)];
        int& last = lastRead[size_t(c)];
        double& t = time[size_t(c)];
        const int start = int(t) - History;
        if (start <= 0) return;
        const int kept = last - start;
        if (kept > 0) std::memmove(buffer.data(), buffer.data() + start, size_t(kept) * sizeof(T));
        last -= start;
        t -= start;
    }

    unsigned format;
    std::vector<pkResampleSpec*> states;
    std::vector<std::vector<T>> inputs;
    std::vector<std::vector<T>> outputs;
};

class CIppsResampling16sApi : public CIppsResamplingTypedApi<int16_t> {
public:
    explicit CIppsResampling16sApi(int channels) : CIppsResamplingTypedApi(channels, FourCharCode("sowt")) {}
};

class CIppsResampling32fApi : public CIppsResamplingTypedApi<float> {
public:
    explicit CIppsResampling32fApi(int channels) : CIppsResamplingTypedApi(channels, FourCharCode("23lf")) {}
};

CIppsResamplingApi* NewResamplingApi(unsigned format, int channels) {
    try {
        if (format == FourCharCode("sowt")) return new CIppsResampling16sApi(channels);
        if (format == FourCharCode("23lf")) return new CIppsResampling32fApi(channels);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

} // namespace Orvelle::Kiv
