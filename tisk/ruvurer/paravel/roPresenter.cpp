#include "roPresenter.h"

#include "moClockWatcher.h"
#include "mySystemClock.h"
#include "roPresenterRenderers.h"
#include "roRenderManager.h"
#include "zTime.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kWithSound = "SnapshotByDiffsWithAudio";
constexpr const char* kWithoutSound = "SnapshotByDiffs";

// Differs as the stored value compares: case-insensitively over its length.
bool differs(const zString& stored, const char* other) {
    return strncasecmp(stored.Str(), other ? other : "", stored.Length()) != 0 ||
           (stored.Length() == 0 && other && *other);
}

} // namespace

class roPresenterCueingWatcher : public moClockWatcher {
public:
    explicit roPresenterCueingWatcher(roPresenter& presenter) : fPresenter(presenter) {}
    int ReceiveTime(const mo_time_rec& tick) override {
        fPresenter.ReceiveCueingTime(tick.real_time, tick.clock_id);
        return 0;
    }

private:
    roPresenter& fPresenter;
};

roPresenter::roPresenter() : fManager(new roRenderManager) {
    SetPresenterMethodWithAudio(true, true);
}

roPresenter::~roPresenter() {
    if (fClock) fClock->StopTicking();
    roPresenterCueingWatcher* watcher;
    {
        std::lock_guard<std::mutex> hold(fLock);
        watcher = fWatcher;
        fWatcher = nullptr;
    }
    if (watcher) {
        if (fClock) fClock->RemoveWatcher(watcher);
        watcher->Stop();
        delete watcher;
    }
    if (fClock) fClock->Release();
    if (fVideo) {
        fVideo->Shutdown();
        fVideo->Release();
    }
    if (fAudio) fAudio->Release();
    delete fManager;
}

void roPresenter::SetPresenterMethodWithAudio(bool withAudio, bool apply) {
    fWithAudio = withAudio;
    if (!apply) return;
    fMethod = withAudio ? kWithSound : kWithoutSound;
    if (withAudio && fVideo) fVideo->ReinitRenderFirstCueArrived();
    fManager->SetMethodWithoutSound(!withAudio);
    if (fManager->FrameCount() > 0) fManager->StartAllOver();
    if (fVideo) fVideo->SetMethod(fMethod.Str());
}

bool roPresenter::GetPresenterMethodWithAudio(bool* withAudio, bool* valid) const {
    const unsigned length = fMethod.Length();
    bool result = false, with = false;
    if (length && strncasecmp(fMethod.Str(), kWithoutSound, length) == 0 && length == std::strlen(kWithoutSound)) {
        result = true;
    } else if (length && strncasecmp(fMethod.Str(), kWithSound, length) == 0 && length == std::strlen(kWithSound)) {
        result = with = true;
    }
    if (withAudio) *withAudio = with;
    if (valid) *valid = result;
    return result;
}

int roPresenter::Open(const zRecord& configuration) {
    if (fProtocolVersion < 2)
        SetPresenterMethodWithAudio(false, true);
    else
        SetPresenterMethodWithAudio(configuration.AsBool("use_audio", true), configuration.AsBool("use_video", true));
    const char* ip = configuration.AsCString("ip", "");
    zString address;
    if (ip && *ip)
        address = fAddress.Length() && differs(fAddress, ip) ? fAddress : zString(ip);
    else
        address = fAddress;
    if (address.Length() == 0) {
        fConnected = false;
        fAddressMissing = true;
        return -1;
    }
    const int result = ConnectPresenter(address.Str());
    if (result != 0) {
        fConnected = false;
        return result;
    }
    fConnected = true;
    SetupCueingTimeWatcher(fCueingRate);
    return 0;
}

int roPresenter::ConnectPresenter(const char* address) {
    {
        // The cueing watcher asks for the network renderer from its thread.
        std::lock_guard<std::mutex> hold(fLock);
        if (!fVideo || fVideo->HasRPCRenderer()) return 0;
        if (!fVideo->CreateRPCRenderer(address, fMethod.Str())) return -1;
    }
    RestartClocks();
    return 0;
}

void roPresenter::Close() {
    if (fClock)
        while (fClock->IsTicking())
            fClock->StopTicking();
    fClocksStopped = true;
    fManager->SetDecodingEnabled(false);
    if (fVideo) fVideo->SetDecodingEnabled(false);
}

void roPresenter::RestartClocks() {
    if (!fClocksStopped) return;
    if (fClock) fClock->ReStartTicking(zTime::MicroNow());
    fClocksStopped = false;
    if (fVideo) fVideo->SetTicking(true);
}

void roPresenter::SetupCueingTimeWatcher(double rate) {
    if (!fClock) {
        fClock = new mySystemClock(rate);
        fClockID = fClock->ClockID();
        fWatcher = new roPresenterCueingWatcher(*this);
        fWatcher->Start(6, "time watcher", false);
        fClock->AddWatcher(fWatcher);
    }
    fClock->StartTicking(zTime::MicroNow(), "deque clock", 4);
}

void roPresenter::ReceiveCueingTime(long long, unsigned clockID) {
    if (clockID != fClockID) return;
    {
        // On the watcher's thread: the renderers are made on the host's.
        std::lock_guard<std::mutex> hold(fLock);
        if (!fAudio || !fVideo || !fVideo->HasRPCRenderer()) return;
    }
    fManager->ClockPresentationCue(zTime::MicroNow());
}

roPresenterVideoRenderer* roPresenter::CreateVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* host,
                                                           const char* sourceID) {
    if (!fVideo) {
        auto* video = new roPresenterVideoRenderer(group, host, sourceID);
        video->CreateRPCRenderer(fAddress.Str(), fMethod.Str());
        video->SetMethod(fMethod.Str());
        video->SetGlassDimsListener([this](int w, int h) {
            if (fFrameDims) fFrameDims(w, h);
        });
        if (fFrameDims) fFrameDims(video->OutputWidth(), video->OutputHeight());
        video->SetRenderManagerRef(fManager);
        std::lock_guard<std::mutex> hold(fLock);
        fVideo = video;
    }
    fVideo->AddRef();
    return fVideo;
}

roPresenterAudioRenderer* roPresenter::CreateAudioRenderer(roBufferGroup2& group) {
    if (!fAudio) {
        auto* audio = new roPresenterAudioRenderer(group);
        audio->SetRenderManagerRef(fManager);
        std::lock_guard<std::mutex> hold(fLock);
        fAudio = audio;
    }
    fAudio->AddRef();
    return fAudio;
}

bool roPresenter::CheckConfigValidity(const zRecord& configuration, zRecord& out) {
    out.Copy(configuration, true, true);
    bool valid = true;
    for (const char* key : {"name", "ip", "unique_id"}) {
        const char* stored = fConfiguration.AsCString(key, nullptr);
        const char* given = configuration.AsCString(key, nullptr);
        const zString storedText(stored ? stored : "");
        if (!given || differs(storedText, given)) {
            out.SetCString(key, storedText.Str());
            valid = false;
        }
    }
    if (fConnected) {
        if (fDeinterlacing == 0) fDeinterlacing = configuration.AsInt32("use_deinterlacing", 0);
        out.SetInt32("use_deinterlacing", fDeinterlacing);
        valid = false;
    }
    out.SetBool("autoDiscovered", true);
    return valid;
}

int roPresenter::GetRendererOutputWidth() const {
    return fVideo ? fVideo->OutputWidth() : 0;
}

int roPresenter::GetRendererOutputHeight() const {
    return fVideo ? fVideo->OutputHeight() : 0;
}
