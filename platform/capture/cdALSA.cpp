// Sound inputs: the capture devices of the ALSA sound cards, read through the "plughw" PCMs so that
// any card delivers 16-bit stereo at 48 kHz.

#include "capture/cdBackend.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace cd {

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kChannels = 2;

class ALSABackend : public Backend {
public:
    explicit ALSABackend(std::string pcm, std::string configuration = "")
        : fPcm(std::move(pcm)), fConfigurationText(std::move(configuration)) {}
    ~ALSABackend() override {
        Stop();
        if (fConfiguration) snd_config_delete(fConfiguration);
    }
    bool Open(std::string* error) override {
        snd_pcm_t* pcm = nullptr;
        const int failed = fVanished ? -ENODEV : open(&pcm, SND_PCM_NONBLOCK);
        if (failed < 0) {
            if (error) *error = fPcm + ": " + snd_strerror(failed);
            return false;
        }
        snd_pcm_close(pcm);
        return true;
    }
    bool Start(const Format*, const Time&, const Format* sound, Sinks sinks) override {
        std::lock_guard<std::mutex> hold(fControl);
        stop_locked();
        if (!sinks.sound || fVanished) return false;
        snd_pcm_t* pcm = nullptr;
        if (open(&pcm, 0) < 0) return false;
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kRate, 1,
                               100000) < 0) {
            snd_pcm_close(pcm);
            return false;
        }
        fHandle = pcm;
        fRun = true;
        const StreamDescription description = sound ? sound->audio : Stereo16(kRate);
        fThread = std::thread([this, description, sink = sinks.sound] { read(description, sink); });
        return true;
    }
    void Stop() override {
        std::lock_guard<std::mutex> hold(fControl);
        stop_locked();
    }
    void Vanish() override {
        fVanished = true;
        Stop();
    }

private:
    // Opens the PCM, through the private configuration when there is one.
    int open(snd_pcm_t** pcm, int mode) {
        if (fConfigurationText.empty()) return snd_pcm_open(pcm, fPcm.c_str(), SND_PCM_STREAM_CAPTURE, mode);
        if (!fConfiguration) {
            snd_config_t* top = nullptr;
            snd_input_t* in = nullptr;
            int failed = snd_config_top(&top);
            if (failed >= 0)
                failed =
                    snd_input_buffer_open(&in, fConfigurationText.data(), ssize_t(fConfigurationText.size()));
            if (failed >= 0) failed = snd_config_load(top, in);
            if (in) snd_input_close(in);
            if (failed < 0) {
                if (top) snd_config_delete(top);
                return failed;
            }
            fConfiguration = top;
        }
        return snd_pcm_open_lconf(pcm, fPcm.c_str(), SND_PCM_STREAM_CAPTURE, mode, fConfiguration);
    }
    void stop_locked() {
        fRun = false;
        if (fHandle) snd_pcm_abort(fHandle);
        if (fThread.joinable()) fThread.join();
        if (fHandle) snd_pcm_close(fHandle);
        fHandle = nullptr;
    }
    void read(const StreamDescription& description, const decltype(Sinks::sound)& sink) {
        std::vector<int16_t> block(1024 * kChannels);
        int64_t position = 0;
        const auto start = std::chrono::steady_clock::now();
        while (fRun) {
            snd_pcm_sframes_t got = snd_pcm_readi(fHandle, block.data(), 1024);
            if (got < 0) got = snd_pcm_recover(fHandle, int(got), 1);
            if (got < 0) return;
            if (got == 0) continue;
            sink(description, block.data(), size_t(got) * kChannels * 2, Time{position, int32_t(kRate)});
            position += got;
            // A PCM without a clock of its own (a file read over a null device) answers at once:
            // sound is handed on no faster than it plays.
            const auto due = start + std::chrono::microseconds(position * 1000000 / kRate);
            if (due > std::chrono::steady_clock::now() + std::chrono::milliseconds(50))
                std::this_thread::sleep_until(due - std::chrono::milliseconds(50));
        }
    }

    std::string fPcm;
    std::string fConfigurationText;
    snd_config_t* fConfiguration = nullptr;
    std::mutex fControl;
    snd_pcm_t* fHandle = nullptr;
    std::atomic<bool> fRun{false};
    std::atomic<bool> fVanished{false};
    std::thread fThread;
};

} // namespace

std::unique_ptr<Backend> MakeALSABackend(const std::string& pcm, const std::string& configuration) {
    return std::make_unique<ALSABackend>(pcm, configuration);
}

std::vector<DeviceRef> ScanALSADevices() {
    std::vector<DeviceRef> out;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* control = nullptr;
        const std::string hw = "hw:" + std::to_string(card);
        if (snd_ctl_open(&control, hw.c_str(), 0) < 0) continue;
        snd_ctl_card_info_t* cardInfo;
        snd_ctl_card_info_alloca(&cardInfo);
        const bool named = snd_ctl_card_info(control, cardInfo) == 0;
        const std::string cardID = named ? snd_ctl_card_info_get_id(cardInfo) : std::to_string(card);
        int device = -1;
        while (snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
            snd_pcm_info_t* info;
            snd_pcm_info_alloca(&info);
            snd_pcm_info_set_device(info, unsigned(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(control, info) < 0) continue; // no capture on this device
            const std::string where = "CARD=" + cardID + ",DEV=" + std::to_string(device);
            Format f;
            f.mediaType = kMediaAudio;
            f.subType = kAudioLinearPCM;
            f.audio = Stereo16(kRate);
            f.channelLayoutName = "Stereo";
            f.name = "16-bit Integer, 48000 Hz";
            out.push_back(std::make_shared<Device>("alsa:" + where, snd_pcm_info_get_name(info),
                                                   std::vector<uint32_t>{kMediaAudio}, std::vector<Format>{f},
                                                   std::vector<std::string>{},
                                                   std::make_unique<ALSABackend>("plughw:" + where)));
        }
        snd_ctl_close(control);
    }
    return out;
}

} // namespace cd
