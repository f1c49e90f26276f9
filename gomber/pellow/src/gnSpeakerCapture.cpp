#include "gnSpeakerCapture.h"

#include "gnAudio_alsa.h"

#include "zThread.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <time.h>
#include <vector>

namespace {

std::mutex g_nameLock;
// Empty: the sound server's monitor of the default output.
std::string g_pcmName;

const char kMonitorName[] = "halvane_output_monitor";
// What the computer plays, as the sound server (PulseAudio or PipeWire) offers it.
const char kMonitorConfig[] = "pcm.halvane_output_monitor { type pulse device \"@DEFAULT_MONITOR@\" }\n";

// The monitor PCM, opened through a configuration of its own on top of the
// system's. Never the default capture PCM: that is a microphone, and sending
// the room's sound where the computer's is expected would be a leak.
int open_monitor(snd_pcm_t** pcm, snd_config_t** config) {
    *config = nullptr;
    if (snd_config_update() < 0 || snd_config_copy(config, snd_config) < 0) return -1;
    snd_input_t* in = nullptr;
    int result = snd_input_buffer_open(&in, kMonitorConfig, -1);
    if (result >= 0) {
        result = snd_config_load(*config, in);
        snd_input_close(in);
    }
    if (result >= 0) result = snd_pcm_open_lconf(pcm, kMonitorName, SND_PCM_STREAM_CAPTURE, 0, *config);
    if (result < 0) {
        snd_config_delete(*config);
        *config = nullptr;
    }
    return result;
}

constexpr gnSpeakerCapture::SampleKind kKinds[] = {
    gnSpeakerCapture::SampleKind::kFloat32,   gnSpeakerCapture::SampleKind::kInt32,
    gnSpeakerCapture::SampleKind::kInt24In32, gnSpeakerCapture::SampleKind::kInt24Packed,
    gnSpeakerCapture::SampleKind::kInt16,     gnSpeakerCapture::SampleKind::kFloat64,
    gnSpeakerCapture::SampleKind::kUInt8};

snd_pcm_format_t alsa_format(gnSpeakerCapture::SampleKind kind) {
    switch (kind) {
    case gnSpeakerCapture::SampleKind::kFloat32:
        return SND_PCM_FORMAT_FLOAT_LE;
    case gnSpeakerCapture::SampleKind::kInt32:
        return SND_PCM_FORMAT_S32_LE;
    case gnSpeakerCapture::SampleKind::kInt24In32:
        return SND_PCM_FORMAT_S24_LE;
    case gnSpeakerCapture::SampleKind::kInt24Packed:
        return SND_PCM_FORMAT_S24_3LE;
    case gnSpeakerCapture::SampleKind::kInt16:
        return SND_PCM_FORMAT_S16_LE;
    case gnSpeakerCapture::SampleKind::kFloat64:
        return SND_PCM_FORMAT_FLOAT64_LE;
    case gnSpeakerCapture::SampleKind::kUInt8:
        return SND_PCM_FORMAT_U8;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// Little-endian reads, whatever the alignment of the PCM's bytes.
int32_t le32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float sample_at(const unsigned char* p, gnSpeakerCapture::SampleKind kind) {
    switch (kind) {
    case gnSpeakerCapture::SampleKind::kFloat32: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case gnSpeakerCapture::SampleKind::kInt32:
        return float(double(le32(p)) / 2147483648.0);
    case gnSpeakerCapture::SampleKind::kInt24In32: {
        // The low three bytes carry the sample; the top byte is padding.
        const int32_t v = int32_t(uint32_t(le32(p)) << 8) >> 8;
        return float(v) / 8388608.0f;
    }
    case gnSpeakerCapture::SampleKind::kInt24Packed: {
        const int32_t v = int32_t((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) << 8) >> 8;
        return float(v) / 8388608.0f;
    }
    case gnSpeakerCapture::SampleKind::kInt16:
        return float(int16_t(uint16_t(p[0] | p[1] << 8))) / 32768.0f;
    case gnSpeakerCapture::SampleKind::kFloat64: {
        double d;
        std::memcpy(&d, p, 8);
        return float(d);
    }
    case gnSpeakerCapture::SampleKind::kUInt8:
        return float(int(p[0]) - 128) / 128.0f;
    }
    return 0.0f;
}

uint64_t host_micros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

int gnSpeakerCapture::BytesPerSample(SampleKind kind) {
    switch (kind) {
    case SampleKind::kFloat32:
    case SampleKind::kInt32:
    case SampleKind::kInt24In32:
        return 4;
    case SampleKind::kInt24Packed:
        return 3;
    case SampleKind::kInt16:
        return 2;
    case SampleKind::kFloat64:
        return 8;
    case SampleKind::kUInt8:
        return 1;
    }
    return 0;
}

void gnSpeakerCapture::ToFloat(const void* in, size_t frames, SampleKind kind, int inChannels, float* out,
                               int outChannels) {
    if (!in || !out || inChannels <= 0 || outChannels <= 0) return;
    const auto* bytes = static_cast<const unsigned char*>(in);
    const size_t step = size_t(BytesPerSample(kind));
    for (size_t frame = 0; frame < frames; ++frame) {
        const unsigned char* first = bytes + frame * step * size_t(inChannels);
        float* to = out + frame * size_t(outChannels);
        for (int c = 0; c < outChannels; ++c) {
            if (inChannels > 1 && c >= inChannels) {
                to[c] = 0.0f;
                continue;
            }
            const float v = sample_at(first + (inChannels == 1 ? 0 : size_t(c) * step), kind);
            // Beyond full scale there is nothing to keep; not a number at all is no sound.
            to[c] = std::isnan(v) ? 0.0f : v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
        }
    }
}

void gnSpeakerCapture::SetPCMName(const char* name) {
    std::lock_guard<std::mutex> hold(g_nameLock);
    g_pcmName = name ? name : "";
}

gnSpeakerCapture::gnSpeakerCapture(gnAudio_alsa* owner) : fOwner(owner) {}

gnSpeakerCapture::~gnSpeakerCapture() {
    fRunning.store(false);
    if (fThread) {
        fThread->WaitForExit();
        delete fThread;
    }
    if (fPCM) snd_pcm_close(static_cast<snd_pcm_t*>(fPCM));
    if (fConfig) snd_config_delete(static_cast<snd_config_t*>(fConfig));
}

bool gnSpeakerCapture::Initialize(int channels, double* rate) {
    fChannels = channels > 0 ? channels : 2;
    std::string name;
    {
        std::lock_guard<std::mutex> hold(g_nameLock);
        name = g_pcmName;
    }
    snd_pcm_t* pcm = nullptr;
    snd_config_t* config = nullptr;
    const int opened = name.empty() ? open_monitor(&pcm, &config)
                                    : snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    fConfig = config;
    if (opened < 0) return false;
    unsigned int wanted = 48000;
    unsigned int pcmChannels = unsigned(fChannels);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // 10 ms periods: each block is handed on as soon as it is read, and a host that plays the
    // sound from about 50 ms behind the newest never runs dry between blocks.
    unsigned int periodMicros = 10000;
    bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
              snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0;
    // The first layout the PCM takes: a device may offer only integers, and a sound server
    // anything.
    bool formatSet = false;
    for (SampleKind kind : kKinds) {
        if (!ok || formatSet) break;
        if (snd_pcm_hw_params_test_format(pcm, hw, alsa_format(kind)) == 0 &&
            snd_pcm_hw_params_set_format(pcm, hw, alsa_format(kind)) >= 0) {
            fKind = kind;
            formatSet = true;
        }
    }
    ok = ok && formatSet && snd_pcm_hw_params_set_channels_near(pcm, hw, &pcmChannels) >= 0 &&
         pcmChannels > 0 && snd_pcm_hw_params_set_rate_near(pcm, hw, &wanted, nullptr) >= 0 && wanted > 0 &&
         snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodMicros, nullptr) >= 0 &&
         snd_pcm_hw_params(pcm, hw) >= 0;
    if (!ok) {
        snd_pcm_close(pcm);
        return false;
    }
    snd_pcm_uframes_t period = 0;
    int direction = 0;
    fPeriodFrames =
        snd_pcm_hw_params_get_period_size(hw, &period, &direction) >= 0 && period > 0 ? long(period) : 0;
    fPCM = pcm;
    fPCMChannels = int(pcmChannels);
    fRate = double(wanted);
    // Told before the thread starts: the owner reads the rate with the first block.
    if (rate) *rate = fRate;
    fRunning.store(true);
    fThread = zThread::Factory("speaker capture", this, 0, 1);
    if (!fThread || !fThread->Started()) {
        fRunning.store(false);
        delete fThread;
        fThread = nullptr;
        return false;
    }
    return true;
}

int gnSpeakerCapture::Main(int, char const**) {
    auto* pcm = static_cast<snd_pcm_t*>(fPCM);
    const size_t outFrameBytes = size_t(fChannels) * 4;
    // A period at a time, within the block size.
    snd_pcm_uframes_t frames = snd_pcm_uframes_t(kBlockBytes / outFrameBytes);
    if (fPeriodFrames > 0 && snd_pcm_uframes_t(fPeriodFrames) < frames)
        frames = snd_pcm_uframes_t(fPeriodFrames);
    std::vector<unsigned char> raw(size_t(frames) * size_t(fPCMChannels) * size_t(BytesPerSample(fKind)));
    std::vector<float> block(size_t(frames) * size_t(fChannels));
    double total = 0;
    uint64_t started = 0;
    // A PCM without a clock of its own has every frame at once. It shows by running further
    // ahead of this computer's clock than a device's drift could take it; from then on it is
    // read at the pace its frames would play.
    bool clockless = false;
    while (fRunning.load()) {
        // Waits at most 100 ms so that a stop is noticed.
        const int ready = snd_pcm_wait(pcm, 100);
        if (!fRunning.load()) break;
        if (ready == 0) {
            fOwner->DiscontinuityDetected();
            continue;
        }
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm, raw.data(), frames);
        if (got == -EAGAIN) continue;
        if (got < 0) {
            // An overrun is recovered from; any other failure ends capture.
            if (snd_pcm_recover(pcm, int(got), 1) < 0) break;
            continue;
        }
        if (got == 0) continue;
        const uint64_t now = host_micros();
        // A device made the first block's frames while it was being waited for.
        if (started == 0) started = now - std::min<uint64_t>(now, uint64_t(double(got) / fRate * 1e6));
        ToFloat(raw.data(), size_t(got), fKind, fPCMChannels, block.data(), fChannels);
        fOwner->ProcessAudioData(total, now, block.data(), uint32_t(got) * uint32_t(outFrameBytes));
        total += double(got);
        const double elapsed = double(host_micros() - started) / 1e6;
        const double ahead = total / fRate - elapsed;
        if (!clockless && ahead > 0.2 + 0.01 * elapsed) clockless = true;
        if (!clockless) continue;
        const uint64_t due = started + uint64_t(total / fRate * 1e6);
        for (uint64_t t = host_micros(); fRunning.load() && t < due; t = host_micros())
            zThread::MicroSleep(unsigned(std::min<uint64_t>(due - t, 100000)));
    }
    return 0;
}
