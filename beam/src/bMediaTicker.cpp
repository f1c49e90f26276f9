#include "bMediaTicker.h"

#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roOutputConsumer.h"
#include "roOutputDevice.h"
#include "roRenderSession.h"
#include "roTisk.h"
#include "roXIDisplaySnapshot.h"
#include "zAutoCritical.h"
#include "zCritical.h"

namespace {
constexpr int kTickRate = 30;
} // namespace

bMediaTicker::bMediaTicker(roRenderSession* session, roOutputDevice* device, moClock* clock, const char* name)
    : fSession(session), fDevice(device), fClock(clock), fName(name), fLock(zCritical::Factory(1)) {
    fDevice->AddRef();
    fClock->AddRef();
    fClock->AddWatcher(this);
}

bMediaTicker::~bMediaTicker() {
    fClock->RemoveWatcher(this);
    // No tick may reach a half-destroyed ticker.
    Stop();
    fClock->Release();
    if (fDeviceStarted) fDevice->Stop();
    fDevice->Release();
    delete fLock;
}

int bMediaTicker::Main(int argc, char const** argv) {
    roTisk::BeginThreadUsage();
    const int result = moClockWatcher::Main(argc, argv);
    roTisk::EndThreadUsage();
    return result;
}

int bMediaTicker::Start(char priority, const char* name, bool multipleTick) {
    ShowDeviceOutput();
    return moClockWatcher::Start(priority, name, multipleTick);
}

int bMediaTicker::ReceiveTime(const mo_time_rec& tick) {
    const long long missed = fLastTick >= 0 ? tick.tick - fLastTick - 1 : 0;
    // A clock started again counts from 1; a gap that long is no late pass.
    if (fRendersMissed && missed > 0 && missed <= kMostMissedTicks && tick.media_time > fLastMediaTime) {
        const long long step = (tick.media_time - fLastMediaTime) / (missed + 1);
        for (long long i = 1; i <= missed; ++i) {
            mo_time_rec late = tick;
            late.tick = fLastTick + i;
            late.media_time = fLastMediaTime + i * step;
            // Presented too: the sound device queues each block after the one before, so
            // a tick it never got would leave every later block that much behind what the
            // speakers play, and all of them unheard.
            fSession->SetTime(late);
            render_once(late, fFlags, fPlayingEvent);
        }
    }
    fLastTick = tick.tick;
    fLastMediaTime = tick.media_time;
    fSession->SetTime(tick);
    render_once(tick, fFlags, fPlayingEvent);
    return 0;
}

int bMediaTicker::GetDesiredTickRate(int* rate) {
    if (rate != nullptr) *rate = kTickRate;
    return 0;
}

void bMediaTicker::RenderTick(const mo_time_rec& tick) {
    render_once(tick, 0, 0);
}

void bMediaTicker::render_once(const mo_time_rec& tick, int renderFlags, int playingEvent) {
    zAutoCritical hold(fLock);
    const bool render = (tick.flags & kmoTickRender) != 0;
    bool readBack = render && fConsumer != nullptr && tick.warped_time >= 0.0;
    if (!fDeviceStarted) {
        fDevice->Start();
        fDeviceStarted = true;
    }
    long long consumerTime = 0;
    if (readBack) {
        if (fConsumerBase < 0) fConsumerBase = tick.media_time;
        consumerTime = tick.media_time - fConsumerBase;
        if (consumerTime < 0)
            readBack = false;
        else if (fConsumer->DoesWantToReadOutput(consumerTime, tick))
            renderFlags |= roRenderSession::kReadBack;
    }
    if (render) fSession->PrepareAndRender(renderFlags, playingEvent);
    // A pass that drew nothing left the picture shown as it was.
    if ((tick.flags & kmoTickPresent) != 0 && (!render || fSession->DrewLastPass())) fDevice->Present();
    // The consumer decides again whether it takes this one.
    if (readBack) fConsumer->ReadOutputAndQueue(consumerTime, tick);
}

void bMediaTicker::SetUsingConsumer(roOutputConsumer* consumer, long long baseTime) {
    zAutoCritical hold(fLock);
    fConsumer = consumer;
    fConsumerBase = baseTime;
}

void bMediaTicker::SetFlags(int set, int clear) {
    if ((set & kFlagHighQuality) != 0) fFlags |= kHighQuality;
    if ((clear & kFlagHighQuality) != 0) fFlags &= ~kHighQuality;
}

void bMediaTicker::ShowDeviceOutput() {
    zAutoCritical hold(fLock);
    if (!fMuted) fDevice->Show();
}

void bMediaTicker::HideDeviceOutput() {
    zAutoCritical hold(fLock);
    fDevice->Hide();
}

void bMediaTicker::SetDeviceOutputMuted(bool muted) {
    zAutoCritical hold(fLock);
    fMuted = muted;
    if (muted)
        fDevice->Hide();
    else
        fDevice->Show();
}

bool bMediaTicker::IsDeviceOutputMuted() {
    zAutoCritical hold(fLock);
    return fMuted;
}

void bMediaTicker::ChangeViewDimensions(int width, int height) {
    zAutoCritical hold(fLock);
    if (fDevice->Width() == width && fDevice->Height() == height) return;
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    fDevice->Resize(format);
}

void bMediaTicker::ClearAndPresentDisplay() {
    zAutoCritical hold(fLock);
    roBufferGroup& group = fSession->BufferGroup();
    group.LockResources();
    mo_time_rec now{};
    fClock->GetTime(now);
    fDevice->BeginUse(now);
    fDevice->Clear();
    fDevice->EndUse(false);
    fDevice->Present();
    group.UnlockResources();
}

void bMediaTicker::SetSyncToVBL(bool sync) {
    if (sync)
        fDevice->SetDisplayFlags(roOutputDevice::kSyncToRefresh, 0);
    else
        fDevice->SetDisplayFlags(0, roOutputDevice::kSyncToRefresh);
}

int bMediaTicker::SaveVideoSnapshot(const char* path) {
    zAutoCritical hold(fLock);
    roXIDisplaySnapshot* snapshot = nullptr;
    if (fDevice->QueryInterface("roXIDisplaySnapshot", reinterpret_cast<void**>(&snapshot)) != 0 ||
        snapshot == nullptr)
        return -1;
    const int result = snapshot->SaveSnapshot(path);
    snapshot->Release();
    return result;
}
