#include "gnSpeakerCapture.h"

#include "gnAudio_alsa.h"

#include "zThread.h"

#include <alsa/asoundlib.h>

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

uint64_t host_micros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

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
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    // 100 ms periods: a read returns at least that often, so stopping never waits long.
    unsigned int periodMicros = 100000;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT_LE) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, unsigned(fChannels)) < 0 ||
        snd_pcm_hw_params_set_rate_near(pcm, hw, &wanted, nullptr) < 0 ||
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodMicros, nullptr) < 0 ||
        snd_pcm_hw_params(pcm, hw) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    fPCM = pcm;
    if (rate) *rate = double(wanted);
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
    const int frameBytes = fChannels * 4;
    std::vector<unsigned char> block(kBlockBytes);
    const snd_pcm_uframes_t frames = snd_pcm_uframes_t(kBlockBytes / frameBytes);
    double total = 0;
    while (fRunning.load()) {
        // Waits at most 100 ms so that a stop is noticed.
        const int ready = snd_pcm_wait(pcm, 100);
        if (!fRunning.load()) break;
        if (ready == 0) {
            fOwner->DiscontinuityDetected();
            continue;
        }
        const snd_pcm_sframes_t got = snd_pcm_readi(pcm, block.data(), frames);
        if (got == -EAGAIN) continue;
        if (got < 0) {
            // An overrun is recovered from; any other failure ends capture.
            if (snd_pcm_recover(pcm, int(got), 1) < 0) break;
            continue;
        }
        if (got == 0) continue;
        fOwner->ProcessAudioData(total, host_micros(), block.data(), uint32_t(got) * uint32_t(frameBytes));
        total += double(got);
    }
    return 0;
}
