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
#include "xCUnknown.h"
#include "roRendererFactory.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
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
    r.add(Describe("capture", "mic://1", "Mic", "mic-1"), {Timed(kMoAudio, 0)});
    const int deck = r.add(Describe("capture", "deck://1", "Deck", "deck-1"),
                           {Timed(kMoVideo, 0), Timed(kMoAudio, 0)}, {1, 1, 0});
    r.movie("movie.mov");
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

// ---------------------------------------------------------------------------
// Questions

TEST(ShotUtils, AssetsAreToldApartByKindTypeAndName) {
    Rig r;
    auto with = [](zRecord d, const char* key, const char* value) {
        d.SetCString(key, value);
        return d;
    };
    const std::string systemDevices = std::string("x-") + "av_source_systemdevices" + "-7";
    const struct {
        const char* name;
        zRecord description;
        std::vector<RendererRecipe> renderers;
        Tracks tracks;
        bool microphone, camera, liveVideo, live, presenter, replay;
    } cases[] = {
        {"camera",
         Describe("capture", "cam", "Camera"),
         {Timed(kMoVideo, 0)},
         {},
         false,
         true,
         true,
         true,
         false,
         false},
        {"microphone",
         Describe("capture", "mic", "Mic"),
         {Timed(kMoAudio, 0)},
         {},
         true,
         false,
         false,
         true,
         false,
         false},
        {"device with both",
         Describe("capture", "deck", "Deck"),
         {Timed(kMoVideo, 0), Timed(kMoAudio, 0)},
         {1, 1, 0},
         true,
         true,
         true,
         true,
         false,
         false},
        {"device with both, no track counts",
         Describe("capture", "deck2", "Deck 2"),
         {Timed(kMoVideo, 0), Timed(kMoAudio, 0)},
         {},
         false,
         false,
         false,
         true,
         false,
         false},
        {"plug-in camera of the machine",
         [&] {
             zRecord d = Describe("plugin", "pcam", "Plug-in camera", systemDevices.c_str());
             d.SetInt32(kBeMediaType, kBeMediaLiveVideo);
             return d;
         }(),
         {Timed(kMoVideo, 0)},
         {},
         false,
         true,
         false,
         true,
         false,
         false},
        {"sources manager picture",
         [] {
             zRecord d = Describe("gxSourcesManager", "sm", "Feed");
             d.SetInt32(kBeMediaType, kBeMediaLiveVideo);
             return d;
         }(),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         true,
         true,
         false,
         false},
        {"companion sender",
         with(Describe("file", "cs.mov", "Slides"), kBeSourceGUIDName, kBeGlimmerpostSourceGUID),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         false,
         false,
         true,
         false},
        {"plain movie",
         Describe("file", "plain.mov", "Plain"),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         false,
         false,
         false,
         false},
        {"virtual set picture",
         Describe("file", "vs.png", "Virtual Set 3"),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         false,
         true,
         false,
         false},
        {"placeholder picture",
         Describe("file", "ph.png", "Placeholder A"),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         false,
         true,
         false,
         false},
        {"lower-case set",
         Describe("file", "sunset.png", "sunset"),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         false,
         false,
         false,
         false},
        {"replay",
         Describe("file", "/r/take1.hreplay", "Take 1"),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         false,
         false,
         false,
         true},
        {"replay-looking directory",
         Describe("file", "/r.hreplay/take1.mov", "Take"),
         {Timed(kMoVideo, 0)},
         {},
         false,
         false,
         false,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zRecord description;
        description.Copy(c.description, true, false);
        const int id = r.add(std::move(description), c.renderers, c.tracks);
        ASSERT_NE(id, 0);
        EXPECT_EQ(bShotUtils::IsMicrophoneAsset(r.assets, id), c.microphone);
        EXPECT_EQ(bShotUtils::IsCameraAsset(r.assets, id), c.camera);
        EXPECT_EQ(bShotUtils::IsLiveVideoAsset(r.assets, id), c.liveVideo);
        EXPECT_EQ(bShotUtils::IsLiveAsset(r.assets, id), c.live);
        EXPECT_EQ(bShotUtils::IsGlimmerpostAsset(r.assets, id), c.presenter);
        zString url("untouched");
        EXPECT_EQ(bShotUtils::ReplayAsset(r.assets, id, &url), c.replay);
        EXPECT_STREQ(url.Str(), c.replay ? c.description.AsCString(kBeURL, "") : "untouched");
    }
    for (int missing : {0, 4242}) {
        EXPECT_FALSE(bShotUtils::IsMicrophoneAsset(r.assets, missing));
        EXPECT_FALSE(bShotUtils::IsCameraAsset(r.assets, missing));
        EXPECT_FALSE(bShotUtils::IsLiveVideoAsset(r.assets, missing));
        EXPECT_FALSE(bShotUtils::IsLiveAsset(r.assets, missing));
        EXPECT_FALSE(bShotUtils::IsGlimmerpostAsset(r.assets, missing));
        EXPECT_FALSE(bShotUtils::ReplayAsset(r.assets, missing, nullptr));
    }
}

TEST(ShotUtils, ShotsAreAskedWhatTheyShow) {
    Rig r;
    const int camera = r.add(Describe("capture", "cam", "Camera"), {Timed(kMoVideo, 0)});
    const int mic = r.add(Describe("capture", "mic", "Mic"), {Timed(kMoAudio, 0)}, {0, 1, 0});
    const int replay = r.add(Describe("file", "/r/a.hreplay", "Replay"), {Timed(kMoVideo, 1000)});
    const int still = r.add(Describe("file", "still.png", "Still"), {Timed(kMoVideo, 0)}, {0, 0, 1});
    zRecord sender = Describe("file", "cs", "Slides");
    sender.SetCString(kBeSourceGUIDName, kBeGlimmerpostSourceGUID);
    const int presenter = r.add(std::move(sender), {Timed(kMoVideo, 0)});
    const struct {
        const char* name;
        std::vector<std::vector<int>> layers;
        bool liveVideo, replay, audio, micOrPresenter;
    } cases[] = {
        {"empty", {{0}}, false, false, false, false},
        {"still", {{still}}, false, false, false, false},
        {"camera behind a still", {{still}, {0, camera}}, true, false, false, false},
        {"replay", {{still, replay}}, false, true, false, false},
        {"microphone", {{still}, {mic}}, false, false, true, true},
        {"companion sender", {{presenter}}, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bShot shot = r.shot(c.layers);
        EXPECT_EQ(bShotUtils::ShotHasAnyLiveVideoAssets(r.show, shot), c.liveVideo);
        EXPECT_EQ(bShotUtils::ShotHasReplayAsset(r.show, shot), c.replay);
        EXPECT_EQ(bShotUtils::ShotHasAnyAudioAssets(r.show, shot), c.audio);
        EXPECT_EQ(bShotUtils::DoesShotContainMicrophoneOrPresenter(r.show, shot), c.micOrPresenter);
    }

    // Live: only once a shot with the microphone is taken live.
    EXPECT_FALSE(bShotUtils::IsMicrophoneOrPresenterLive(r.show));
    bShot plain = r.shot({{still}});
    bShot withMic = r.shot({{mic}});
    bTheaterShow::be_transition_layers request;
    request.layer[0] = {kBeMasterLayerNormal, &plain, r.show.AssetIDForCut(), false};
    r.show.Transition(0, 0, request, 0, nullptr);
    EXPECT_FALSE(bShotUtils::IsMicrophoneOrPresenterLive(r.show));
    request.layer[0] = {kBeMasterLayerLiveAudioSources, &withMic, r.show.AssetIDForCut(), false};
    r.show.Transition(0, 0, request, 0, nullptr);
    EXPECT_TRUE(bShotUtils::IsMicrophoneOrPresenterLive(r.show));
}

TEST(ShotUtils, ShotsShowingAnAssetAreListedOnceInTheOrderMet) {
    Rig r;
    const int a = r.movie("a.mov");
    const int b = r.movie("b.mov");
    std::vector<int> shotAssets;
    for (const auto& layers :
         std::vector<std::vector<std::vector<int>>>{{{a}}, {{b}}, {{b}, {a, a}}, {{a}}}) {
        bShot shot = r.shot(layers);
        int asset = 0;
        // Give each a shot asset the way the toolbox links them.
        ASSERT_EQ(bShotUtils::add_asset_shot(r.assets, "s", "base", shot.EventID(), &asset, nullptr, false),
                  0);
        shot.SetAssetID(asset);
        shotAssets.push_back(asset);
    }
    zList<int> found;
    found.Append(shotAssets[3]); // already listed: not added again
    ASSERT_EQ(bShotUtils::GetShotsReferencingChannelAsset(r.show, a, found), 0);
    std::vector<int> listed;
    for (int id : found)
        listed.push_back(id);
    EXPECT_EQ(listed, (std::vector<int>{shotAssets[3], shotAssets[0], shotAssets[2]}));
}

TEST(ShotUtils, MatchingChannelsCountRepeatsOfTheSameSource) {
    Rig r;
    const int cam = r.add(Describe("capture", "cam", "Camera"), {Timed(kMoVideo, 0)});
    const int other = r.movie("other.mov");
    bShot first = r.shot({{cam, other}, {cam}});
    bShot second = r.shot({{other, cam}, {0, other, cam}});
    bShot third = r.shot({{cam}});
    const struct {
        const char* name;
        bShot::Channel given;
        bool found;
        bShot::Channel expected;
    } cases[] = {
        {"first camera", r.channel(first, 0, 0), true, r.channel(second, 0, 1)},
        {"second camera", r.channel(first, 1, 0), true, r.channel(second, 1, 2)},
        {"the movie", r.channel(first, 0, 1), true, r.channel(second, 0, 0)},
        // Not a channel of the first shot: both of its cameras count.
        {"foreign channel", r.channel(third, 0, 0), false, {}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        bShot::Channel match;
        EXPECT_EQ(bShotUtils::FindMatchingChannel(first, c.given, second, match), c.found);
        if (c.found) {
            EXPECT_EQ(match.EventID(), c.expected.EventID());
            EXPECT_EQ(match.LockMode(), roEventAccessor::kLockPerCall);
        }
    }
}

// ---------------------------------------------------------------------------
// Editing

TEST(ShotUtils, ReplacingAnAssetSignalsEachReplacement) {
    Rig r;
    const int a = r.movie("a.mov");
    const int b = r.movie("b.mov");
    const int c = r.movie("c.mov");
    bShot twice = r.shot({{a}, {c, a}});
    bShot once = r.shot({{a}});
    bShot untouched = r.shot({{c}});
    auto stamp = [](bShot& s) { return s.Timestamp(); };
    const int before[] = {stamp(twice), stamp(once), stamp(untouched)};

    ASSERT_EQ(bShotUtils::ReplaceAssetReferences(r.show, a, b), 0);
    EXPECT_EQ(r.channel(twice, 0, 0).AssetID(), b);
    EXPECT_EQ(r.channel(twice, 1, 0).AssetID(), c);
    EXPECT_EQ(r.channel(twice, 1, 1).AssetID(), b);
    EXPECT_EQ(r.channel(once, 0, 0).AssetID(), b);
    bShot::RenderInfo info;
    ASSERT_EQ(r.channel(once, 0, 0).VideoInfo(info, 0), 0);
    EXPECT_EQ(info.SourceID(), r.assets.GetIDForAssetRenderer(b, 0));
    EXPECT_EQ(stamp(twice), before[0] + 2);
    EXPECT_EQ(stamp(once), before[1] + 1);
    EXPECT_EQ(stamp(untouched), before[2]);

    // A changed asset is re-applied where it is shown.
    ASSERT_EQ(bShotUtils::UpdateChangedAsset(r.show, c), 0);
    EXPECT_EQ(r.channel(untouched, 0, 0).AssetID(), c);
    EXPECT_EQ(stamp(untouched), before[2] + 1);
}

TEST(ShotUtils, MissingMediaIsReplacedInArchivedAndLiveShots) {
    Rig r;
    r.factory.mold->Set("/res/missing.png", SourceRecipe{{Timed(kMoVideo, 0)}, 0});
    ASSERT_EQ(r.assets.SetUpMissingImage("/res/missing.png"), 0);
    const int missing = r.assets.MissingImageAssetID();
    const int gone = r.movie("gone.mov");
    const int kept = r.movie("kept.mov");
    bShot archived = r.shot({{gone, 0, gone}});
    bShot other = r.shot({{kept, 0}});
    bTheaterShow::be_transition_layers request;
    request.layer[0] = {kBeMasterLayerNormal, &archived, r.show.AssetIDForCut(), false};
    r.show.Transition(0, 0, request, 0, nullptr);
    bShot live;
    ASSERT_EQ(r.show.GetLiveShot(live, kBeMasterLayerNormal), 0);
    const int stamps[] = {archived.Timestamp(), other.Timestamp(), live.Timestamp()};

    // Asset 0 would name every empty channel.
    EXPECT_EQ(bShotUtils::RemoveReferencesToAsset(0, r.show), -1);
    EXPECT_EQ(r.channel(other, 0, 1).AssetID(), 0);

    ASSERT_EQ(bShotUtils::RemoveReferencesToAsset(gone, r.show), 0);
    EXPECT_EQ(r.channel(archived, 0, 0).AssetID(), missing);
    EXPECT_EQ(r.channel(archived, 0, 1).AssetID(), 0);
    EXPECT_EQ(r.channel(archived, 0, 2).AssetID(), missing);
    EXPECT_EQ(r.channel(live, 0, 0).AssetID(), missing);
    EXPECT_EQ(r.channel(live, 0, 2).AssetID(), missing);
    EXPECT_EQ(r.channel(other, 0, 0).AssetID(), kept);
    EXPECT_EQ(r.channel(other, 0, 1).AssetID(), 0);
    EXPECT_EQ(archived.Timestamp(), stamps[0] + 1);
    EXPECT_EQ(other.Timestamp(), stamps[1]);
    EXPECT_EQ(live.Timestamp(), stamps[2]);
}

TEST(ShotUtils, TagsAndZOrdersOfLayers) {
    Rig r;
    const int a = r.movie("a.mov");
    const int b = r.movie("b.mov");
    bShot shot = r.shot({{0}, {0}, {0}});
    bShot::Layer layer;
    const int zOrders[] = {30, 10, 20};
    const int tags[] = {2, 3, 2};
    for (int l = 0; l < 3; ++l) {
        ASSERT_EQ(shot.LayerByIndex(layer, l), 0);
        layer.SetZOrder(zOrders[l], true);
        layer.SetTemplateTag(tags[l]);
    }
    // Layer 0's channel has id 1 (channel A); a layer without channel A is passed over.
    ASSERT_EQ(shot.LayerByIndex(layer, 0), 0);
    const int firstLayer = layer.EventID();
    EXPECT_TRUE(bShotUtils::SetAssetByTag(r.show, shot, 2, a));
    EXPECT_EQ(r.channel(shot, 0, 0).AssetID(), a);
    EXPECT_EQ(r.channel(shot, 2, 0).AssetID(), 0);
    EXPECT_FALSE(bShotUtils::SetAssetByTag(r.show, shot, 9, b));

    ASSERT_EQ(bShotUtils::RefreshZOrder(shot), 0);
    std::vector<int> orders;
    for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l)
        orders.push_back(layer.ZOrder());
    EXPECT_EQ(orders, (std::vector<int>{5, 15, 25}));
    ASSERT_EQ(shot.LayerByIndex(layer, 2), 0);
    EXPECT_EQ(layer.EventID(), firstLayer); // it had the highest z-order
}

TEST(ShotUtils, TitlesAreAnchoredToTheCornersTheirPositionNames) {
    const struct {
        const char* name;
        const char* position; // null: unset
        int xSign, ySign;
    } cases[] = {
        {"unset is bottom left", nullptr, -1, -1},
        {"top left", "tl", -1, 1},
        {"left top", "lt", -1, 1},
        {"bottom right", "br", 1, -1},
        {"empty is centred", "", 0, 0},
        {"top", "t", 0, 1},
    };
    auto sign = [](float v) { return v > 1e-4f ? 1 : (v < -1e-4f ? -1 : 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        bShot shot = r.shot({{0}});
        bShot::Channel channel = r.channel(shot, 0, 0);
        zRecord title;
        if (c.position) title.SetCString(clKeys::kDefaultPosition, c.position);
        title.SetInt32(clKeys::kWidth, 400);
        title.SetInt32(clKeys::kHeight, 100);
        r.theater.LockWrite();
        const int result = bShotUtils::PositionVeilInChannel(title, channel, 16.0f / 9.0f, false, 0.5f);
        roPositionSettings settings;
        ASSERT_EQ(channel.AssignToPositionSettings(settings), 0);
        const zFloatPoint position = settings.GetPosition();
        const zFloatPoint scale = settings.GetUserScale();
        const bool respects = settings.RespectAspectRatio();
        r.theater.UnlockWrite();
        ASSERT_EQ(result, 0);
        EXPECT_EQ(sign(position.x), c.xSign) << position.x;
        EXPECT_EQ(sign(position.y), c.ySign) << position.y;
        EXPECT_FLOAT_EQ(scale.x, 0.5f);
        EXPECT_FLOAT_EQ(scale.y, 0.5f);
        EXPECT_TRUE(respects);
    }
}

TEST(ShotUtils, ChannelSizesComeFromSquarePixelsOrTheRenderer) {
    Rig r;
    RendererRecipe squares;
    squares.squareWidth = 640;
    squares.squareHeight = 360;
    const int camera = r.add(Describe("capture", "cam", "Camera"), {squares});
    const int song = r.add(Describe("file", "song.wav", "Song"), {Timed(kMoAudio, 1000)}, {0, 1, 0});
    const int movie = r.movie("movie.mov");
    bShot shot = r.shot({{camera, song, movie}});
    int w = -1, h = -1;
    bShot::Channel cam = r.channel(shot, 0, 0);
    EXPECT_TRUE(bShotUtils::GetChannelMediaSize(r.show, cam, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    bShot::Channel sound = r.channel(shot, 0, 1);
    EXPECT_FALSE(bShotUtils::GetChannelRenderSize(r.show, sound, &w, &h));
    EXPECT_FALSE(bShotUtils::GetChannelMediaSize(r.show, sound, &w, &h));
    bShot::Channel pictures = r.channel(shot, 0, 2);
    EXPECT_TRUE(bShotUtils::GetChannelRenderSize(r.show, pictures, &w, &h));
}

// ---------------------------------------------------------------------------
// Play attributes of file media

TEST(ShotUtils, PlayAndDefaultActionFlagsOfAWholeShot) {
    Rig r;
    const int movie = r.movie("movie.mov");
    const int song = r.add(Describe("file", "song.wav", "Song"), {Timed(kMoAudio, 1000)}, {0, 1, 0});
    bShot shot = r.shot({{movie}, {song, 0}});
    std::vector<bShot::RenderInfo> infos;
    for (auto [l, c] : {std::pair{0, 0}, std::pair{1, 0}}) {
        bShot::Channel channel = r.channel(shot, l, c);
        bShot::RenderInfo info;
        for (int n = 0; channel.IterateInfo(n, info) == 0; ++n)
            infos.push_back(info);
    }
    ASSERT_EQ(infos.size(), 3u);
    auto play = [&] {
        std::vector<int> out;
        for (auto& i : infos)
            out.push_back(i.PlayFlags(-1));
        return out;
    };
    auto actions = [&] {
        std::vector<int> out;
        for (auto& i : infos)
            out.push_back(i.DefaultActionFlags());
        return out;
    };
    int audio = -1, video = -1;
    bShot::Channel first = r.channel(shot, 0, 0);
    EXPECT_TRUE(bShotUtils::PlayFlagForChannel(r.assets, first, &audio, &video));
    EXPECT_EQ(audio, 6);
    EXPECT_EQ(video, 6);
    bShot::Channel empty = r.channel(shot, 1, 1);
    EXPECT_FALSE(bShotUtils::PlayFlagForChannel(r.assets, empty, &audio, &video));

    ASSERT_EQ(bShotUtils::CachePlayFlagsForShot(r.assets, shot), 0);
    ASSERT_EQ(bShotUtils::DisablePlayFlagForShot(r.assets, shot, 4), 0);
    EXPECT_EQ(play(), (std::vector<int>{2, 2, 2}));
    ASSERT_EQ(bShotUtils::EnablePlayFlagForShot(r.assets, shot, 8), 0);
    EXPECT_EQ(play(), (std::vector<int>{10, 10, 10}));
    infos[0].SetPlayFlags(1); // the picture of the movie
    EXPECT_TRUE(bShotUtils::PlayFlagForChannel(r.assets, first, &audio, &video));
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 10);
    ASSERT_EQ(bShotUtils::RestoreCachedPlayFlagsForShot(r.assets, shot), 0);
    EXPECT_EQ(play(), (std::vector<int>{6, 6, 6}));

    ASSERT_EQ(bShotUtils::CacheDefaultActionFlagsForShot(r.assets, shot), 0);
    ASSERT_EQ(bShotUtils::EnableDefaultActionFlagForShot(r.assets, shot, 32), 0);
    EXPECT_EQ(actions(), (std::vector<int>{34, 34, 34}));
    ASSERT_EQ(bShotUtils::DisableDefaultActionFlagForShot(r.assets, shot, 2), 0);
    EXPECT_EQ(actions(), (std::vector<int>{32, 32, 32}));
    ASSERT_EQ(bShotUtils::RestoreCachedDefaultActionFlagsForShot(r.assets, shot), 0);
    EXPECT_EQ(actions(), (std::vector<int>{2, 2, 2}));
}

TEST(ShotUtils, FileMediaAttributesAreSetAndRead) {
    struct Inputs {
        long long* position;
        long long* in;
        float* speed;
        bool* play;
    };
    long long position = 0, in = 0;
    float speed = 0;
    bool play = false;
    const struct {
        const char* name;
        long long position, in;
        float speed;
        bool play;
        bool givePosition, giveIn, giveSpeed, givePlay;
        // After: the video info's action duration (0 held), flags and playhead.
        bool playing;
        int flags;
        long long playhead;
        long long positionAfter, inAfter;
    } cases[] = {
        // Ten seconds long, playing since 1 s, now 5 s.
        // The stop reads the play time at the speed just stored.
        {"speed only stops", 0, 0, 2.0f, false, false, false, true, false, false, 24, 8 * kSecond, 0, 0},
        {"speed and position seek", 2 * kSecond, 0, 2.0f, false, true, false, true, false, false, 24,
         2 * kSecond, 2 * kSecond, 0},
        {"negative position seeks to 0", -3 * kSecond, 0, 0, false, true, false, false, false, false, 24, 0,
         0, 0},
        {"play after a seek", 3 * kSecond, 0, 0, true, true, false, false, true, true, 2, 3 * kSecond,
         3 * kSecond, 0},
        {"stop", 0, 0, 0, false, false, false, false, true, false, 24, 4 * kSecond, 0, 0},
        {"negative media in", 0, -5, 0, false, false, true, false, false, true, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        const int movie = r.movie("movie.mov");
        bShot shot = r.shot({{0}, {movie}});
        bShot::Channel channel = r.channel(shot, 1, 0);
        bShot::RenderInfo video;
        ASSERT_EQ(channel.VideoInfo(video, 0), 0);
        r.clock.now = 1 * kSecond;
        bool start = true;
        ASSERT_EQ(bShotUtils::SetShotFileMediaAttributesByChannelIndex(
                      &r.clock, r.show, shot, 2, nullptr, nullptr, nullptr, nullptr, &start, nullptr),
                  0);
        r.clock.now = 5 * kSecond;
        position = c.position;
        in = c.in;
        speed = c.speed;
        play = c.play;
        const Inputs inputs{c.givePosition ? &position : nullptr, c.giveIn ? &in : nullptr,
                            c.giveSpeed ? &speed : nullptr, c.givePlay ? &play : nullptr};
        ASSERT_EQ(bShotUtils::SetShotFileMediaAttributesByAsset(&r.clock, r.show, shot, movie,
                                                                inputs.position, inputs.in, nullptr,
                                                                inputs.speed, inputs.play, nullptr),
                  0);
        EXPECT_EQ(video.ActionDuration() > 0, c.playing);
        EXPECT_EQ(video.ActionFlags(), c.flags);
        EXPECT_EQ(video.PlayHead(), c.playhead);
        if (c.givePosition) {
            EXPECT_EQ(position, c.positionAfter);
        }
        if (c.giveIn) {
            EXPECT_EQ(in, c.inAfter);
            EXPECT_EQ(video.MediaInOffset(), c.inAfter);
        }
        if (c.giveSpeed) {
            EXPECT_FLOAT_EQ(video.PlaySpeed(), c.speed);
        }
    }
}

TEST(ShotUtils, FileMediaAttributesAreReadBack) {
    Rig r;
    const int movie = r.movie("movie.mov");
    bShot shot = r.shot({{movie}});
    long long in = 2 * kSecond, out = 1 * kSecond;
    int flags = 8; // hold at the end
    ASSERT_EQ(bShotUtils::SetShotFileMediaAttributesByChannelIndex(&r.clock, r.show, shot, 1, nullptr, &in,
                                                                   &out, nullptr, nullptr, &flags),
              0);
    bool play = true;
    r.clock.now = 1 * kSecond;
    bShotUtils::SetShotFileMediaAttributesByChannelIndex(&r.clock, r.show, shot, 1, nullptr, nullptr, nullptr,
                                                         nullptr, &play, nullptr);
    r.clock.now = 4 * kSecond;
    long long position = -1, inOut = -1, outOut = -1, duration = -1;
    float speed = -1;
    bool playing = false;
    ASSERT_EQ(bShotUtils::GetShotFileMediaAttributesByChannelIndex(
                  &r.clock, r.show, shot, 1, &position, &inOut, &outOut, &duration, &speed, &playing),
              0);
    EXPECT_EQ(inOut, 2 * kSecond);
    EXPECT_EQ(outOut, 1 * kSecond);
    EXPECT_EQ(duration, 10 * kSecond);
    EXPECT_FLOAT_EQ(speed, 1.0f);
    EXPECT_TRUE(playing);
    // Playing from the media-in point for three seconds.
    EXPECT_EQ(position, 5 * kSecond);

    play = false;
    bShotUtils::SetShotFileMediaAttributesByChannelIndex(&r.clock, r.show, shot, 1, nullptr, nullptr, nullptr,
                                                         nullptr, &play, nullptr);
    ASSERT_EQ(bShotUtils::GetShotFileMediaAttributesByChannelIndex(
                  &r.clock, r.show, shot, 1, &position, nullptr, nullptr, nullptr, nullptr, &playing),
              0);
    EXPECT_FALSE(playing);
    EXPECT_EQ(position, 5 * kSecond);

    for (int index : {0, 2, -1})
        EXPECT_EQ(bShotUtils::GetShotFileMediaAttributesByChannelIndex(
                      &r.clock, r.show, shot, index, &position, nullptr, nullptr, nullptr, nullptr, nullptr),
                  -1)
            << index;
    EXPECT_EQ(bShotUtils::SetShotFileMediaAttributesByAsset(&r.clock, r.show, shot, 4242, nullptr, nullptr,
                                                            nullptr, nullptr, &play, nullptr),
              -1);
}

TEST(ShotUtils, DurationArithmetic) {
    const struct {
        long long a, b, total;
    } totals[] = {{0, 5, 5}, {7, 5, 7}, {3, 5, 5}, {5, 5, 5}, {0, 0, 0}};
    for (const auto& t : totals)
        EXPECT_EQ(bShotUtils::GetTotalDurationForAV(t.a, t.b), t.total) << t.a << " " << t.b;
    const struct {
        long long markOut, duration, fromStart;
    } marks[] = {{-2000000, 9000000, 2000000}, {2000000, 9000000, 7000000}, {0, 9000000, 9000000}};
    for (const auto& m : marks)
        EXPECT_EQ(bShotUtils::ConvertMarkOutRelativeToBeginning(m.markOut, m.duration), m.fromStart)
            << m.markOut;

    Rig r;
    RendererRecipe still = Timed(kMoVideo, 5000);
    still.timescale = 0; // no time to speak of
    RendererRecipe sound = Timed(kMoAudio, 0);
    sound.timescale = 48000;
    sound.duration = 48000 * 3 / 2;
    const int a = r.add(Describe("file", "a.mov", "A"), {Timed(kMoVideo, 4000), sound, still});
    const int b = r.add(Describe("file", "b.mov", "B"), {Timed(kMoVideo, 2500), Timed(kMoAudio, 6000)});
    bShot shot = r.shot({{a, b}});
    long long audio = -1, video = -1;
    bShot::Channel first = r.channel(shot, 0, 0);
    ASSERT_EQ(bShotUtils::GetRenderDurations(first, r.show.RendererList(), &audio, &video), 0);
    EXPECT_EQ(audio, 1500000);
    EXPECT_EQ(video, 4000000);
    bShot::Channel second = r.channel(shot, 0, 1);
    ASSERT_EQ(bShotUtils::GetRenderDurations(second, r.show.RendererList(), &audio, nullptr), 0);
    EXPECT_EQ(audio, 6000000);
}

// A file mold as the movie readers are: the description of the file it
// opened, with its track counts, goes into the factory's information record,
// and the asset's description carries none.
class DescribingMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    struct File {
        std::vector<RendererRecipe> renderers;
        Tracks tracks;
    };
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord* extra) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        const auto found = files.find(url);
        if (found == files.end()) return -43;
        for (const RendererRecipe& recipe : found->second.renderers)
            out.Append(new TestRenderer(recipe, url));
        if (extra) {
            extra->SetInt32(kMoVideoTracks, found->second.tracks.video);
            extra->SetInt32(kMoAudioTracks, found->second.tracks.audio);
            extra->SetInt32(kMoStillImageTracks, found->second.tracks.stills);
        }
        return 0;
    }
    void InitDescriptions() override {}
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord&) override { return -1; }

    std::map<std::string, File> files;
};

TEST(ShotUtils, AFileShotFindsItsLayerFromTheTracksTheReaderReported) {
    const struct {
        const char* path;
        DescribingMold::File file;
        int layer; // -1: none written
    } cases[] = {
        {"/m/movie.mov", {{Timed(kMoVideo, 1000), Timed(kMoAudio, 1000)}, {1, 1, 0}}, kBeMasterLayerNormal},
        {"/m/song.wav", {{Timed(kMoAudio, 1000)}, {0, 2, 0}}, kBeMasterLayerAudio},
        {"/m/still.png", {{Timed(kMoVideo, 0)}, {0, 0, 1}}, kBeMasterLayerNormal},
        {"/m/empty.dat", {{Timed(kMoVideo, 0)}, {0, 0, 0}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto* mold = new DescribingMold;
        mold->files[c.path] = c.file;
        roRendererFactory factory;
        factory.InstallRenderer(mold);
        bAssetManager assets(&factory);
        roTheater theater(kSecond);
        bTheaterShow show(assets, nullptr, theater);

        int shotAsset = 0, fileAsset = 0;
        ASSERT_EQ(bShotUtils::LoadIntoShot(c.path, show, &shotAsset, 0, nullptr, nullptr, true, &fileAsset,
                                           false, nullptr),
                  0);
        zRecord file;
        ASSERT_EQ(assets.GetAssetInformation(fileAsset, file), 0);
        const bAssetAccessorRO counts(&file);
        EXPECT_EQ(counts.VideoTrackCount(), c.file.tracks.video);
        EXPECT_EQ(counts.AudioTrackCount(), c.file.tracks.audio);
        EXPECT_EQ(counts.StillImageTrackCount(), c.file.tracks.stills);
        EXPECT_EQ(counts.IsAudioOnly(), c.layer == kBeMasterLayerAudio);
        zRecord shot;
        ASSERT_EQ(assets.GetAssetInformation(shotAsset, shot), 0);
        EXPECT_EQ(bAssetAccessorRO(&shot).CreatedForLayer(), c.layer);
    }
    // A caller's own information record still hears what the reader said.
    auto* mold = new DescribingMold;
    mold->files["/m/clip.mov"] = {{Timed(kMoVideo, 1000)}, {1, 0, 0}};
    roRendererFactory factory;
    factory.InstallRenderer(mold);
    bAssetManager assets(&factory);
    zRecord info;
    int id = 0;
    ASSERT_EQ(assets.AddAsset(Describe("file", "/m/clip.mov"), &id, &info, false), 0);
    EXPECT_EQ(info.AsInt32(kMoVideoTracks, -1), 1);
    zRecord record;
    ASSERT_EQ(assets.GetAssetInformation(id, record), 0);
    EXPECT_EQ(bAssetAccessorRO(&record).VideoTrackCount(), 1);
}

} // namespace shot_utils_test
