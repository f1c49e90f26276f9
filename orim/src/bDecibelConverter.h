#pragma once

#include "zRefCount.h"

// Converts between linear gain, decibels, the travel of a volume slider (0 to
// 1) and meter positions. The slider is linear in gain up to 0 dB at 0.88;
// above that one step covers 5.4 times as many decibels, so the end of the
// travel is about +6 dB. Values that are not finite pass through as IEEE
// arithmetic makes them (silence is -inf dB and back). Reference counted:
// whoever is handed one and keeps it adds a reference.
class bDecibelConverter : public zRefCount {
public:
    ~bDecibelConverter() override;

    // 20 log10(x): 0 gives -inf, a negative gain NaN.
    virtual float LinearToDecibel(float linear);
    // 10^(d / 20).
    virtual float DecibelToLinear(float decibel);
    // The inverse of DecibelToSlider.
    virtual float SliderToDecibel(float position);
    // Linear in gain up to 0 dB at kUnityPosition, decibels above 0 first
    // divided by kHeadroom.
    virtual float DecibelToSlider(float decibel);

    // The meter's scale (a full-scale peak shows at 6/7 of the meter) and the
    // headroom that peaks above full scale are compressed by.
    static void MeterConstants(float& scale, float& headroom);

    // Kept as floats so that 0 dB and the unity position map onto each other
    // exactly; the arithmetic is done in double.
    static constexpr float kUnityPosition = 0.88f;
    static constexpr float kHeadroom = 5.4f;
    static constexpr float kMeterScale = 0.85714287f; // the float nearest 6/7
};
