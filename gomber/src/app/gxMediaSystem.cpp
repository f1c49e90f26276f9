#include "gxMediaSystem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "bMediaDisplay.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "moClock.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "roBufferGroup.h"
#include "roOutputDevice.h"
#include "roRenderSession.h"

namespace {

constexpr double kDefaultDisplayRate = 30.0;
constexpr double kMonitorDisplayRate = 60.0;
constexpr int kMonitorPreference = -1;
constexpr int kHighestDisplayRate = 240;
// The master clocks run at real-time priority.
constexpr char kMasterPriority = 1;

} // namespace

// A system clock that can still tell where its media time stands once it has
// stopped: the time of its next tick, which the clock would have told next.
class gxMediaSystem::Clock : public moSystemClock {
public:
    explicit Clock(double rate) : moSystemClock(rate) {}
    ~Clock() override { StopTicking(); }

    int StartTicking(long long startMediaTime, const char* name, char priority) override {
        if (!IsTicking()) {
            fPeriod = static_cast<long long>(std::ceil(1000000.0 / GetRate()));
            fNext = startMediaTime;
        }
        return moSystemClock::StartTicking(startMediaTime, name, priority);
    }
    void ProduceTime(const mo_time_rec& tick, bool queued) override {
        fNext = tick.media_time + fPeriod;
        moSystemClock::ProduceTime(tick, queued);
    }
    // Never earlier than a time the clock has told.
    long long MediaTime() {
        mo_time_rec tick{};
        return GetTime(tick) == 0 ? tick.media_time : fNext.load();
    }
    long long NextMediaTime() const { return fNext; }

private:
    std::atomic<long long> fNext{0};
    long long fPeriod = 0;
};

double gxMediaSystem::DisplayRateFor(int rate) {
    if (rate == kMonitorPreference) return kMonitorDisplayRate;
    if (rate < 1 || rate > kHighestDisplayRate) return kDefaultDisplayRate;
    return rate;
}

gxMediaSystem::gxMediaSystem(roBufferGroup* videoGroup, roBufferGroup* audioGroup, int displayRate)
    : fVideoGroup(videoGroup), fAudioGroup(audioGroup), fAudioClock(new Clock(kAudioRate)),
      fPreviewClock(new Clock(kPreviewRate)), fDisplayClock(new Clock(DisplayRateFor(displayRate))) {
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
        // The video buffers go while the device is in use, so it never draws from a freed one;
        // the group's resources are locked first, as a render pass takes them.
        if (fVideoGroup) {
            const mo_time_rec none{};
            fVideoGroup->LockResources();
            fFirstVideoOutput->BeginUse(none);
            fVideoGroup->DeleteAllBuffers();
            fFirstVideoOutput->EndUse(false);
            fVideoGroup->UnlockResources();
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

moSystemClock* gxMediaSystem::MasterClock() const {
    return fDisplayClock ? fDisplayClock : fAudioClock;
}

moSystemClock* gxMediaSystem::AudioClock() const {
    return fAudioClock;
}

moSystemClock* gxMediaSystem::PreviewClock() const {
    return fPreviewClock;
}

long long gxMediaSystem::MasterMediaTime() const {
    return (fDisplayClock ? fDisplayClock : fAudioClock)->MediaTime();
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
    fAudioClock->StopTicking();
    fDisplayClock->StopTicking();
    fDisplayClock->ChangeRate(rate);
    // The two clocks tick apart, so the display clock may stand up to one of
    // its ticks past the audio clock: both go on from the later time, so that
    // neither tells a time earlier than one it told before.
    if (running) StartMaster(std::max(fAudioClock->NextMediaTime(), fDisplayClock->NextMediaTime()));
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

int gxMediaSystem::WarmAShot(bShot& shot, bTheaterShow& show, bMediaDisplay& display) {
    return warm(shot, show, display, false);
}

int gxMediaSystem::WarmAPreviewedShot(bShot& shot, bTheaterShow& show, bMediaDisplay& display) {
    return warm(shot, show, display, true);
}

int gxMediaSystem::warm(bShot& shot, bTheaterShow& show, bMediaDisplay& display, bool previewed) {
    std::unique_ptr<roRenderSession> sessions[] = {
        std::unique_ptr<roRenderSession>(display.VideoSession() ? display.VideoSession()->Duplicate()
                                                                : nullptr),
        std::unique_ptr<roRenderSession>(display.AudioSession() ? display.AudioSession()->Duplicate()
                                                                : nullptr)};
    mo_time_rec tick{};
    // A stopped clock (as while the display rate changes) gives the time it
    // goes on from.
    if (fAudioClock->GetTime(tick) != 0) tick.media_time = fAudioClock->NextMediaTime();
    bShot liveAction;
    const int result = previewed ? show.WarmAndFillCueActionTimes(tick.media_time, shot, liveAction)
                                 : show.WarmAndFillLiveActionTimes(tick.media_time, shot, liveAction);
    // Without a live-action shot a session would play its own event: the live container.
    if (result != 0 || liveAction.EventID() == 0) return result;
    int flags = roRenderSession::kCueOnly;
    if ((display.Flags() & bMediaDisplay::kHighQuality) != 0) flags |= roRenderSession::kQualityHigh;
    show.LockRead();
    for (const auto& session : sessions) {
        if (!session) continue;
        session->SetTime(tick);
        if (session->PrepareRender(flags, liveAction.EventID()) == 0) session->Render();
    }
    show.UnlockRead();
    return result;
}
