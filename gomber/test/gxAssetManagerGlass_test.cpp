// The asset manager dialog over a real document: missing media listed in
// red, a replacement chosen and applied to every shot that used it,
// deletions, pixel sizes, and cancel leaving the document as it was.
#include "gxse_test_support.h"

#include "HalvaneProcess.h"
#include "bAssetUtils.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResources.h"
#include "moMediaIDs.h"
#include "moPlim.h"
#include "moReplayManifest.h"
#include "gxAssetGlassDataSrc.h"
#include "gxAssetManagerGlass.h"

#include <signal.h>

#include <algorithm>
#include <fstream>

using namespace gxse_test;

namespace {

testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new BootEnv);

class gxAssetManagerGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources" /
                               "asset_manager_gui.xml"));
        present = rig.AddFile("/m/present.mov", "present.mov");
        other = rig.AddFile("/m/other.mov", "other.mov");
        // A file that cannot be opened any more.
        rig.factory.mold->Set("/m/gone.mov", assets_test::SourceRecipe{{assets_test::Video()}, -1});
        ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("file", "/m/gone.mov", "gone.mov"), &gone, nullptr, true),
                  0);
        bool linked = true;
        ASSERT_EQ(rig.assets().GetAssetLinkStatus(gone, &linked), 0);
        ASSERT_FALSE(linked);
        rig.AddLayer(gone, 5);
        rig.AddLayer(present, 15);
    }
    gxAssetManagerGlass* Open(unsigned mode) {
        auto* glass = new gxAssetManagerGlass(*rig.basket, 0, mode);
        sash = rig.OpenOther("asset_manager_gui.xml", "asset_manager", glass);
        return glass;
    }
    std::vector<std::string> Rows(gxAssetManagerGlass& glass) {
        std::vector<std::string> out;
        const zRecord& rows = glass.Source().Rows();
        for (int i = 0; i < rows.ChildCount(); ++i)
            out.push_back(rows.Child(i)->AsCString(z4CC("gxDN"), "?"));
        return out;
    }
    void Select(gxAssetManagerGlass& glass, int row) {
        glass.Source().Select_DeselectAll();
        glass.Source().Select_Row(row, true);
        glass.SelectionChanged();
    }
    std::vector<int> ChannelAssets() {
        std::vector<int> out;
        bShot shot = rig.Shot();
        shot.SortLayersByZOrder();
        for (int i = 0; i < shot.LayerCount(); ++i) {
            bShot::Layer layer;
            bShot::Channel channel;
            shot.LayerByIndex(layer, i);
            out.push_back(layer.ChannelA(channel, false) == 0 ? channel.AssetID() : -1);
        }
        return out;
    }
    bool Exists(int asset) {
        zRecord record;
        return rig.assets().GetAssetInformation(asset, record) == 0;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }

    Rig rig;
    eSash* sash = nullptr;
    int present = 0, other = 0, gone = 0;
};

TEST_F(gxAssetManagerGlassTest, AMissingFileIsReplacedInEveryShotThatUsedIt) {
    gxAssetManagerGlass* glass = Open(1);
    EXPECT_EQ(Rows(*glass), (std::vector<std::string>{"gone.mov"})) << "only what needs attention";
    EXPECT_TRUE(View("dialog_msg")->IsVisible(false));
    EXPECT_TRUE(View("btn_apply")->IsGhosted(false));
    EXPECT_TRUE(View("asset_popup")->IsGhosted(false)) << "nothing selected";
    // Drawn red.
    glass->Source().Cursor_Set(0, 0);
    const zColor colour = glass->Source().Cursor_GetColor(z4CC("name"), zColor(1, 2, 3, 4));
    EXPECT_EQ(colour.red, 200);
    EXPECT_EQ(colour.green, 0);
    Select(*glass, 0);
    EXPECT_FALSE(View("asset_popup")->IsGhosted(false));
    // The popup offers the media that works.
    std::vector<std::string> offered;
    for (int i = 0; i < glass->ReplacementMenu().ChildCount(); ++i)
        offered.push_back(glass->ReplacementMenu().Child(i)->AsCString(z4CC("cmd."), "---"));
    EXPECT_EQ(offered, (std::vector<std::string>{"cmd_no_media_selected", "---",
                                                 "cmd_asset_mgr_pop_" + std::to_string(present),
                                                 "cmd_asset_mgr_pop_" + std::to_string(other)}));
    EXPECT_TRUE(glass->HandleCommand(("cmd_asset_mgr_pop_" + std::to_string(other)).c_str()));
    EXPECT_EQ(Rows(*glass), (std::vector<std::string>{"gone.mov -> other.mov"}));
    EXPECT_FALSE(View("btn_apply")->IsGhosted(false));
    EXPECT_EQ(ChannelAssets(), (std::vector<int>{gone, present})) << "nothing changes before apply";
    EXPECT_TRUE(glass->HandleCommand("cmd_apply"));
    EXPECT_EQ(ChannelAssets(), (std::vector<int>{other, present}));
    EXPECT_FALSE(Exists(gone)) << "the missing asset is gone";
    EXPECT_TRUE(rig.doc->IsDirty());
}

TEST_F(gxAssetManagerGlassTest, DeletionsAndPixelSizesWaitForApplyAndCancelKeepsEverything) {
    for (const char* last : {"cmd_cancel", "cmd_apply"}) {
        SCOPED_TRACE(last);
        gxAssetManagerGlass* glass = Open(0);
        const std::vector<std::string> all = Rows(*glass);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0], "gone.mov") << "missing media first";
        // Delete present.mov.
        const auto at = std::find(all.begin(), all.end(), "present.mov") - all.begin();
        Select(*glass, static_cast<int>(at));
        EXPECT_TRUE(glass->HandleCommand("cmd_delete"));
        EXPECT_EQ(Rows(*glass).size(), 2u);
        // A pixel size for other.mov.
        const std::vector<std::string> left = Rows(*glass);
        Select(*glass, static_cast<int>(std::find(left.begin(), left.end(), "other.mov") - left.begin()));
        EXPECT_TRUE(glass->HandleCommand("cmd_capture_square_pixel_size:1280,720"));
        EXPECT_TRUE(glass->HandleCommand("cmd_capture_square_pixel_size:99"));
        EXPECT_TRUE(glass->HandleCommand(last));
        zRecord record;
        if (std::strcmp(last, "cmd_cancel") == 0) {
            EXPECT_TRUE(Exists(present));
            EXPECT_EQ(ChannelAssets(), (std::vector<int>{gone, present}));
            ASSERT_EQ(rig.assets().GetAssetInformation(other, record), 0);
            EXPECT_EQ(record.AsInt32(kBeSquarePixelWidth, 0), 0);
        } else {
            EXPECT_FALSE(Exists(present));
            EXPECT_EQ(ChannelAssets(), (std::vector<int>{gone, 0})) << "no shot refers to the deleted asset";
            ASSERT_EQ(rig.assets().GetAssetInformation(other, record), 0);
            EXPECT_EQ(record.AsInt32(kBeSquarePixelWidth, 0), 1280);
            EXPECT_EQ(record.AsInt32(kBeSquarePixelHeight, 0), 720);
        }
        while (eWindow* w = rig.wm->WindowByIdx(0)) {
            rig.wm->prepare_close(w);
            delete w;
        }
        rig.wm->Drain();
    }
}

// The pixel-size area shows only for a video capture device; the dialog grows by the area when it
// shows and gives the area and the gap before it back when it hides, once each time.
TEST_F(gxAssetManagerGlassTest, ThePixelSizeAreaComesAndGoesWithTheDialogsHeight) {
    rig.factory.mold->Set("capture://camera", assets_test::SourceRecipe{{assets_test::Video()}, 0});
    zRecord camera = assets_test::Describe("capture", "capture://camera", "Camera");
    camera.SetCString("format", "video");
    int device = 0;
    ASSERT_EQ(rig.assets().AddAsset(camera, &device, nullptr, false), 0);
    gxAssetManagerGlass* glass = Open(0);
    const std::vector<std::string> rows = Rows(*glass);
    const int cameraRow = int(std::find(rows.begin(), rows.end(), "Camera") - rows.begin());
    const int fileRow = int(std::find(rows.begin(), rows.end(), "other.mov") - rows.begin());
    ASSERT_LT(cameraRow, int(rows.size()));
    ASSERT_LT(fileRow, int(rows.size()));
    eView* area = View("amgr_source_aspect_ratio");
    ASSERT_NE(area, nullptr);
    eView* root = area->Root();
    const int gap = area->Parent()->AsInt32(eView::kGap, 0);
    ASSERT_GT(gap, 0);
    const auto asked = [&] { return root->AsRect(eView::kResizeBy, zRect()).bottom + 1; };

    Select(*glass, cameraRow);
    EXPECT_TRUE(area->IsVisible(false));
    EXPECT_EQ(asked(), 26) << "the area's height from its description";
    Select(*glass, fileRow);
    EXPECT_FALSE(area->IsVisible(false));
    const int given = asked();
    EXPECT_EQ(given, -(26 + gap)) << "the area and the gap before it";
    root->SetRect(eView::kResizeBy, zRect(0, 0, -1, -1));
    Select(*glass, fileRow);
    EXPECT_EQ(asked(), 0) << "an area already hidden gives nothing back again";
    Select(*glass, cameraRow);
    EXPECT_TRUE(area->IsVisible(false));
    EXPECT_EQ(asked(), -given) << "it takes back what it gave";
}

TEST_F(gxAssetManagerGlassTest, NewAssetsJoinTheList) {
    gxAssetManagerGlass* glass = Open(0);
    ASSERT_EQ(Rows(*glass).size(), 3u);
    rig.AddFile("/m/late.mov", "late.mov");
    rig.wm->Drain();
    EXPECT_EQ(Rows(*glass).size(), 4u);
    EXPECT_EQ(Rows(*glass).back(), "late.mov");
}

// The dialog lists the assets of the criteria its resources name: the shipped ones list files,
// capture devices and companion sources but no titles; other criteria list what they say.
TEST_F(gxAssetManagerGlassTest, TheListFollowsTheNamedCriteriaOfTheResources) {
    ASSERT_NE(rig.basket->Actions(), nullptr);
    assets_test::SourceRecipe recipe;
    recipe.renderers.push_back(assets_test::Video());
    rig.factory.mold->Set("cam://1", recipe);
    int camera = 0, title = 0;
    ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("capture", "cam://1", "Camera", "cam-1"), &camera,
                                    nullptr, false),
              0);
    rig.factory.mold->Set("title://1", recipe);
    ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("veil", "title://1", "Lower third", "title-1"), &title,
                                    nullptr, false),
              0);
    ePurse* purse = rig.app.Purse();
    eResources* kept = purse->resources;
    eResources resources;
    purse->resources = &resources;
    struct Restore {
        ePurse* purse;
        eResources* kept;
        ~Restore() { purse->resources = kept; }
    } restore{purse, kept};

    ASSERT_EQ(resources.SetBasePaths(AppResources().c_str(), AppResources().c_str()), 0);
    ASSERT_TRUE(fs::exists(AppResources() / "criteria.xml"));
    std::vector<std::string> rows = Rows(*Open(0));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "gone.mov") << "missing media first";
    std::sort(rows.begin() + 1, rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"gone.mov", "Camera", "other.mov", "present.mov"}));

    // Criteria of other resources: only the capture devices, and new ones join.
    char folder[] = "/tmp/assetmgr_criteria_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::ofstream(fs::path(folder) / "criteria.xml")
        << "<criteria><entry name='asset_manager_glass_criteria'><match type='capture'/></entry></criteria>";
    ASSERT_EQ(resources.SetBasePaths(folder, folder), 0);
    gxAssetManagerGlass* glass = Open(0);
    EXPECT_EQ(Rows(*glass), (std::vector<std::string>{"Camera"}));
    rig.factory.mold->Set("cam://2", recipe);
    int second = 0;
    ASSERT_EQ(rig.assets().AddAsset(assets_test::Describe("capture", "cam://2", "Second camera", "cam-2"), &second,
                                    nullptr, false),
              0);
    rig.AddFile("/m/late.mov", "late.mov");
    rig.wm->Drain();
    EXPECT_EQ(Rows(*glass), (std::vector<std::string>{"Camera", "Second camera"}));
    fs::remove_all(folder);
}

// A companion program on this computer that answers "CheckConnection" (python's own XML-RPC
// server), on a port of its own.
struct Companion {
    Companion() {
        port = halvane_test::FreeLoopbackPort();
        const std::string script =
            "import sys\nfrom xmlrpc.server import SimpleXMLRPCServer\n"
            "s = SimpleXMLRPCServer(('127.0.0.1', int(sys.argv[1])), logRequests=False)\n"
            "s.register_function(lambda: '2.0.0', 'CheckConnection')\ns.serve_forever()\n";
        pid = halvane_test::SpawnQuiet({"python3", "-c", script, std::to_string(port)});
        ready = pid > 0 && halvane_test::WaitUntil([&] { return halvane_test::CanConnectLoopback(port); }, 30);
    }
    ~Companion() { halvane_test::StopChild(pid, 2000); }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port); }
    int port = 0;
    pid_t pid = -1;
    bool ready = false;
};

// The operator types a companion program's address for a companion source: the row shows it, the
// status line says it is being tested, a computer that answers turns the row from red to normal,
// and apply makes the document's source of that address, removing the old one.
TEST_F(gxAssetManagerGlassTest, ATypedCompanionAddressIsTestedAndApplied) {
    Companion companion;
    ASSERT_TRUE(companion.ready) << "python3 did not serve on port " << companion.port;
    // The companion's pictures come from the test's renderers.
    for (const std::string& url : {std::string("http://127.0.0.1:1"), companion.Address()})
        rig.factory.mold->Set(url.c_str(), assets_test::SourceRecipe{{assets_test::Video()}, 0});
    int old = 0;
    ASSERT_EQ(bAssetUtils::AddRPCAsset(&rig.assets(), "http://127.0.0.1:1", nullptr, &old, 0, 0), 0);
    rig.AddLayer(old, 25);
    gxAssetManagerGlass* glass = Open(0);
    const auto row_of = [&](int asset) {
        const zRecord& rows = glass->Source().Rows();
        for (int i = 0; i < rows.ChildCount(); ++i)
            if (rows.Child(i)->AsInt32("asset_id", 0) == asset) return i;
        return -1;
    };
    const int row = row_of(old);
    ASSERT_GE(row, 0);
    Select(*glass, row);
    EXPECT_TRUE(View("rv_tcp_ip_flow")->IsVisible(false)) << "the address field shows for a companion source";
    const auto type = [&](const std::string& address) {
        sash->LockWrite();
        View("rv_ip_addr")->SetCString(z4CC("text"), address.c_str(), 1);
        sash->UnlockWrite();
        rig.wm->Drain();
    };
    const auto checked = [&] {
        glass->Ticker_Tick(0);
        EXPECT_TRUE(glass->Checking());
        return halvane_test::WaitUntil(
            [&] {
                rig.wm->Drain();
                return !glass->Checking();
            },
            30);
    };
    const auto available = [&] { return gxAssetGlassDataSrc::IsAvailable(*glass->Source().Rows().Child(row)); };

    // Nobody answers at the first address: the row stays red.
    const std::string nobody = "http://127.0.0.1:" + std::to_string(halvane_test::FreeLoopbackPort());
    type(nobody);
    EXPECT_FALSE(available());
    ASSERT_TRUE(checked());
    EXPECT_FALSE(available()) << "an address that does not answer stays unavailable";

    type(companion.Address());
    const zRecord& shown = *glass->Source().Rows().Child(row);
    const std::string name = shown.AsCString(z4CC("name"), "");
    EXPECT_EQ(std::string(shown.AsCString(z4CC("gxDN"), "")), name + " -> " + companion.Address());
    glass->Ticker_Tick(0);
    const std::string status = View("amgr_status")->AsCString(z4CC("titl"), "");
    std::string validating = ePatois::Lookup("p_amgr_validating");
    if (validating.find("%s") != std::string::npos)
        validating.replace(validating.find("%s"), 2, companion.Address());
    EXPECT_EQ(status, validating) << "the status says the address is being tested";
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] {
            rig.wm->Drain();
            return !glass->Checking();
        },
        30));
    EXPECT_TRUE(available()) << "the companion answered";
    glass->Ticker_Tick(0);
    EXPECT_FALSE(glass->Checking()) << "nothing left to test";

    EXPECT_EQ(rig.assets().FindAssetForURL(companion.Address().c_str()), 0);
    EXPECT_TRUE(glass->HandleCommand("cmd_apply"));
    const int made = rig.assets().FindAssetForURL(companion.Address().c_str());
    ASSERT_GT(made, 0) << "a source for the new address";
    EXPECT_FALSE(Exists(old)) << "nothing uses the old source any more";
    const std::vector<int> channels = ChannelAssets();
    EXPECT_NE(std::find(channels.begin(), channels.end(), made), channels.end()) << "the shot uses the new source";
}

// A file chosen in the browse panel joins the document at once and becomes the selected row's
// replacement; apply then puts it where the missing file was.
TEST_F(gxAssetManagerGlassTest, ABrowsedFileReplacesTheMissingOne) {
    rig.factory.mold->Set("/m/found.mov", assets_test::SourceRecipe{{assets_test::Video()}, 0});
    gxAssetManagerGlass* glass = Open(1);
    Select(*glass, 0);
    EXPECT_TRUE(glass->HandleCommand("cmd_browse"));
    rig.doc->SetDirty(false);
    zRecord reply;
    eFilePanelRecord::SetWhat(reply, z4CC("vAAG"));
    eFilePanelRecord::SetType(reply, eFilePanelRecord::kCancel);
    eFilePanelRecord::AppendFile(reply, "/m/found.mov");
    glass->handle_Default(z4CC("vAAG"), &reply, nullptr, nullptr);
    EXPECT_EQ(rig.assets().FindAssetForURL("/m/found.mov"), 0) << "a cancelled panel adds nothing";
    eFilePanelRecord::SetType(reply, eFilePanelRecord::kOpen);
    glass->handle_Default(z4CC("vAAG"), &reply, nullptr, nullptr);
    const int found = rig.assets().FindAssetForURL("/m/found.mov");
    ASSERT_GT(found, 0) << "the browsed file is an asset of the document at once";
    EXPECT_TRUE(rig.doc->IsDirty());
    EXPECT_EQ(Rows(*glass), (std::vector<std::string>{"gone.mov -> found.mov"}));
    EXPECT_TRUE(glass->HandleCommand("cmd_apply"));
    const std::vector<int> channels = ChannelAssets();
    EXPECT_NE(std::find(channels.begin(), channels.end(), found), channels.end());
    EXPECT_EQ(std::find(channels.begin(), channels.end(), gone), channels.end());
}

// The dialog with the operator's answers to its replay questions.
class ReplayGuardedGlass : public gxAssetManagerGlass {
public:
    using gxAssetManagerGlass::gxAssetManagerGlass;
    int alerts = 0, questions = 0;
    bool agree = false;

protected:
    void recording_alert() override { ++alerts; }
    bool confirm_replay_delete() override {
        ++questions;
        return agree;
    }
};

// A replay recording that is still being made is never deleted (the operator is told); a finished
// one goes only when the operator agrees.
TEST_F(gxAssetManagerGlassTest, ReplayRecordingsAreDeletedOnlyWhenFinishedAndAgreed) {
    moPlim::string_defines();
    moReplayManifest::Startup();
    char folder[] = "/tmp/amgr_replay_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path root = folder;
    const auto format = [](unsigned kind, long long timescale) {
        moMediaRecord f(static_cast<int>(kind));
        f.SetInt64(kMoTimescale, timescale);
        return f;
    };
    const auto recording = [&](const char* name, bool finished) {
        fs::create_directories(root / name);
        const std::string path = (root / name / "manifest.hreplay").string();
        moReplayManifest* manifest = moReplayManifest::GetManifest(path.c_str());
        EXPECT_EQ(manifest->BeginRecording(format(kMoVideo, 600), format(kMoAudio, 48000)), 0);
        if (finished) manifest->StopRecording();
        rig.factory.mold->Set(path.c_str(), assets_test::SourceRecipe{{assets_test::Video()}, 0});
        int asset = 0;
        EXPECT_EQ(rig.assets().AddAsset(assets_test::Describe("file", path.c_str(), name), &asset, nullptr, false), 0);
        return std::make_pair(asset, manifest);
    };
    const auto [live, liveManifest] = recording("live", false);
    const auto [done, doneManifest] = recording("done", true);
    ASSERT_TRUE(bShotUtils::ReplayAsset(rig.assets(), live, nullptr));

    const auto delete_both = [&](bool agree) {
        auto* glass = new ReplayGuardedGlass(*rig.basket, 0, 0);
        glass->agree = agree;
        sash = rig.OpenOther("asset_manager_gui.xml", "asset_manager", glass);
        for (int asset : {live, done}) {
            const zRecord& rows = glass->Source().Rows();
            for (int i = 0; i < rows.ChildCount(); ++i)
                if (rows.Child(i)->AsInt32("asset_id", 0) == asset) Select(*glass, i);
            EXPECT_TRUE(glass->HandleCommand("cmd_delete"));
        }
        EXPECT_TRUE(glass->HandleCommand("cmd_apply"));
        return std::make_pair(glass->alerts, glass->questions);
    };
    EXPECT_EQ(delete_both(false), std::make_pair(1, 1)) << "told about the live one, asked about the other";
    EXPECT_TRUE(Exists(live));
    EXPECT_TRUE(Exists(done)) << "the operator declined";
    liveManifest->StopRecording();
    EXPECT_EQ(delete_both(true), std::make_pair(0, 2));
    EXPECT_FALSE(Exists(live));
    EXPECT_FALSE(Exists(done));
    moReplayManifest::ReleaseManifest(liveManifest);
    moReplayManifest::ReleaseManifest(doneManifest);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace

