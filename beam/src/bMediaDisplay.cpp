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
    if (fShow != nullptr && fVideoDevice != nullptr)
        fShow->RendererList().NotifyOutputDeviceIsGoingAway(*fVideoDevice);
    delete fVideoTicker;
    delete fAudioTicker;
    delete fVideoSession;
    delete fAudioSession;
    if (fVideoDevice != nullptr) fVideoDevice->Release();
    if (fAudioDevice != nullptr) fAudioDevice->Release();
}

int bMediaDisplay::Initalize(roBufferGroup* videoGroup, roOutputDevice* videoDevice,
                             roBufferGroup* audioGroup, roOutputDevice* audioDevice, bTheaterShow* show,
                             moClock* videoClock, moClock* audioClock, roSceneList* scenes,
                             int displayFlags) {
    fShow = show;
    fFlags = displayFlags;
    if (videoGroup != nullptr && videoDevice != nullptr && videoClock != nullptr && show != nullptr &&
        fVideoTicker == nullptr) {
        fVideoGroup = videoGroup;
        fVideoDevice = videoDevice;
        fVideoDevice->AddRef();
        fVideoSession = show->CreateSession(*videoGroup, *videoDevice, scenes, 0);
        fVideoTicker = new bMediaTicker(fVideoSession, videoDevice, videoClock, "video ticker");
    }
    if (audioGroup != nullptr && audioDevice != nullptr && audioClock != nullptr)
        CreateAudioOutput(audioDevice, audioGroup, audioClock);
    // The high-quality bit reaches the tickers made here.
    if ((fFlags & kHighQuality) != 0) SetFlags(kHighQuality, 0);
    return 0;
}

int bMediaDisplay::CreateAudioOutput(roOutputDevice* audioDevice, roBufferGroup* audioGroup,
                                     moClock* audioClock) {
    if (fShow == nullptr || fAudioTicker != nullptr || audioDevice == nullptr || audioGroup == nullptr ||
        audioClock == nullptr)
        return -1;
    fAudioGroup = audioGroup;
    fAudioDevice = audioDevice;
    fAudioDevice->AddRef();
    fAudioSession = fShow->CreateSession(*audioGroup, *audioDevice, nullptr, 0);
    fAudioTicker = new bMediaTicker(fAudioSession, audioDevice, audioClock, "audio ticker");
    fAudioTicker->SetRendersMissedTicks(true);
    if ((fFlags & kHighQuality) != 0) fAudioTicker->SetFlags(kHighQuality, 0);
    return 0;
}

void bMediaDisplay::StartTicking(char priority, const char* threadName, bool cueThread) {
    if (fVideoTicker != nullptr) {
        if (fVideoSession != nullptr && cueThread && zOS::GetCPUCount() >= 2)
            fVideoSession->CreateWorkerThread(priority);
        fVideoTicker->Start(priority, threadName, false);
    }
    if (fAudioTicker != nullptr) fAudioTicker->Start(kAudioPriority, "audio ticker", true);
}

void bMediaDisplay::StopTicking() {
    if (fVideoTicker != nullptr) {
        fVideoTicker->HideDeviceOutput();
        fVideoTicker->Stop();
    }
    if (fAudioTicker != nullptr) fAudioTicker->Stop();
}

void bMediaDisplay::SetOutputConsumer(unsigned int kind, roOutputConsumer* consumer, long long baseTime) {
    if (kind == kMoVideo && fVideoTicker != nullptr) fVideoTicker->SetUsingConsumer(consumer, baseTime);
    if (kind == kMoAudio && fAudioTicker != nullptr) fAudioTicker->SetUsingConsumer(consumer, baseTime);
}

void bMediaDisplay::SetFlags(int set, int clear) {
    fFlags = set | (fFlags.load() & ~clear);
    if (fVideoTicker != nullptr) fVideoTicker->SetFlags(set, clear);
    if (fAudioTicker != nullptr) fAudioTicker->SetFlags(set, clear);
}

void bMediaDisplay::SetDisplayToFront(bool front, bool sync) {
    if (front && fAudioTicker != nullptr && fAudioDevice != nullptr) fAudioTicker->ShowDeviceOutput();
    if ((fFlags & kMaySyncToRefresh) != 0 && fVideoTicker != nullptr && fVideoDevice != nullptr)
        fVideoTicker->SetSyncToVBL(sync);
}

void bMediaDisplay::SetAudioMutedToSpeaker(bool muted) {
    if (fAudioTicker != nullptr && fAudioDevice != nullptr) fAudioTicker->SetDeviceOutputMuted(muted);
}

bool bMediaDisplay::IsAudioMutedToSpeaker() {
    return fAudioTicker != nullptr && fAudioDevice != nullptr && fAudioTicker->IsDeviceOutputMuted();
}

void bMediaDisplay::ChangeViewDimensions(int width, int height) {
    if (fVideoTicker != nullptr) fVideoTicker->ChangeViewDimensions(width, height);
}

void bMediaDisplay::ClearVideoDisplay() {
    if (fVideoTicker != nullptr) fVideoTicker->ClearAndPresentDisplay();
}

void bMediaDisplay::GetClockTimes(mo_time_rec* videoTick, mo_time_rec* audioTick) {
    if (videoTick != nullptr && fVideoTicker != nullptr) fVideoTicker->Clock()->GetTime(*videoTick);
    if (audioTick != nullptr && fAudioTicker != nullptr) fAudioTicker->Clock()->GetTime(*audioTick);
}

void bMediaDisplay::SetPlayingEvent(int event) {
    if (fVideoTicker != nullptr) fVideoTicker->SetPlayingEvent(event);
    if (fAudioTicker != nullptr) fAudioTicker->SetPlayingEvent(event);
}
