#include "SystemAudioDriver.h"

#include "GrabbetSource.h"
#include "GrabbetUtil.h"
#include "gnSpeakerCapture.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace MC {

SystemAudioDriver::SystemAudioDriver() = default;

SystemAudioDriver::~SystemAudioDriver() {
    gnAudio_alsa::Stop();
    std::lock_guard<std::recursive_mutex> hold(fReceiverLock);
    fReceivers.clear();
}

int SystemAudioDriver::Start() {
    if (fRunning) return 0;
    if (const char* pcm = std::getenv("HALVANE_SYSTEM_SOUND_PCM")) gnSpeakerCapture::SetPCMName(pcm);
    if (gnAudio_alsa::Start() != 0) return -1;
    fRunning = true;
    return 0;
}

void SystemAudioDriver::Stop() {
    if (!fRunning) return;
    gnAudio_alsa::Stop();
    fRunning = false;
}

void SystemAudioDriver::registerAudioReceiver(SystemAudioReceiver* receiver) {
    std::lock_guard<std::recursive_mutex> hold(fReceiverLock);
    fReceivers.remove(receiver);
    fReceivers.push_back(receiver);
}

void SystemAudioDriver::unregisterAudioReceiver(SystemAudioReceiver* receiver) {
    std::lock_guard<std::recursive_mutex> hold(fReceiverLock);
    auto found = std::find(fReceivers.begin(), fReceivers.end(), receiver);
    if (found != fReceivers.end()) fReceivers.erase(found);
}

bool SystemAudioDriver::ConvertAudioFrame(const void* data, uint32_t bytes, uint32_t sampleType, int rate,
                                          int channels, void** out, uint32_t* outBytes) {
    if (fUseKIV)
        return gnAudio_alsa::ConvertAudioFrame(data, bytes, sampleType, rate, channels, out, outBytes);
    if (!out || !outBytes || bytes > uint32_t(INT32_MAX)) return false;
    unsigned char* block = nullptr;
    int length = 0;
    if (!fConverter.convert(data, int(bytes), rate, channels, &block, &length)) return false;
    *out = block;
    *outBytes = uint32_t(length);
    return true;
}

void SystemAudioDriver::ProcessAudioData(double, uint64_t, const void* data, uint32_t length) {
    if (!data || length == 0 || length > uint32_t(INT32_MAX)) return;
    {
        std::lock_guard<std::recursive_mutex> hold(fReceiverLock);
        if (fReceivers.empty()) return;
    }
    // The capture's layout is known before its thread delivers the first block; blocks handed in
    // without a capture are taken at its usual rate.
    const int channels = CaptureChannels();
    const double rate = CaptureRate() > 0 ? CaptureRate() : 48000.0;
    if (channels <= 0) return;
    const int frameSize = channels * 4;
    const int limit = int(double(channels) * 4 * rate * 3.0);
    const int bytes = int(length);
    if (bytes >= limit) {
        GRABBET_LOG(3, "System Audio Data Size is Too Large=%d, a 3 second buffer=%d\n", bytes, limit);
        return;
    }
    if (bytes % frameSize != 0) {
        GRABBET_LOG(3, "System Audio Data Size is Malformed=%d Packet Size=%d\n", bytes, frameSize);
        return;
    }
    void* converted = nullptr;
    uint32_t convertedBytes = 0;
    if (!ConvertAudioFrame(data, length, kTypeFloat32, int(rate), channels, &converted, &convertedBytes) ||
        !converted) {
        GRABBET_LOG(3, "System Audio Data Conversion Failed\n");
        std::free(converted);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(fReceiverLock);
        for (SystemAudioReceiver* receiver : fReceivers)
            receiver->ProcessAudioData(converted, int(convertedBytes));
    }
    std::free(converted);
}

} // namespace MC

namespace {

std::atomic<int> gInstalled{-1}; // -1 not known yet
std::atomic<bool> gAsked{false};

} // namespace

bool gnAudioDriverPkg::isInstalled() {
    int known = gInstalled.load();
    if (known < 0) {
        // Opening the capture once tells whether there is anything to capture.
        gnAudio_alsa probe;
        if (const char* pcm = std::getenv("HALVANE_SYSTEM_SOUND_PCM")) gnSpeakerCapture::SetPCMName(pcm);
        known = probe.Start() == 0 ? 1 : 0;
        probe.Stop();
        gInstalled.store(known);
    }
    return known == 1;
}

void gnAudioDriverPkg::checkAndPromptInstall() {
    if (isInstalled() || gAsked.exchange(true)) return;
    // Nothing to install here: the sound server provides the monitor. The host's log says it once.
    GRABBET_LOG(
        3, "System Audio Capture Unavailable: no monitor of the default output, sources have no sound\n");
}

void gnAudioDriverPkg::reset() {
    gInstalled.store(-1);
    gAsked.store(false);
}
