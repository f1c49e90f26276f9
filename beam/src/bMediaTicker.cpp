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
    : m_session(session), m_device(device), m_clock(clock), m_name(name), m_lock(zCritical::Factory(1)) {
    m_device->AddRef();
    m_clock->AddRef();
    m_clock->AddWatcher(this);
}

bMediaTicker::~bMediaTicker() {
    m_clock->RemoveWatcher(this);
    // No tick may reach a half-destroyed ticker.
    Stop();
    m_clock->Release();
    if (m_deviceStarted) m_device->Stop();
    m_device->Release();
    delete m_lock;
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
    const long long missed = m_lastTick >= 0 ? tick.tick - m_lastTick - 1 : 0;
    // A clock started again counts from 1; a gap that long is no late pass.
    if (m_rendersMissed && missed > 0 && missed <= kMostMissedTicks && tick.media_time > m_lastMediaTime) {
        const long long step = (tick.media_time - m_lastMediaTime) / (missed + 1);
        for (long long i = 1; i <= missed; ++i) {
            mo_time_rec late = tick;
            late.tick = m_lastTick + i;
            late.media_time = m_lastMediaTime + i * step;
            // Presented too: the sound device queues each block after the one before, so
            // a tick it never got would leave every later block that much behind what the
            // speakers play, and all of them unheard.
            m_session->SetTime(late);
            render_once(late, m_flags, m_playingEvent);
        }
    }
    m_lastTick = tick.tick;
    m_lastMediaTime = tick.media_time;
    m_session->SetTime(tick);
    render_once(tick, m_flags, m_playingEvent);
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
    zAutoCritical hold(m_lock);
    const bool render = (tick.flags & kmoTickRender) != 0;
    bool readBack = render && m_consumer != nullptr && tick.warped_time >= 0.0;
    if (!m_deviceStarted) {
        m_device->Start();
        m_deviceStarted = true;
    }
    long long consumerTime = 0;
    if (readBack) {
        if (m_consumerBase < 0) m_consumerBase = tick.media_time;
        consumerTime = tick.media_time - m_consumerBase;
        if (consumerTime < 0)
            readBack = false;
        else if (m_consumer->DoesWantToReadOutput(consumerTime, tick))
            renderFlags |= roRenderSession::kReadBack;
    }
    if (render) m_session->PrepareAndRender(renderFlags, playingEvent);
    // A pass that drew nothing left the picture shown as it was.
    if ((tick.flags & kmoTickPresent) != 0 && (!render || m_session->DrewLastPass())) m_device->Present();
    // The consumer decides again whether it takes this one.
    if (readBack) m_consumer->ReadOutputAndQueue(consumerTime, tick);
}

void bMediaTicker::SetUsingConsumer(roOutputConsumer* consumer, long long baseTime) {
    zAutoCritical hold(m_lock);
    m_consumer = consumer;
    m_consumerBase = baseTime;
}

void bMediaTicker::SetFlags(int set, int clear) {
    if ((set & kFlagHighQuality) != 0) m_flags |= kHighQuality;
    if ((clear & kFlagHighQuality) != 0) m_flags &= ~kHighQuality;
}

void bMediaTicker::ShowDeviceOutput() {
    zAutoCritical hold(m_lock);
    if (!m_muted) m_device->Show();
}

void bMediaTicker::HideDeviceOutput() {
    zAutoCritical hold(m_lock);
    m_device->Hide();
}

void bMediaTicker::SetDeviceOutputMuted(bool muted) {
    zAutoCritical hold(m_lock);
    m_muted = muted;
    if (muted)
        m_device->Hide();
    else
        m_device->Show();
}

bool bMediaTicker::IsDeviceOutputMuted() {
    zAutoCritical hold(m_lock);
    return m_muted;
}

void bMediaTicker::ChangeViewDimensions(int width, int height) {
    zAutoCritical hold(m_lock);
    if (m_device->Width() == width && m_device->Height() == height) return;
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    m_device->Resize(format);
}

void bMediaTicker::ClearAndPresentDisplay() {
    zAutoCritical hold(m_lock);
    roBufferGroup& group = m_session->BufferGroup();
    group.LockResources();
    mo_time_rec now{};
    m_clock->GetTime(now);
    m_device->BeginUse(now);
    m_device->Clear();
    m_device->EndUse(false);
    m_device->Present();
    group.UnlockResources();
}

void bMediaTicker::SetSyncToVBL(bool sync) {
    if (sync)
        m_device->SetDisplayFlags(roOutputDevice::kSyncToRefresh, 0);
    else
        m_device->SetDisplayFlags(0, roOutputDevice::kSyncToRefresh);
}

int bMediaTicker::SaveVideoSnapshot(const char* path) {
    zAutoCritical hold(m_lock);
    roXIDisplaySnapshot* snapshot = nullptr;
    if (m_device->QueryInterface("roXIDisplaySnapshot", reinterpret_cast<void**>(&snapshot)) != 0 ||
        snapshot == nullptr)
        return -1;
    const int result = snapshot->SaveSnapshot(path);
    snapshot->Release();
    return result;
}
