// The layouts the application ships: every scene of its scene list reaches a
// new document with its file found in the folder "3d", each file holds one
// screen object per input, and a programme frame composed through them on the
// GPU (Mesa's software device) shows each input where its layout puts it.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bMediaIcons.h"
#include "bPrefs.h"
#include "bSceneList.h"
#include "bShot.h"
#include "bTheaterShow.h"
#include "bShowKeys.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "roEventKeys.h"
#include "roGLLayerRenderer.h"
#include "roGLTestRig.h"
#include "roRenderSession.h"
#include "roRendererFactory.h"
#include "roSnapshotMaker.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "soLWScene.h"
#include "soObjectManager.h"
#include "soTextureManager.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace scene_resources_test {

namespace fs = std::filesystem;

const fs::path kBuiltResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
constexpr int kRightHanded = 0x72687448; // 'rhtH'

// Where each input of a layout lies, in fractions of the frame (left, top,
// right, bottom; top down), read off the layouts a user picks.
struct Box {
    double left, top, right, bottom;
};
struct Layout {
    const char* uniqueID;
    const char* name;        // as an English user reads it
    std::vector<Box> inputs; // by screen
};
const Layout kLayouts[] = {
    {"one_quad", "Full Screen", {{0, 0, 1, 1}}},
    {"two_quad", "Side by Side", {{0, 0.25, 0.5, 0.75}, {0.5, 0.25, 1, 0.75}}},
    {"pip_quad", "Picture in Picture", {{0, 0, 1, 1}, {0.675, 0.675, 0.975, 0.975}}},
    {"four_quad", "Four Boxes", {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}}},
};

class QuietApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    int OpenDocumentWindow(gxBasket* basket) override {
        basket->SetWindowID(1);
        return 0;
    }
    using gxApp::create_empty_document;
    using gxApp::open_media_dir_on_startup;
};

// A layout's screen objects, read from its file: screen number and vectors.
struct Placed {
    int screen;
    so_vectors v;
};
std::vector<Placed> read_layout(const std::string& path, so_vectors* camera) {
    soTextureManager* textures = new soTextureManager;
    std::vector<Placed> out;
    {
        soObjectManager objects(textures);
        soLWScene scene(*textures, objects);
        EXPECT_EQ(scene.Open(path.c_str(), kRightHanded), 0) << path;
        for (int i = 0; i < scene.ObjectCount(); ++i) {
            Placed p{};
            so_object_data data;
            EXPECT_EQ(scene.ObjectVectors(i, 0.0f, false, p.v, &data, nullptr), 0);
            p.screen = data.screen;
            out.push_back(p);
        }
        if (camera) scene.CameraVectors(0.0f, false, *camera);
    }
    textures->Release();
    return out;
}

// A folder of the test's own for the preferences, and the built application's
// resources as the program's; empty when the resources are not built.
fs::path use_built_resources(const char* name) {
    if (!fs::exists(kBuiltResources / "halvane.xml")) return {};
    std::string tmpl = std::string("/tmp/") + name + "_XXXXXX";
    if (!mkdtemp(tmpl.data())) return {};
    const fs::path dir = tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    bPrefs::RegisterKeyNames();
    eResources::Default()->SetBasePaths(kBuiltResources.c_str(), (dir / "PlugIns").c_str());
    return dir;
}

// The shipped scene list read into an asset manager, and the scene list over a GPU group.
struct ShippedScenes {
    roRendererFactory factory;
    bAssetManager assets{&factory};
    std::unique_ptr<bSceneList> scenes;
    explicit ShippedScenes(roBufferGroup& group) {
        assets.SetSceneSearchPaths((kBuiltResources / "3d").c_str(), nullptr, nullptr);
        if (bAssetUtils::ReadFromDisk(&assets, (kBuiltResources / "scene_list.xml").c_str(), false,
                                      nullptr) == 0)
            scenes = std::make_unique<bSceneList>(assets, group);
    }
};

TEST(GomberSceneResources, ANewDocumentHoldsEveryLayoutWithItsFile) {
    const fs::path dir = use_built_resources("gxscenes");
    ASSERT_FALSE(dir.empty()) << "the application's resources are not built";
    zRecord info;
    ePatois::Default()->Initialize(info, (kBuiltResources / "patois_common").c_str());
    ePatois::Default()->LoadLanguage("en");
    {
        QuietApp app;
        auto* mold = new assets_test::RecipeMold;
        mold->Set("", {{assets_test::Video()}});
        // The pictures of the channel placeholders and of missing media.
        for (const char* picture : {"A.jpg", "B.jpg", "C.jpg", "missing.jpg", "checkerboard.png"})
            mold->Set((kBuiltResources / picture).string(), {{assets_test::Video()}});
        app.GetRendererFactory()->InstallRenderer(mold);
        gxBasket* basket = app.create_empty_document();
        ASSERT_NE(basket, nullptr);
        gxDocument& document = *basket->document;
        bAssetManager& assets = *document.AssetManager();
        for (int n = 0; n < 3; ++n)
            EXPECT_NE(assets.AssetIDForChannelImages(n), 0) << "channel placeholder " << n;

        const int fullScreen = assets.FindAssetForUniqueID("one_quad");
        ASSERT_NE(fullScreen, 0) << "no full-screen scene: every layer would be drawn with nothing";
        EXPECT_EQ(document.GetDefaultSceneID(), fullScreen);
        EXPECT_EQ(document.SceneList()->GetFullScreenSceneID(), fullScreen);
        EXPECT_EQ(basket->MediaIcons()->DefaultSceneID(), fullScreen) << "the icons' default scene";

        for (const Layout& layout : kLayouts) {
            SCOPED_TRACE(layout.uniqueID);
            const int id = assets.FindAssetForUniqueID(layout.uniqueID);
            ASSERT_NE(id, 0);
            zRecord asset;
            ASSERT_EQ(assets.GetAssetInformation(id, asset), 0);
            bAssetAccessorRO access(&asset);
            EXPECT_EQ(access.MediaType(), kBeMediaScene);
            EXPECT_STREQ(access.Type(), "scene");
            EXPECT_EQ(access.InputCount(), static_cast<int>(layout.inputs.size()));
            // Named in the user's language, not by the key it is looked up by.
            ASSERT_NE(access.Name(), nullptr);
            EXPECT_STREQ(access.Name(), layout.name);
            const std::string path = asset.AsCString(kBeResolvedPath, "");
            ASSERT_TRUE(fs::is_regular_file(path)) << "the scene file is not found: '" << path << "'";
            EXPECT_EQ(fs::path(path).parent_path().filename(), "3d");

            so_vectors camera;
            const std::vector<Placed> objects = read_layout(path, &camera);
            // The camera stands where the screen object fills the view.
            EXPECT_FLOAT_EQ(camera.z, -10.0f);
            ASSERT_EQ(objects.size(), layout.inputs.size());
            std::set<int> screens;
            for (const Placed& p : objects) {
                screens.insert(p.screen);
                ASSERT_GE(p.screen, 0);
                ASSERT_LT(p.screen, static_cast<int>(layout.inputs.size()));
                const Box& box = layout.inputs[static_cast<size_t>(p.screen)];
                // The object's edges in frame fractions (the object is 7.2 by 4.8 around its centre).
                const double left = (p.v.x - 3.6 * p.v.scaleX + 3.6) / 7.2;
                const double right = (p.v.x + 3.6 * p.v.scaleX + 3.6) / 7.2;
                const double top = (2.4 - (p.v.y + 2.4 * p.v.scaleY)) / 4.8;
                const double bottom = (2.4 - (p.v.y - 2.4 * p.v.scaleY)) / 4.8;
                EXPECT_NEAR(left, box.left, 1e-3) << "screen " << p.screen;
                EXPECT_NEAR(right, box.right, 1e-3) << "screen " << p.screen;
                EXPECT_NEAR(top, box.top, 1e-3) << "screen " << p.screen;
                EXPECT_NEAR(bottom, box.bottom, 1e-3) << "screen " << p.screen;
                EXPECT_FLOAT_EQ(p.v.opacity, 1.0f);
            }
            EXPECT_EQ(screens.size(), layout.inputs.size()) << "each input on one object";
        }
    }
    fs::remove_all(dir);
}

// A picture of one colour filling the frame, as a decoded video frame would.
LayerRenderer* solid_layer(uint32_t colour, int width, int height) {
    auto* layer = new LayerRenderer(width, height, 0, {width / 2.0f, height / 2.0f, 1, 0, 0, 0, 0, 0, 1},
                                    width, height, true);
    layer->SetPicture(std::vector<uint32_t>(static_cast<size_t>(width) * height, colour));
    return layer;
}

TEST(GomberSceneResources, AProgrammeFrameShowsEachInputWhereItsLayoutPutsIt) {
    constexpr int kWidth = 480, kHeight = 270;
    const uint32_t kColours[] = {0xFFD02020u, 0xFF20B040u, 0xFF2040D0u, 0xFFE0C020u};
    GLRig rig(kWidth, kHeight);
    ASSERT_TRUE(rig.ok());
    ShippedScenes shipped(*rig.group);
    ASSERT_NE(shipped.scenes, nullptr);
    bAssetManager& assets = shipped.assets;
    bSceneList& scenes = *shipped.scenes;
    ASSERT_NE(scenes.GetFullScreenSceneID(), 0);

    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.uniqueID);
        const int sceneID = assets.FindAssetForUniqueID(layout.uniqueID);
        ASSERT_NE(sceneID, 0);
        // One layer in the layout, input n on channel n + 1.
        roTheater theater(1000000);
        LendingRendererList renderers;
        theater.LockWrite();
        int layerEvent = 0;
        theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &layerEvent, 0, 0, 0);
        theater.GetRecord(layerEvent)->SetInt32(kRoSceneID, sceneID);
        for (size_t n = 0; n < layout.inputs.size(); ++n) {
            const int key = static_cast<int>(n) + 1;
            renderers.InstallRenderer(solid_layer(kColours[n], kWidth, kHeight), key, 0, false);
            int media = 0;
            theater.AddEvent(kRoEventMedia, layerEvent, &media, key, 0, 0);
            theater.GetRecord(media)->SetInt32(kRoChannelID, key);
        }
        theater.UnlockWrite();
        {
            roRenderSession session(*rig.group, *rig.device, theater, renderers, &scenes, 0);
            mo_time_rec tick{};
            tick.tick = 1;
            session.SetTime(tick);
            ASSERT_EQ(session.PrepareAndRender(roRenderSession::kReadBack, 0), 0);
            rig.device->Present();
        }
        const moMediaRecord rgb = GLVideoFormat(kWidth, kHeight);
        std::vector<unsigned char> bytes(static_cast<size_t>(rgb.BytesPerRow()) * kHeight);
        int size = 0;
        ASSERT_EQ(rig.device->TransformReadableOutput(rgb), 0);
        ASSERT_EQ(rig.device->ReadOutput(bytes.data(), static_cast<int>(bytes.size()), &size), 0);
        renderers.RemoveAndDeleteAll();

        auto at = [&](double fx, double fy) {
            const int x = std::min(kWidth - 1, static_cast<int>(fx * kWidth));
            const int y = std::min(kHeight - 1, static_cast<int>(fy * kHeight));
            uint32_t w = 0;
            std::memcpy(&w, bytes.data() + static_cast<size_t>(y) * rgb.BytesPerRow() + x * 4, 4);
            return w & 0xFFFFFFu;
        };
        auto near = [](uint32_t a, uint32_t b) {
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
                    12)
                    return false;
            return true;
        };
        // Each input's centre shows its colour (later inputs lie over earlier ones).
        for (size_t n = 0; n < layout.inputs.size(); ++n) {
            const Box& box = layout.inputs[n];
            double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
            if (std::strcmp(layout.uniqueID, "pip_quad") == 0 && n == 0) cx = cy = 0.3; // beside the inset
            EXPECT_TRUE(near(at(cx, cy), kColours[n] & 0xFFFFFFu))
                << "input " << n << " at " << cx << "," << cy << " shows " << std::hex << at(cx, cy);
        }
        // What no input covers stays black.
        if (std::strcmp(layout.uniqueID, "two_quad") == 0) {
            EXPECT_EQ(at(0.5, 0.1), 0u);
            EXPECT_EQ(at(0.25, 0.9), 0u);
        }
    }
}

// Going live warms the shot through a passing duplicate of the programme
// session: once the duplicate is gone, the programme still draws its input
// through the layout (the duplicate shares the device's scene renderer).
TEST(GomberSceneResources, TheProgrammeKeepsItsPictureAfterAWarmingDuplicateLeft) {
    constexpr int kWidth = 320, kHeight = 180;
    constexpr uint32_t kColour = 0xFFD02020u;
    GLRig rig(kWidth, kHeight);
    ASSERT_TRUE(rig.ok());
    ShippedScenes shipped(*rig.group);
    ASSERT_NE(shipped.scenes, nullptr);
    const int sceneID = shipped.assets.FindAssetForUniqueID("one_quad");
    ASSERT_NE(sceneID, 0);
    roTheater theater(1000000);
    LendingRendererList renderers;
    theater.LockWrite();
    int layerEvent = 0, media = 0;
    theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &layerEvent, 0, 0, 0);
    theater.GetRecord(layerEvent)->SetInt32(kRoSceneID, sceneID);
    renderers.InstallRenderer(solid_layer(kColour, kWidth, kHeight), 1, 0, false);
    theater.AddEvent(kRoEventMedia, layerEvent, &media, 1, 0, 0);
    theater.GetRecord(media)->SetInt32(kRoChannelID, 1);
    theater.UnlockWrite();

    auto programme = std::make_unique<roRenderSession>(*rig.group, *rig.device, theater, renderers,
                                                       shipped.scenes.get(), 0);
    const moMediaRecord rgb = GLVideoFormat(kWidth, kHeight);
    ASSERT_EQ(rig.device->TransformReadableOutput(rgb), 0);
    // The colour at the frame's centre after one programme pass at the tick.
    auto centre_after_pass = [&](long long at) {
        mo_time_rec tick{};
        tick.tick = at;
        programme->SetTime(tick);
        EXPECT_EQ(programme->PrepareAndRender(roRenderSession::kReadBack, 0), 0);
        rig.device->Present();
        std::vector<unsigned char> bytes(static_cast<size_t>(rgb.BytesPerRow()) * kHeight);
        int size = 0;
        EXPECT_EQ(rig.device->ReadOutput(bytes.data(), static_cast<int>(bytes.size()), &size), 0);
        uint32_t w = 0;
        std::memcpy(
            &w, bytes.data() + static_cast<size_t>(kHeight / 2) * rgb.BytesPerRow() + (kWidth / 2) * 4, 4);
        return w & 0xFFFFFFu;
    };
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12)
                return false;
        return true;
    };
    const uint32_t before = centre_after_pass(1);
    EXPECT_TRUE(near(before, kColour & 0xFFFFFFu)) << std::hex << before;
    {
        std::unique_ptr<roRenderSession> warm(programme->Duplicate());
        ASSERT_NE(warm, nullptr);
        mo_time_rec tick{};
        tick.tick = 2;
        warm->SetTime(tick);
        if (warm->PrepareRender(roRenderSession::kCueOnly, 0) == 0) warm->Render();
    }
    const uint32_t after = centre_after_pass(3);
    EXPECT_TRUE(near(after, kColour & 0xFFFFFFu)) << "after the duplicate left: " << std::hex << after;
    programme.reset();
    renderers.RemoveAndDeleteAll();
}

// "-m folder": each file of the folder becomes a shot placed with the
// full-screen layout; sub-folders and filtered names are left out.
TEST(GomberSceneResources, AMediaFolderBecomesShotsOfTheFullScreenLayout) {
    const fs::path dir = use_built_resources("gxscenes_media");
    ASSERT_FALSE(dir.empty()) << "the application's resources are not built";
    const fs::path media = dir / "media";
    fs::create_directories(media / "sub");
    for (const char* name : {"one.mov", "two.mov", "skip_three.mov"})
        std::ofstream(media / name) << "clip";
    {
        QuietApp app;
        auto* mold = new assets_test::RecipeMold;
        for (const char* name : {"one.mov", "two.mov", "skip_three.mov"})
            mold->Set((media / name).string(), {{assets_test::Video()}});
        app.GetRendererFactory()->InstallRenderer(mold);
        gxBasket* basket = app.create_empty_document();
        ASSERT_NE(basket, nullptr);
        gxDocument& document = *basket->document;
        bTheaterShow& show = *document.LiveShow();
        const int before = show.ShotCount();
        app.open_media_dir_on_startup(document, media.c_str(), true, "skip_", nullptr);
        EXPECT_EQ(show.ShotCount(), before + 2);
        for (const char* name : {"one.mov", "two.mov"})
            EXPECT_NE(document.AssetManager()->FindAssetForURL((media / name).c_str()), 0) << name;
        EXPECT_EQ(document.AssetManager()->FindAssetForURL((media / "skip_three.mov").c_str()), 0);
        for (int n = before; n < show.ShotCount(); ++n) {
            bShot shot;
            ASSERT_EQ(show.ShotAt(n, shot), 0);
            bShot::Layer layer;
            ASSERT_EQ(shot.GetFirstLayer(layer, false), 0);
            EXPECT_EQ(layer.SceneID(), document.GetDefaultSceneID());
            EXPECT_NE(layer.SceneID(), 0);
        }
        // Only files required to hold a text, and as assets without shots.
        app.open_media_dir_on_startup(document, media.c_str(), false, nullptr, "three");
        EXPECT_EQ(show.ShotCount(), before + 2);
        EXPECT_NE(document.AssetManager()->FindAssetForURL((media / "skip_three.mov").c_str()), 0);
        // A folder that cannot be listed changes nothing.
        app.open_media_dir_on_startup(document, (dir / "none").c_str(), true, nullptr, nullptr);
        EXPECT_EQ(show.ShotCount(), before + 2);
    }
    fs::remove_all(dir);
}

// Icons are composed as the programme is: a layer without a scene of its own
// is drawn with the full-screen layout, so the snapshot maker's picture of a
// shot shows its source, not black.
TEST(GomberSceneResources, AnIconShowsItsSourceThroughTheFullScreenLayout) {
    const uint32_t kColour = 0xFF3070C0u;
    GLRig rig(480, 270);
    ASSERT_TRUE(rig.ok());
    ShippedScenes shipped(*rig.group);
    ASSERT_NE(shipped.scenes, nullptr);
    bSceneList& scenes = *shipped.scenes;
    roSnapshotMaker maker(*rig.group, scenes, scenes.GetFullScreenSceneID());

    const int kWidth = roSnapshotMaker::IconWidth(), kHeight = roSnapshotMaker::IconHeight();
    roTheater theater(1000000);
    LendingRendererList renderers;
    renderers.InstallRenderer(solid_layer(kColour, kWidth, kHeight), 1, 0, false);
    theater.LockWrite();
    int layerEvent = 0, media = 0;
    theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &layerEvent, 0, 0, 0);
    theater.AddEvent(kRoEventMedia, layerEvent, &media, 1, 0, 0);
    theater.GetRecord(media)->SetInt32(kRoChannelID, 1);
    theater.UnlockWrite();
    std::vector<unsigned char> picture(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    ASSERT_EQ(maker.RenderTheater(theater, renderers, static_cast<int>(picture.size()), picture.data(),
                                  theater.LiveContainer(), nullptr),
              0);
    renderers.RemoveAndDeleteAll();
    // Nearly every pixel has the source's colour (words of 0xAARRGGBB, as the icon pictures hold them).
    size_t matching = 0;
    for (size_t i = 0; i + 3 < picture.size(); i += 4) {
        uint32_t w = 0;
        std::memcpy(&w, picture.data() + i, 4);
        const int r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
        if (std::abs(r - 0x30) <= 12 && std::abs(g - 0x70) <= 12 && std::abs(b - 0xC0) <= 12) ++matching;
    }
    EXPECT_GE(matching, picture.size() / 4 * 95 / 100) << "the icon does not show its source";
}

} // namespace scene_resources_test
