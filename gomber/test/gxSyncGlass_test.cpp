// The sync measurement window built from its description over a real
// document: with no output running it says so and stays idle; with the
// virtual camera running through the output session it measures, and the
// offsets it is sent become the window's last, largest, mean, deviation and
// count.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "eDialog.h"
#include "eFlow.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eView.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxMediaSystem.h"
#include "gxSyncGlass.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "roBufferGroup.h"
#include "roTestRenderers.h"
#include "asset_test_support.h"
#include "vcfSharedMemory.h"
#include "zBoot.h"
#include "zThread.h"
#include "zXML.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
constexpr unsigned kTitle = z4CC("titl");

class SyncBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gSyncBootEnv = testing::AddGlobalTestEnvironment(new SyncBootEnv);

class SyncApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
};

class TestSyncGlass : public gxSyncGlass {
public:
    using gxSyncGlass::gxSyncGlass;
    int alert(eDialogOptions& options) override {
        alerts.emplace_back(options.message.Str() ? options.message.Str() : "");
        return 0;
    }
    std::vector<std::string> alerts;
};

struct OwnAssets {
    bAssetManager assets{nullptr};
};

class RigShow : private OwnAssets, public bTheaterShow {
public:
    explicit RigShow(ShowRig& rig) : bTheaterShow(assets, nullptr, rig.theater), m_rig(rig) {}
    roRendererList& RendererList() override { return m_rig.renderers; }

private:
    ShowRig& m_rig;
};

zRecord camera_preset() {
    zRecord media("movie");
    media.SetCString("format", "Virtual Camera");
    media.SetCString("output_system", "virtual-capture");
    for (unsigned kind : {kMoVideo, kMoAudio}) {
        auto* track = new zRecord("track");
        track->SetInt32(kMoType, static_cast<int>(kind));
        track->SetInt32(kMoWidth, 16);
        track->SetInt32(kMoHeight, 4);
        track->SetBool(kMoEnabled, true);
        track->SetBool("output_shared_memory", false);
        media.AddChild(track);
    }
    return media;
}

class gxSyncGlassTest : public testing::Test {
protected:
    void SetUp() override {
        static const std::string suffix = "-halvane-sync-test-" + std::to_string(::getpid());
        vcf::ChannelNames::Instance().SetSuffix(suffix.c_str());
        char tmpl[] = "/tmp/gxsyncglass_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        ASSERT_TRUE(fs::exists(kAppResources / "sync_gui.xml"))
            << "the application's resources are not built";
        gxEncoderPresets::Shutdown();
        app = std::make_unique<SyncApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("eStaticText", eView::Factory);
        ASSERT_EQ(gxEncoderPresets::Default()->CreateNewPreset("Sync Test Camera", camera_preset()), 0);

        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        auto* doc = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
        group->Release();
        zRecord list;
        auto* camera = new zRecord("output");
        moOutputAccessor(camera).SetOutputType(4);
        moOutputAccessor(camera).SetOutputEnabled(true);
        moOutputAccessor(camera).SetPresetName("Sync Test Camera");
        list.AddChild(camera);
        doc->SetAdvancedOutputSettings(list);
        media = std::make_unique<gxMediaSystem>(nullptr, nullptr, 0);
        basket = new gxBasket(*app->Purse(), *media, doc, *app, *app, nullptr);
        rig.layer({1, 2});
        display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr,
                          nullptr, 0);
        display.StartTicking(4, "video ticker", false);
        basket->Actions()->SetDisplay(&display);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        zRecord error;
        if (basket->Actions()->IsOutputtingAnything())
            basket->Actions()->StopOutputting(gxActionsInterface::gx_output_virtual_camera, error, nullptr);
        basket->Release();
        display.StopTicking();
        gxEncoderPresets::Shutdown();
        wm.reset();
        app.reset();
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }
    // The window from its description with the glass embedded (which starts it).
    TestSyncGlass* Open() {
        std::ifstream in(kAppResources / "sync_gui.xml", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        const std::string xml = s.str();
        const size_t open = xml.find("<eFlow name=\"sync_gui\"");
        const size_t end = xml.rfind("</gui>");
        EXPECT_NE(open, std::string::npos);
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='300' height='190'/></window>");
        auto* window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app->Purse(), xml.substr(open, end - open).c_str(), &top), 0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        auto* glass = new TestSyncGlass(*app->Purse(), basket);
        window->EmbedGlass(glass);
        wm->Drain();
        return glass;
    }
    int Shown(const char* name) {
        eView* v = sash->ViewFindByName(name);
        return v ? v->AsInt32(kTitle, -99999) : -99999;
    }
    void StartCamera() {
        zRecord error;
        ASSERT_EQ(basket->Actions()->StartOutputting(gxActionsInterface::gx_output_virtual_camera, error,
                                                     nullptr, 0),
                  0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (basket->Actions()->IsStartingAnything() && std::chrono::steady_clock::now() < deadline)
            zThread::MicroSleep(1000);
        ASSERT_TRUE(basket->Actions()->IsOutputting(gxActionsInterface::gx_output_virtual_camera));
    }

    fs::path fDir;
    std::unique_ptr<SyncApp> app;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    assets_test::FactoryRig factory;
    std::unique_ptr<gxMediaSystem> media;
    gxBasket* basket = nullptr;
    ShowRig rig{true, true};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;
    eSash* sash = nullptr;
};

TEST_F(gxSyncGlassTest, WithNoOutputRunningTheWindowSaysSoAndStaysIdle) {
    TestSyncGlass* glass = Open();
    EXPECT_FALSE(glass->Running());
    ASSERT_EQ(glass->alerts.size(), 1u);
    EXPECT_EQ(glass->alerts[0], ePatois::Lookup("p_syncglass_start_message"));
}

TEST_F(gxSyncGlassTest, OffsetsFromARunningOutputBecomeTheWindowsStatistics) {
    StartCamera();
    TestSyncGlass* glass = Open();
    EXPECT_TRUE(glass->alerts.empty());
    ASSERT_TRUE(glass->Running());

    const struct Case {
        std::vector<double> offsets;
        int last, largest, mean, count, deviation;
    } cases[] = {
        {{12.7}, 12, 12, 12, 1, 0},   {{10, -30}, -30, -30, -10, 2, 20}, {{4.6, -4.2}, -4, -4, 0, 2, 4},
        {{-4.2, 4.6}, 4, 4, 0, 2, 4}, {{5, 9, -3, 1}, 1, 9, 3, 4, 4},
    };
    for (const Case& c : cases) {
        // A new start clears the statistics.
        glass->stop();
        glass->start();
        ASSERT_TRUE(glass->Running());
        for (double d : c.offsets) {
            zRecord message;
            message.SetDouble("diff_ms", d);
            EXPECT_TRUE(glass->handle_Default(gxSyncGlass::kMeasurement, &message, nullptr, nullptr));
        }
        EXPECT_EQ(Shown("gx_sync_last"), c.last);
        EXPECT_EQ(Shown("gx_sync_max"), c.largest);
        EXPECT_EQ(Shown("gx_sync_avg"), c.mean);
        EXPECT_EQ(Shown("gx_sync_count"), c.count);
        EXPECT_EQ(Shown("gx_sync_stddev"), c.deviation);
    }
    // {5, 9, -3, 1}: mean 3, population deviation sqrt(20) = 4.47.
    EXPECT_NEAR(glass->StandardDeviation(), 4.4721, 1e-3);
    zRecord other;
    EXPECT_FALSE(glass->handle_Default(z4CC("othr"), &other, nullptr, nullptr));
    EXPECT_EQ(glass->Count(), 4);
}

} // namespace
