// The shot toolbox on a real show, theater and asset manager: shots made with
// their shot assets and kept in step with them, questions about assets and
// shots, replacing assets throughout a show, positions, and the play
// attributes of file media.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "clRecordKeys.h"
#include "moClock.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roTheater.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace assets_test;

namespace shot_utils_test {

constexpr long long kSecond = 1000000;

class HandClock : public moClock {
public:
    int GetTime(mo_time_rec& tick) override {
        tick = mo_time_rec{};
        tick.media_time = now;
        return 0;
    }
    long long now = 0;
};

// A manager whose table refuses shot assets, as a full one would.
class RefusingManager : public bAssetManager {
public:
    using bAssetManager::bAssetManager;
    bool refuseShots = false;

protected:
    int add_media_to_record(const zRecord& description, int* assetID, zRecord* factoryInfo, int parentID,
                            bool allowUnlinked) override {
        if (refuseShots && description.AsInt32(kBeMediaType, 0) == kBeMediaShot) {
            if (assetID) *assetID = 0;
            return -108;
        }
        return bAssetManager::add_media_to_record(description, assetID, factoryInfo, parentID, allowUnlinked);
    }
};

RendererRecipe Timed(unsigned kind, long long duration) {
    RendererRecipe r;
    r.kind = kind;
    r.duration = duration; // timescale 1000
    return r;
}

struct Tracks {
    int video = 0, audio = 0, stills = 0;
};

struct Rig {
    FactoryRig factory;
    RefusingManager assets{&factory.factory};
    roTheater theater{kSecond};
    bTheaterShow show{assets, nullptr, theater};
    HandClock& clock = *new HandClock;

    Rig() = default;
    ~Rig() { clock.Release(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    int add(zRecord description, std::vector<RendererRecipe> renderers, Tracks tracks = {}) {
        const std::string url = description.AsCString(kBeURL, "");
        factory.mold->Set(url, SourceRecipe{std::move(renderers), 0});
        if (tracks.video) description.SetInt32(kMoVideoTracks, tracks.video);
        if (tracks.audio) description.SetInt32(kMoAudioTracks, tracks.audio);
        if (tracks.stills) description.SetInt32(kMoStillImageTracks, tracks.stills);
        int id = 0;
        EXPECT_EQ(assets.AddAsset(description, &id, nullptr, false), 0) << url;
        return id;
    }
    int movie(const char* url, const char* name = nullptr) {
        return add(Describe("file", url, name ? name : url), {Timed(kMoVideo, 10000), Timed(kMoAudio, 10000)},
                   {1, 1, 0});
    }
    zRecord asset(int id) {
        zRecord out;
        assets.GetAssetInformation(id, out);
        return out;
    }
    // A shot with one layer per entry, each holding channels showing the
    // assets given (0: an empty channel).
    bShot shot(std::vector<std::vector<int>> layers) {
        bShot s;
        EXPECT_EQ(show.CreateNewShot(s, false), 0);
        for (const auto& channels : layers) {
            bShot::Layer layer;
            EXPECT_EQ(s.CreateLayer(layer), 0);
            for (int asset : channels) {
                bShot::Channel channel;
                EXPECT_TRUE(layer.AddChannel(channel));
                if (asset) show.SetAssetToChannel(asset, channel, 6);
            }
        }
        return s;
    }
    bShot::Channel channel(bShot& s, int layerIndex, int channelIndex) {
        bShot::Layer layer;
        bShot::Channel c;
        EXPECT_EQ(s.LayerByIndex(layer, layerIndex), 0);
        EXPECT_EQ(layer.IterateChannel(c, channelIndex), 0);
        return c;
    }
    int createdFor(int id) {
        zRecord record = asset(id);
        return bAssetAccessorRO(&record).CreatedForLayer();
    }
    std::string name(int id) {
        zRecord record = asset(id);
        const char* text = bAssetAccessorRO(&record).Name();
        return text ? text : "(null)";
    }
    int mediaType(int id) {
        zRecord record = asset(id);
        return bAssetAccessorRO(&record).MediaType();
    }
};

std::string Text(const char* text) {
    return text ? text : "(null)";
}

// ---------------------------------------------------------------------------
// Creating shots

TEST(ShotUtils, BlankShotsAreLinkedToTheirShotAssets) {
    const struct {
        const char* name;
        bool withLayer, special, isPrivate;
    } cases[] = {
        {"plain", false, false, false},
        {"for a layer", true, false, false},
        {"special blank for a layer", true, true, false},
        {"special blank without a layer", false, true, false},
        {"private", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int publicBefore = r.assets.CountAssets(0);
        const be_master_layer layer = kBeMasterLayerOverlay;
        int shotID = -1, assetID = -1;
        ASSERT_EQ(bShotUtils::CreateBlankShot(r.assets, r.show, &shotID, &assetID, 99,
                                              c.withLayer ? &layer : nullptr, c.special, c.isPrivate),
                  0);
        ASSERT_NE(shotID, 0);
        ASSERT_NE(assetID, 0);
        bShot shot;
        ASSERT_EQ(r.show.GetShotForID(shotID, shot), 0);
        EXPECT_EQ(shot.AssetID(), assetID);

        zRecord record = r.asset(assetID);
        const bAssetAccessorRO asset(&record);
        EXPECT_EQ(asset.ShotID(), shotID);
        EXPECT_EQ(Text(asset.Type()), "shot");
        EXPECT_EQ(asset.MediaType(), kBeMediaShot);
        EXPECT_EQ(Text(asset.Name()), c.special ? "special_blank_shot" : "new_shot_name");
        const std::string unique = Text(asset.UniqueID());
        EXPECT_EQ(unique.size(), 36u + 5u) << unique;
        EXPECT_EQ(unique.substr(36), "_shot");
        EXPECT_EQ(asset.CreatedForLayer(), c.withLayer ? 1 : -1);
        EXPECT_EQ(bShotUtils::IsSpecialBlankShot(r.assets, assetID), c.withLayer && c.special);
        EXPECT_EQ(r.assets.CountAssets(0), publicBefore + (c.isPrivate ? 0 : 1));
        EXPECT_EQ(r.assets.FindPrivateAssetForUniqueID(unique.c_str()) != 0, c.isPrivate);

        bShot found;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show, assetID, found), 0);
        EXPECT_EQ(found.EventID(), shotID);
        ASSERT_EQ(bShotUtils::DeleteShot(r.assets, r.show, assetID), 0);
        EXPECT_EQ(r.theater.GetRecord(shotID), nullptr);
        EXPECT_NE(r.assets.GetAssetInformation(assetID, record), 0);
        EXPECT_EQ(bShotUtils::GetShotForShotAssetID(r.show, assetID, found), -1);
        EXPECT_EQ(bShotUtils::DeleteShot(r.assets, r.show, assetID), -1);
    }
    Rig r;
    EXPECT_FALSE(bShotUtils::IsSpecialBlankShot(r.assets, 0));
    // An asset that names no shot.
    const int movie = r.movie("a.mov");
    bShot none;
    EXPECT_EQ(bShotUtils::GetShotForShotAssetID(r.show, movie, none), -1);
    EXPECT_EQ(bShotUtils::DeleteShot(r.assets, r.show, movie), -1);

    // A refused shot asset: the status comes back and the event stays.
    r.assets.refuseShots = true;
    int shotID = 0, assetID = 5;
    EXPECT_EQ(bShotUtils::CreateBlankShot(r.assets, r.show, &shotID, &assetID, 0, nullptr, false, false),
              -108);
    EXPECT_NE(shotID, 0);
    EXPECT_EQ(assetID, 0);
}

TEST(ShotUtils, ASingleAssetShotIsFullScreenUnlessItIsOnlySound) {
    Rig r;
    const int movie = r.movie("movie.mov");
    const int song = r.add(Describe("file", "song.wav", "Song"), {Timed(kMoAudio, 5000)}, {0, 1, 0});
    const struct {
        const char* name;
        int asset;
        bool audioOnly;
    } cases[] = {{"movie", movie, false}, {"song", song, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bShot shot;
        ASSERT_EQ(bShotUtils::create_shot(r.show, c.asset, 7, shot), 0);
        ASSERT_EQ(shot.LayerCount(), 1);
        bShot::Layer layer;
        ASSERT_EQ(shot.LayerByIndex(layer, 0), 0);
        EXPECT_EQ(layer.ZOrder(), 1);
        bShot::Channel a;
        ASSERT_EQ(layer.ChannelA(a, false), 0);
        EXPECT_EQ(a.AssetID(), c.asset);
        bShot::RenderInfo info;
        EXPECT_EQ(a.AudioInfo(info, 0), 0);
        EXPECT_EQ(a.VideoInfo(info, 0) == 0, !c.audioOnly);
        zString uuid;
        EXPECT_EQ(layer.SceneID(), c.audioOnly ? 0 : 7);
        EXPECT_EQ(layer.TemplateTag(), c.audioOnly ? 0 : 1);
        EXPECT_EQ(shot.TemplateUUID(uuid), c.audioOnly ? -1 : 0);
        if (!c.audioOnly) {
            EXPECT_STREQ(uuid.Str(), "91550E48-A580-46FB-B949-CBF8494344FA");
        }
    }
}

TEST(ShotUtils, ShotsForAnAssetCarryItsNameLayerAndTrackCounts) {
    Rig r;
    const int movie = r.movie("movie.mov", "Opening");
    const struct {
        const char* name;
        const char* given;
        be_master_layer layer;
        const char* expected;
    } cases[] = {
        {"own name", nullptr, kBeMasterLayerUnderlay, "Opening"},
        {"given name", "Titles", kBeMasterLayerOverlay, "Titles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int shotAsset = -1;
        ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(movie, r.assets, r.show, 0, c.layer, c.given,
                                                             &shotAsset),
                  0);
        zRecord record = r.asset(shotAsset);
        const bAssetAccessorRO asset(&record);
        EXPECT_EQ(Text(asset.Name()), c.expected);
        EXPECT_EQ(asset.CreatedForLayer(), c.layer);
        EXPECT_EQ(asset.VideoTrackCount(), 1);
        EXPECT_EQ(asset.AudioTrackCount(), 1);
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show, shotAsset, shot), 0);
        EXPECT_EQ(shot.AssetID(), shotAsset);
        EXPECT_EQ(r.channel(shot, 0, 0).AssetID(), movie);
    }
    int shotAsset = -1;
    EXPECT_EQ(bShotUtils::CreateShotForAssetWithDefaults(4242, r.assets, r.show, 0, kBeMasterLayerNormal,
                                                         nullptr, &shotAsset),
              -1);
    EXPECT_EQ(shotAsset, 0);

    // The description sums every channel's tracks.
    const int title = r.add(Describe("veil", "title.xml", "Lower third"), {Timed(kMoVideo, 0)});
    const int still = r.add(Describe("file", "still.png", "Still"), {[] {
                                RendererRecipe alpha;
                                alpha.colourSpace = z4CC("rgba");
                                return alpha;
                            }()},
                            {0, 0, 1});
    int blankShot = 0, blankAsset = 0;
    ASSERT_EQ(
        bShotUtils::CreateBlankShot(r.assets, r.show, &blankShot, &blankAsset, 0, nullptr, false, false), 0);
    bShot shot;
    ASSERT_EQ(r.show.GetShotForID(blankShot, shot), 0);
    for (int asset : {movie, title, still, movie, 0}) {
        bShot::Layer layer;
        bShot::Channel channel;
        ASSERT_EQ(shot.CreateLayer(layer), 0);
        ASSERT_TRUE(layer.AddChannel(channel));
        if (asset) r.show.SetAssetToChannel(asset, channel, 6);
    }
    ASSERT_EQ(bShotUtils::UpdateShotAssetDescription(r.assets, blankAsset, shot), 0);
    zRecord counts = r.asset(blankAsset);
    const bAssetAccessorRO sums(&counts);
    EXPECT_EQ(sums.VideoTrackCount(), 2);
    EXPECT_EQ(sums.AudioTrackCount(), 2);
    EXPECT_EQ(sums.VeilTrackCount(), 1);
    EXPECT_EQ(sums.StillImageTrackCount(), 1);
    EXPECT_EQ(sums.AlphaChannelTrackCount(), 1);

    ASSERT_EQ(bShotUtils::MoveShotToLayer(r.assets, blankAsset, kBeMasterLayerTitle), 0);
    EXPECT_EQ(r.createdFor(blankAsset), kBeMasterLayerTitle);
}

TEST(ShotUtils, CaptureDevicesGetShotsAndDevicesWithSoundASecondOne) {
    Rig r;
    const int camera = r.add(Describe("capture", "cam://1", "Camera", "cam-1"), {Timed(kMoVideo, 0)});
    const int mic = r.add(Describe("capture", "mic://1", "Mic", "mic-1"), {Timed(kMoAudio, 0)});
    const int deck = r.add(Describe("capture", "deck://1", "Deck", "deck-1"),
                           {Timed(kMoVideo, 0), Timed(kMoAudio, 0)}, {1, 1, 0});
    const int movie = r.movie("movie.mov");
    ASSERT_EQ(r.mediaType(deck), kBeMediaLiveMultiple);

    // Only the asset asked for.
    EXPECT_EQ(bShotUtils::LoadCaptureDevicesIntoShot(r.assets, r.show, 3, camera), 1);
    EXPECT_EQ(r.show.ShotCount(), 1);
    EXPECT_EQ(bShotUtils::LoadCaptureDevicesIntoShot(r.assets, r.show, 3, 4242), 0);

    // Every asset there before: the three devices, and the movie, the cut,
    // the smooth and the first camera shot, which count as done and get no
    // shot.
    EXPECT_EQ(bShotUtils::LoadCaptureDevicesIntoShot(r.assets, r.show, 3, 0), 7);
    std::vector<std::string> made;
    bShot shot;
    for (int n = 0; r.show.ShotAt(n, shot) == 0; ++n) {
        zRecord record = r.asset(shot.AssetID());
        const bAssetAccessorRO asset(&record);
        made.push_back(Text(asset.Name()) + "|" + Text(asset.UniqueID()));
        EXPECT_EQ(asset.CreatedForLayer(), kBeMasterLayerNormal);
        EXPECT_EQ(asset.ShotID(), shot.EventID());
    }
    const std::vector<std::string> expected = {
        "Camera|cam-1_shot",
        "Camera|cam-1_shot",
        "Mic|mic-1_shot",
        "Deck|deck-1_shot",
        "Deck Audio|deck-1_audio_shot_shot",
    };
    EXPECT_EQ(made, expected);
    (void)mic;
    (void)movie;
}

TEST(ShotUtils, LoadingAFileChoosesTheShotsLayer) {
    RendererRecipe alphaVideo;
    alphaVideo.colourSpace = z4CC("rgba");
    const struct {
        const char* name;
        std::vector<RendererRecipe> renderers;
        Tracks tracks;
        bool given, derive;
        int expected; // -1: none written
    } cases[] = {
        {"neither given nor derived", {Timed(kMoVideo, 1000)}, {1, 0, 0}, false, false, -1},
        {"given", {Timed(kMoVideo, 1000)}, {1, 0, 0}, true, true, kBeMasterLayerUnderlay},
        {"alpha and video", {alphaVideo}, {1, 0, 0}, false, true, kBeMasterLayerOverlay},
        {"video",
         {Timed(kMoVideo, 1000), Timed(kMoAudio, 1000)},
         {1, 1, 0},
         false,
         true,
         kBeMasterLayerNormal},
        {"still", {Timed(kMoVideo, 0)}, {0, 0, 1}, false, true, kBeMasterLayerNormal},
        {"sound", {Timed(kMoAudio, 1000)}, {0, 2, 0}, false, true, kBeMasterLayerAudio},
        {"no tracks", {Timed(kMoVideo, 1000)}, {}, false, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const char* path = "/media/clips/intro.mov";
        // The file's description says what tracks it has.
        const int file = r.add(Describe("file", path, "intro.mov"), c.renderers, c.tracks);
        const be_master_layer layer = kBeMasterLayerUnderlay;
        int shotAsset = 0, fileAsset = 0;
        ASSERT_EQ(bShotUtils::LoadIntoShot(path, r.show, &shotAsset, 2, nullptr, c.given ? &layer : nullptr,
                                           c.derive, &fileAsset, false, nullptr),
                  0);
        EXPECT_EQ(fileAsset, file);
        zRecord record = r.asset(shotAsset);
        const bAssetAccessorRO asset(&record);
        EXPECT_EQ(Text(asset.Name()), "intro.mov");
        EXPECT_EQ(asset.CreatedForLayer(), c.expected);
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show, shotAsset, shot), 0);
        EXPECT_EQ(shot.AssetID(), shotAsset);
        EXPECT_EQ(r.channel(shot, 0, 0).AssetID(), file);
    }
}

TEST(ShotUtils, AFailedFileShotTakesBackOnlyTheAssetItAdded) {
    Rig r;
    r.factory.mold->Set("/m/new.mov", SourceRecipe{{Timed(kMoVideo, 1000)}, 0});
    const int shared = r.movie("/m/shared.mov");
    bShot user = r.shot({{shared}});
    r.assets.refuseShots = true;

    int shotAsset = 5, fileAsset = 5;
    EXPECT_EQ(bShotUtils::LoadIntoShot("/m/new.mov", r.show, &shotAsset, 0, nullptr, nullptr, true,
                                       &fileAsset, false, nullptr),
              -108);
    EXPECT_EQ(shotAsset, 0);
    EXPECT_NE(fileAsset, 0); // it was added before the shot failed
    EXPECT_EQ(r.assets.FindAssetForURL("/m/new.mov"), 0);

    // A file that was an asset already stays one: other shots show it.
    EXPECT_EQ(bShotUtils::LoadIntoShot("/m/shared.mov", r.show, &shotAsset, 0, nullptr, nullptr, true,
                                       &fileAsset, false, nullptr),
              -108);
    EXPECT_EQ(fileAsset, shared);
    EXPECT_EQ(r.assets.FindAssetForURL("/m/shared.mov"), shared);
    EXPECT_EQ(r.channel(user, 0, 0).AssetID(), shared);

    // A file the factory cannot open adds nothing.
    EXPECT_NE(bShotUtils::LoadIntoShot("/m/unknown.mov", r.show, &shotAsset, 0, nullptr, nullptr, false,
                                       &fileAsset, false, nullptr),
              0);
    EXPECT_EQ(fileAsset, 0);
}

TEST(ShotUtils, PrivateLiveAudioAndRemoteScreenShots) {
    Rig r;
    // A private shot outside the show's list.
    const int parent = r.theater.CreateAuxContainer();
    bShot aside;
    ASSERT_EQ(bShotUtils::CreateShotUnderEventID(r.theater, parent, aside), 0);
    EXPECT_EQ(r.theater.GetRecord(aside.EventID())->Parent()->RecordID(), parent);
    EXPECT_EQ(r.show.ShotCount(), 0);
    EXPECT_EQ(bShotUtils::CreateShotUnderEventID(r.theater, 987654, aside), -1);

    // The live audio sources shot is made once and then found.
    bShot first, again;
    ASSERT_TRUE(bShotUtils::GetOrCreateLiveAudioSourcesShot(r.show, first));
    ASSERT_TRUE(bShotUtils::GetOrCreateLiveAudioSourcesShot(r.show, again));
    EXPECT_EQ(first.EventID(), again.EventID());
    EXPECT_EQ(r.show.ShotCount(), 1);
    zRecord record = r.asset(first.AssetID());
    EXPECT_EQ(bAssetAccessorRO(&record).CreatedForLayer(), kBeMasterLayerLiveAudioSources);
    EXPECT_EQ(Text(first.UniqueID()), Text(bAssetAccessorRO(&record).UniqueID()));

    // A remote screen on the first layer of a blank shot.
    const int remote = r.add(Describe("rpc", "10.0.0.7", "Laptop"), {Timed(kMoVideo, 0)});
    int shotID = -1;
    bShotUtils::CreateRPCShot(r.assets, r.show, &shotID, remote, 4, nullptr);
    ASSERT_NE(shotID, 0);
    bShot screen;
    ASSERT_EQ(r.show.GetShotForID(shotID, screen), 0);
    EXPECT_EQ(r.name(screen.AssetID()), "rv_shot_name");
    EXPECT_EQ(r.createdFor(screen.AssetID()), kBeMasterLayerNormal);
    bShot::Layer layer;
    ASSERT_EQ(screen.LayerByIndex(layer, 0), 0);
    EXPECT_EQ(layer.TemplateTag(), 1);
    EXPECT_EQ(layer.SceneID(), 4);
    bShot::Channel a;
    ASSERT_EQ(layer.ChannelA(a, false), 0);
    EXPECT_EQ(a.AssetID(), remote);
    zString host;
    ASSERT_EQ(bShotUtils::GetRPCShotInfo(r.assets, screen, host), 0);
    EXPECT_STREQ(host.Str(), "10.0.0.7");
    EXPECT_EQ(bShotUtils::GetRPCShotInfo(r.assets, first, host), -1);

    r.assets.refuseShots = true;
    bShotUtils::CreateRPCShot(r.assets, r.show, &shotID, remote, 4, nullptr);
    EXPECT_EQ(shotID, 0);
}

} // namespace shot_utils_test
