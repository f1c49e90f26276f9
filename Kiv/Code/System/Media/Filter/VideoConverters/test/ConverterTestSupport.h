#pragma once

// Shared by the converter tests: frames in guarded memory wrapped as samples.

#include "CByteArray.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "RObject.h"
#include "ipp/test/pkTestSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace converter_test {

using namespace Orvelle::Kiv;

constexpr unsigned int F(const char (&text)[5]) {
    return FourCharCode(text);
}

// The kernel tests' guarded bytes: a write past either end changes a guard.
using GuardedFrame = ::Guarded;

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
