// Playing playlists: the playback timer takes the next member live when the
// live one has played its length (less the transition), keeps a playlist
// that has one member where it is, runs the end action after the last
// member, takes other playlists along that are nearly due, waits while a
// layer is still in its transition, remembers where a playlist stopped, and
// on its own thread advances a playlist taken live from the preview.
#include "gxPlaylistTestRig.h"

#include "gxPlaylistPlaybackTimer.h"
#include "moSystemClock.h"

using namespace playlist_test;

namespace {

constexpr int kNormal = kBeMasterLayerNormal;     // 'mst2', slot 2
constexpr int kOverlay = kBeMasterLayerOverlay;   // 'mst1', slot 1
constexpr long long kStart = 1000000;

mo_time_rec tick_at(long long time) {
    mo_time_rec tick{};
    tick.media_time = time;
    tick.real_time = time;
    return tick;
}

// A playlist of members of the given lengths (milliseconds) on the layer,
// its first member live and settled.
struct Playing {
    int playlist = 0;
    std::vector<int> members;
};
Playing make_playing(Rig& r, int showLayer, int docIndex, std::initializer_list<long long> lengths, bool smooth) {
    Playing out;
    out.playlist = r.playlist(showLayer);
    gxPlaylistShot p(*r.doc, &r.actions(), out.playlist);
    if (smooth) p.SetPlaylistGlobalTransitionUID("-- SMOOTH --");
    for (long long ms : lengths) {
        out.members.push_back(r.shot(showLayer, ms));
        EXPECT_EQ(p.AddShotAssetToPlaylist(out.members.back()), 0);
    }
    r.goLive(out.members.front(), docIndex);
    r.render(0);
    return out;
}

} // namespace

TEST(gxPlaylistPlayback, TheLiveMemberIsReplacedWhenItsLengthLessTheTransitionHasPlayed) {
    const struct Case {
        const char* what;
        bool smooth;
        long long due; // after the first tick
    } cases[] = {
        {"cut", false, 10 * kSecond},
        {"one second transition", true, 9 * kSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.doc->SetDurationMicro(kSecond);
        const Playing p = make_playing(r, kNormal, 2, {10000, 10000}, c.smooth);
        Playlist_Playback_Timer timer(*r.basket);
        ASSERT_EQ(timer.SetPlaylist(p.playlist), 0);
        EXPECT_EQ(timer.SetPlaylist(p.playlist), -1) << "already playing";
        EXPECT_TRUE(timer.HasPlaylistOnLayer(2));
        EXPECT_EQ(timer.GetAssetIDOnLayer(2), p.playlist);

        timer.ReceiveTime(tick_at(kStart));
        for (long long t = kStart + kSecond; t < kStart + c.due; t += kSecond)
            timer.ReceiveTime(tick_at(t));
        timer.ReceiveTime(tick_at(kStart + c.due - 1));
        EXPECT_EQ(r.live(kNormal), p.members[0]) << "one microsecond early";
        timer.ReceiveTime(tick_at(kStart + c.due));
        EXPECT_EQ(r.live(kNormal), p.members[1]);
        EXPECT_TRUE(r.show().IsTransitioningBetweenShots(kNormal));
        const long long length = r.transitionLength(kNormal);
        EXPECT_EQ(length, c.smooth ? kSecond : 1) << "the playlist's transition";
    }
}

TEST(gxPlaylistPlayback, SlotsAreKeptPerLayerAndRefuseWhatHasNoSlot) {
    Rig r;
    const Playing first = make_playing(r, kNormal, 2, {5000}, false);
    const int second = r.playlist(kNormal);
    const int onShowLayer8 = r.playlist(8);
    Playlist_Playback_Timer timer(*r.basket);
    EXPECT_EQ(timer.SetPlaylist(first.playlist), 0);
    EXPECT_EQ(timer.SetPlaylist(second), 0) << "replaces the first on its layer";
    EXPECT_EQ(timer.GetAssetIDOnLayer(2), second);
    EXPECT_EQ(timer.SetPlaylist(onShowLayer8), -1);
    EXPECT_EQ(timer.SetPlaylist(0), -1);
    EXPECT_EQ(timer.SetPlaylist(987654), -1);
    EXPECT_EQ(timer.RemovePlaylist(1), -1);
    EXPECT_EQ(timer.RemovePlaylist(2), 0);
    EXPECT_EQ(timer.RemovePlaylist(2), -1);
    EXPECT_EQ(timer.ResetTime(7), -1);
    EXPECT_EQ(timer.GetPlayTimeForLayerIndex(9), 0);
    EXPECT_FALSE(timer.HasPlaylistOnLayer(2));

    // The action layer's side finds the slot by the playlist.
    EXPECT_EQ(r.actions().StopPlaylistPlaybackByAssetID(first.playlist), -1);
    EXPECT_EQ(r.actions().StartPlaylistPlayback(first.playlist), 0);
    EXPECT_EQ(r.actions().ResetCurentPlaybackTime(first.playlist), 0);
    long long played = -1;
    EXPECT_EQ(r.actions().GetCurrentPlaylistShotPlaybackTime(kgxMasterLayerNormal, &played), 0);
    EXPECT_EQ(played, 0);
    EXPECT_EQ(r.actions().GetCurrentPlaylistShotPlaybackTime(kgxMasterLayerNormal, nullptr), -1);
    EXPECT_EQ(r.actions().StopPlaylistPlaybackByAssetID(first.playlist), 0);
    EXPECT_EQ(r.actions().ResetCurentPlaybackTime(first.playlist), -1);
}

TEST(gxPlaylistPlayback, AOneMemberPlaylistRestartsItsTiming) {
    Rig r;
    const Playing p = make_playing(r, kNormal, 2, {10000}, false);
    Playlist_Playback_Timer timer(*r.basket);
    ASSERT_EQ(timer.SetPlaylist(p.playlist), 0);
    timer.ReceiveTime(tick_at(kStart));
    timer.ReceiveTime(tick_at(kStart + 10 * kSecond));
    EXPECT_EQ(r.live(kNormal), p.members[0]);
    EXPECT_FALSE(r.show().IsTransitioningBetweenShots(kNormal)) << "nothing was taken live";

    // Timing starts again at the next tick: a member added now waits a full length.
    const int added = r.shot(kNormal, 10000);
    gxPlaylistShot view(*r.doc, &r.actions(), p.playlist);
    ASSERT_EQ(view.AddShotAssetToPlaylist(added), 0);
    const long long restart = kStart + 11 * kSecond;
    timer.ReceiveTime(tick_at(restart));
    timer.ReceiveTime(tick_at(restart + 10 * kSecond - 1));
    EXPECT_EQ(r.live(kNormal), p.members[0]);
    timer.ReceiveTime(tick_at(restart + 10 * kSecond));
    EXPECT_EQ(r.live(kNormal), added);
}

TEST(gxPlaylistPlayback, AfterTheLastMemberTheEndActionTakesThePreviewLive) {
    Rig r;
    const Playing p = make_playing(r, kNormal, 2, {4000}, false);
    const int waiting = r.shot(kNormal, 4000);
    r.actions().SendShotToLayer(waiting, kgxMasterLayerNormal);
    gxPlaylistShot view(*r.doc, &r.actions(), p.playlist);
    ASSERT_EQ(view.SetCompletionBehavior(gxPlaylistShot::kTransitionAway), 0);
    view.SetTransitionPreview();

    Playlist_Playback_Timer timer(*r.basket);
    ASSERT_EQ(timer.SetPlaylist(p.playlist), 0);
    timer.ReceiveTime(tick_at(kStart));
    timer.ReceiveTime(tick_at(kStart + 4 * kSecond));
    ASSERT_TRUE(WaitFor([&] { return r.live(kNormal) == waiting; })) << "the queued go takes the preview";
}

TEST(gxPlaylistPlayback, APlaylistNearlyDueGoesAlongWithOneThatIsDue) {
    const struct Case {
        const char* what;
        long long otherLength; // milliseconds
        bool along;
    } cases[] = {
        {"due within one more transition", 10500, true},
        {"due later", 11500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.doc->SetDurationMicro(kSecond);
        const Playing due = make_playing(r, kNormal, 2, {10000, 10000}, true);
        const Playing other = make_playing(r, kOverlay, 1, {c.otherLength, 3000}, true);
        Playlist_Playback_Timer timer(*r.basket);
        ASSERT_EQ(timer.SetPlaylist(due.playlist), 0);
        ASSERT_EQ(timer.SetPlaylist(other.playlist), 0);
        timer.ReceiveTime(tick_at(kStart));
        timer.ReceiveTime(tick_at(kStart + 9 * kSecond));
        EXPECT_EQ(r.live(kNormal), due.members[1]);
        EXPECT_EQ(r.live(kOverlay), c.along ? other.members[1] : other.members[0]);
    }
}

TEST(gxPlaylistPlayback, NothingAdvancesWhileTheLayerIsStillInItsTransition) {
    Rig r;
    const Playing p = make_playing(r, kNormal, 2, {5000, 5000, 5000}, false);
    Playlist_Playback_Timer timer(*r.basket);
    ASSERT_EQ(timer.SetPlaylist(p.playlist), 0);
    timer.ReceiveTime(tick_at(kStart));
    timer.ReceiveTime(tick_at(kStart + 5 * kSecond));
    ASSERT_EQ(r.live(kNormal), p.members[1]);
    // The next tick restarts the timing; the member is due again 5 s later,
    // but its transition has not been rendered to its end yet.
    timer.ReceiveTime(tick_at(kStart + 6 * kSecond));
    timer.ReceiveTime(tick_at(kStart + 11 * kSecond));
    EXPECT_EQ(r.live(kNormal), p.members[1]);
    r.render(kStart + 11 * kSecond);
    ASSERT_FALSE(r.show().IsTransitioningBetweenShots(kNormal));
    timer.ReceiveTime(tick_at(kStart + 11 * kSecond + 1));
    EXPECT_EQ(r.live(kNormal), p.members[2]);
}

TEST(gxPlaylistPlayback, APlaylistRemembersWhereItStopped) {
    const struct Case {
        const char* what;
        bool smoothDocument; // the document's own transition is not a cut
        long long extra;
    } cases[] = {
        {"cut", false, 0},
        {"document transition", true, 2 * kSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.doc->SetDurationMicro(2 * kSecond);
        if (c.smoothDocument) r.doc->SetTransition("-- SMOOTH --");
        const Playing p = make_playing(r, kNormal, 2, {20000, 20000}, false);
        gxPlaylistShot view(*r.doc, &r.actions(), p.playlist);
        view.SetRememberPlaybackPosition(true);
        view.SetLastPlaybackPosition(4 * kSecond);
        ASSERT_EQ(r.media.MasterClock()->StartTicking(30 * kSecond, "test clock", 0), 0);

        Playlist_Playback_Timer timer(*r.basket);
        ASSERT_EQ(timer.SetPlaylist(p.playlist), 0);
        const long long resumed = timer.GetPlayTimeForLayerIndex(2);
        EXPECT_GE(resumed, 4 * kSecond) << "the live member goes on where it stopped";
        EXPECT_LT(resumed, 6 * kSecond);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long played = timer.GetPlayTimeForLayerIndex(2);
        EXPECT_GT(played, resumed);
        ASSERT_EQ(timer.RemovePlaylist(2), 0);
        const long long stored = static_cast<long long>(view.GetLastPlaybackPosition());
        EXPECT_GE(stored, played + c.extra);
        EXPECT_LT(stored, played + c.extra + 2 * kSecond);
        r.media.MasterClock()->StopTicking();
    }
}

TEST(gxPlaylistPlayback, APlaylistTakenLiveFromThePreviewAdvancesByItself) {
    Rig r;
    const int pl = r.playlist(kNormal);
    gxPlaylistShot view(*r.doc, &r.actions(), pl);
    std::vector<int> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(r.shot(kNormal, 400));
        ASSERT_EQ(view.AddShotAssetToPlaylist(members.back()), 0);
    }
    const int before = r.shot(kNormal, 1000);
    r.goLive(before, 2);
    ASSERT_EQ(r.media.StartMaster(0), 0);

    r.actions().SendShotToLayer(members[0], kgxMasterLayerNormal);
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    ASSERT_EQ(r.live(kNormal), members[0]);
    EXPECT_EQ(view.GetPreviousLiveShot(), before) << "the shot live before the playlist is remembered";
    EXPECT_TRUE(r.actions().PlaylistTimer()->HasPlaylistOnLayer(2)) << "playback started with the go";

    // The renderer ends each cut as the program would; the timer does the rest.
    std::vector<int> seen{members[0]};
    const bool advanced = WaitFor(
        [&] {
            r.render(r.media.MasterMediaTime());
            const int now = r.live(kNormal);
            if (now != seen.back()) seen.push_back(now);
            return seen.size() >= 4;
        },
        8000);
    EXPECT_TRUE(advanced);
    const std::vector<int> order{members[0], members[1], members[2], members[0]};
    EXPECT_EQ(seen, order) << "each member at its end, then back to the first";

    // Another shot taken live from the preview ends the playback.
    r.actions().SendShotToLayer(before, kgxMasterLayerNormal);
    r.actions().Go(kgxMasterLayerNormal, false, 0, gxActions::kGoSync, 0);
    EXPECT_FALSE(r.actions().PlaylistTimer()->HasPlaylistOnLayer(2));
    r.media.MasterClock()->StopTicking();
    r.media.AudioClock()->StopTicking();
}

TEST(gxPlaylistPlayback, APlaylistShotTakenLiveStartsFromItsActiveMember) {
    Rig r;
    const int pl = r.playlist(kNormal);
    const int other = r.playlist(kNormal);
    gxPlaylistShot view(*r.doc, &r.actions(), pl);
    gxPlaylistShot otherView(*r.doc, &r.actions(), other);
    const int a = r.shot(kNormal, 5000), b = r.shot(kNormal, 5000), before = r.shot(kNormal, 5000);
    ASSERT_EQ(view.AddShotAssetToPlaylist(a), 0);
    ASSERT_EQ(view.AddShotAssetToPlaylist(b), 0);
    ASSERT_EQ(otherView.AddShotAssetToPlaylist(before), 0);
    view.SetRememberPlaybackPosition(true);
    ASSERT_EQ(view.SetActiveAsset(b, false), 0);
    r.goLive(before, 2);

    // The preview of a playlist shot shows its active member.
    r.actions().SendShotToLayer(pl, kgxMasterLayerNormal);
    EXPECT_TRUE(gxShotUtils::ShotIsInPreview(b, *r.doc));

    // Taken live by a go of given shots: the active member goes live, the
    // playlist that was live is remembered and playback starts.
    int shots[6] = {0, 0, pl, 0, 0, 0};
    ASSERT_EQ(r.actions().GoLiveShot(shots, 0, 0), 0);
    EXPECT_EQ(r.live(kNormal), b);
    EXPECT_EQ(view.GetPreviousLiveShot(), other) << "a member stands for its playlist";
    EXPECT_EQ(r.actions().PlaylistTimer()->GetAssetIDOnLayer(2), pl);

    // A member given directly becomes the active one.
    int member[6] = {0, 0, a, 0, 0, 0};
    ASSERT_EQ(r.actions().GoLiveShot(member, 0, 0), 0);
    EXPECT_EQ(r.live(kNormal), a);
    EXPECT_EQ(view.GetActiveAsset(), a);
    // A shot made for another layer is refused.
    int wrong[6] = {0, 0, 0, 0, 0, 0};
    wrong[0] = a;
    EXPECT_EQ(r.actions().GoLiveShot(wrong, 0, 0), -1);
}
