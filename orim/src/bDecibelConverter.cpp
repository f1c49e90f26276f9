#include "bDecibelConverter.h"

#include <cmath>

namespace {

double to_decibel(double linear) {
    return 20.0 * std::log10(linear);
}

double to_linear(double decibel) {
    return std::pow(10.0, decibel / 20.0);
}

} // namespace

bDecibelConverter::~bDecibelConverter() = default;

float bDecibelConverter::LinearToDecibel(float linear) {
    return float(to_decibel(linear));
}

float bDecibelConverter::DecibelToLinear(float decibel) {
    return float(to_linear(decibel));
}

float bDecibelConverter::SliderToDecibel(float position) {
    double d = to_decibel(double(position) / double(kUnityPosition));
    if (d > 0) d *= double(kHeadroom);
    return float(d);
}

float bDecibelConverter::DecibelToSlider(float decibel) {
    double d = decibel;
    if (d > 0) d /= double(kHeadroom);
    return float(to_linear(d) * double(kUnityPosition));
}

void bDecibelConverter::MeterConstants(float& scale, float& headroom) {
    scale = kMeterScale;
    headroom = kHeadroom;
}
