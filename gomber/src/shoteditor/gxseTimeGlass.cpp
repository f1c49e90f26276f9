#include "gxseTimeGlass.h"

#include "bAssetAccessor.h"
#include "bAudioMeterUpdater.h"
#include "bAssetManager.h"
#include "bDecibelConverter.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "gxseTimeWatcher.h"
#include "bTheaterTimings.h"
#include "ePatois.h"
#include "eView.h"
#include "ewAudioMeter_XI.h"
#include "gxBasket.h"
#include "bMediaDisplay.h"
#include "bMediaTicker.h"
#include "gxMediaSystem.h"
#include "moMediaIDs.h"
#include "roOutputDevice.h"
#include "roRenderSession.h"
#include "moSystemClock.h"
#include "moUtils.h"
#include "roAudioMixer.h"
#include "roEventKeys.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kDecibels = z4CC("dBvl");
constexpr unsigned kVisible = z4CC("visi");
constexpr char kShotAudioPriority = 3;
constexpr int kMeterIntervalMs = 66;
constexpr int kMediaTypeLiveAudio = 3;
constexpr char kQuiet = 2;
constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f};

class Handler : public zObserverRouterBase {
public:
    using Call = void (*)(gxseTimeGlass&, unsigned);
    Handler(gxseTimeGlass& glass, Call call, unsigned what) : fGlass(glass), fCall(call), fWhat(what) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fCall(fGlass, fWhat);
        return true;
    }

private:
    gxseTimeGlass& fGlass;
    Call fCall;
    unsigned fWhat;
};

// Every render info of the channel that plays a source.
template <class F> void each_info(bShot::Channel& channel, F call) {
    bShot::RenderInfo info;
    for (int i = 0; channel.IterateInfo(i, info) == 0; ++i)
        if (info.SourceID() != 0) call(info);
}

void show_time(gxseTimeGlass& glass, int view, long long time) {
    zString text;
    moUtils::ConvertTime(time < 0 ? 0 : time, text, kTimeHoursMinutesSeconds, nullptr, true);
    glass.DataToScreen_Title(view, text.Str());
}

} // namespace

gxseTimeGlass::gxseTimeGlass(gxseInstanceData& data)
    : gxseShotGlass(data), fDecibels(new bDecibelConverter), fMeters(new bAudioMeterUpdater) {}

gxseTimeGlass::~gxseTimeGlass() {
    RemoveHandlers();
    delete_shot_audio();
    delete fMeters;
    fDecibels->Release();
}

void gxseTimeGlass::WindowShown(bool shown) {
    if (!shown || !MediaSystem()) return;
    std::lock_guard<std::recursive_mutex> hold(fWatcherLock);
    if (fWatcher) return;
    fWatcher = new gxseTimeWatcher(SashObserverID());
    fWatcher->Start(6, "time watcher", false);
    moSystemClock* preview = MediaSystem()->PreviewClock();
    moSystemClock* master = MediaSystem()->MasterClock();
    if (preview) {
        preview->AddWatcher(fWatcher);
        fPreviewClock = preview->ClockID();
    }
    if (master) {
        master->AddWatcher(fWatcher);
        fMasterClock = master->ClockID();
    }
}

void gxseTimeGlass::Activate(bool active) {
    if (active && fShotTicker && fPlaying && !fByVisibility) fShotTicker->ShowDeviceOutput();
}

void gxseTimeGlass::RemoveHandlers() {
    delete_shot_audio();
    // The meter views go with the window.
    for (ewAudioMeter_XI** meter : {&fLeftMeter, &fRightMeter})
        if (*meter) {
            (*meter)->Release();
            *meter = nullptr;
        }
    gxseTimeWatcher* watcher = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(fWatcherLock);
        watcher = fWatcher;
        fWatcher = nullptr;
    }
    if (!watcher) return;
    if (MediaSystem()) {
        if (moSystemClock* preview = MediaSystem()->PreviewClock()) preview->RemoveWatcher(watcher);
        if (moSystemClock* master = MediaSystem()->MasterClock()) master->RemoveWatcher(watcher);
    }
    delete watcher;
}

void gxseTimeGlass::UpdateTime(unsigned clock, long long time) {
    bShotEditShow* show = TheaterShow();
    if (!show || !MediaSystem()) return;
    if (clock == fMasterClock && fLockedToLive) {
        const int previous = fLiveChannel;
        int found = 0;
        bShot::Channel channel;
        show->LockWrite();
        if (GetSelectedChannel(channel) == 0)
            for (int layer : {1, 2, 3, 4, 5, 7}) {
                if (show->OriginalShotIDOnLayer(layer) != Shot().EventID()) continue;
                bShot live;
                bShot::Channel match;
                bShot::RenderInfo info;
                if (show->GetLiveShot(live, layer) == 0 &&
                    bShotUtils::FindMatchingChannel(Shot(), channel, live, match) &&
                    match.IterateInfo(0, info) == 0)
                    found = match.EventID();
            }
        show->UnlockWrite();
        fLiveChannel = found;
        if (found != 0) {
            bShot::Channel live(found, &show->Theater(), roEventAccessor::kLockPerCall, nullptr);
            bShot::RenderInfo info;
            long long duration = 0, played = 0;
            show->LockRead();
            if (live.IterateInfo(0, info) == 0) {
                duration = info.ActionDuration();
                played = bTheaterTimings(*show, MediaSystem()->MasterClock(), 6).GetRenderTime(time, info);
            }
            show->UnlockRead();
            if (previous != 0 && duration == 0) return;
            const float position =
                duration > 0 ? static_cast<float>(static_cast<double>(played) / duration) : 0.0f;
            // Only the slider follows: the preview plays along by itself and the programme is not sought.
            if (fPlaying && duration != 0) update_transport(position, kSeekPreview | kMoveSlider | kNoAudio);
            if (previous == 0 || !fPlaying) {
                fPlaying = false;
                update_transport(position, kSeekPreview | kNoVideo);
                start_playing(kSeekPreview | kForce);
            }
            return;
        }
        if (previous != 0) stop_playing(kSeekPreview);
    }
    if (fDuration > 0 && fPlaying && fLiveChannel == 0 && fFollowed.EventID() != 0) {
        fFollowed.LockRead();
        const long long action = fFollowed.ActionTime();
        long long played = 0;
        if (action != 0)
            played = bTheaterTimings(*show, MediaSystem()->PreviewClock(), 6).GetRenderTime(time, fFollowed);
        fFollowed.UnlockRead();
        if (action != 0)
            update_transport(static_cast<float>(static_cast<double>(played) / static_cast<double>(fDuration)),
                             kMoveSlider);
    }
}

int gxseTimeGlass::StoredAction(int index) {
    return index == 2 ? 256 : index == 1 ? 8 : 2;
}

int gxseTimeGlass::ActionIndex(int defaultAction) {
    if (defaultAction & 2) return 0;
    if (defaultAction & 8) return 1;
    if (defaultAction & (4 | 256)) return 2;
    return 0;
}

float gxseTimeGlass::SpeedForIndex(int index) {
    return index >= 0 && index < 4 ? kSpeeds[index] : 1.0f;
}

int gxseTimeGlass::SpeedIndex(float speed) {
    switch (static_cast<int>(speed * 100.0f)) {
    case 25:
        return 0;
    case 50:
        return 1;
    case 200:
        return 3;
    default:
        return 2;
    }
}

long long gxseTimeGlass::OutTime(long long mediaOut, long long duration) {
    return mediaOut < 0 ? -mediaOut : duration - mediaOut;
}

void gxseTimeGlass::InstallHandlers() {
    fTransport = ViewIDByName("gxse_time_transport");
    fInText = ViewIDByName("gxse_time_in_text");
    fOutText = ViewIDByName("gxse_time_out_text");
    fAutoPlay = ViewIDByName("gxse_time_autoplay");
    fRemaining = ViewIDByName("gxse_time_rem");
    fLocked = ViewIDByName("gxse_time_lockedtolive");
    fAction = ViewIDByName("gxse_playback_action");
    fSpeed = ViewIDByName("gxse_playback_speed");
    fVolume = ViewIDByName("gxse_audio_slider");
    fMute = ViewIDByName("gxse_audio_mute");
    const struct {
        const char* view;
        unsigned what;
        Handler::Call call;
    } handlers[] = {
        {"gxse_time_transport", kValue, [](gxseTimeGlass& g, unsigned w) { g.TransportMessage(w); }},
        {"gxse_time_transport", kTrackBegin, [](gxseTimeGlass& g, unsigned w) { g.TransportMessage(w); }},
        {"gxse_time_lockedtolive", kValue, [](gxseTimeGlass& g, unsigned) { g.LockedToLiveChanged(); }},
        {"gxse_time_autoplay", kValue, [](gxseTimeGlass& g, unsigned) { g.FlagChanged(); }},
        {"gxse_time_rem", kValue, [](gxseTimeGlass& g, unsigned) { g.FlagChanged(); }},
        {"gxse_playback_speed", kSelected, [](gxseTimeGlass& g, unsigned) { g.SpeedChanged(); }},
        {"gxse_playback_action", kSelected, [](gxseTimeGlass& g, unsigned) { g.ScreenToData(); }},
        {"gxse_audio_slider", kDecibels, [](gxseTimeGlass& g, unsigned w) { g.VolumeMessage(w); }},
        {"gxse_audio_slider", kTrackBegin, [](gxseTimeGlass& g, unsigned w) { g.VolumeMessage(w); }},
        {"gxse_audio_mute", kValue, [](gxseTimeGlass& g, unsigned) { g.FlagChanged(); }},
        {"gxse_tab_time", kVisible, [](gxseTimeGlass& g, unsigned) { g.VisibilityChanged(); }},
    };
    for (const auto& h : handlers)
        AddViewHandler(new Handler(*this, h.call, h.what), h.view, h.what);
    LockWrite();
    const struct {
        const char* view;
        ewAudioMeter_XI** meter;
    } meters[] = {{"gxse_audio_left", &fLeftMeter}, {"gxse_audio_right", &fRightMeter}};
    for (const auto& m : meters) {
        if (*m.meter) (*m.meter)->Release();
        *m.meter = nullptr;
        void* out = nullptr;
        if (eView* view = ViewFindByName(m.view);
            view && view->QueryInterface(ewAudioMeter_XI::kName, &out) == 0)
            *m.meter = static_cast<ewAudioMeter_XI*>(out);
    }
    UnlockWrite();
    DataToScreen();
}

void gxseTimeGlass::TransportMessage(unsigned what) {
    if (what == kTrackBegin) {
        stop_playing(kSeekPreview | kSeekLive);
        Undo_Mark();
        return;
    }
    if (!fPlaying) update_transport(slider_position(), kSeekPreview | kSeekLive);
    ScreenToData();
}

void gxseTimeGlass::LockedToLiveChanged() {
    Undo_Mark();
    LockRead();
    const bool on = ScreenToData_Checkbox(fLocked, false);
    UnlockRead();
    if (!on) stop_playing(kSeekPreview | kSeekLive | kForce);
    ScreenToData();
}

void gxseTimeGlass::FlagChanged() {
    Undo_Mark();
    ScreenToData();
}

void gxseTimeGlass::SpeedChanged() {
    stop_playing(kSeekPreview | kSeekLive);
    ScreenToData();
}

void gxseTimeGlass::VolumeMessage(unsigned what) {
    if (what == kTrackBegin) Undo_Mark();
    ScreenToData();
    if (what == kDecibels) Shot_SignalChange();
}

float gxseTimeGlass::slider_position() {
    LockRead();
    const float x = ScreenToData_Slider(fTransport, 0.0f);
    UnlockRead();
    return x;
}

// ---- transport

void gxseTimeGlass::update_transport(float x, int flags) {
    x = std::clamp(x, 0.0f, 1.0f);
    int mask = bTheaterTimings::kVideo | bTheaterTimings::kAudio;
    if (flags & kNoAudio) mask &= ~bTheaterTimings::kAudio;
    if (flags & kNoVideo) mask &= ~bTheaterTimings::kVideo;
    bShot::Channel channel;
    if ((flags & kSeekPreview) && !fPlaying && TheaterShow() && GetSelectedChannel(channel) == 0 &&
        MediaSystem()) {
        bTheaterTimings timings(*TheaterShow(), MediaSystem()->PreviewClock(), mask);
        long long duration = fDuration;
        if (duration == 0) timings.GetDuration(channel, &duration);
        timings.SeekToTime(channel, static_cast<long long>(x * static_cast<double>(duration)), false);
    }
    if ((flags & kSeekLive) && fLockedToLive && fLiveChannel != 0 && TheaterShow() && MediaSystem()) {
        bShot::Channel live(fLiveChannel, &TheaterShow()->Theater(), roEventAccessor::kLockPerCall, nullptr);
        bTheaterTimings timings(*TheaterShow(), MediaSystem()->MasterClock(), mask);
        timings.SeekToTime(live, static_cast<long long>(x * static_cast<double>(fDuration)), false);
    }
    if (flags & kMoveSlider) {
        LockWrite();
        DataToScreen_Slider(fTransport, x);
        UnlockWrite();
    }
}

void gxseTimeGlass::start_playing(int flags) {
    if (fPlaying && !(flags & kForce)) return;
    bShotEditShow* show = TheaterShow();
    if (show && MediaSystem()) {
        show->LockWrite();
        if ((flags & kSeekLive) && fLockedToLive && fLiveChannel != 0) {
            bShot::Channel live(fLiveChannel, &show->Theater(), roEventAccessor::kLockPerCall, nullptr);
            bTheaterTimings(*show, MediaSystem()->MasterClock(), 6).Play(live);
        }
        bShot::Channel channel;
        if ((flags & kSeekPreview) && GetSelectedChannel(channel) == 0) {
            if (fAudioSource != 0 && !fShotTicker) create_shot_audio(channel.EventID());
            Undo_Mark();
            bTheaterTimings(*show, MediaSystem()->PreviewClock(), 6).Play(channel);
        }
        show->UnlockWrite();
    }
    fPlaying = true;
}

void gxseTimeGlass::stop_playing(int flags) {
    if (!fPlaying && !(flags & kForce)) return;
    delete_shot_audio();
    bShotEditShow* show = TheaterShow();
    if (show && MediaSystem()) {
        show->LockWrite();
        fPlaying = false;
        if ((flags & kSeekLive) && fLockedToLive && fLiveChannel != 0) {
            bShot::Channel live(fLiveChannel, &show->Theater(), roEventAccessor::kLockPerCall, nullptr);
            bTheaterTimings(*show, MediaSystem()->MasterClock(), 6).Stop(live);
        }
        bShot::Channel channel;
        if ((flags & kSeekPreview) && GetSelectedChannel(channel) == 0)
            bTheaterTimings(*show, MediaSystem()->PreviewClock(), 6).Stop(channel);
        show->UnlockWrite();
    }
    fPlaying = false;
    update_transport(slider_position(), kSeekPreview | kSeekLive);
}

void gxseTimeGlass::go_to(float x) {
    if (fPlaying) stop_playing(kSeekPreview | kSeekLive);
    update_transport(x, kSeekPreview | kSeekLive | kMoveSlider);
}

long long gxseTimeGlass::InTime() {
    bShot::Channel channel;
    bShot::RenderInfo info;
    if (GetSelectedChannel(channel) != 0 || channel.IterateInfo(0, info) != 0) return -1;
    return info.MediaInOffset();
}

long long gxseTimeGlass::OutTime() {
    bShot::Channel channel;
    bShot::RenderInfo info;
    if (GetSelectedChannel(channel) != 0 || channel.IterateInfo(0, info) != 0) return -1;
    return OutTime(info.MediaOutOffset(), fDuration);
}

void gxseTimeGlass::set_point(bool in) {
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0) return;
    const long long t = static_cast<long long>(slider_position() * static_cast<double>(fDuration));
    if (in ? t >= OutTime() : InTime() >= t) return;
    each_info(channel, [&](bShot::RenderInfo& info) {
        if (in)
            info.SetMediaInOffset(t);
        else
            info.SetMediaOutOffset(-t);
    });
    DataToScreen();
    update_transport(slider_position(), kSeekPreview | kSeekLive | kMoveSlider);
    Shot_SignalChange();
}

bool gxseTimeGlass::HandleCommand(const char* command) {
    if (!command) return false;
    auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
    if (is("gxse_time_jump_in") || is("gxse_time_jump_out")) {
        if (fDuration <= 0) return false;
        const long long t = is("gxse_time_jump_in") ? InTime() : OutTime();
        if (t >= 0) go_to(static_cast<float>(static_cast<double>(t) / static_cast<double>(fDuration)));
        return true;
    }
    if (is("gxse_time_set_in") || is("gxse_time_set_out")) {
        set_point(is("gxse_time_set_in"));
        return true;
    }
    if (is("cmd_transport_run")) {
        start_playing(kSeekPreview | kSeekLive);
        return true;
    }
    if (is("cmd_transport_pause")) {
        stop_playing(kSeekPreview | kSeekLive);
        return true;
    }
    if (is("cmd_transport_rewind") || is("cmd_transport_ffwd")) {
        go_to(is("cmd_transport_rewind") ? 0.0f : 1.0f);
        return true;
    }
    if (is("cmd_when_finished_grp")) {
        ScreenToData();
        return true;
    }
    if (is("cmd_gxse_audio_out_mute")) {
        if (fShotTicker && !fByVisibility) {
            const bool speakers = speaker_on();
            fShotTicker->SetDeviceOutputMuted(!speakers);
            if (!speakers) show_program_audio();
        }
        return true;
    }
    return false;
}

// ---- the shot's sound

bool gxseTimeGlass::speaker_on() {
    LockRead();
    // Unset, the box shows unticked: the sound stays off the speakers.
    const bool on = ScreenToData_Checkbox(ViewIDByName("gxse_audio_out_mute"), false);
    UnlockRead();
    return on;
}

bool gxseTimeGlass::live_audio_device() {
    bShot::Channel channel;
    zRecord record;
    return GetSelectedChannel(channel) == 0 && AssetManager() &&
           AssetManager()->GetAssetInformation(channel.AssetID(), record) == 0 &&
           static_cast<int>(bAssetAccessorRO(&record).MediaType()) == kMediaTypeLiveAudio;
}

void gxseTimeGlass::show_program_audio() {
    bMediaDisplay* display = MainWindowMediaDisplay();
    if (display && display->AudioTicker()) display->AudioTicker()->ShowDeviceOutput();
}

void gxseTimeGlass::create_shot_audio(int channelEvent) {
    gxMediaSystem* media = MediaSystem();
    bShotEditShow* show = TheaterShow();
    if (fShotTicker || !media || !show || !media->AudioBufferGroup() || !media->AudioClock()) return;
    roOutputDevice* device = nullptr;
    if (media->CreateAudioOutput(&device) != 0 || !device) return;
    fShotDevice = device;
    fShotSession = show->CreateSession(*media->AudioBufferGroup(), *device, nullptr, 0);
    if (!fShotSession) {
        fShotDevice->Release();
        fShotDevice = nullptr;
        return;
    }
    fShotTicker = new bMediaTicker(fShotSession, device, media->AudioClock(), "shot audio ticker");
    fShotTicker->SetPlayingEvent(channelEvent);
    connect_meters();
    // Starting shows the device unless it is muted first.
    fShotTicker->SetDeviceOutputMuted(fByVisibility || !speaker_on());
    fShotTicker->Start(kShotAudioPriority, "shot audio ticker", true);
}

void gxseTimeGlass::delete_shot_audio() {
    if (!fShotTicker) return;
    // The programme is heard again before the shot's device goes.
    show_program_audio();
    fShotTicker->Stop();
    delete fShotTicker;
    fShotTicker = nullptr;
    // The meters hold the device's mixer: they let go before the device does.
    fMeters->RemoveAllMeters();
    reset_meter_views();
    // Nothing left to show: the meters rest until the next sound.
    if (fMetersTicking) Ticker_Stop();
    fMetersTicking = false;
    delete fShotSession;
    fShotSession = nullptr;
    fShotDevice->Release();
    fShotDevice = nullptr;
}

void gxseTimeGlass::connect_meters() {
    if (!fLeftMeter || !fRightMeter || !fShotDevice) return;
    roXIVolume* volume = nullptr;
    if (fShotDevice->QueryInterface("roXIVolume", reinterpret_cast<void**>(&volume)) != 0 || !volume) return;
    // The mixer keeps the peaks of each source it mixes: the meters read the shot's.
    fMeters->RemoveMeter(0);
    fMeters->RemoveMeter(fAudioSource);
    fMeters->AddMeter(volume, fAudioSource, fLeftMeter, fRightMeter);
    volume->Release();
    if (!fMetersTicking) fMetersTicking = Ticker_Start(kMeterIntervalMs) == 0;
}

void gxseTimeGlass::reset_meter_views() {
    if (fLeftMeter) fLeftMeter->Reset();
    if (fRightMeter) fRightMeter->Reset();
}

void gxseTimeGlass::Ticker_Tick(long long) {
    if (fPlaying && fShotTicker)
        fMeters->UpdateMeters();
    else
        fMeters->ResetMeters();
}

void gxseTimeGlass::VisibilityChanged() {
    fByVisibility = false;
    if (fAudioSource == 0 || !live_audio_device()) return;
    fByVisibility = true;
    LockRead();
    eView* page = ViewFindByName("gxse_tab_time");
    const bool shown = page && page->IsVisible(false);
    UnlockRead();
    if (shown)
        start_playing(kSeekPreview);
    else if (fShotTicker)
        stop_playing(kSeekPreview);
}

bool gxseTimeGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what == gxseTimeWatcher::kMessage && message) {
        UpdateTime(static_cast<unsigned>(message->AsInt32("clock_id", 0)),
                   message->AsInt64("clock_media_time", 0));
        return true;
    }
    if (message && TheaterShow() && message->AsInt32(zRecord::kTableIDVar, 0) == TheaterShow()->TableID()) {
        LockWrite();
        DataToScreen();
        UnlockWrite();
    }
    return false;
}

bool gxseTimeGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&) {
    if (fDuration <= 0 || !view.Name() || std::strcmp(view.Name(), "gxse_time_transport") != 0) return false;
    zString time;
    moUtils::ConvertTime(static_cast<long long>(slider_position() * static_cast<double>(fDuration)), time,
                         kTimeHoursMinutesSeconds, nullptr, true);
    const char* format = ePatois::Lookup("gxse_playhead_tip");
    char tip[256];
    std::snprintf(tip, sizeof(tip), format && *format ? format : "%s", time.Str());
    text = tip;
    return true;
}

// ---- data

void gxseTimeGlass::DataToScreen() {
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0) return;
    int audioSource = 0;
    {
        bShot::RenderInfo audio;
        if (channel.AudioInfo(audio, 0) == 0) audioSource = audio.SourceID();
    }
    const bool restart = fShotTicker && audioSource != fAudioSource;
    fAudioSource = audioSource;
    fHasAudio = false;
    fControlsShown = true;
    bool liveAudio = false;
    zRecord record;
    if (AssetManager() && AssetManager()->GetAssetInformation(channel.AssetID(), record) == 0) {
        bAssetAccessorRO asset(&record);
        fHasAudio = asset.AudioTrackCount() > 0;
        const int type = asset.MediaType();
        fControlsShown = type != 2 && type != 3 && type != 4 && asset.StillImageTrackCount() == 0;
        liveAudio = type == 3;
    }
    fDuration = 0;
    if (!liveAudio && TheaterShow() && MediaSystem())
        bTheaterTimings(*TheaterShow(), MediaSystem()->PreviewClock(), 6).GetDuration(channel, &fDuration);
    long long in = 0, out = 0, head = 0;
    int action = 2, flags = kDefaultPlayFlags;
    float speed = 1.0f;
    bShot::RenderInfo info;
    if (fDuration > 0 && channel.IterateInfo(0, info) == 0) {
        in = info.MediaInOffset();
        out = OutTime(info.MediaOutOffset(), fDuration);
        action = info.DefaultActionFlags();
        flags = info.PlayFlags(kDefaultPlayFlags);
        head = info.PlayHead();
        speed = info.PlaySpeed();
        // Followed without lock and without undo: only its play time is read.
        fFollowed.Set(info.EventID(), info.Theater(), roEventAccessor::kLockNone, nullptr);
    } else {
        fFollowed.Set(0, nullptr, roEventAccessor::kLockNone, nullptr);
    }
    float volume = roAudioMixer::DefaultSourceVolumeLinear();
    bool mute = false;
    if (zRecord* event = channel.LockRead()) {
        volume = event->AsFloat(kRoVolume, volume);
        mute = event->AsInt32(kRoMute, 0) != 0;
    }
    channel.UnlockRead();
    fLockedToLive = (flags & kLockedToLive) != 0;
    if (!fLockedToLive) fLiveChannel = 0;
    LockWrite();
    show_time(*this, fInText, in);
    show_time(*this, fOutText, out);
    DataToScreen_Checkbox(fAutoPlay, (flags & kAutoPlay) != 0);
    DataToScreen_Checkbox(fRemaining, (flags & kRemaining) != 0);
    DataToScreen_Checkbox(fLocked, fLockedToLive);
    if (eView* slider = ViewByID(fVolume))
        slider->SetFloat(kDecibels, fDecibels->LinearToDecibel(volume), kQuiet);
    DataToScreen_Checkbox(fMute, mute);
    if (!fLockedToLive && fDuration > 0)
        DataToScreen_Slider(fTransport,
                            static_cast<float>(static_cast<double>(head) / static_cast<double>(fDuration)));
    DataToScreen_Popup(fAction, ActionIndex(action));
    DataToScreen_Popup(fSpeed, SpeedIndex(speed));
    DataToScreen_Ghost(ViewIDByName("gxse_playback_controls_flow"), !fControlsShown);
    DataToScreen_Ghost(ViewIDByName("gxse_playback_audio_flow"), !fHasAudio);
    DataToScreen_Ghost(fRemaining, ShotIsInPlaylist());
    UnlockWrite();
    // Another source's sound: the monitor starts over with it.
    if (restart) {
        stop_playing(kSeekPreview | kSeekLive);
        if (liveAudio) start_playing(kSeekPreview | kSeekLive);
    }
}

void gxseTimeGlass::ScreenToData() {
    LockRead();
    const int action = ScreenToData_Popup(fAction, 0);
    const int speedIndex = ScreenToData_Popup(fSpeed, 2);
    const bool autoplay = ScreenToData_Checkbox(fAutoPlay, false);
    const bool remaining = ScreenToData_Checkbox(fRemaining, false);
    const bool locked = ScreenToData_Checkbox(fLocked, false);
    float volume = 1.0f;
    if (eView* slider = ViewByID(fVolume))
        volume = slider->ExistsID(kDecibels) ? fDecibels->DecibelToLinear(slider->AsFloat(kDecibels, 0.0f))
                                             : 1.0f - slider->AsFloat(kValue, 0.0f);
    const bool mute = ScreenToData_Checkbox(fMute, false);
    UnlockRead();
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0) return;
    const int stored = StoredAction(action);
    const int flags =
        (autoplay ? kAutoPlay : 0) + (remaining ? kRemaining : 0) + (locked ? kLockedToLive : 0);
    const float speed = SpeedForIndex(speedIndex);
    // Only what differs is written, so that committing the views adds no undo steps.
    each_info(channel, [&](bShot::RenderInfo& info) {
        if (info.DefaultActionFlags() != stored) info.SetDefaultActionFlags(stored);
        if (info.PlayFlags(kDefaultPlayFlags) != flags) info.SetPlayFlags(flags);
        if (info.PlaySpeed() != speed) info.SetPlaySpeed(speed);
    });
    fLockedToLive = locked;
    if (!locked) fLiveChannel = 0;
    if (channel.AsInt32(kRoMute, 0) != (mute ? 1 : 0)) channel.SetInt32(kRoMute, mute ? 1 : 0);
    if (channel.AsFloat(kRoVolume, 1.0f) != volume) channel.SetFloat(kRoVolume, volume);
    if (locked) {
        const unsigned channelIDs[] = {kRoMute, kRoVolume};
        MergeShotChannelsToLive(Shot(), channelIDs, 2, false);
        const unsigned infoIDs[] = {kRoActionFlags, kRoDefaultAction, kRoMediaIn, kRoMediaOut, kRoPlaySpeed};
        MergeShotChannelsToLive(Shot(), infoIDs, 5, true);
    }
}
