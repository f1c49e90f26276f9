// The camera alias selector built offscreen from its description over a
// real basket: the document's first six cameras in tiles with their names
// and numbers in the titles over them, renaming, and the warning of a
// document without cameras.
#include "../../orim/test/orimapp_test_support.h"
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "clNure.h"
#include "clVeilRecord.h"
#include "eAppInfo.h"
#include "eFlow.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxwWindowGlass.h"
#include "moPlim.h"
#include "roRendererFactory.h"
#include "roTestRenderers.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace selector_test {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

// Every asset's source paints; a camera ("capture") is a live picture.
class PaintMold : public assets_test::RecipeMold {
public:
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        out.Append(new PaintRenderer(&log, description.AsCString(kBeURL, "title"), 0x20, VideoFormat(16, 4)));
        return 0;
    }
    CallLog log;
};

class VideoGroup : public roBufferGroup {
public:
    int CreateOutputDevice(xIUnknown*, const moMediaRecord& format, int, roOutputDevice** out) override {
        *out = new CanvasDevice(&log, VideoFormat(format.Width(), format.Height()));
        ++made;
        return 0;
    }
    CallLog log;
    int made = 0;
};

class SelectorApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    eWindowManager* window_manager() const override { return windows; }
    ePhoenix* GetPhoenix() override { return store; }
    TestWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
};

class TestSelector : public gxwWindowGlass {
public:
    using gxwWindowGlass::gxwWindowGlass;
    std::vector<std::string> alerts;
    std::vector<std::string> requests;

protected:
    int show_alert(const char* message) override {
        alerts.push_back(message);
        return 0;
    }
    int show_rename_request(const char* current) override {
        requests.push_back(current);
        return 0;
    }
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string gui_of(const fs::path& file, const char* name) {
    const std::string xml = read_text(file);
    const size_t begin = xml.find(std::string("name=\"") + name + "\"");
    const size_t open = begin == std::string::npos ? begin : xml.rfind('<', begin);
    const size_t end = xml.rfind("</gui>");
    if (open == std::string::npos || end == std::string::npos) return std::string();
    return xml.substr(open, end - open);
}

struct Rig {
    roRendererFactory factory;
    PaintMold* mold = new PaintMold;
    SelectorApp app;
    Ref<VideoGroup> video;
    gxMediaSystem media{nullptr, nullptr, 0};
    gxDocument* doc = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    TestSelector* glass = nullptr;
    std::vector<int> cameras;

    Rig() {
        moPlim::string_defines();
        clNure::string_defines();
        gxDocument::RegisterKeyNames();
        mold->AddRef();
        factory.InstallRenderer(mold);
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        EXPECT_EQ(doc->Initialize(video.get(), &factory, nullptr), 0);
        int scene = 0;
        EXPECT_EQ(
            doc->AssetManager()->AddAsset(assets_test::Describe("scene", "quad.scene", "Quad", "one_quad"),
                                          &scene, nullptr, false),
            0);
        basket = new gxBasket(*app.Purse(), media, doc, app, app, nullptr);
        wm = std::make_unique<TestWindowManager>(&app, app.Purse());
        app.windows = wm.get();
        app.store = &store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        for (const char* kind : {"eButton", "ePopup", "eTextField", "eStaticText", "ewGridFlow"})
            store.RegisterView(kind, eView::Factory);
        gx3DViewGlass::RegisterVideoView(store);
    }
    ~Rig() {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        basket->Release();
        mold->Release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    int Camera(const char* name) {
        int asset = 0;
        const std::string url = std::string("camera:") + std::to_string(cameras.size());
        EXPECT_EQ(doc->AssetManager()->AddAsset(assets_test::Describe("capture", url.c_str(), name), &asset,
                                                nullptr, false),
                  0);
        cameras.push_back(asset);
        return asset;
    }
    TestSelector* Open() {
        const std::string xml = gui_of(kAppResources / "camera_selector.xml", "camera_selector");
        EXPECT_FALSE(xml.empty()) << "the selector's description is not built";
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='760' height='640'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        glass = new TestSelector(*basket);
        window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    bool FrameShown(char letter) {
        eView* frame = sash->ViewFindByName((std::string("gxw_frame_") + letter).c_str());
        return frame && frame->IsVisible(false);
    }
    // Text 1 or 2 of a tile's title.
    std::string Overlay(int tile, int text) {
        gxw3DView* view = glass->Tile(tile);
        bShot::Layer words;
        bShot::Channel channel;
        if (!view || view->Shot().LayerByIndex(words, 1) != 0 || words.ChannelA(channel, false) != 0)
            return "(none)";
        zRecord title;
        if (channel.GetVeilRecord(title) != 0) return "(no title)";
        clVeilRecord::Text found;
        if (clVeilRecord(&title).GetText(found, text, false) != 0 || !found.Record()) return "(no text)";
        return found.String("");
    }
    std::string Name(int asset) {
        zRecord info;
        doc->AssetManager()->GetAssetInformation(asset, info);
        return bAssetAccessorRO(&info).Name();
    }
};

} // namespace selector_test

using namespace selector_test;

TEST(gxwWindowGlass, TheFirstSixCamerasGetTilesAndTheRestOfTheFramesHide) {
    const struct Case {
        int cameras;
        int shown;
    } cases[] = {{2, 2}, {8, 6}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cameras) + " cameras");
        Rig rig;
        for (int i = 0; i < c.cameras; ++i)
            rig.Camera(("Cam " + std::to_string(i + 1)).c_str());
        // Media that are no cameras get no tile.
        int clip = 0;
        ASSERT_EQ(rig.doc->AssetManager()->AddAsset(assets_test::Describe("file", "clip.mov", "Clip"), &clip,
                                                    nullptr, false),
                  0);
        TestSelector* glass = rig.Open();
        for (int i = 0; i < gxwWindowGlass::kTileCount; ++i) {
            SCOPED_TRACE(i);
            gxw3DView* tile = glass->Tile(i);
            ASSERT_NE(tile, nullptr);
            ASSERT_NE(tile->ViewGlass(), nullptr) << "every tile plays in a video view";
            EXPECT_EQ(rig.FrameShown(static_cast<char>('a' + i)), i < c.shown);
            EXPECT_EQ(tile->CameraAsset(), i < c.shown ? rig.cameras[i] : 0);
            EXPECT_NE(tile->OverlayAsset(), 0);
            EXPECT_EQ(rig.Overlay(i, 1), i < c.shown ? "Cam " + std::to_string(i + 1) : "Unnamed Camera");
            // The tiles play their shots at half the document's size.
            int width = 0, height = 0;
            rig.doc->CalculateWidthHeightForAspectType(&width, &height);
            EXPECT_EQ(tile->ViewGlass()->OutputDevice()->Width(), width / 2);
        }
        glass->WindowShown(true);
        glass->WindowShown(true);
        EXPECT_EQ(glass->alerts, c.cameras ? std::vector<std::string>{}
                                           : std::vector<std::string>{"gxw_camera_needs_cameras"})
            << "warned once, only without cameras";
        zRecord info;
        glass->GetWindowInformation(info);
        EXPECT_EQ(info.AsUInt32(z4CC("winC"), 0), gxwWindowGlass::kWindowClass);
    }
}

TEST(gxwWindowGlass, NumberCommandsWriteTheDigitIntoOneTile) {
    Rig rig;
    for (int i = 0; i < 4; ++i)
        rig.Camera(("Cam " + std::to_string(i + 1)).c_str());
    TestSelector* glass = rig.Open();
    const std::string before = rig.Overlay(2, 2);
    const struct Case {
        const char* command;
        bool handled;
    } ignored[] = {
        {"cmd_gxw_c_7", false}, {"cmd_gxw_c_0", false}, {"cmd_gxw_g_3", false}, {"cmd_gxw_c", false}};
    for (const auto& c : ignored)
        EXPECT_EQ(glass->HandleCommand(c.command), c.handled) << c.command;
    EXPECT_EQ(rig.Overlay(2, 2), before);
    EXPECT_TRUE(glass->HandleCommand("cmd_gxw_c_3"));
    EXPECT_EQ(rig.Overlay(2, 2), "3");
    EXPECT_EQ(rig.Overlay(2, 1), "Cam 3") << "the name stays";
    EXPECT_EQ(rig.Overlay(1, 2), before) << "only tile c";
    // A later name change keeps the number.
    glass->Tile(2)->UpdateOverlay(0);
    EXPECT_EQ(rig.Overlay(2, 2), "3");
}

TEST(gxwWindowGlass, RenamingATileNamesTheCameraAndRedrawsItsTitle) {
    Rig rig;
    const int first = rig.Camera("Cam 1");
    const int second = rig.Camera("");
    TestSelector* glass = rig.Open();
    EXPECT_EQ(rig.Overlay(1, 1), "Unnamed Camera");

    EXPECT_TRUE(glass->HandleCommand("cmd_gxw_b_rename"));
    const char* unnamed = ePatois::Lookup("unnamed_camera");
    ASSERT_EQ(glass->requests.size(), 1u);
    EXPECT_EQ(glass->requests[0], unnamed && *unnamed ? unnamed : "unnamed_camera");
    glass->WindowModalRequest_Response(gxwWindowGlass::kRenameRequest, 1, "Stage left");
    EXPECT_EQ(rig.Name(second), "Stage left");
    EXPECT_EQ(rig.Overlay(1, 1), "Stage left");
    EXPECT_EQ(glass->RenameIndex(), -1);

    EXPECT_TRUE(glass->HandleCommand("cmd_gxw_a_rename"));
    EXPECT_EQ(glass->requests.back(), "Cam 1");
    glass->WindowModalRequest_Response(gxwWindowGlass::kRenameRequest, 2, "Cancelled");
    EXPECT_EQ(rig.Name(first), "Cam 1");
    EXPECT_EQ(rig.Overlay(0, 1), "Cam 1");

    // A tile beyond the six is asked about nothing.
    const size_t asked = glass->requests.size();
    EXPECT_TRUE(glass->HandleCommand("cmd_gxw_h_rename"));
    EXPECT_EQ(glass->requests.size(), asked);
}

TEST(gxwWindowGlass, TheOverlaysGoWhenTheWindowLetsItsTilesGo) {
    Rig rig;
    rig.Camera("Cam 1");
    TestSelector* glass = rig.Open();
    std::vector<int> overlays;
    for (int i = 0; i < gxwWindowGlass::kTileCount; ++i)
        overlays.push_back(glass->Tile(i)->OverlayAsset());
    zRecord info;
    for (int overlay : overlays)
        EXPECT_EQ(rig.doc->AssetManager()->GetAssetInformation(overlay, info), 0);
    glass->RemoveHandlers();
    for (int overlay : overlays)
        EXPECT_NE(rig.doc->AssetManager()->GetAssetInformation(overlay, info), 0) << overlay;
    EXPECT_EQ(glass->Tile(0)->ViewGlass(), nullptr);
}
