#include "bTheaterTimings.h"

#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "moClock.h"
#include "moMediaIDs.h"
#include "roRenderer.h"
#include "roRendererList.h"

namespace {

// Flags of a held action: it ends and holds at once.
constexpr int kHoldFlags = 24;
constexpr int kUnheldSeekFlag = 512;

// The show's write lock over one channel's change.
class show_write_lock {
public:
    explicit show_write_lock(bTheaterShow& show) : fShow(show) { fShow.LockWrite(); }
    ~show_write_lock() { fShow.UnlockWrite(); }
    show_write_lock(const show_write_lock&) = delete;
    show_write_lock& operator=(const show_write_lock&) = delete;

private:
    bTheaterShow& fShow;
};

// A renderer borrowed from the show's list for the length of a scope.
class borrowed_renderer {
public:
    borrowed_renderer(roRendererList& list, int rendererID) : fList(list), fID(rendererID) {
        if (fID != 0 && (!fList.BorrowRenderer(fID, &fRenderer) || !fRenderer)) fRenderer = nullptr;
    }
    ~borrowed_renderer() {
        if (fRenderer) fList.ReturnRenderer(fID);
    }
    borrowed_renderer(const borrowed_renderer&) = delete;
    borrowed_renderer& operator=(const borrowed_renderer&) = delete;

    roRenderer* operator->() const { return fRenderer; }
    explicit operator bool() const { return fRenderer != nullptr; }

private:
    roRendererList& fList;
    int fID;
    roRenderer* fRenderer = nullptr;
};

} // namespace

bTheaterTimings::bTheaterTimings(bTheaterShow& show, moClock* clock, int mediaMask)
    : fShow(show), fClock(clock), fMask(mediaMask) {}

long long bTheaterTimings::ToTheaterTime(long long duration, long long rendererTimescale,
                                         long long showTimescale) {
    if (duration == 0 || rendererTimescale == 0) return 0;
    return static_cast<long long>(static_cast<double>(duration) * (static_cast<double>(showTimescale) /
                                                                   static_cast<double>(rendererTimescale)));
}

bool bTheaterTimings::now(long long& time) {
    time = 0;
    if (!fClock) return false;
    mo_time_rec tick{};
    if (fClock->GetTime(tick) != 0) return false;
    time = tick.media_time;
    return true;
}

void bTheaterTimings::timing_action(bShot::Channel& channel, int action, long long time) {
    long long at = 0;
    if (!now(at)) return;
    const long long showScale = fShow.Timescale();
    bShot::RenderInfo info;
    for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
        const int kind = info.MediaType();
        const bool wanted = (kind == static_cast<int>(kMoAudio) && (fMask & kAudio)) ||
                            (kind == static_cast<int>(kMoVideo) && (fMask & kVideo));
        if (!wanted) continue;
        borrowed_renderer renderer(fShow.RendererList(), info.SourceID());
        if (!renderer) continue;
        const long long timescale = renderer->Timescale();
        if (timescale == 0) continue;
        const long long rendererDuration = renderer->Duration();
        const long long duration = ToTheaterTime(rendererDuration, timescale, showScale);
        if (action & kActionFromPlayTime) {
            const long long played = info.GetCurrentPlayTime(at, timescale, rendererDuration, false);
            info.SetPlayHead(played < duration ? played : duration);
        } else if (!(action & kActionKeepPlayhead)) {
            info.SetPlayHead(time < duration ? time : duration);
        }
        if (action & kActionPlay)
            info.SetAction(at, duration, info.DefaultActionFlags());
        else
            info.SetAction(at, 0, kHoldFlags | ((action & kActionSeekUnheld) ? kUnheldSeekFlag : 0));
    }
}

int bTheaterTimings::Play(bShot::Channel& channel) {
    show_write_lock lock(fShow);
    timing_action(channel, kActionPlay | kActionKeepPlayhead, 0);
    return 0;
}

int bTheaterTimings::Stop(bShot::Channel& channel) {
    show_write_lock lock(fShow);
    timing_action(channel, kActionFromPlayTime, 0);
    return 0;
}

int bTheaterTimings::SeekToTime(bShot::Channel& channel, long long time, bool hold) {
    show_write_lock lock(fShow);
    timing_action(channel, hold ? 0 : kActionSeekUnheld, time);
    return 0;
}

namespace {

// Every channel of the live shot of each master layer, layers and channels
// in index order.
template <class Visit> void for_each_live_channel(bTheaterShow& show, Visit&& visit) {
    beForEachMasterLayer([&](be_master_layer masterLayer) {
        bShot shot;
        if (show.GetLiveShot(shot, masterLayer) != 0) return;
        bShot::Layer layer;
        for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
            bShot::Channel channel;
            for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c)
                visit(channel);
        }
    });
}

} // namespace

int bTheaterTimings::PlayAll() {
    for_each_live_channel(fShow, [this](bShot::Channel& channel) { Play(channel); });
    return 0;
}

int bTheaterTimings::StopAll() {
    for_each_live_channel(fShow, [this](bShot::Channel& channel) { Stop(channel); });
    return 0;
}

int bTheaterTimings::ResetPlayheads(bShot::Channel& channel) {
    bShot::RenderInfo info;
    for (int n = 0; channel.IterateInfo(n, info) == 0; ++n)
        info.SetPlayHead(0);
    return 0;
}

long long bTheaterTimings::GetRenderTime(long long theaterTime, bShot::RenderInfo& info) {
    borrowed_renderer renderer(fShow.RendererList(), info.SourceID());
    if (!renderer) return 0;
    return info.GetCurrentPlayTime(theaterTime, renderer->Timescale(), renderer->Duration(), false);
}

int bTheaterTimings::GetDuration(bShot::Channel& channel, long long* duration) {
    const long long showScale = fShow.Timescale();
    long long audio = 0, video = 0;
    bShot::RenderInfo info;
    for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
        borrowed_renderer renderer(fShow.RendererList(), info.SourceID());
        if (!renderer) continue;
        const long long length = ToTheaterTime(renderer->Duration(), renderer->Timescale(), showScale);
        const int kind = info.MediaType();
        if (kind == static_cast<int>(kMoVideo)) video = length;
        if (kind == static_cast<int>(kMoAudio)) audio = length;
    }
    if (duration) *duration = bShotUtils::GetTotalDurationForAV(audio, video);
    return 0;
}

long long bTheaterTimings::GetRemainingTime(bShot::Channel& channel) {
    long long at = 0;
    if (!now(at)) return -1;
    const long long showScale = fShow.Timescale();
    long long audio = -1, video = -1;
    bShot::RenderInfo info;
    for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
        borrowed_renderer renderer(fShow.RendererList(), info.SourceID());
        if (!renderer) continue;
        const long long timescale = renderer->Timescale();
        const long long rendererDuration = renderer->Duration();
        const long long length = ToTheaterTime(rendererDuration, timescale, showScale);
        const long long toMarkOut =
            bShotUtils::ConvertMarkOutRelativeToBeginning(info.MediaOutOffset(), length);
        const long long remaining =
            toMarkOut - info.GetCurrentPlayTime(at, timescale, rendererDuration, false);
        const int kind = info.MediaType();
        if (kind == static_cast<int>(kMoVideo)) video = remaining;
        if (kind == static_cast<int>(kMoAudio)) audio = remaining;
    }
    return bShotUtils::GetTotalDurationForAV(audio, video);
}
