// Dragging a channel's picture in a view of 720 x 480 pixels, where a unit of
// the canvas (7.2 x 4.8) is 100 pixels each way, on a real show.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bRSTA.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "roPositionSettings.h"
#include "roSceneList.h"
#include "roTheater.h"
#include "soObject.h"
#include "soObjectManager.h"
#include "soScene.h"
#include "soTextureManager.h"
#include "soVectors.h"
#include "zFloatPoint.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zRect.h"

#include <gtest/gtest.h>

using namespace assets_test;

namespace rsta_test {

constexpr unsigned kBegin = z4CC("trkB");
constexpr unsigned kMove = z4CC("trkP");
constexpr unsigned kMods = z4CC("mods");
const zRect kView(0, 0, 719, 479);

struct Rig {
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{1000000};
    bTheaterShow show{assets, nullptr, theater};
    bShot shot;
    bShot::Layer layer;
    bShot::Channel channel;
    zPoint rotationAnchor, scaleAnchor, positionAnchor;
    float aspect = 0;

    // A channel showing a 640 x 480 picture.
    Rig() {
        RendererRecipe video;
        video.squareWidth = 640;
        video.squareHeight = 480;
        factory.mold->Set("cam.mov", SourceRecipe{{video}, 0});
        int asset = 0;
        EXPECT_EQ(assets.AddAsset(Describe("file", "cam.mov", "cam"), &asset, nullptr, false), 0);
        EXPECT_EQ(show.CreateNewShot(shot, false), 0);
        EXPECT_EQ(shot.CreateLayer(layer), 0);
        EXPECT_TRUE(layer.AddChannel(channel));
        show.SetAssetToChannel(asset, channel, 6);
    }
    roPositionSettings settings() {
        roPositionSettings s;
        EXPECT_EQ(channel.AssignToPositionSettings(s), 0);
        return s;
    }
    void place(zFloatPoint position, zFloatPoint rotation, zFloatPoint userScale) {
        show.LockWrite();
        roPositionSettings s = settings();
        s.SetPosition(position);
        s.SetRotation(rotation);
        s.SetUserScale(userScale);
        show.UnlockWrite();
    }
    int track(unsigned key, zPoint at, int mods, roSceneList* scenes = nullptr) {
        zRecord tracking;
        tracking.SetPoint(key, at);
        tracking.SetInt32(kMods, mods);
        return bRSTA::DoTrackingForChannel(kView, show, layer, channel, scenes, tracking, rotationAnchor,
                                           scaleAnchor, aspect, positionAnchor);
    }
};

void ExpectPoint(zFloatPoint got, zFloatPoint want) {
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
}

// Position (0.5, -0.25), rotation (0.25, -0.5) and user scale (1.5, 0.75)
// grabbed at (300, 200) give the anchors (250, 175), (250, 225), (250, 225).
// (A constrained move or rotation keeps only its larger part, so those are
// left out.)
TEST(ChannelTracking, TheStartOfADragSetsTheAnchorsAndAMoveThereChangesNothing) {
    for (int mods : {0, 4, 6, 8}) {
        SCOPED_TRACE(mods);
        Rig rig;
        rig.place({0.5f, -0.25f}, {0.25f, -0.5f}, {1.5f, 0.75f});
        ASSERT_EQ(rig.track(kBegin, {300, 200}, mods), 0);
        EXPECT_EQ(rig.positionAnchor, zPoint(250, 175));
        EXPECT_EQ(rig.rotationAnchor, zPoint(250, 225));
        EXPECT_EQ(rig.scaleAnchor, zPoint(250, 225));
        EXPECT_FLOAT_EQ(rig.aspect, 2.0f);
        ASSERT_EQ(rig.track(kMove, {300, 200}, mods), 0);
        roPositionSettings s = rig.settings();
        ExpectPoint(s.GetPosition(), {0.5f, -0.25f});
        ExpectPoint(s.GetRotation(), {0.25f, -0.5f});
        ExpectPoint(s.GetUserScale(), {1.5f, 0.75f});
    }
}

TEST(ChannelTracking, MovesScaleAndRotateFromTheAnchors) {
    const struct {
        const char* name;
        zPoint to;
        int mods;
        zFloatPoint position, rotation, userScale;
    } cases[] = {
        {"move", {350, 155}, 0, {1.0f, 0.2f}, {0.25f, -0.5f}, {1.5f, 0.75f}},
        {"constrained, mostly across", {330, 195}, 2, {0.8f, 0.0f}, {0.25f, -0.5f}, {1.5f, 0.75f}},
        {"constrained, equal offsets move down only",
         {310, 235},
         2,
         {0.0f, -0.6f},
         {0.25f, -0.5f},
         {1.5f, 0.75f}},
        {"scale keeps the aspect", {0, 273}, 4, {0.5f, -0.25f}, {0.25f, -0.5f}, {2.96f, 1.48f}},
        {"scale never below 0", {250, -900}, 4, {0.5f, -0.25f}, {0.25f, -0.5f}, {0.0f, 0.0f}},
        {"constrained scale each way", {350, 225}, 6, {0.5f, -0.25f}, {0.25f, -0.5f}, {2.0f, 1.0f}},
        {"rotate", {300, 325}, 8, {0.5f, -0.25f}, {-1.0f, -0.5f}, {1.5f, 0.75f}},
        {"constrained rotation", {300, 325}, 10, {0.5f, -0.25f}, {-1.0f, 0.0f}, {1.5f, 0.75f}},
        {"rotation wins over scaling", {300, 325}, 12, {0.5f, -0.25f}, {-1.0f, -0.5f}, {1.5f, 0.75f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.place({0.5f, -0.25f}, {0.25f, -0.5f}, {1.5f, 0.75f});
        ASSERT_EQ(rig.track(kBegin, {300, 200}, c.mods), 0);
        ASSERT_EQ(rig.track(kMove, c.to, c.mods), 0);
        roPositionSettings s = rig.settings();
        ExpectPoint(s.GetPosition(), c.position);
        ExpectPoint(s.GetRotation(), c.rotation);
        ExpectPoint(s.GetUserScale(), c.userScale);
    }
}

TEST(ChannelTracking, OnlyAChangedDeviceRefitsAChannelWithoutAScene) {
    Rig rig;
    rig.show.LockWrite();
    roPositionSettings s = rig.settings();
    s.SetRespectAspectRatio(true);
    s.SetUserScale({2.0f, 2.0f});
    s.SetScale({1.0f, 1.0f});
    rig.show.UnlockWrite();
    // The layer has no scene: the user values change, the drawn ones do not.
    ASSERT_EQ(rig.layer.SceneID(), 0);
    ASSERT_EQ(rig.track(kBegin, {300, 200}, 4), 0);
    ASSERT_EQ(rig.track(kMove, {300, 300}, 4), 0);
    ExpectPoint(rig.settings().GetUserScale(), {3.0f, 3.0f});
    ExpectPoint(rig.settings().GetScale(), {1.0f, 1.0f});
    // A record without a track point changes nothing.
    zRecord idle;
    ASSERT_EQ(bRSTA::DoTrackingForChannel(kView, rig.show, rig.layer, rig.channel, nullptr, idle,
                                          rig.rotationAnchor, rig.scaleAnchor, rig.aspect,
                                          rig.positionAnchor),
              0);
    ExpectPoint(rig.settings().GetUserScale(), {3.0f, 3.0f});

    // The device changed: the drawn scale follows the user scale, fitted to
    // 640 x 480 on the 3:2 output.
    const float ratio = rig.show.OutputAspectRatio();
    ASSERT_EQ(bRSTA::DeviceAspectRatioChanged(rig.show, rig.layer, rig.channel, 0.5f), 0);
    const zFloatPoint factors = roPositionSettings::AspectFactors(640, 480, ratio);
    ExpectPoint(rig.settings().GetScale(), {3.0f * factors.x, 3.0f * factors.y});
    EXPECT_LT(factors.x * factors.y, 1.0f) << ratio; // the fit did change something
}

// The scene managers, made before the scene and gone after it.
struct SceneParts {
    soTextureManager* textures = new soTextureManager;
    soObjectManager objects{textures};
    ~SceneParts() { textures->Release(); }
};

// A scene whose object 0 (the first channel's) is drawn at double width.
class WideScene : private SceneParts, public roSceneList {
public:
    static constexpr int kSceneID = 7000;
    WideScene() {
        soScene* scene = soScene::Factory(*textures, objects);
        soObject* object = nullptr;
        objects.FindObject("screen", &object);
        const int index = scene->AddNewObject(object);
        scene->ReleaseObject(object);
        so_vectors v;
        v.scaleX = 2.0f;
        so_object_data data;
        data.id = 0;
        scene->ObjectVectors(index, 0.0f, true, v, &data, nullptr);
        AddScene(kSceneID, scene);
    }
};

TEST(ChannelTracking, AChannelOnAPlacedLayerIsRefittedWithItsSceneObject) {
    WideScene scenes;
    for (bool placed : {false, true}) {
        SCOPED_TRACE(placed);
        Rig rig;
        ASSERT_EQ(rig.channel.ChannelID(), 1);
        if (placed) rig.layer.SetSceneID(WideScene::kSceneID);
        rig.show.LockWrite();
        roPositionSettings s = rig.settings();
        s.SetRespectAspectRatio(false);
        s.SetCropRect(zRect(64, 0, 0, 0)); // a tenth of the 640 pixels, from the left
        rig.show.UnlockWrite();
        ASSERT_EQ(rig.track(kBegin, {300, 200}, 0, &scenes), 0);
        ASSERT_EQ(rig.track(kMove, {310, 200}, 0, &scenes), 0);
        ExpectPoint(rig.settings().GetPosition(), {0.1f, 0.0f});
        if (placed) {
            // Narrowed by the crop and moved by half of it, in the object's
            // doubled units.
            ExpectPoint(rig.settings().GetScale(), {0.9f, 1.0f});
            EXPECT_NEAR(rig.settings().GetRotationOffset().x, 64 * 2.0f * 7.2f / 640 / 2, 1e-4);
        } else {
            ExpectPoint(rig.settings().GetScale(), {1.0f, 1.0f});
            EXPECT_FLOAT_EQ(rig.settings().GetRotationOffset().x, 0.0f);
        }
    }
}

} // namespace rsta_test
