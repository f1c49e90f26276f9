// Playing, holding and seeking the media of a channel against a media clock,
// and the channel's duration and remaining time, on a real show, theater and
// asset manager whose renderers say how long they are.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bTheaterTimings.h"
#include "moClock.h"
#include "roEventKeys.h"
#include "roTheater.h"

#include <gtest/gtest.h>

#include <vector>

using namespace assets_test;

namespace timings_test {

constexpr long long kSecond = 1000000;

// A clock that says what the test sets, or cannot tell the time.
class HandClock : public moClock {
public:
    int GetTime(mo_time_rec& tick) override {
        tick = mo_time_rec{};
        if (blind) return kErrCannotTellTime;
        tick.media_time = now;
        return 0;
    }
    long long now = 0;
    bool blind = false;
};

RendererRecipe Timed(unsigned kind, long long timescale, long long duration) {
    RendererRecipe r;
    r.kind = kind;
    r.timescale = timescale;
    r.duration = duration;
    return r;
}

struct Rig {
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{kSecond};
    bTheaterShow show{assets, nullptr, theater};
    // Reference counted: the rig lets go of the one it made.
    HandClock& clock = *new HandClock;

    Rig() = default;
    ~Rig() { clock.Release(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    int add(const char* url, std::vector<RendererRecipe> renderers) {
        factory.mold->Set(url, SourceRecipe{std::move(renderers), 0});
        int id = 0;
        EXPECT_EQ(assets.AddAsset(Describe("file", url, url), &id, nullptr, false), 0) << url;
        return id;
    }
    // A shot whose channel A plays the asset.
    bShot::Channel channel(bShot& shot, int asset) {
        EXPECT_EQ(show.CreateNewShot(shot, false), 0);
        bShot::Layer layer;
        bShot::Channel a;
        EXPECT_EQ(shot.CreateLayer(layer), 0);
        EXPECT_EQ(layer.ChannelA(a, true), 0);
        if (asset) {
            EXPECT_EQ(show.SetAssetToChannel(asset, a, 6), 0);
        }
        return a;
    }
    bShot::RenderInfo info(bShot::Channel& c, unsigned kind) {
        bShot::RenderInfo i;
        EXPECT_EQ(c.InfoByMediaType(static_cast<int>(kind), i, 0), 0);
        return i;
    }
};

struct Action {
    long long time, duration;
    int flags;
    long long playhead;
    bool operator==(const Action&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Action& a) {
    return out << "(at " << a.time << ", for " << a.duration << ", flags " << a.flags << ", playhead "
               << a.playhead << ")";
}

Action ActionOf(bShot::RenderInfo& info) {
    return {info.ActionTime(), info.ActionDuration(), info.ActionFlags(), info.PlayHead()};
}

TEST(TheaterTimings, PlayHoldAndSeekRewriteActionsAndPlayheads) {
    Rig r;
    // Ten seconds of pictures and of sound, at different timescales.
    const int movie = r.add("movie.mov", {Timed(kMoVideo, 1000, 10000), Timed(kMoAudio, 48000, 480000)});
    bShot shot;
    bShot::Channel channel = r.channel(shot, movie);
    bShot::RenderInfo video = r.info(channel, kMoVideo);
    bShot::RenderInfo audio = r.info(channel, kMoAudio);
    bTheaterTimings timings(r.show, &r.clock, bTheaterTimings::kVideo | bTheaterTimings::kAudio);

    r.clock.now = 1 * kSecond;
    ASSERT_EQ(timings.Play(channel), 0);
    EXPECT_EQ(ActionOf(video), (Action{1 * kSecond, 10 * kSecond, 2, 0}));
    EXPECT_EQ(ActionOf(audio), (Action{1 * kSecond, 10 * kSecond, 2, 0}));

    // Four seconds later the movie holds where it got to.
    r.clock.now = 5 * kSecond;
    ASSERT_EQ(timings.Stop(channel), 0);
    EXPECT_EQ(ActionOf(video), (Action{5 * kSecond, 0, 24, 4 * kSecond}));
    EXPECT_EQ(ActionOf(audio), (Action{5 * kSecond, 0, 24, 4 * kSecond}));

    const struct {
        const char* name;
        long long to;
        bool hold;
        Action expected;
    } seeks[] = {
        {"held, past the end", 15 * kSecond, true, {6 * kSecond, 0, 24, 10 * kSecond}},
        {"not held, past the end", 15 * kSecond, false, {6 * kSecond, 0, 536, 10 * kSecond}},
        {"held, inside", 3 * kSecond, true, {6 * kSecond, 0, 24, 3 * kSecond}},
    };
    r.clock.now = 6 * kSecond;
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(timings.SeekToTime(channel, s.to, s.hold), 0);
        EXPECT_EQ(ActionOf(video), s.expected);
        EXPECT_EQ(ActionOf(audio), s.expected);
    }

    // Playing keeps the sought playhead and uses the info's own default flags.
    video.SetDefaultActionFlags(34);
    r.clock.now = 7 * kSecond;
    ASSERT_EQ(timings.Play(channel), 0);
    EXPECT_EQ(ActionOf(video), (Action{7 * kSecond, 10 * kSecond, 34, 3 * kSecond}));
    EXPECT_EQ(ActionOf(audio), (Action{7 * kSecond, 10 * kSecond, 2, 3 * kSecond}));

    ASSERT_EQ(timings.ResetPlayheads(channel), 0);
    EXPECT_EQ(video.PlayHead(), 0);
    EXPECT_EQ(audio.PlayHead(), 0);
}

TEST(TheaterTimings, LeavesAloneWhatTheMaskOrTheRendererRulesOut) {
    Rig r;
    const int movie = r.add("movie.mov", {Timed(kMoVideo, 1000, 10000), Timed(kMoAudio, 1000, 10000)});
    // A renderer that cannot say how its time runs.
    const int odd = r.add("odd.mov", {Timed(kMoVideo, 0, 10000)});
    bShot first, second;
    bShot::Channel channel = r.channel(first, movie);
    bShot::Channel oddChannel = r.channel(second, odd);
    bShot::RenderInfo video = r.info(channel, kMoVideo);
    bShot::RenderInfo audio = r.info(channel, kMoAudio);
    bShot::RenderInfo oddVideo = r.info(oddChannel, kMoVideo);
    audio.SetPlayHead(1234);
    oddVideo.SetPlayHead(1234);
    const Action untouchedAudio = ActionOf(audio);
    const Action untouchedOdd = ActionOf(oddVideo);

    r.clock.now = 2 * kSecond;
    bTheaterTimings picturesOnly(r.show, &r.clock, bTheaterTimings::kVideo);
    picturesOnly.SeekToTime(channel, 5 * kSecond, true);
    EXPECT_EQ(ActionOf(video), (Action{2 * kSecond, 0, 24, 5 * kSecond}));
    EXPECT_EQ(ActionOf(audio), untouchedAudio);

    bTheaterTimings both(r.show, &r.clock, bTheaterTimings::kVideo | bTheaterTimings::kAudio);
    both.Play(oddChannel);
    both.Stop(oddChannel);
    both.SeekToTime(oddChannel, 3 * kSecond, false);
    EXPECT_EQ(ActionOf(oddVideo), untouchedOdd);
    // Nor does it have a length in the show's time.
    long long length = -1;
    ASSERT_EQ(both.GetDuration(oddChannel, &length), 0);
    EXPECT_EQ(length, 0);

    // Without the time nothing changes.
    r.clock.blind = true;
    both.SeekToTime(channel, 1 * kSecond, true);
    EXPECT_EQ(ActionOf(video), (Action{2 * kSecond, 0, 24, 5 * kSecond}));
}

TEST(TheaterTimings, DurationAndRemainingTimeTotalSoundAndPictures) {
    const struct {
        const char* name;
        std::vector<RendererRecipe> renderers;
        long long duration;  // in the show's time
        long long remaining; // four seconds into playing
        long long markedOut; // the same with a mark-out two seconds before the end
    } cases[] = {
        {"sound longer",
         {Timed(kMoVideo, 1000, 10000), Timed(kMoAudio, 48000, 576000)},
         12 * kSecond,
         8 * kSecond,
         6 * kSecond},
        {"sound shorter",
         {Timed(kMoVideo, 1000, 10000), Timed(kMoAudio, 48000, 384000)},
         10 * kSecond,
         6 * kSecond,
         4 * kSecond},
        {"pictures only", {Timed(kMoVideo, 30, 300)}, 10 * kSecond, 6 * kSecond, 4 * kSecond},
        {"sound only", {Timed(kMoAudio, 1000, 8000)}, 8 * kSecond, 4 * kSecond, 2 * kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int asset = r.add("clip.mov", c.renderers);
        bShot shot;
        bShot::Channel channel = r.channel(shot, asset);
        bTheaterTimings timings(r.show, &r.clock, bTheaterTimings::kVideo | bTheaterTimings::kAudio);
        long long duration = -7;
        ASSERT_EQ(timings.GetDuration(channel, &duration), 0);
        EXPECT_EQ(duration, c.duration);

        r.clock.now = 1 * kSecond;
        timings.Play(channel);
        r.clock.now = 5 * kSecond;
        EXPECT_EQ(timings.GetRemainingTime(channel), c.remaining);
        bShot::RenderInfo info;
        for (int n = 0; channel.IterateInfo(n, info) == 0; ++n)
            info.SetMediaOutOffset(2 * kSecond);
        EXPECT_EQ(timings.GetRemainingTime(channel), c.markedOut);
        // A mark-out given from the beginning.
        for (int n = 0; channel.IterateInfo(n, info) == 0; ++n)
            info.SetMediaOutOffset(-7 * kSecond);
        EXPECT_EQ(timings.GetRemainingTime(channel), 3 * kSecond);

        r.clock.blind = true;
        EXPECT_EQ(timings.GetRemainingTime(channel), -1);
    }

    Rig r;
    bShot shot;
    bShot::Channel empty = r.channel(shot, 0);
    bTheaterTimings timings(r.show, &r.clock, bTheaterTimings::kVideo | bTheaterTimings::kAudio);
    EXPECT_EQ(timings.GetRemainingTime(empty), -1);
    long long duration = -7;
    EXPECT_EQ(timings.GetDuration(empty, &duration), 0);
    EXPECT_EQ(duration, 0);
}

TEST(TheaterTimings, RenderTimeFollowsThePlayingAction) {
    Rig r;
    const int movie = r.add("movie.mov", {Timed(kMoVideo, 1000, 10000)});
    bShot shot;
    bShot::Channel channel = r.channel(shot, movie);
    bShot::RenderInfo video = r.info(channel, kMoVideo);
    bTheaterTimings timings(r.show, &r.clock, bTheaterTimings::kVideo);
    video.SetPlayHead(2 * kSecond);
    r.clock.now = 10 * kSecond;
    timings.Play(channel);
    EXPECT_EQ(timings.GetRenderTime(13 * kSecond, video), 5 * kSecond);

    // A render info whose renderer is gone has no time.
    video.SetSourceID(0);
    EXPECT_EQ(timings.GetRenderTime(13 * kSecond, video), 0);
}

TEST(TheaterTimings, PlayAllAndStopAllReachOnlyTheLiveShots) {
    Rig r;
    const int movie = r.add("movie.mov", {Timed(kMoVideo, 1000, 10000), Timed(kMoAudio, 1000, 10000)});
    const int sound = r.add("sound.wav", {Timed(kMoAudio, 1000, 20000)});
    bShot normal, audioShot, archivedOnly;
    r.channel(normal, movie);
    r.channel(audioShot, sound);
    bShot::Channel idle = r.channel(archivedOnly, movie);
    bTheaterShow::be_transition_layers request;
    request.layer[0] = {kBeMasterLayerNormal, &normal, r.show.AssetIDForCut(), false};
    request.layer[1] = {kBeMasterLayerAudio, &audioShot, r.show.AssetIDForCut(), false};
    r.show.Transition(0, 0, request, 0, nullptr);

    bShot liveNormal, liveAudio;
    ASSERT_EQ(r.show.GetLiveShot(liveNormal, kBeMasterLayerNormal), 0);
    ASSERT_EQ(r.show.GetLiveShot(liveAudio, kBeMasterLayerAudio), 0);
    auto liveInfos = [&] {
        std::vector<bShot::RenderInfo> infos;
        for (bShot* live : {&liveNormal, &liveAudio}) {
            bShot::Layer layer;
            bShot::Channel channel;
            bShot::RenderInfo info;
            EXPECT_EQ(live->LayerByIndex(layer, 0), 0);
            EXPECT_EQ(layer.IterateChannel(channel, 0), 0);
            for (int n = 0; channel.IterateInfo(n, info) == 0; ++n)
                infos.push_back(info);
        }
        return infos;
    };
    ASSERT_EQ(liveInfos().size(), 3u);
    bShot::RenderInfo idleVideo = r.info(idle, kMoVideo);
    const Action idleBefore = ActionOf(idleVideo);

    bTheaterTimings timings(r.show, &r.clock, bTheaterTimings::kVideo | bTheaterTimings::kAudio);
    r.clock.now = 3 * kSecond;
    ASSERT_EQ(timings.PlayAll(), 0);
    for (auto& info : liveInfos()) {
        EXPECT_EQ(info.ActionTime(), 3 * kSecond);
        EXPECT_GT(info.ActionDuration(), 0);
    }
    r.clock.now = 5 * kSecond;
    ASSERT_EQ(timings.StopAll(), 0);
    for (auto& info : liveInfos())
        EXPECT_EQ(ActionOf(info), (Action{5 * kSecond, 0, 24, 2 * kSecond}));
    EXPECT_EQ(ActionOf(idleVideo), idleBefore);
}

} // namespace timings_test
