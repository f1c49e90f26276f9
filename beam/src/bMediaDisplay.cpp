#include "bMediaDisplay.h"

#include "bMediaTicker.h"
#include "bTheaterShow.h"
#include "moMediaIDs.h"
#include "roOutputDevice.h"
#include "roRenderSession.h"
#include "roRendererList.h"
#include "zOS.h"

namespace {
constexpr char kAudioPriority = 2;
} // namespace

bMediaDisplay::bMediaDisplay() = default;

bMediaDisplay::~bMediaDisplay() {
    StopTicking();
    if (m_show != nullptr && m_videoDevice != nullptr)
        m_show->RendererList().NotifyOutputDeviceIsGoingAway(*m_videoDevice);
    delete m_videoTicker;
    delete m_audioTicker;
    delete m_videoSession;
    delete m_audioSession;
    if (m_videoDevice != nullptr) m_videoDevice->Release();
    if (m_audioDevice != nullptr) m_audioDevice->Release();
}

int bMediaDisplay::Initalize(roBufferGroup* videoGroup, roOutputDevice* videoDevice,
                             roBufferGroup* audioGroup, roOutputDevice* audioDevice, bTheaterShow* show,
                             moClock* videoClock, moClock* audioClock, roSceneList* scenes,
                             int displayFlags) {
    m_show = show;
    m_flags = displayFlags;
    if (videoGroup != nullptr && videoDevice != nullptr && videoClock != nullptr && show != nullptr &&
        m_videoTicker == nullptr) {
        m_videoGroup = videoGroup;
        m_videoDevice = videoDevice;
        m_videoDevice->AddRef();
        m_videoSession = show->CreateSession(*videoGroup, *videoDevice, scenes, 0);
        m_videoTicker = new bMediaTicker(m_videoSession, videoDevice, videoClock, "video ticker");
    }
    if (audioGroup != nullptr && audioDevice != nullptr && audioClock != nullptr)
        CreateAudioOutput(audioDevice, audioGroup, audioClock);
    // The high-quality bit reaches the tickers made here.
    if ((m_flags & kHighQuality) != 0) SetFlags(kHighQuality, 0);
    return 0;
}

int bMediaDisplay::CreateAudioOutput(roOutputDevice* audioDevice, roBufferGroup* audioGroup,
                                     moClock* audioClock) {
    if (m_show == nullptr || m_audioTicker != nullptr || audioDevice == nullptr || audioGroup == nullptr ||
        audioClock == nullptr)
        return -1;
    m_audioGroup = audioGroup;
    m_audioDevice = audioDevice;
    m_audioDevice->AddRef();
    m_audioSession = m_show->CreateSession(*audioGroup, *audioDevice, nullptr, 0);
    m_audioTicker = new bMediaTicker(m_audioSession, audioDevice, audioClock, "audio ticker");
    m_audioTicker->SetRendersMissedTicks(true);
    if ((m_flags & kHighQuality) != 0) m_audioTicker->SetFlags(kHighQuality, 0);
    return 0;
}

void bMediaDisplay::StartTicking(char priority, const char* threadName, bool cueThread) {
    if (m_videoTicker != nullptr) {
        if (m_videoSession != nullptr && cueThread && zOS::GetCPUCount() >= 2)
            m_videoSession->CreateWorkerThread(priority);
        m_videoTicker->Start(priority, threadName, false);
    }
    if (m_audioTicker != nullptr) m_audioTicker->Start(kAudioPriority, "audio ticker", true);
}

void bMediaDisplay::StopTicking() {
    if (m_videoTicker != nullptr) {
        m_videoTicker->HideDeviceOutput();
        m_videoTicker->Stop();
    }
    if (m_audioTicker != nullptr) m_audioTicker->Stop();
}

void bMediaDisplay::SetOutputConsumer(unsigned int kind, roOutputConsumer* consumer, long long baseTime) {
    if (kind == kMoVideo && m_videoTicker != nullptr) m_videoTicker->SetUsingConsumer(consumer, baseTime);
    if (kind == kMoAudio && m_audioTicker != nullptr) m_audioTicker->SetUsingConsumer(consumer, baseTime);
}

void bMediaDisplay::SetFlags(int set, int clear) {
    m_flags = set | (m_flags.load() & ~clear);
    if (m_videoTicker != nullptr) m_videoTicker->SetFlags(set, clear);
    if (m_audioTicker != nullptr) m_audioTicker->SetFlags(set, clear);
}

void bMediaDisplay::SetDisplayToFront(bool front, bool sync) {
    if (front && m_audioTicker != nullptr && m_audioDevice != nullptr) m_audioTicker->ShowDeviceOutput();
    if ((m_flags & kMaySyncToRefresh) != 0 && m_videoTicker != nullptr && m_videoDevice != nullptr)
        m_videoTicker->SetSyncToVBL(sync);
}

void bMediaDisplay::SetAudioMutedToSpeaker(bool muted) {
    if (m_audioTicker != nullptr && m_audioDevice != nullptr) m_audioTicker->SetDeviceOutputMuted(muted);
}

bool bMediaDisplay::IsAudioMutedToSpeaker() {
    return m_audioTicker != nullptr && m_audioDevice != nullptr && m_audioTicker->IsDeviceOutputMuted();
}

void bMediaDisplay::ChangeViewDimensions(int width, int height) {
    if (m_videoTicker != nullptr) m_videoTicker->ChangeViewDimensions(width, height);
}

void bMediaDisplay::ClearVideoDisplay() {
    if (m_videoTicker != nullptr) m_videoTicker->ClearAndPresentDisplay();
}

void bMediaDisplay::GetClockTimes(mo_time_rec* videoTick, mo_time_rec* audioTick) {
    if (videoTick != nullptr && m_videoTicker != nullptr) m_videoTicker->Clock()->GetTime(*videoTick);
    if (audioTick != nullptr && m_audioTicker != nullptr) m_audioTicker->Clock()->GetTime(*audioTick);
}

void bMediaDisplay::SetPlayingEvent(int event) {
    if (m_videoTicker != nullptr) m_videoTicker->SetPlayingEvent(event);
    if (m_audioTicker != nullptr) m_audioTicker->SetPlayingEvent(event);
}
