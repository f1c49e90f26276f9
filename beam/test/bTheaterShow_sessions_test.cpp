// A show's output aspect ratio and the fitting of channel positions: to the
// media when an asset goes into a channel, to scene layouts when the aspect
// ratio changes, to a device whose aspect ratio changed, and the conversion
// of older documents' positions.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roRenderer.h"
#include "roSceneList.h"
#include "roTheater.h"
#include "soObject.h"
#include "soObjectManager.h"
#include "soScene.h"
#include "soTextureManager.h"
#include "soVectors.h"
#include "zList.h"
#include "zRecord.h"
#include "zRect.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace assets_test;

namespace {

// Video renderers of a given size (0 x 0 says nothing of its size).
class SizedRenderer : public TestRenderer {
public:
    SizedRenderer(int width, int height, unsigned kind)
        : TestRenderer(make(kind), "sized"), fWidth(width), fHeight(height) {}
    int OutputFormat(moMediaRecord& out, int flags) override {
        TestRenderer::OutputFormat(out, flags);
        if (fWidth) out.SetInt32(kMoWidth, fWidth);
        if (fHeight) out.SetInt32(kMoHeight, fHeight);
        return 0;
    }

private:
    static RendererRecipe make(unsigned kind) {
        RendererRecipe r;
        r.kind = kind;
        return r;
    }
    int fWidth, fHeight;
};

struct Size {
    int width, height;
    unsigned kind = kMoVideo;
};

class SizedMold : public RecipeMold {
public:
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        auto it = sizes.find(description.AsCString(kBeURL, ""));
        if (it == sizes.end()) return -43;
        out.Append(new SizedRenderer(it->second.width, it->second.height, it->second.kind));
        return 0;
    }
    std::map<std::string, Size> sizes;
};

// The scene managers, made before the scenes and gone after them.
struct SceneManagers {
    soTextureManager* textures = new soTextureManager;
    soObjectManager objects{textures};
    ~SceneManagers() { textures->Release(); }
};

// A scene of two full-screen objects (ids 0 and 1) placed at double width.
class TwoObjectScenes : private SceneManagers, public roSceneList {
public:
    static constexpr int kSceneID = 9000;
    TwoObjectScenes() {
        soScene* scene = soScene::Factory(*textures, objects);
        for (int i = 0; i < 2; ++i) {
            soObject* object = nullptr;
            objects.FindObject("screen", &object);
            const int index = scene->AddNewObject(object);
            scene->ReleaseObject(object);
            so_vectors v;
            v.scaleX = 2.0f;
            so_object_data data;
            data.id = i;
            scene->ObjectVectors(index, 0.0f, true, v, &data, nullptr);
        }
        AddScene(kSceneID, scene);
    }
};

struct SessionRig {
    roRendererFactory factory;
    SizedMold* mold = new SizedMold;
    bAssetManager* assets;
    roTheater theater{1000000};

    SessionRig() {
        mold->AddRef();
        factory.InstallRenderer(mold);
        assets = new bAssetManager(&factory);
    }
    ~SessionRig() {
        delete assets;
        mold->Release();
    }
    // A video asset of that size; square-pixel size kept in the asset when given.
    int add(const char* url, Size size, int squareW = -1, int squareH = -1) {
        mold->sizes[url] = size;
        int id = 0;
        EXPECT_EQ(assets->AddAsset(Describe("file", url, url), &id, nullptr, false), 0) << url;
        zRecord square;
        if (squareW >= 0) square.SetInt32(kBeSquarePixelWidth, squareW);
        if (squareH >= 0) square.SetInt32(kBeSquarePixelHeight, squareH);
        if (squareW >= 0 || squareH >= 0) assets->UpdateAssetInformation(id, square);
        return id;
    }
};

struct ShotRig {
    bShot shot;
    bShot::Layer layer;
    ShotRig(bTheaterShow& show, int sceneID = 0) {
        EXPECT_EQ(show.CreateNewShot(shot, false), 0);
        EXPECT_EQ(shot.CreateLayer(layer), 0);
        if (sceneID) layer.SetSceneID(sceneID);
    }
    bShot::Channel channel(int id) {
        bShot::Channel c;
        EXPECT_EQ(layer.ChannelByID(c, id, true), 0);
        return c;
    }
};

roPositionSettings settings_of(bShot::Channel& channel) {
    roPositionSettings s;
    EXPECT_EQ(channel.AssignToPositionSettings(s), 0);
    return s;
}

void expect_scale(bShot::Channel& channel, float x, float y) {
    const zFloatPoint s = settings_of(channel).GetScale();
    EXPECT_NEAR(s.x, x, 1e-4);
    EXPECT_NEAR(s.y, y, 1e-4);
}

TEST(ShowSessions, TheOutputAspectRatioIsNeverZero) {
    SessionRig r;
    bTheaterShow show(*r.assets, nullptr, r.theater);
    EXPECT_FLOAT_EQ(show.OutputAspectRatio(), 1.5f);
    show.SetOutputAspectRatio(16.0f / 9.0f);
    EXPECT_FLOAT_EQ(show.OutputAspectRatio(), 16.0f / 9.0f);
    show.SetOutputAspectRatio(0.0f);
    EXPECT_FLOAT_EQ(show.OutputAspectRatio(), 1.5f);
}

TEST(ShowSessions, AChannelIsFittedToTheShapeOfItsMedia) {
    struct Case {
        const char* what;
        Size size;
        int squareW, squareH;
        float aspect;
        bool fitted;
        float x, y; // scale for a user scale of 0.5
    };
    const Case cases[] = {
        {"same shape", {720, 480}, -1, -1, 1.5f, true, 0.5f, 0.5f},
        {"4:3 square pixels in 3:2 pixels", {720, 480}, 640, 480, 1.5f, true, 0.5f * 0.888889f, 0.5f},
        {"square width only", {720, 480}, 720, 0, 1.5f, true, 0.5f, 0.5f},
        {"wide media letterboxed", {1920, 1080}, -1, -1, 1.5f, true, 0.5f, 0.5f * 0.84375f},
        {"wide media on a wide output", {1920, 1080}, -1, -1, 16.0f / 9.0f, true, 0.5f, 0.5f},
        {"narrow media pillarboxed", {1440, 1080}, -1, -1, 16.0f / 9.0f, true, 0.5f * 0.75f, 0.5f},
        {"no size", {0, 0}, -1, -1, 1.5f, false, 1.0f, 1.0f},
        {"audio", {720, 480, kMoAudio}, -1, -1, 1.5f, false, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRig r;
        bTheaterShow show(*r.assets, nullptr, r.theater);
        show.SetOutputAspectRatio(c.aspect);
        const int asset = r.add("media", c.size, c.squareW, c.squareH);
        ShotRig s(show);
        bShot::Channel channel = s.channel(1);
        settings_of(channel).SetUserScale(zFloatPoint(0.5f, 0.5f));
        ASSERT_EQ(show.SetAssetToChannel(asset, channel, 6), 0);
        EXPECT_EQ(settings_of(channel).RespectAspectRatio(), c.fitted);
        expect_scale(channel, c.x, c.y);
    }
}

TEST(ShowSessions, ATitleChannelKeepsItsPosition) {
    SessionRig r;
    bTheaterShow show(*r.assets, nullptr, r.theater);
    const int asset = r.add("wide", {1920, 1080});
    ShotRig s(show);
    bShot::Channel channel = s.channel(1);
    zRecord veil;
    veil.SetCString("reference", "title");
    ASSERT_EQ(channel.SetVeilRecord(veil), 0);
    ASSERT_EQ(show.SetAssetToChannel(asset, channel, 6), 0);
    EXPECT_FALSE(settings_of(channel).RespectAspectRatio());
    expect_scale(channel, 1.0f, 1.0f);
}

TEST(ShowSessions, ANewAspectRatioRefitsChannelsPlacedByScenes) {
    SessionRig r;
    TwoObjectScenes scenes;
    bTheaterShow show(*r.assets, &scenes, r.theater);
    const int wide = r.add("wide", {1920, 1080});
    const int still = r.add("still", {720, 480});

    ShotRig placed(show, TwoObjectScenes::kSceneID);
    bShot::Channel a = placed.channel(1);
    ASSERT_EQ(show.SetAssetToChannel(wide, a, 6), 0);
    settings_of(a).SetCropRect(zRect(192, 0, 0, 0));
    // Channel B's position ignores the aspect ratio.
    bShot::Channel b = placed.channel(2);
    ASSERT_EQ(show.SetAssetToChannel(still, b, 6), 0);
    settings_of(b).SetRespectAspectRatio(false);
    settings_of(b).SetUserScale(zFloatPoint(0.5f, 0.25f));
    settings_of(b).SetScale(zFloatPoint(0.3f, 0.3f));
    // A layer no scene places.
    ShotRig free(show);
    bShot::Channel c = free.channel(1);
    ASSERT_EQ(show.SetAssetToChannel(wide, c, 6), 0);
    expect_scale(c, 1.0f, 0.84375f);

    show.SetOutputAspectRatio(16.0f / 9.0f);
    ASSERT_EQ(show.RebuildAspectRatioForAsset(-1), 0);
    // Cropped by a tenth of its width: the scale narrows and the picture
    // moves by half the crop, in the scene object's doubled units.
    expect_scale(a, 0.9f, 1.0f);
    EXPECT_NEAR(settings_of(a).GetRotationOffset().x, 192 * 2.0f * 7.2f / 1920 / 2, 1e-4);
    expect_scale(b, 0.3f, 0.3f);
    expect_scale(c, 1.0f, 0.84375f);

    // Naming the asset refits every channel showing it on a placed layer.
    ASSERT_EQ(show.RebuildAspectRatioForAsset(still), 0);
    expect_scale(b, 0.5f, 0.25f);
    ASSERT_EQ(show.RebuildAspectRatioForAsset(wide), 0);
    expect_scale(c, 1.0f, 0.84375f);
}

TEST(ShowSessions, ADevicesNewAspectRatioNamesEveryChannelsShot) {
    SessionRig r;
    bTheaterShow show(*r.assets, nullptr, r.theater);
    const int camera = r.add("camera", {1920, 1080});
    const int other = r.add("other", {720, 480});
    ShotRig twice(show), elsewhere(show), once(show);
    bShot::Channel a = twice.channel(1), b = twice.channel(2), c = elsewhere.channel(1), d = once.channel(1);
    ASSERT_EQ(show.SetAssetToChannel(camera, a, 6), 0);
    ASSERT_EQ(show.SetAssetToChannel(camera, b, 6), 0);
    ASSERT_EQ(show.SetAssetToChannel(other, c, 6), 0);
    ASSERT_EQ(show.SetAssetToChannel(camera, d, 6), 0);
    settings_of(d).SetScale(zFloatPoint(0.3f, 0.3f));
    settings_of(c).SetScale(zFloatPoint(0.3f, 0.3f));

    zList<int> shots;
    ASSERT_EQ(show.DeviceAspectRatioChanged(camera, 4.0f / 3.0f, shots), 0);
    std::vector<int> listed;
    for (auto* e = shots.Head(); e; e = e->Next())
        listed.push_back(e->Value());
    EXPECT_EQ(listed, (std::vector<int>{twice.shot.EventID(), twice.shot.EventID(), once.shot.EventID()}));
    // Refitted with the show's ratio, not the device's.
    expect_scale(d, 1.0f, 0.84375f);
    expect_scale(c, 0.3f, 0.3f);
}

TEST(ShowSessions, OlderDocumentsPositionsAreConvertedOnceRenderersExist) {
    SessionRig r;
    bTheaterShow show(*r.assets, nullptr, r.theater);
    const int small = r.add("small", {360, 240});
    ShotRig s(show);
    bShot::Channel known = s.channel(1), unknown = s.channel(2);
    ASSERT_EQ(show.SetAssetToChannel(small, known, 6), 0);
    settings_of(known).SetRespectAspectRatio(false);
    for (bShot::Channel* c : {&known, &unknown})
        r.theater.GetRecord(c->EventID())->SetBool("tmp_doc_convert_is_overlay", true);

    ASSERT_EQ(show.Convert_PostRendererCreation(2, false), 0);
    EXPECT_TRUE(settings_of(known).RespectAspectRatio());
    const zFloatPoint user = settings_of(known).GetUserScale();
    EXPECT_FLOAT_EQ(user.x, 0.5f);
    EXPECT_FLOAT_EQ(user.y, 0.5f);
    EXPECT_FALSE(r.theater.GetRecord(known.EventID())->ExistsName("tmp_doc_convert_is_overlay"));
    // Without media the channel waits for a later conversion.
    EXPECT_TRUE(r.theater.GetRecord(unknown.EventID())->ExistsName("tmp_doc_convert_is_overlay"));
}

} // namespace
