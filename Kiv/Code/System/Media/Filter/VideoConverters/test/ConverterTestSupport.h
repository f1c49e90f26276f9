#pragma once

// Shared by the converter tests: frames in guarded memory wrapped as samples.

#include "CByteArray.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "RObject.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace converter_test {

using namespace Orvelle::Kiv;

constexpr unsigned int F(const char (&text)[5]) {
    return FourCharCode(text);
}

// Bytes with guard bands on both sides; a write past either end changes a guard.
class GuardedFrame {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA7;

    GuardedFrame(size_t size, uint8_t fill) : bytes(size + 2 * kGuard, fill), length(size) {
        std::memset(bytes.data(), kGuardByte, kGuard);
        std::memset(bytes.data() + kGuard + size, kGuardByte, kGuard);
    }
    uint8_t* data() { return bytes.data() + kGuard; }
    size_t size() const { return length; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kGuardByte || bytes[kGuard + length + i] != kGuardByte) return false;
        return true;
    }
    void Randomise(uint32_t seed) {
        std::mt19937 random(seed);
        for (size_t i = 0; i < length; ++i)
            bytes[kGuard + i] = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> Contents() const {
        return std::vector<uint8_t>(bytes.begin() + kGuard, bytes.begin() + kGuard + length);
    }

private:
    std::vector<uint8_t> bytes;
    size_t length;
};

inline RObject<CVideoProperties> MakeProperties(unsigned int format, int width, int height,
                                                int fieldOrder = 1) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(Rational<int>(25, 1));
    properties->SetFieldOrder(fieldOrder);
    return properties;
}

// A sample over the frame's bytes (the frame must outlive it).
inline RObject<CVideoSample> WrapFrame(GuardedFrame& frame, int stride) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(static_cast<int>(frame.size()), frame.data(), nullptr));
    RObject<CPixelBufferDataReference> pixels(new CPixelBufferDataReference(array, stride));
    sample->SetDataReference(pixels);
    return sample;
}

// Output samples over guarded memory, so that a route writing outside its frame shows.
class GuardedConverter : public CVideoFormatConverter {
public:
    int GetOutputSample(CVideoSample*& out) override {
        const CVideoProperties* properties = GetOutputProperties();
        frames.push_back(std::make_unique<GuardedFrame>(properties->GetSampleLength(), 0xCD));
        RObject<CVideoSample> sample = WrapFrame(*frames.back(), properties->GetStride());
        out = sample.SafeAcquire();
        return 0;
    }
    std::vector<std::unique_ptr<GuardedFrame>> frames;
};

// Margins cut from the input frame.
struct Crop {
    int top = 0, bottom = 0, left = 0, right = 0;
};

} // namespace converter_test
