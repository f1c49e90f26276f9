#pragma once

#include "roRenderer.h"
#include "xIUnknown.h"

#include <map>
#include <vector>

// Asked for as "roXIVolume": the programme's master gain, mute and meters.
class roXIVolume : public xIUnknown {
public:
    virtual void SetLinearGain(double gain) = 0;
    // 0 with the levels of a source mixed in the last 100 ms; see roAudioMixer.
    virtual int GetPeakValueFor(int sourceID, float* left, float* right) = 0;
    virtual void ToggleMute(bool on) = 0;
    virtual bool IsMuted() = 0;
};

// Sums the audio sources of a tick into the output buffer: each source at its
// layer's volume and mute times the master gain, cross-faded from its outgoing
// to its incoming side during a transition. Every gain change is ramped
// linearly over one block so that no step is heard; 16-bit sums are clipped.
// Keeps a short-lived peak level per source for the meters (read from the
// main thread without a lock: a torn left/right pair is acceptable there).
//
// Kernels add into stereo output (never overwrite); the gain starts at g0 and
// grows by (g1 - g0) / n after every frame; peaks start at 0 and keep the
// largest value seen. Peak pointers may be null.
class roAudioMixer : public roRenderer, public roXIVolume {
public:
    static constexpr int kErrNoSource = -2008;
    static constexpr int kErrNoSlot = -2009;
    static constexpr int kPeakSlots = 128;
    static constexpr long long kPeakLifeMicros = 100'000;

    roAudioMixer();
    ~roAudioMixer() override;

    static float DefaultSourceVolumeLinear() { return 1.0f; }

    int Concrete_QueryInterface(const char* name, void** out) override;
    // Mixes every input into the first output's buffer unless muted; always 0.
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    bool CanMixDuringRender() override;
    int ClassID() override;
    int QueryInterface(const char* name, void** out) override;
    int AddRef() override;
    int Release() override;

    // Peaks of a block: the largest left and right sample (0 floor); 16-bit
    // results scaled by 2^-15. Other depths leave the outputs untouched.
    virtual void CalculateAudioPeak(const void* samples, int frames, int bitsPerSample, float* left,
                                    float* right);
    virtual void Calculate16StereoAudioPeak(const short* samples, int frames, float* left, float* right);
    virtual void Calculate32StereoAudioPeak(const float* samples, int frames, float* left, float* right);
    // 16-bit peaks are in sample units (largest in x g).
    virtual void Mix16Stereoto16Stereo(const short* in, short* out, int frames, float g0, float g1,
                                       float* peakL, float* peakR);
    virtual void Mix16Monoto16Stereo(const short* in, short* out, int frames, float g0, float g1,
                                     float* peak);
    virtual void MixFloatMonotoFloatStereo(const float* in, float* out, int frames, float g0, float g1,
                                           float* peak);
    virtual void MixInt16StereotoFloatStereo(const short* in, float* out, int frames, float g0, float g1,
                                             float* peakL, float* peakR);
    virtual void MixInt16MonotoFloatStereo(const short* in, float* out, int frames, float g0, float g1,
                                           float* peak);
    virtual void MixFloatStereotoFloatStereo(const float* in, float* out, int frames, float g0, float g1,
                                             float* peakL, float* peakR);
    // in x 32767 truncated toward zero, saturated to 16 bits.
    virtual void ConvertFloatStereoToInt16Stereo(const float* in, short* out, int frames);
    // 0 is kept as 2^-128, so ratios stay defined.
    void SetLinearGain(double gain) override;
    // Both levels are first set to the most negative float; kErrNoSource for
    // id 0, kErrNoSlot for a source never mixed; a stale slot answers 0 with
    // the levels left so.
    int GetPeakValueFor(int sourceID, float* left, float* right) override;
    void ToggleMute(bool on) override;
    bool IsMuted() override;

    float MasterGain() const { return m_masterGain; }

protected:
    // Microseconds on the zTime::MicroNow clock.
    virtual long long mixer_now();

private:
    struct transition_state {
        float start;
        float end;
        int seed;
    };
    struct peak_slot {
        float left = 0.0f;
        float right = 0.0f;
        int sourceID = 0;
        long long updated = 0;
    };

    float volume_for_input(const ro_render_plug& plug) const;
    void mix_to_output(int sourceID, roBuffer* input, roBuffer* output, float g0, float g1);
    peak_slot* get_slot(int sourceID, bool create);

    std::map<int, transition_state> m_transitions;
    std::map<int, float> m_lastGains;
    std::vector<int> m_handled;
    peak_slot m_slots[kPeakSlots];
    float m_masterGain = 1.0f;
    bool m_muted = false;
};
