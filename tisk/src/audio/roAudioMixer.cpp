#include "roAudioMixer.h"

#include "roBuffer.h"
#include "roEventKeys.h"
#include "roRenderPlug.h"
#include "zRecord.h"
#include "zTime.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kPeak16Scale = 1.0f / 32768.0f;

// A float sum into a 16-bit sample: clipped symmetrically, else truncated toward zero.
inline short clip16(float v) {
    if (v > 32767.0f) return 32767;
    if (v < -32767.0f) return -32767;
    return static_cast<short>(v);
}

inline void keep_largest(float* peak, float v) {
    if (peak && v > *peak) *peak = v;
}

} // namespace

roAudioMixer::roAudioMixer() {
    m_handled.reserve(16);
}

roAudioMixer::~roAudioMixer() = default;

int roAudioMixer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIVolume")) return GetInterface(static_cast<roXIVolume*>(this), out);
    return roRenderer::Concrete_QueryInterface(name, out);
}

int roAudioMixer::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roAudioMixer::AddRef() {
    return Concrete_AddRef();
}

int roAudioMixer::Release() {
    return Concrete_Release();
}

bool roAudioMixer::CanMixDuringRender() {
    return true;
}

int roAudioMixer::ClassID() {
    return static_cast<int>(z4CC("Rami"));
}

long long roAudioMixer::mixer_now() {
    return zTime::MicroNow();
}

void roAudioMixer::SetLinearGain(double gain) {
    m_masterGain = gain == 0.0 ? std::ldexp(1.0f, -128) : static_cast<float>(gain);
}

void roAudioMixer::ToggleMute(bool on) {
    m_muted = on;
}

bool roAudioMixer::IsMuted() {
    return m_muted;
}

int roAudioMixer::GetPeakValueFor(int sourceID, float* left, float* right) {
    if (left) *left = -FLT_MAX;
    if (right) *right = -FLT_MAX;
    if (sourceID == 0) return kErrNoSource;
    peak_slot* slot = get_slot(sourceID, false);
    if (!slot) return kErrNoSlot;
    if (mixer_now() - slot->updated < kPeakLifeMicros) {
        if (left) *left = slot->left;
        if (right) *right = slot->right;
    }
    return 0;
}

roAudioMixer::peak_slot* roAudioMixer::get_slot(int sourceID, bool create) {
    peak_slot* oldest = &m_slots[0];
    for (peak_slot& slot : m_slots) {
        if (slot.sourceID == sourceID) return &slot;
        if (slot.updated < oldest->updated) oldest = &slot;
    }
    if (!create) return nullptr;
    oldest->sourceID = sourceID;
    oldest->left = oldest->right = 0.0f;
    return oldest;
}

float roAudioMixer::volume_for_input(const ro_render_plug& plug) const {
    if (!plug.record) return 0.0f;
    if (plug.record->AsBool(kRoMute, false)) return 0.0f;
    return plug.record->AsFloat(kRoVolume, DefaultSourceVolumeLinear()) * m_masterGain;
}

int roAudioMixer::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                         ro_render_settings& settings) {
    if (m_muted || !inputs || !outputs || outCount < 1 || !outputs[0].buffer) return 0;
    roBuffer* output = outputs[0].buffer;
    m_handled.clear();
    for (int i = 0; i < inCount; ++i) {
        const int source = inputs[i].sourceID;
        if (std::find(m_handled.begin(), m_handled.end(), source) != m_handled.end()) continue;

        // The same source may stand in several layers or on both sides of a transition.
        float e = -1.0f, d = -1.0f, c = -1.0f;
        const ro_render_plug *plain = nullptr, *outgoing = nullptr, *incoming = nullptr;
        for (int j = i; j < inCount; ++j) {
            const ro_render_plug& p = inputs[j];
            if (p.sourceID != source) continue;
            const float v = volume_for_input(p);
            if (p.transitionEventID == 0) {
                if (v > e) e = v, plain = &p;
            } else if (p.transitionSide == 0) {
                if (v > d) d = v, outgoing = &p;
            } else if (v > c) {
                c = v, incoming = &p;
            }
        }
        const float f = plain ? e : 1.0f;
        if (plain && outgoing && incoming && f > d && f > c) outgoing = incoming = nullptr;

        const ro_render_plug* mixed;
        float target;
        if (plain && !outgoing && !incoming) {
            m_transitions.erase(source);
            mixed = plain;
            target = e;
        } else {
            const float m = std::max(d, 0.0f);
            const float o = std::max(c, 0.0f);
            mixed = outgoing ? outgoing : incoming;
            auto found = m_transitions.find(source);
            if (found != m_transitions.end()) {
                transition_state& s = found->second;
                target = s.start + (s.end - s.start) * settings.progress;
                if (m != s.start || o != s.end) {
                    const bool sameEnd = s.end == m;
                    s = transition_state{m, o, settings.transitionSeed};
                    if (sameEnd) target = m;
                }
            } else {
                m_transitions[source] = transition_state{m, o, settings.transitionSeed};
                target = m;
            }
        }

        float start = target;
        if (source > 0) {
            auto last = m_lastGains.find(source);
            if (last != m_lastGains.end()) start = last->second;
        }
        mix_to_output(source, mixed->buffer, output, start, target);
        if (source > 0) m_lastGains[source] = target;
        m_handled.push_back(source);
    }
    return 0;
}

void roAudioMixer::mix_to_output(int sourceID, roBuffer* input, roBuffer* output, float g0, float g1) {
    if (!input) return;
    unsigned char* in = input->Lock();
    unsigned char* out = output->Lock();
    // The output holds only its own frames, whatever the input brings.
    const int frames = std::min(input->SampleCount(), output->SampleCount());
    peak_slot* slot = get_slot(sourceID, true);
    slot->updated = mixer_now();
    float left = 0.0f, right = 0.0f;
    const int inBits = input->BitsPerSample();
    const int outBits = output->BitsPerSample();
    if (in && out && frames > 0 && output->Channels() == 2) {
        const int channels = input->Channels();
        if (inBits == 16 && outBits == 16) {
            if (channels == 2) {
                Mix16Stereoto16Stereo(reinterpret_cast<const short*>(in), reinterpret_cast<short*>(out),
                                      frames, g0, g1, &left, &right);
            } else {
                Mix16Monoto16Stereo(reinterpret_cast<const short*>(in), reinterpret_cast<short*>(out), frames,
                                    g0, g1, &left);
                right = left;
            }
            left *= kPeak16Scale;
            right *= kPeak16Scale;
        } else if (inBits == 16 && outBits == 32) {
            if (channels == 1) {
                MixInt16MonotoFloatStereo(reinterpret_cast<const short*>(in), reinterpret_cast<float*>(out),
                                          frames, g0, g1, &left);
                right = left;
            } else if (channels == 2) {
                MixInt16StereotoFloatStereo(reinterpret_cast<const short*>(in), reinterpret_cast<float*>(out),
                                            frames, g0, g1, &left, &right);
            }
        } else if (inBits == 32 && outBits == 32) {
            if (channels == 2) {
                MixFloatStereotoFloatStereo(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out),
                                            frames, g0, g1, &left, &right);
            } else {
                MixFloatMonotoFloatStereo(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out),
                                          frames, g0, g1, &left);
                right = left;
            }
        }
    }
    slot->left = left;
    slot->right = right;
    output->Unlock();
    input->Unlock();
}

void roAudioMixer::Mix16Stereoto16Stereo(const short* in, short* out, int frames, float g0, float g1,
                                         float* peakL, float* peakR) {
    if (peakL) *peakL = 0.0f;
    if (peakR) *peakR = 0.0f;
    const float step = frames > 0 ? (g1 - g0) / static_cast<float>(frames) : 0.0f;
    float g = g0;
    for (int i = 0; i < frames; ++i, g += step) {
        const float l = in[2 * i] * g;
        const float r = in[2 * i + 1] * g;
        out[2 * i] = clip16(out[2 * i] + l);
        out[2 * i + 1] = clip16(out[2 * i + 1] + r);
        keep_largest(peakL, l);
        keep_largest(peakR, r);
    }
}

void roAudioMixer::Mix16Monoto16Stereo(const short* in, short* out, int frames, float g0, float g1,
                                       float* peak) {
    if (peak) *peak = 0.0f;
    const float step = frames > 0 ? (g1 - g0) / static_cast<float>(frames) : 0.0f;
    float g = g0;
    for (int i = 0; i < frames; ++i, g += step) {
        const float v = in[i] * g;
        out[2 * i] = clip16(out[2 * i] + v);
        out[2 * i + 1] = clip16(out[2 * i + 1] + v);
        keep_largest(peak, v);
    }
}

void roAudioMixer::MixInt16StereotoFloatStereo(const short* in, float* out, int frames, float g0, float g1,
                                               float* peakL, float* peakR) {
    if (peakL) *peakL = 0.0f;
    if (peakR) *peakR = 0.0f;
    const float step = frames > 0 ? (g1 - g0) / static_cast<float>(frames) : 0.0f;
    float g = g0;
    for (int i = 0; i < frames; ++i, g += step) {
        const float l = in[2 * i] / 32767.0f * g;
        const float r = in[2 * i + 1] / 32767.0f * g;
        out[2 * i] += l;
        out[2 * i + 1] += r;
        keep_largest(peakL, l);
        keep_largest(peakR, r);
    }
}

void roAudioMixer::MixInt16MonotoFloatStereo(const short* in, float* out, int frames, float g0, float g1,
                                             float* peak) {
    if (peak) *peak = 0.0f;
    const float step = frames > 0 ? (g1 - g0) / static_cast<float>(frames) : 0.0f;
    float g = g0;
    for (int i = 0; i < frames; ++i, g += step) {
        const float v = in[i] / 32767.0f * g;
        out[2 * i] += v;
        out[2 * i + 1] += v;
        keep_largest(peak, v);
    }
}

void roAudioMixer::MixFloatStereotoFloatStereo(const float* in, float* out, int frames, float g0, float g1,
                                               float* peakL, float* peakR) {
    if (peakL) *peakL = 0.0f;
    if (peakR) *peakR = 0.0f;
    const float step = frames > 0 ? (g1 - g0) / static_cast<float>(frames) : 0.0f;
    float g = g0;
    for (int i = 0; i < frames; ++i, g += step) {
        const float l = in[2 * i] * g;
        const float r = in[2 * i + 1] * g;
        out[2 * i] += l;
        out[2 * i + 1] += r;
        keep_largest(peakL, std::fabs(l));
        keep_largest(peakR, std::fabs(r));
    }
}

void roAudioMixer::MixFloatMonotoFloatStereo(const float* in, float* out, int frames, float g0, float g1,
                                             float* peak) {
    if (peak) *peak = 0.0f;
    const float step = frames > 0 ? (g1 - g0) / static_cast<float>(frames) : 0.0f;
    float g = g0;
    for (int i = 0; i < frames; ++i, g += step) {
        const float v = in[i] * g;
        out[2 * i] += v;
        out[2 * i + 1] += v;
        keep_largest(peak, v);
    }
}

void roAudioMixer::ConvertFloatStereoToInt16Stereo(const float* in, short* out, int frames) {
    if (!in || !out || frames <= 0) return;
    for (int i = 0; i < 2 * frames; ++i) {
        const float v = in[i] * 32767.0f;
        out[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : static_cast<short>(v);
    }
}

void roAudioMixer::Calculate16StereoAudioPeak(const short* samples, int frames, float* left, float* right) {
    int l = 0, r = 0;
    for (int i = 0; i < frames; ++i) {
        l = std::max<int>(l, samples[2 * i]);
        r = std::max<int>(r, samples[2 * i + 1]);
    }
    if (left) *left = l * kPeak16Scale;
    if (right) *right = r * kPeak16Scale;
}

void roAudioMixer::Calculate32StereoAudioPeak(const float* samples, int frames, float* left, float* right) {
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < frames; ++i) {
        l = std::max(l, samples[2 * i]);
        r = std::max(r, samples[2 * i + 1]);
    }
    if (left) *left = l;
    if (right) *right = r;
}

void roAudioMixer::CalculateAudioPeak(const void* samples, int frames, int bitsPerSample, float* left,
                                      float* right) {
    if (!samples) return;
    if (bitsPerSample == 32)
        Calculate32StereoAudioPeak(static_cast<const float*>(samples), frames, left, right);
    else if (bitsPerSample == 16)
        Calculate16StereoAudioPeak(static_cast<const short*>(samples), frames, left, right);
}
