#pragma once

#include <cmath>

#include "zRefCount.h"

// Converts between linear gain, decibels and the travel of a volume slider
// (0 to 1). The slider is linear in gain up to 0 dB at 0.88; above that one
// step covers 5.4 times as many decibels, so the end of the travel is about
// +6 dB. Reference counted: whoever is handed one and keeps it adds a reference.
class bDecibelConverter : public zRefCount {
public:
    virtual float LinearToDecibel(float linear) { return float(20.0 * std::log10(double(linear))); }
    virtual float DecibelToLinear(float decibel) { return float(std::pow(10.0, double(decibel) / 20.0)); }
    virtual float SliderToDecibel(float position) {
        double d = 20.0 * std::log10(double(position) / kUnityPosition);
        if (d > 0) d *= kHeadroom;
        return float(d);
    }
    virtual float DecibelToSlider(float decibel) {
        double d = decibel;
        if (d > 0) d /= kHeadroom;
        return float(std::pow(10.0, d / 20.0) * kUnityPosition);
    }

    // The meter's scale (a full-scale peak shows at 6/7 of it) and its headroom.
    static void MeterConstants(float& scale, float& headroom) {
        scale = 0.85714287f;
        headroom = float(kHeadroom);
    }

    static constexpr double kUnityPosition = 0.88;
    static constexpr double kHeadroom = 5.4;
};
