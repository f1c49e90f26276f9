#pragma once

#include "roAudioMixer.h"

// The mixer with 4-frame vector kernels: one gain per group of 4 frames,
// rounding to nearest and saturation in vector registers. Frames beyond the
// last whole group go through the plain kernels at the end gain.
class roSSE2AudioMixer : public roAudioMixer {
public:
    void Mix16Stereoto16Stereo(const short* in, short* out, int frames, float g0, float g1, float* peakL,
                               float* peakR) override;
    void MixInt16StereotoFloatStereo(const short* in, float* out, int frames, float g0, float g1,
                                     float* peakL, float* peakR) override;
    void ConvertFloatStereoToInt16Stereo(const float* in, short* out, int frames) override;
    // Whole groups only (4 float frames, 8 16-bit frames): a meter's reading.
    void Calculate16StereoAudioPeak(const short* samples, int frames, float* left, float* right) override;
    void Calculate32StereoAudioPeak(const float* samples, int frames, float* left, float* right) override;
};
