// Playlists: who may join and in what order, the settings kept with the
// playlist's shot event, durations and member start times, what follows
// the last member, taking members live, and making and deleting playlists.
#include "gxPlaylistTestRig.h"

#include "bAssetFilter.h"

using namespace playlist_test;

namespace {

constexpr int kLayer = kBeMasterLayerNormal;
constexpr int kDocIndex = 2; // 'mst2'

// Play flags and default-action flags of the shot's first video channel.
struct Flags {
    int play = -1;
    int defaults = -1;
};
Flags flags_of(Rig& r, int shotAsset) {
    Flags out;
    bShot shot;
    bShot::Layer layer;
    bShot::Channel channel;
    bShot::RenderInfo info;
    if (bShotUtils::GetShotForShotAssetID(r.show(), shotAsset, shot) != 0 || shot.LayerByIndex(layer, 0) != 0 ||
        layer.ChannelA(channel, false) != 0 || channel.VideoInfo(info, 0) != 0)
        return out;
    out.play = info.PlayFlags(6); // unset flags read as the engine's default
    out.defaults = info.DefaultActionFlags();
    return out;
}

} // namespace

TEST(gxPlaylistShot, MembersJoinInOrderAndRefusalsChangeNothing) {
    Rig r;
    const int pl = r.playlist(kLayer);
    const int a = r.shot(kLayer, 10000), b = r.shot(kLayer, 10000), elsewhere = r.shot(kBeMasterLayerTitle, 5000);
    int blankEvent = 0, blank = 0;
    const be_master_layer layer = kBeMasterLayerNormal;
    ASSERT_EQ(bShotUtils::CreateBlankShot(r.assets(), r.show(), &blankEvent, &blank, 0, &layer, true, false), 0);

    gxPlaylistShot p(*r.doc, &r.actions(), pl);
    ASSERT_TRUE(p.IsValidPlaylist());
    const Flags before = flags_of(r, a);
    EXPECT_EQ(p.AddShotAssetToPlaylist(a), 0);
    EXPECT_EQ(p.AddShotAssetToPlaylist(b), 0);
    EXPECT_EQ(p.AddShotAssetToPlaylist(elsewhere), 0) << "a shot of another layer joins and moves";

    const struct {
        const char* what;
        int asset;
    } refused[] = {{"twice", a}, {"a playlist", pl}, {"the blank shot", blank}, {"no asset", 0}, {"unknown", 9999}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(p.AddShotAssetToPlaylist(c.asset), -1);
    }
    ASSERT_EQ(p.AssetCount(), 3);
    EXPECT_EQ(p.GetFirstAsset(), a);
    EXPECT_EQ(p.GetAssetAtIndex(1), b);
    EXPECT_EQ(p.GetLastAssset(), elsewhere);
    EXPECT_EQ(p.GetIndexForAssetID(blank), -1);
    EXPECT_EQ(bAssetAccessorRO(&r.info(elsewhere)).CreatedForLayer(), kLayer);
    EXPECT_EQ(r.info(elsewhere).AsInt32(gxPlaylistShot::kPlaylistPosition, 0), 3);
    EXPECT_EQ(bAssetAccessorRO(&r.info(b)).IsShotInPlaylist(), 1u);

    // A member resumes nowhere and restarts; leaving gives its flags back.
    const Flags member = flags_of(r, a);
    EXPECT_EQ(member.play & 2, 0);
    EXPECT_EQ(member.defaults & 256, 0);
    EXPECT_EQ(member.defaults & 2, 2);

    // A second playlist takes b over; the member's playlist is found from it.
    const int other = r.playlist(kLayer);
    gxPlaylistShot q(*r.doc, &r.actions(), other);
    EXPECT_EQ(q.AddShotAssetToPlaylist(b), 0);
    EXPECT_EQ(p.AssetCount(), 2);
    EXPECT_FALSE(p.ContainsAsset(b));
    EXPECT_TRUE(q.ContainsAsset(b));
    gxPlaylistShot* found = gxPlaylistShot::GetPlaylistWithAssetID(*r.doc, &r.actions(), b);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->AssetID(), other);
    delete found;
    EXPECT_EQ(gxPlaylistShot::GetPlaylistWithAssetID(*r.doc, &r.actions(), pl), nullptr);

    EXPECT_EQ(p.RemoveShotAssetFromPlaylist(a), 0);
    EXPECT_EQ(p.RemoveShotAssetFromPlaylist(a), -1);
    EXPECT_EQ(gxPlaylistShot::RemoveShotFromPlaylist(*r.doc, &r.actions(), a), -1);
    EXPECT_EQ(p.AssetCount(), 1);
    const Flags after = flags_of(r, a);
    EXPECT_EQ(after.play, before.play);
    EXPECT_EQ(after.defaults, before.defaults);
    EXPECT_STREQ(bAssetAccessorRO(&r.info(a)).CreatedForPlaylist(), "");

    // Merging moves every member of q over.
    EXPECT_EQ(p.AddPlaylistShots(q), 0);
    EXPECT_EQ(q.AssetCount(), 0);
    EXPECT_EQ(p.AssetCount(), 2);
    EXPECT_FALSE(gxPlaylistShot(*r.doc, &r.actions(), a).IsValidPlaylist());
}

TEST(gxPlaylistShot, SettingsLiveWithTheShotEventAndHaveDefaults) {
    Rig r;
    const int pl = r.playlist(kLayer);
    const int target = r.shot(kLayer, 4000), previous = r.shot(kLayer, 4000);
    {
        gxPlaylistShot fresh(*r.doc, &r.actions(), pl);
        zString transition;
        fresh.GetPlaylistGlobalTransitionUID(transition);
        EXPECT_STREQ(transition.Str(), "-- CUT --");
        EXPECT_FALSE(fresh.IsRememberingPlaybackPosition());
        EXPECT_EQ(fresh.GetLastPlaybackPosition(), 0u);
        EXPECT_EQ(fresh.GetTransitionAction(), -1);
        EXPECT_FLOAT_EQ(fresh.GetEditorScaleFactor(), -1.0f);
        EXPECT_EQ(fresh.GetTrasitionToShot(), 0);
        EXPECT_EQ(fresh.GetTransitionDuration(), 0);

        fresh.SetRememberPlaybackPosition(true);
        fresh.SetLastPlaybackPosition(7500000);
        EXPECT_EQ(fresh.SetPlaylistGlobalTransitionUID("-- SMOOTH --"), 0);
        EXPECT_EQ(fresh.SetPlaylistGlobalTransitionUID(nullptr), -1);
        fresh.SetTrasitionToShot(target);
        fresh.SetTrasitionToShot(0); // ignored
        fresh.SetPreviousLiveShot(previous);
        fresh.SetEditorScaleFactor(1.25f);
        EXPECT_EQ(fresh.SetCompletionBehavior(2), 0);
        EXPECT_EQ(fresh.SetCompletionBehavior(3), -1);
        fresh.SetUsePreviousLiveShot();
        zString name;
        EXPECT_EQ(fresh.SetPrettyName("Morning loop"), 0);
        EXPECT_EQ(fresh.GetPrettyName(nullptr), nullptr);
    }
    r.doc->SetDurationMicro(2000000);
    gxPlaylistShot again(*r.doc, &r.actions(), pl);
    zString transition, name;
    again.GetPlaylistGlobalTransitionUID(transition);
    EXPECT_STREQ(transition.Str(), "-- SMOOTH --");
    EXPECT_EQ(again.GetTransitionDuration(), 2000000);
    EXPECT_TRUE(again.IsRememberingPlaybackPosition());
    EXPECT_EQ(again.GetLastPlaybackPosition(), 7500000u);
    EXPECT_EQ(again.GetTrasitionToShot(), target);
    EXPECT_EQ(again.GetPreviousLiveShot(), previous);
    EXPECT_FLOAT_EQ(again.GetEditorScaleFactor(), 1.25f);
    EXPECT_EQ(again.GetComletionBehavior(), 2);
    EXPECT_TRUE(again.IsUsingPreviousLiveShot());
    EXPECT_FALSE(again.IsUsingTransitionPreview());
    EXPECT_STREQ(again.GetPrettyName(&name), "Morning loop");
    EXPECT_EQ(again.GetMasterLayer(), kLayer);
}

TEST(gxPlaylistShot, DurationsSubtractOneTransitionPerMember) {
    const struct Case {
        const char* what;
        std::vector<long long> members; // milliseconds; 0: cannot be told
        bool smooth;                    // a 1 s transition, else a cut
        long long duration;
        long long thirdStarts;
    } cases[] = {
        {"cut", {10000, 10000, 10000}, false, 30 * kSecond, 20 * kSecond},
        {"one second transitions", {10000, 10000, 10000}, true, 27 * kSecond, 18 * kSecond},
        {"a member of unknown length", {10000, 0, 10000}, false, -1, -2},
        {"a member of unknown length with transitions", {10000, 0, 10000}, true, -1 - 3 * kSecond, -2},
        {"empty", {}, true, 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.doc->SetDurationMicro(kSecond);
        const int pl = r.playlist(kLayer);
        gxPlaylistShot p(*r.doc, &r.actions(), pl);
        if (c.smooth) p.SetPlaylistGlobalTransitionUID("-- SMOOTH --");
        std::vector<int> shots;
        for (long long ms : c.members) {
            int s = 0;
            if (ms == 0) {
                // A shot without channels has no length.
                int event = 0;
                const be_master_layer layer = kBeMasterLayerNormal;
                ASSERT_EQ(bShotUtils::CreateBlankShot(r.assets(), r.show(), &event, &s, 0, &layer, false, false), 0);
            } else {
                s = r.shot(kLayer, ms);
            }
            ASSERT_EQ(p.AddShotAssetToPlaylist(s), 0);
            shots.push_back(s);
        }
        EXPECT_EQ(p.GetPlaylistDuration(), c.duration);
        EXPECT_EQ(gxShotUtils::GetDuration(pl, *r.doc, &r.actions(), false), c.duration)
            << "a playlist shot lasts as long as its members";
        if (c.thirdStarts >= 0) {
            long long start = -1;
            EXPECT_EQ(p.GetTimeForAssetID(shots[2], &start), 0);
            EXPECT_EQ(start, c.thirdStarts);
        }
        if (shots.empty()) {
            EXPECT_EQ(p.GetActiveAsset(), 0);
            long long start = -1;
            EXPECT_EQ(p.GetTimeForAssetID(12345, &start), -1);
        }
    }
}

TEST(gxPlaylistShot, WhatFollowsTheLastMember) {
    const struct Case {
        const char* what;
        int behavior;
        int action;
        bool targetOnOtherLayer;
        const char* next; // "first", "last", "previous", "target", "none"
        int behaviorAfter;
    } cases[] = {
        {"loop", 0, -1, false, "first", 0},
        {"hold", 1, -1, false, "last", 1},
        {"back to the shot live before", 2, 1, false, "previous", 2},
        {"to the chosen shot", 2, 0, false, "target", 2},
        {"chosen shot on another layer falls back to loop", 2, 0, true, "first", 0},
        {"preview taken live by the go", 2, 2, false, "none", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        const int pl = r.playlist(kLayer);
        const int a = r.shot(kLayer, 2000), b = r.shot(kLayer, 2000), c3 = r.shot(kLayer, 2000);
        const int before = r.shot(kLayer, 2000);
        const int target = r.shot(c.targetOnOtherLayer ? kBeMasterLayerTitle : kLayer, 2000);
        gxPlaylistShot p(*r.doc, &r.actions(), pl);
        for (int s : {a, b, c3})
            ASSERT_EQ(p.AddShotAssetToPlaylist(s), 0);
        p.SetPreviousLiveShot(before);
        p.SetTrasitionToShot(target);
        ASSERT_EQ(p.SetCompletionBehavior(c.behavior), 0);
        p.SetTransitionAction(c.action);

        const std::map<std::string, int> expected = {
            {"first", a}, {"last", c3}, {"previous", before}, {"target", target}, {"none", 0}};
        EXPECT_EQ(p.GetNextAsset(c3), expected.at(c.next));
        EXPECT_EQ(p.GetComletionBehavior(), c.behaviorAfter);
        EXPECT_EQ(p.GetNextAsset(a), b);
        EXPECT_EQ(p.GetPreviousAsset(b), a);
        EXPECT_EQ(p.GetPreviousAsset(a), a) << "the first member comes before itself";
        EXPECT_EQ(p.GetNextAsset(before), 0);
    }
}

TEST(gxPlaylistShot, MembersGoLiveOnThePlaylistsLayerAndStepAround) {
    Rig r;
    const int pl = r.playlist(kLayer);
    const int a = r.shot(kLayer, 2000), b = r.shot(kLayer, 2000), c = r.shot(kLayer, 2000);
    const int outsider = r.shot(kLayer, 2000);
    gxPlaylistShot p(*r.doc, &r.actions(), pl);
    for (int s : {a, b, c})
        ASSERT_EQ(p.AddShotAssetToPlaylist(s), 0);

    EXPECT_FALSE(p.IsPlaylistLive());
    EXPECT_EQ(p.GetActiveAsset(), a) << "not live and not remembering: the first member";
    // Remembering keeps the chosen member active while the playlist is off air.
    EXPECT_EQ(p.SetActiveAsset(c, false), 0);
    EXPECT_EQ(p.GetActiveAsset(), a);
    p.SetRememberPlaybackPosition(true);
    EXPECT_EQ(p.GetActiveAsset(), c);
    p.SetRememberPlaybackPosition(false);

    EXPECT_EQ(p.SetActiveAsset(b, true), 0);
    EXPECT_EQ(r.live(kLayer), b);
    EXPECT_TRUE(p.IsPlaylistLive());
    EXPECT_EQ(p.GetActiveAsset(), b);
    EXPECT_EQ(p.SetActiveAsset(b, true), -1) << "the active member again does nothing";
    EXPECT_EQ(p.GetTimeForActiveAsset(), 2 * kSecond);

    r.render(10 * kSecond);
    EXPECT_EQ(p.SetActiveAssetNext(true), 0);
    EXPECT_EQ(r.live(kLayer), c);
    r.render(20 * kSecond);
    EXPECT_EQ(p.SetActiveAssetNext(true), 0) << "looping back";
    EXPECT_EQ(r.live(kLayer), a);
    r.render(30 * kSecond);
    EXPECT_EQ(p.SetActiveAssetPrevious(true), -1) << "the first member stays";
    EXPECT_EQ(r.live(kLayer), a);

    // Another shot on the layer: the playlist is off the program.
    r.render(40 * kSecond);
    r.goLive(outsider, kDocIndex);
    EXPECT_FALSE(p.IsPlaylistLive());

    // The preview slot showing a member.
    bShot shot;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), c, shot), 0);
    ASSERT_EQ(r.doc->PreviewShow()->SetPreviewShot(shot, kLayer), 0);
    EXPECT_EQ(p.GetPlaylistPreviewAssetID(), c);
    EXPECT_TRUE(p.IsPlaylistInPreview());
}

TEST(gxPlaylistShot, PlaylistsAreMadeAndDeletedWithOrWithoutTheirMembers) {
    for (bool deleteMembers : {false, true}) {
        SCOPED_TRACE(deleteMembers ? "members deleted" : "members kept");
        Rig r;
        int pl = 0, event = 0;
        EXPECT_EQ(gxShotUtils::CreatePlaylistShot(*r.doc, nullptr, &event, kLayer), -1);
        ASSERT_EQ(gxShotUtils::CreatePlaylistShot(*r.doc, &pl, &event, kLayer), 0);
        const zRecord& made = r.info(pl, 1);
        bAssetAccessorRO asset(&made);
        EXPECT_TRUE(asset.IsPlaylistShot());
        EXPECT_EQ(asset.MediaType(), kBeMediaShot);
        EXPECT_EQ(asset.ShotID(), event);
        EXPECT_EQ(asset.CreatedForLayer(), kLayer);
        const std::string uid = asset.UniqueID() ? asset.UniqueID() : "";
        EXPECT_GT(uid.size(), 5u);
        EXPECT_EQ(uid.substr(uid.size() - 5), "_shot");
        bShot shot;
        ASSERT_EQ(r.show().GetShotForID(event, shot), 0);
        EXPECT_EQ(shot.AssetID(), pl);
        EXPECT_EQ(shot.LayerCount(), 0);

        const int a = r.shot(kLayer, 1000), b = r.shot(kLayer, 1000);
        {
            gxPlaylistShot p(*r.doc, &r.actions(), pl);
            ASSERT_EQ(p.AddShotAssetToPlaylist(a), 0);
            ASSERT_EQ(p.AddShotAssetToPlaylist(b), 0);
            ASSERT_NE(p.GetFilter(), nullptr);
            EXPECT_EQ(r.assets().GetLinkedFilterForAsset(pl), p.GetFilter());
        }
        EXPECT_EQ(gxShotUtils::DeletePlaylistShot(*r.doc, &r.actions(), pl, deleteMembers), 0);
        zRecord gone;
        EXPECT_NE(r.assets().GetAssetInformation(pl, gone), 0);
        for (int member : {a, b}) {
            zRecord info;
            const bool exists = r.assets().GetAssetInformation(member, info) == 0;
            EXPECT_EQ(exists, !deleteMembers);
            if (exists) {
                EXPECT_STREQ(bAssetAccessorRO(&info).CreatedForPlaylist(), "");
            }
        }
        EXPECT_EQ(gxShotUtils::DeletePlaylistShot(*r.doc, &r.actions(), a, false), -1);
    }
}

TEST(gxPlaylistShot, CountdownsOfALiveMemberIncludeItsStillPictures) {
    Rig r;
    const int pl = r.playlist(kLayer);
    const int member = r.shot(kLayer, 3000);
    int still = 0;
    r.factory.mold->Set("/pics/logo.png", assets_test::SourceRecipe{{assets_test::Video()}, 0});
    ASSERT_EQ(r.assets().AddAsset(assets_test::Describe("file", "/pics/logo.png", "logo.png"), &still, nullptr, false),
              0);
    int loose = 0;
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(still, r.assets(), r.show(), 0, kBeMasterLayerTitle,
                                                         "logo", &loose),
              0);
    // The member shows the picture too, on a second layer.
    bShot shot;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), member, shot), 0);
    bShot::Layer layer;
    ASSERT_EQ(shot.CreateLayer(layer), 0);
    bShot::Channel channel;
    ASSERT_TRUE(layer.AddChannel(channel));
    ASSERT_EQ(r.show().SetAssetToChannel(still, channel, 6), 0);
    gxPlaylistShot p(*r.doc, &r.actions(), pl);
    ASSERT_EQ(p.AddShotAssetToPlaylist(member), 0);

    r.goLive(member, kDocIndex);
    r.goLive(loose, 0);
    zList<int> assets;
    gxShotUtils::GetCountdownAssetsFromLiveShot(assets, *r.doc, &r.actions());
    int stills = 0;
    for (int asset : assets)
        stills += asset == still;
    EXPECT_EQ(stills, 1) << "the member's picture counts once; the loose shot's picture does not count";
    EXPECT_EQ(assets.Count(), 2);
}

TEST(gxPlaylistShot, AfterTheLastMemberTheShotLiveBeforeComesBack) {
    Rig r;
    const int pl = r.playlist(kLayer);
    const int a = r.shot(kLayer, 2000), b = r.shot(kLayer, 2000), before = r.shot(kLayer, 2000);
    gxPlaylistShot p(*r.doc, &r.actions(), pl);
    ASSERT_EQ(p.AddShotAssetToPlaylist(a), 0);
    ASSERT_EQ(p.AddShotAssetToPlaylist(b), 0);
    ASSERT_EQ(p.SetCompletionBehavior(gxPlaylistShot::kTransitionAway), 0);
    p.SetUsePreviousLiveShot();
    p.SetPreviousLiveShot(before);
    r.goLive(b, kDocIndex);
    ASSERT_EQ(p.GetActiveAsset(), b);
    EXPECT_EQ(p.SetActiveAssetNext(true), 0) << "a shot outside the playlist goes live";
    EXPECT_EQ(r.live(kLayer), before);
    EXPECT_FALSE(p.IsPlaylistLive());
    EXPECT_EQ(p.SetActiveAsset(0, true), -1);
    EXPECT_EQ(p.PerformTransitionAction(), -1) << "only the preview action has an end action";
}
