#include "gxMediaSystem.h"

#include <algorithm>

#include "moClock.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "roBufferGroup.h"
#include "roOutputDevice.h"

namespace {

constexpr double kDefaultDisplayRate = 30.0;
constexpr double kMonitorDisplayRate = 60.0;
constexpr int kMonitorPreference = -1;
constexpr int kHighestDisplayRate = 240;
// The master clocks run at real-time priority.
constexpr char kMasterPriority = 1;

// The clock's media time, or `otherwise` when it cannot tell one.
long long media_time_of(moSystemClock* clock, long long otherwise) {
    mo_time_rec tick{};
    return clock && clock->GetTime(tick) == 0 ? tick.media_time : otherwise;
}

} // namespace

double gxMediaSystem::DisplayRateFor(int rate) {
    if (rate == kMonitorPreference) return kMonitorDisplayRate;
    if (rate < 1 || rate > kHighestDisplayRate) return kDefaultDisplayRate;
    return rate;
}

gxMediaSystem::gxMediaSystem(roBufferGroup* videoGroup, roBufferGroup* audioGroup, int displayRate)
    : fVideoGroup(videoGroup), fAudioGroup(audioGroup), fAudioClock(new moSystemClock(kAudioRate)),
      fPreviewClock(new moSystemClock(kPreviewRate)),
      fDisplayClock(new moSystemClock(DisplayRateFor(displayRate))) {
    if (fVideoGroup) fVideoGroup->AddRef();
    if (fAudioGroup) fAudioGroup->AddRef();
}

gxMediaSystem::~gxMediaSystem() {
    fAudioClock->StopTicking();
    fDisplayClock->StopTicking();
    fPreviewClock->StopTicking();
    if (fAudioGroup) fAudioGroup->Release();
    fAudioClock->Release();
    fPreviewClock->Release();
    fDisplayClock->Release();
    if (fFirstVideoOutput) {
        // The video buffers go while the device is in use, so it never draws from a freed one.
        if (fVideoGroup) {
            const mo_time_rec none{};
            fFirstVideoOutput->BeginUse(none);
            fVideoGroup->DeleteAllBuffers();
            fFirstVideoOutput->EndUse(false);
        }
        fFirstVideoOutput->Release();
    }
    if (fVideoGroup) fVideoGroup->Release();
}

int gxMediaSystem::StartMaster(long long time) {
    const int audio = fAudioClock->StartTicking(time, "master clock", kMasterPriority);
    const int display =
        fDisplayClock ? fDisplayClock->StartTicking(time, "display clock", kMasterPriority) : 0;
    return audio ? audio : display;
}

int gxMediaSystem::StartPreview() {
    return fPreviewClock->StartTicking(0, "preview clock", 0);
}

long long gxMediaSystem::MasterMediaTime() const {
    return media_time_of(MasterClock(), fRestartTime.load());
}

double gxMediaSystem::DisplayRate() const {
    return fDisplayClock ? fDisplayClock->GetRate() : 0.0;
}

void gxMediaSystem::ChangeDisplayRate(int rate) {
    change_display_rate(DisplayRateFor(rate));
}

void gxMediaSystem::change_display_rate(double rate) {
    if (!fDisplayClock || fDisplayClock->GetRate() == rate) return;
    const bool running = fDisplayClock->IsTicking();
    // A stopped clock cannot tell its time: each is read just before it
    // stops, and both start again at the later of the two times, so neither
    // ever ticks a time earlier than one it already gave.
    long long time = media_time_of(fAudioClock, 0);
    fAudioClock->StopTicking();
    time = std::max(time, media_time_of(fDisplayClock, 0));
    fRestartTime = time;
    fDisplayClock->StopTicking();
    fDisplayClock->ChangeRate(rate);
    if (running) StartMaster(time);
}

int gxMediaSystem::CreateAudioOutput(roOutputDevice** out) {
    if (!out) return -22;
    *out = nullptr;
    if (!fAudioGroup) return -1;
    moMediaRecord format(static_cast<int>(kMoAudio));
    format.SetFloat(kMoFPS, static_cast<float>(kAudioRate));
    roOutputDevice* device = nullptr;
    if (const int error = fAudioGroup->CreateOutputDevice(nullptr, format, 0, &device)) {
        if (device) device->Release();
        return error;
    }
    if (!device) return -1;
    device->SetSampleCount(device->AsInt32(kMoSampleRate, 0) / static_cast<int>(kAudioRate));
    *out = device;
    return 0;
}

void gxMediaSystem::SetFirstVideoOutput(roOutputDevice* device) {
    if (fFirstVideoOutput || !device) return;
    device->AddRef();
    fFirstVideoOutput = device;
}
