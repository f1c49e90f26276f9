#pragma once

#include "CByteArray.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace audiotest {

using Orvelle::Kiv::CAudioProperties;
using Orvelle::Kiv::CAudioSample;
using Orvelle::Kiv::RObject;

// PCM properties of the format, channels and rate.
RObject<CAudioProperties> Properties(unsigned format, int channels, int rate);
// A sample of frames packets of one frame over a copy of the bytes.
RObject<CAudioSample> Sample(const std::vector<uint8_t>& bytes, int packets, int frames = 1);
// The sample's bytes.
std::vector<uint8_t> Bytes(CAudioSample* sample);

template <typename T> std::vector<uint8_t> Raw(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}
template <typename T> std::vector<T> Values(const std::vector<uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// Reads every sample the filter has ready, hands each to use and releases it.
template <typename Filter, typename Use> void ReadReady(Filter* filter, Use use) {
    CAudioSample* out = nullptr;
    while (filter->ReadSample(out) == 0 && out != nullptr) {
        use(out);
        out->Release();
        out = nullptr;
    }
}
// The 16-bit PCM of every sample the filter has ready, appended to pcm.
template <typename Filter> void ReadPcm(Filter* filter, std::vector<int16_t>& pcm) {
    ReadReady(filter, [&pcm](CAudioSample* sample) {
        const std::vector<int16_t> values = Values<int16_t>(Bytes(sample));
        pcm.insert(pcm.end(), values.begin(), values.end());
    });
}

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path; }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// Runs a shell command; fails the test loudly when the tool is missing or fails.
void Run(const std::string& command);
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// RMS level, and the frequency of the strongest bin of a mono float signal.
double Rms(const std::vector<double>& signal);
double DominantFrequency(const std::vector<double>& signal, double rate);
// Amplitude of the signal's component at frequency (a single-bin DFT).
double AmplitudeAt(const std::vector<double>& signal, double rate, double frequency);

} // namespace audiotest
