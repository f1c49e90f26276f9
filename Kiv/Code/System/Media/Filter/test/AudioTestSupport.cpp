#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace audiotest {

using namespace Orvelle::Kiv;

RObject<CAudioProperties> Properties(unsigned format, int channels, int rate) {
    RObject<CAudioProperties> properties(new CAudioProperties());
    properties->SetFormat(format);
    properties->SetChannels(channels);
    properties->SetSampleRate(rate);
    return properties;
}

RObject<CAudioSample> Sample(const std::vector<uint8_t>& bytes, int packets, int frames) {
    RObject<CAudioSample> sample(new CAudioSample(packets, frames));
    RObject<CByteArray> array(new CByteArray(bytes.data(), int(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

std::vector<uint8_t> Bytes(CAudioSample* sample) {
    if (sample == nullptr) return {};
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    if (locked.ObjectPointer() == nullptr || locked->GetData() == nullptr) return {};
    return std::vector<uint8_t>(locked->GetData(), locked->GetData() + locked->GetLength());
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivaudio.XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "no temporary folder";
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void Run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    ASSERT_EQ(status, 0) << "command failed (is ffmpeg installed?): " << command;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

double Rms(const std::vector<double>& signal) {
    double sum = 0;
    for (double v : signal)
        sum += v * v;
    return signal.empty() ? 0 : std::sqrt(sum / double(signal.size()));
}

double AmplitudeAt(const std::vector<double>& signal, double rate, double frequency) {
    // Hann-windowed single bin, scaled so a full sine of amplitude A gives A.
    const std::size_t n = signal.size();
    std::complex<double> sum = 0;
    double weight = 0;
    // Rotations by recurrence, renormalised now and then, instead of a sine per value.
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * frequency / rate);
    const std::complex<double> windowStep = std::polar(1.0, 2 * M_PI / double(n));
    std::complex<double> rotation = 1, window = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * window.real();
        sum += signal[i] * w * rotation;
        weight += w;
        rotation *= step;
        window *= windowStep;
        if ((i & 1023) == 1023) {
            rotation /= std::abs(rotation);
            window /= std::abs(window);
        }
    }
    return 2 * std::abs(sum) / weight;
}

double DominantFrequency(const std::vector<double>& signal, double rate) {
    // A coarse scan in 1 Hz steps, then a finer one around the peak.
    double best = 0, bestAmplitude = -1;
    for (double f = 20; f < rate / 2; f += 20) {
        const double a = AmplitudeAt(signal, rate, f);
        if (a > bestAmplitude) bestAmplitude = a, best = f;
    }
    const double centre = best;
    for (double f = centre - 20; f <= centre + 20; f += 0.25) {
        const double a = AmplitudeAt(signal, rate, f);
        if (a > bestAmplitude) bestAmplitude = a, best = f;
    }
    return best;
}

} // namespace audiotest
