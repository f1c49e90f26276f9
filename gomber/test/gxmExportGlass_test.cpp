// The output controls panel in a window built from its description, over a
// real document, its action layer and an output session on a program display:
// a virtual camera started and stopped from the panel and read back from its
// shared-memory channel, the statistics line, stream errors, reconnect passes
// whose starts really fail, the output menus and the live-event automation
// against a scripted video service.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "eDialog.h"
#include "eFlow.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eView.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxMediaSystem.h"
#include "gxOutputErrors.h"
#include "gxVidmoorAPIStructure.h"
#include "gxmExportGlass.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "roBufferGroup.h"
#include "roTestRenderers.h"
#include "asset_test_support.h"
#include "vcfMediaRecords.h"
#include "vcfSharedMemory.h"
#include "zBoot.h"
#include "zThread.h"
#include "zXML.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
constexpr const char* kCameraPreset = "Panel Test Camera";
constexpr unsigned kAlt = z4CC("alt.");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kColour = z4CC("colr");

class PanelBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gPanelBootEnv = testing::AddGlobalTestEnvironment(new PanelBootEnv);

std::vector<uint8_t> channel_bytes(int index) {
    const std::string name = std::string("/") + vcf::ChannelNames::Instance().Name(index);
    std::vector<uint8_t> bytes;
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return bytes;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (at != MAP_FAILED) {
            bytes.assign(static_cast<uint8_t*>(at), static_cast<uint8_t*>(at) + st.st_size);
            munmap(at, static_cast<size_t>(st.st_size));
        }
    }
    close(fd);
    return bytes;
}

zRecord camera_preset() {
    zRecord media("movie");
    media.SetCString("format", "Virtual Camera");
    media.SetCString("output_system", "virtual-capture");
    auto* v = new zRecord("track");
    v->SetInt32(kMoType, static_cast<int>(kMoVideo));
    v->SetInt32(kMoWidth, 16);
    v->SetInt32(kMoHeight, 4);
    v->SetBool(kMoEnabled, true);
    media.AddChild(v);
    auto* a = new zRecord("track");
    a->SetInt32(kMoType, static_cast<int>(kMoAudio));
    a->SetBool(kMoEnabled, true);
    a->SetBool("output_shared_memory", false);
    media.AddChild(a);
    return media;
}

zRecord* output_record(int type, const char* preset, const char* name) {
    auto* r = new zRecord("output");
    moOutputAccessor a(r);
    a.SetOutputType(type);
    a.SetOutputEnabled(true);
    a.SetPresetName(preset);
    a.SetOutputDisplayGroupName("Panel");
    a.SetOutputDisplayName(name);
    return r;
}

class PanelApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    eWindowManager* window_manager() const override { return windows; }
    ePhoenix* GetPhoenix() override { return store; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    TestWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
};

struct Alert {
    int what;
    std::string message, informative, button3;
};

// The panel with its alerts, its commands and its clock seen by the test.
class TestPanel : public gxmExportGlass {
public:
    using gxmExportGlass::gxmExportGlass;
    int alert(eDialogOptions& options) override {
        alerts.push_back({static_cast<int>(options.what), options.message.Str() ? options.message.Str() : "",
                          options.informative.Str() ? options.informative.Str() : "",
                          options.button3.Str() ? options.button3.Str() : ""});
        return 0;
    }
    void trigger(const char* command) override {
        triggered.emplace_back(command);
        HandleCommand(command);
    }
    void open_output_settings() override { ++settingsOpened; }
    long long now_microseconds() override { return now; }
    bool virtual_camera_installed() override { return cameraInstalled; }
    void open_path(const char* path) override { opened.emplace_back(path ? path : ""); }
    bool cameraInstalled = true;
    std::vector<std::string> opened;
    std::vector<Alert> alerts;
    std::vector<std::string> triggered;
    int settingsOpened = 0;
    long long now = 10000000;
};

// A video service scripted by the test: events by id with a status, a
// sign-in flag and the status the next GetLastStatus answers.
class ScriptedService : public gxmLiveEventService {
public:
    bool IsLoggedIn() override { return loggedIn; }
    bool GetEventForID(const char* id, zRecord& out) override {
        auto it = events.find(id ? id : "");
        if (it == events.end()) return false;
        // The record as the service's client caches it.
        gxVidmoorEventRec_v3 event(&out);
        event.SetEventID(it->first.c_str());
        event.SetTitle(it->second.first.c_str());
        event.SetEventStatus(it->second.second.c_str());
        return true;
    }
    void StartLiveEvent(const char* id) override { started.emplace_back(id); }
    void StopLiveEvent(const char* id) override { stopped.emplace_back(id); }
    void GetLastStatus(zString& out, bool clear) override {
        out = lastStatus.c_str();
        if (clear) lastStatus.clear();
    }
    void ReloadEvent() override { ++reloads; }
    void SetGlassSettings(const zRecord& output) override { glassEvent = output.AsCString("event_id", ""); }
    void GetGlassSettings(zRecord& output) override { output.SetCString("event_id", glassEvent.c_str()); }
    bool FullyConfigured(const zRecord& output) override { return output.AsBool("configured", true); }

    bool loggedIn = false;
    std::map<std::string, std::pair<std::string, std::string>> events;
    std::vector<std::string> started, stopped;
    std::string lastStatus;
    std::string glassEvent;
    int reloads = 0;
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

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class gxmExportGlassTest : public testing::Test {
protected:
    void SetUp() override {
        static const std::string suffix = "-halvane-panel-test-" + std::to_string(::getpid());
        vcf::ChannelNames::Instance().SetSuffix(suffix.c_str());
        char tmpl[] = "/tmp/gxmexportglass_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        ASSERT_TRUE(fs::exists(kAppResources / "output_controls_gui.xml"))
            << "the application's resources are not built";
        gxEncoderPresets::Shutdown();
        app = std::make_unique<PanelApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        app->windows = wm.get();
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        for (const char* kind : {"eButton", "eStaticText"})
            store.RegisterView(kind, eView::Factory);
        app->store = &store;
        ASSERT_EQ(gxEncoderPresets::Default()->CreateNewPreset(kCameraPreset, camera_preset()), 0);

        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
        group->Release();
        media = std::make_unique<gxMediaSystem>(nullptr, nullptr, 0);
        basket = new gxBasket(*app->Purse(), *media, doc, *app, *app, nullptr);

        rig.layer({1, 2});
        display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr,
                          nullptr, 0);
        display.StartTicking(4, "video ticker", false);
        basket->Actions()->SetDisplay(&display);
        basket->Actions()->SetAppFunctions(app.get());
        OpenPanel();
    }
    void TearDown() override {
        zRecord error;
        for (auto type :
             {gxActionsInterface::gx_output_virtual_camera, gxActionsInterface::gx_output_broadcast})
            if (basket->Actions()->IsOutputting(type))
                basket->Actions()->StopOutputting(type, error, nullptr);
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        basket->Release();
        display.StopTicking();
        gxEncoderPresets::Shutdown();
        wm.reset();
        app.reset();
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }
    void OpenPanel() {
        const std::string xml = read_text(kAppResources / "output_controls_gui.xml");
        const size_t open = xml.find("<eFlow name=\"gxm_output_controls\"");
        const size_t end = xml.rfind("</gui>");
        ASSERT_NE(open, std::string::npos);
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='640' height='120'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        ASSERT_EQ(store.NewGUIFromXML(app->Purse(), xml.substr(open, end - open).c_str(), &top), 0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        panel = new TestPanel(*basket, nullptr);
        window->EmbedGlass(panel);
        wm->Drain();
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    std::string Title(const char* name) {
        eView* v = View(name);
        return v ? v->AsCString(kTitle, "") : "<none>";
    }
    bool Alt(const char* name) { return View(name) && View(name)->AsBool(kAlt, false); }
    bool DrainUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (wm->Drain() > 0) continue;
            if (std::chrono::steady_clock::now() > deadline) return false;
            zThread::MicroSleep(1000);
        }
        return true;
    }
    // Waits until nothing of the action layer is starting and every message is in.
    void Settle() {
        DrainUntil([&] { return !basket->Actions()->IsStartingAnything(); });
        zThread::MicroSleep(20000);
        wm->Drain();
    }
    void Tick(long long t) {
        mo_time_rec tick{};
        tick.tick = t;
        tick.media_time = t * 33333;
        tick.flags = kmoTickRender | kmoTickPresent;
        clock->ProduceTime(tick, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<uint8_t> video = channel_bytes(vcf::ChannelNames::kVideo);
            if (video.size() >= 196 && static_cast<int32_t>(vcf::GetU32(video.data() + 192)) >= t) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    unsigned Add(zRecord* output) {
        zRecord list;
        doc->GetAdvancedOutputSettings(list);
        list.AddChild(output);
        doc->SetAdvancedOutputSettings(list);
        zRecord stored;
        doc->GetAdvancedOutputSettings(stored);
        return moOutputAccessor(stored.Child(stored.ChildCount() - 1)).OutputUniqueID();
    }
    gxActions& Actions() { return *basket->Actions(); }
    void SetPreset(unsigned id, const char* preset) {
        zRecord list;
        doc->GetAdvancedOutputSettings(list);
        for (zRecord* child : list.ChildList())
            if (moOutputAccessor(child).OutputUniqueID() == id) moOutputAccessor(child).SetPresetName(preset);
        doc->SetAdvancedOutputSettings(list);
    }

    fs::path fDir;
    std::unique_ptr<PanelApp> app;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    assets_test::FactoryRig factory;
    gxDocument* doc = nullptr;
    std::unique_ptr<gxMediaSystem> media;
    gxBasket* basket = nullptr;
    ShowRig rig{true, true};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    TestPanel* panel = nullptr;
};

TEST_F(gxmExportGlassTest, WithoutTheVirtualCameraTheToggleSaysSoAndStartsNothing) {
    Add(output_record(4, kCameraPreset, "Camera"));
    panel->cameraInstalled = false;
    EXPECT_TRUE(panel->HandleCommand("cmd_virtualcamera_toggle"));
    Settle();
    EXPECT_FALSE(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera));
    EXPECT_FALSE(Actions().IsStartingAnything());
    EXPECT_TRUE(channel_bytes(vcf::ChannelNames::kVideo).empty()) << "no channel was made";
    ASSERT_EQ(panel->alerts.size(), 1u);
    EXPECT_EQ(panel->alerts[0].what, 0);
    EXPECT_EQ(panel->alerts[0].message, ePatois::Lookup("p_macvirtualcamera_missing"));
    EXPECT_EQ(panel->alerts[0].informative, ePatois::Lookup("p_macvirtualcamera_missing2"));
    EXPECT_TRUE(panel->opened.empty()) << "this build carries no installer";
}

TEST_F(gxmExportGlassTest, ThePanelStartsAndStopsTheVirtualCameraThroughTheOutputSession) {
    const unsigned camera = Add(output_record(4, kCameraPreset, "Camera"));
    // A 64-bit process hides the memory figure's group.
    EXPECT_FALSE(View("gxm_memory_group")->IsVisible(false));
    EXPECT_TRUE(View("gxm_cpu")->IsVisible(false));
    // No session yet: the statistics show their placeholders once.
    panel->HandleStatsDisplay();
    EXPECT_EQ(Title("gxm_cpu"), "- %");
    EXPECT_EQ(Title("gxm_memory"), "- %");
    char expected[128];
    std::snprintf(expected, sizeof expected, ePatois::Lookup("output_fps"), "-");
    EXPECT_EQ(Title("gxm_fps"), expected);
    View("gxm_cpu")->SetCString(kTitle, "untouched");
    panel->now += 1000000;
    panel->HandleStatsDisplay();
    EXPECT_EQ(Title("gxm_cpu"), "untouched");

    EXPECT_TRUE(panel->HandleCommand("cmd_virtualcamera_toggle"));
    ASSERT_TRUE(DrainUntil([&] {
        return Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera) &&
               !Actions().IsStartingAnything();
    }));
    Settle();
    EXPECT_TRUE(panel->alerts.empty());
    EXPECT_FALSE(View("gxm_recording_led")->IsVisible(false)) << "the camera is no recording";
    EXPECT_FALSE(Alt("wb_save_to_disk"));
    EXPECT_FALSE(Alt("wb_broadcast"));
    EXPECT_STREQ(View("gxm_k_button")->AsCString(z4CC("icon"), ""), "k_stop") << "the camera's button is lit";
    Tick(1);
    Tick(2);
    const std::vector<uint8_t> video = channel_bytes(vcf::ChannelNames::kVideo);
    ASSERT_GE(video.size(), 196u);
    EXPECT_EQ(static_cast<int32_t>(vcf::GetU32(video.data() + 192)), 2)
        << "frames reached the camera's channel";
    EXPECT_TRUE(panel->IsDoingAnyOutput());

    // Statistics now come from the session: the load texts replace the placeholders.
    panel->now += 1000000;
    panel->HandleStatsDisplay();
    EXPECT_NE(Title("gxm_cpu"), "untouched");
    EXPECT_EQ(Title("gxm_cpu").back(), '%');
    EXPECT_NE(Title("gxm_cpu"), "- %");
    View("gxm_cpu")->SetCString(kTitle, "untouched");
    panel->now += 500000;
    panel->HandleStatsDisplay();
    EXPECT_EQ(Title("gxm_cpu"), "untouched") << "less than a second after the last update";

    EXPECT_TRUE(panel->HandleCommand("cmd_virtualcamera_toggle"));
    EXPECT_FALSE(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera));
    Settle();
    EXPECT_STREQ(View("gxm_k_button")->AsCString(z4CC("icon"), ""), "k_start")
        << "the stopped camera's button";
    EXPECT_TRUE(channel_bytes(vcf::ChannelNames::kVideo).empty()) << "the stop removed the channel";
    EXPECT_FALSE(panel->IsDoingAnyOutput());
    EXPECT_FALSE(panel->isOutputInReconnectList(camera));
}

TEST_F(gxmExportGlassTest, AStreamErrorStopsAnOutputThatCannotReconnectAndShowsItsError) {
    const unsigned camera = Add(output_record(4, kCameraPreset, "Camera"));
    zRecord error;
    moOutputAccessor none;
    // Without a running output a stream error is ignored.
    zRecord early;
    early.SetInt32("error", -1);
    early.SetInt32("network_unique_id", static_cast<int>(camera));
    panel->handle_Default(gxmExportGlass::kStreamError, &early, nullptr, nullptr);
    EXPECT_TRUE(panel->alerts.empty());

    const struct Case {
        int code;
        const char* key; // the id the error names
        bool edit;
    } cases[] = {
        {-1, "network_unique_id", true},
        {-1, "file_unique_id", true},
        {gxmExportGlass::kVirtualCameraWriterError, "network_unique_id", false},
        {-1, "", true}, // an error naming no output stops everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        panel->alerts.clear();
        panel->HandleCommand("cmd_virtualcamera_toggle");
        ASSERT_TRUE(DrainUntil([&] {
            return Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera) &&
                   !Actions().IsStartingAnything();
        }));
        Settle();
        zRecord message;
        message.SetInt32("error", c.code);
        if (*c.key) message.SetInt32(c.key, static_cast<int>(camera));
        panel->handle_Default(gxmExportGlass::kStreamError, &message, nullptr, nullptr);
        EXPECT_FALSE(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera));
        EXPECT_FALSE(panel->isOutputInReconnectList(camera)) << "the camera's writer does not reconnect";
        EXPECT_TRUE(panel->AlertsEnabled());
        ASSERT_EQ(panel->alerts.size(), 1u);
        zRecord shown;
        gxOutputErrors::FillErrorRecordForCode(c.code, shown);
        EXPECT_EQ(panel->alerts[0].what, gxmExportGlass::kOutputErrorAlert);
        EXPECT_EQ(panel->alerts[0].message, shown.AsCString("first_error", ""));
        EXPECT_EQ(panel->alerts[0].button3, c.edit ? "edit" : "");
        wm->Drain();
    }

    // The same failure reported again once its output stopped (while another
    // output runs on) changes nothing and tells nothing more.
    panel->alerts.clear();
    panel->stop_or_reconnect_output(-1, camera);
    EXPECT_TRUE(panel->alerts.empty()) << "a second report of a stopped output's failure showed an alert";
    EXPECT_FALSE(panel->isOutputInReconnectList(camera));
}

TEST_F(gxmExportGlassTest, ReconnectPassesRetryAFailingOutputOncePerSecondUpToTheMaximum) {
    // A broadcast whose preset does not exist: every start really fails with 'gxOE'.
    const unsigned id = Add(output_record(2, "no such preset", "Lost"));
    struct Case {
        int maximum;
        int passes;
        int expectedAttempts;
        bool stillWaiting;
    } cases[] = {{3, 5, 3, false}, {0, 5, 5, true}, {-1, 4, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        app->ApplicationInfo()->SetInt32("maxReconnectCount", c.maximum);
        panel->addOutputToReconnectList(id);
        panel->addOutputToReconnectList(id); // one entry, its attempts kept
        zList<unsigned> ids;
        panel->ReconnectIDs(ids);
        EXPECT_EQ(ids.Count(), 1u);
        panel->update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
        EXPECT_TRUE(Alt("wb_broadcast")) << "a waiting output shows the broadcast as on";
        EXPECT_FALSE(window->LiveResize()) << "and windows do not resize live meanwhile";
        const int before = panel->InProgressCount();
        for (int pass = 0; pass < c.passes; ++pass) {
            panel->now += 1000000;
            panel->HandleReconnect();
            // Half a second later nothing is retried, whatever the answer.
            panel->now += 500000;
            const int started = panel->InProgressCount();
            Settle();
            panel->HandleReconnect();
            EXPECT_EQ(panel->InProgressCount(), started);
            zList<unsigned> waiting;
            panel->InProgressIDs(waiting);
            EXPECT_EQ(waiting.Count(), 0u) << "each failed attempt left the in-progress list";
            panel->now -= 500000;
        }
        EXPECT_EQ(panel->InProgressCount() - before, c.expectedAttempts);
        EXPECT_EQ(panel->isOutputInReconnectList(id), c.stillWaiting);
        if (c.stillWaiting) {
            EXPECT_TRUE(panel->alerts.empty()) << "failed reconnect attempts show nothing";
        } else {
            // Once the attempts are used up the output stays stopped, and the
            // operator sees why: the failure of the last attempt.
            ASSERT_EQ(panel->alerts.size(), 1u);
            zRecord expected;
            gxOutputErrors::FillErrorRecordForCode(-1029, expected);
            EXPECT_EQ(panel->alerts[0].what, gxmExportGlass::kOutputErrorAlert);
            EXPECT_EQ(panel->alerts[0].message, expected.AsCString("first_error", ""));
            EXPECT_EQ(panel->alerts[0].button3, "edit");
            panel->alerts.clear();
        }
        panel->update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
        EXPECT_EQ(Alt("wb_broadcast"), c.stillWaiting);
        EXPECT_EQ(window->LiveResize(), !c.stillWaiting);
        // The operator's toggle of a waiting output cancels the reconnect and starts nothing.
        if (c.stillWaiting) {
            panel->HandleCommand(("cmd_broadcast_toggle_" + std::to_string(id)).c_str());
            EXPECT_FALSE(panel->isOutputInReconnectList(id));
            EXPECT_FALSE(Actions().IsStartingAnything());
            EXPECT_FALSE(Alt("wb_broadcast"));
        }
        panel->now += 5000000;
    }
}

// A lost connection is reported by each of its streams with every sample
// until the stop lands; those reports reach the panel also while the output
// waits to reconnect and while an attempt runs. They are one loss: the
// attempts still run up to the maximum, each failure stays silent, and only
// the last shows its alert, once.
TEST_F(gxmExportGlassTest, ALostOutputsFurtherStreamErrorsLeaveItsReconnectAttemptsAlone) {
    const unsigned camera = Add(output_record(4, kCameraPreset, "Camera"));
    panel->HandleCommand("cmd_virtualcamera_toggle");
    ASSERT_TRUE(DrainUntil([&] {
        return Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera) &&
               !Actions().IsStartingAnything();
    }));
    Settle();
    // A broadcast whose every start really fails with 'gxOE'.
    const unsigned lost = Add(output_record(2, "no such preset", "Lost"));
    app->ApplicationInfo()->SetInt32("maxReconnectCount", 3);
    panel->addOutputToReconnectList(lost);
    auto echo = [&] {
        zRecord message;
        message.SetInt32("error", -1301);
        message.SetInt32("network_unique_id", static_cast<int>(lost));
        panel->handle_Default(gxmExportGlass::kStreamError, &message, nullptr, nullptr);
    };
    const int before = panel->InProgressCount();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        echo(); // while waiting
        panel->now += 1000000;
        panel->HandleReconnect();
        EXPECT_EQ(panel->InProgressCount() - before, attempt);
        echo(); // while the attempt runs, before its answer is in
        zList<unsigned> running;
        panel->InProgressIDs(running);
        EXPECT_EQ(running.Count(), 1u) << "the attempt lost its in-progress mark";
        Settle();
        EXPECT_TRUE(panel->alerts.empty()) << "a failed attempt showed an alert";
        EXPECT_TRUE(panel->isOutputInReconnectList(lost));
    }
    panel->now += 1000000;
    panel->HandleReconnect();
    EXPECT_EQ(panel->InProgressCount() - before, 3) << "more attempts than the maximum";
    EXPECT_FALSE(panel->isOutputInReconnectList(lost));
    echo(); // after the output was given up
    Settle();
    ASSERT_EQ(panel->alerts.size(), 1u) << "the given-up output's alert is shown once";
    zRecord expected;
    gxOutputErrors::FillErrorRecordForCode(-1029, expected);
    EXPECT_EQ(panel->alerts[0].message, expected.AsCString("first_error", ""));
    EXPECT_TRUE(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera))
        << "another output's loss stopped the camera";
    EXPECT_FALSE(panel->isOutputInReconnectList(camera));
}

// On a busy machine a start may answer only after its output's stream was
// lost and the output put to wait for a reconnect, also behind the first
// attempt. That late answer is not the attempt's: the wait goes on, each
// attempt's own failure stays silent, and only the last one shows.
TEST_F(gxmExportGlassTest, AStartsLateAnswerLeavesTheWaitToReconnectAlone) {
    const unsigned camera = Add(output_record(4, kCameraPreset, "Camera"));
    app->ApplicationInfo()->SetInt32("maxReconnectCount", 3);
    const struct Case {
        const char* name;
        bool attemptFirst;
    } cases[] = {{"read before the first pass", false}, {"read behind the first attempt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->alerts.clear();
        SetPreset(camera, kCameraPreset);
        EXPECT_TRUE(panel->HandleCommand("cmd_virtualcamera_toggle"));
        // The start has answered, but the answer waits unread.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera) &&
                 !Actions().IsStartingAnything()) &&
               std::chrono::steady_clock::now() < deadline)
            zThread::MicroSleep(1000);
        ASSERT_FALSE(Actions().IsStartingAnything()) << "the camera's start did not end";
        // Lost meanwhile: stopped and waiting; from now on its starts fail.
        zRecord found, error;
        ASSERT_TRUE(Actions().OutputForUniqueID(found, static_cast<int>(camera)));
        moOutputAccessor output(&found);
        Actions().StopOutputting(output, error, nullptr);
        panel->addOutputToReconnectList(camera);
        SetPreset(camera, "no such preset");
        if (c.attemptFirst) {
            panel->now += 1000000;
            panel->HandleReconnect();
        }
        Settle();
        EXPECT_TRUE(panel->isOutputInReconnectList(camera)) << "the first start's late answer ended the wait";
        EXPECT_TRUE(panel->alerts.empty()) << "a failed attempt showed an alert";
        for (int pass = 0; pass < 4; ++pass) {
            panel->now += 1000000;
            panel->HandleReconnect();
            Settle();
        }
        EXPECT_FALSE(panel->isOutputInReconnectList(camera));
        ASSERT_EQ(panel->alerts.size(), 1u) << "the given-up output's alert is shown once";
        zRecord expected;
        gxOutputErrors::FillErrorRecordForCode(-1029, expected);
        EXPECT_EQ(panel->alerts[0].message, expected.AsCString("first_error", ""));
        EXPECT_FALSE(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera));
        panel->now += 5000000;
    }
}

TEST_F(gxmExportGlassTest, TheBroadcastButtonEndsAWaitToReconnectAndStartsNothing) {
    // Starts of this broadcast fail: a start the button makes shows its alert.
    const unsigned lost = Add(output_record(2, "no such preset", "Lost"));
    app->ApplicationInfo()->SetInt32("maxReconnectCount", 0);
    for (const bool attempting : {false, true}) {
        SCOPED_TRACE(attempting ? "an attempt under way" : "waiting for the next pass");
        panel->alerts.clear();
        panel->addOutputToReconnectList(lost);
        if (attempting) {
            panel->now += 2000000;
            panel->HandleReconnect();
            zList<unsigned> running;
            panel->InProgressIDs(running);
            ASSERT_EQ(running.Count(), 1u);
        }
        const int attempts = panel->InProgressCount();
        EXPECT_TRUE(panel->HandleCommand("cmd_broadcast_toggle"));
        EXPECT_FALSE(panel->isOutputInReconnectList(lost));
        EXPECT_FALSE(panel->isAnyOutputReconnecting());
        Settle();
        zList<unsigned> running;
        panel->InProgressIDs(running);
        EXPECT_EQ(running.Count(), 0u) << "the attempt's answer did not end it";
        // Later passes try nothing again, and nothing was started by the button.
        panel->now += 2000000;
        panel->HandleReconnect();
        EXPECT_EQ(panel->InProgressCount(), attempts);
        Settle();
        EXPECT_TRUE(panel->alerts.empty())
            << "the button started the broadcast: " << panel->alerts[0].message;
        EXPECT_FALSE(Actions().IsOutputting(gxActionsInterface::gx_output_broadcast));
    }
}

TEST_F(gxmExportGlassTest, FailedStartsShowTheirErrorUnlessTheyWereReconnectAttempts) {
    // A broadcast toggle with nothing configured opens the output settings and starts nothing.
    EXPECT_TRUE(panel->HandleCommand("cmd_broadcast_toggle"));
    EXPECT_EQ(panel->settingsOpened, 1);
    EXPECT_FALSE(Actions().IsStartingAnything());

    // Starting one output from its menu item: the real failure arrives as 'gxOE'.
    const unsigned id = Add(output_record(2, "no such preset", "Lost"));
    EXPECT_TRUE(panel->HandleCommand(("cmd_broadcast_toggle_" + std::to_string(id)).c_str()));
    ASSERT_TRUE(DrainUntil([&] { return !panel->alerts.empty(); }));
    zRecord expected;
    gxOutputErrors::FillErrorRecordForCode(-1029, expected);
    EXPECT_EQ(panel->alerts[0].what, gxmExportGlass::kOutputErrorAlert);
    EXPECT_EQ(panel->alerts[0].message, expected.AsCString("first_error", ""));
    EXPECT_EQ(panel->alerts[0].button3, "edit");

    const struct Case {
        bool inProgress;
        const char* name;
        int type;
        size_t alerts;
        int what;
        const char* button3;
    } cases[] = {
        {true, "", 2, 0, 0, ""},
        {false, "", 2, 1, gxmExportGlass::kOutputErrorAlert, "edit"},
        {false, "output_sdk_error", 5, 1, gxmExportGlass::kOutputErrorAlert, ""},
        {false, "", 6, 1, gxmExportGlass::kReplayAlert, "edit"},
    };
    for (const Case& c : cases) {
        panel->alerts.clear();
        if (c.inProgress) {
            app->ApplicationInfo()->SetInt32("maxReconnectCount", 0);
            panel->addOutputToReconnectList(id);
            panel->now += 2000000;
            panel->HandleReconnect();
            Settle();
            EXPECT_TRUE(panel->alerts.empty());
            EXPECT_TRUE(panel->isOutputInReconnectList(id));
            panel->removeOutputFromReconnectList(id);
            continue;
        }
        zRecord message;
        message.SetInt32(moOutputAccessor::kUniqueIDName, static_cast<int>(id));
        message.SetInt32(moOutputAccessor::kOutputType, c.type);
        message.SetCString("first_error", "first");
        message.SetCString("second_error", "second");
        if (*c.name) message.SetCString("name", c.name);
        panel->handle_Default(gxActions::kOutputStartFailed, &message, nullptr, nullptr);
        ASSERT_EQ(panel->alerts.size(), c.alerts) << c.type;
        EXPECT_EQ(panel->alerts[0].what, c.what);
        EXPECT_EQ(panel->alerts[0].message, "first");
        EXPECT_EQ(panel->alerts[0].informative, *c.name ? "" : "second");
        EXPECT_EQ(panel->alerts[0].button3, c.button3);
    }
}

TEST_F(gxmExportGlassTest, OutputMenusShowEachOutputsStateAndTheVirtualCameraSettings) {
    const unsigned one = Add(output_record(2, kCameraPreset, "One"));
    const unsigned two = Add(output_record(2, kCameraPreset, "Two"));
    panel->addOutputToReconnectList(two);

    zRecord menu;
    eMenuRecord items(menu);
    for (int pass = 0; pass < 2; ++pass)
        panel->Menu_RebuildItem(menu, "menu_NetworkBroadcast", nullptr);
    ASSERT_EQ(items.ItemCount(), 4) << "the toggle item once, a separator and one item per broadcast";
    EXPECT_STREQ(items.Item_Command(0), "cmd_broadcast_toggle");
    EXPECT_STREQ(items.Item_Command(2), ("cmd_broadcast_toggle_" + std::to_string(one)).c_str());
    EXPECT_EQ(std::string(items.Item_Title(3)),
              std::string(ePatois::Lookup("output_stop_reconnecting")) + " Panel: Two");
    for (int i : {2, 3}) {
        zRecord* item = menu.Child(static_cast<unsigned>(i));
        panel->Menu_RebuildItem(*item, nullptr, eMenuRecord(*item).Command());
    }
    EXPECT_FALSE(items.Item_Checked(2));
    EXPECT_FALSE(items.Item_Dimmed(2));
    EXPECT_TRUE(items.Item_Checked(3)) << "a waiting output is checked";
    EXPECT_FALSE(items.Item_Dimmed(3)) << "and can be chosen to cancel its reconnect";

    // The record menu has its own toggle and no reconnect state.
    zRecord record;
    panel->Menu_RebuildItem(record, "menu_RecordToDisk", nullptr);
    EXPECT_STREQ(eMenuRecord(record).Item_Command(0), "cmd_save_to_disk_toggle");
    EXPECT_EQ(eMenuRecord(record).ItemCount(), 1);

    // Virtual camera sizes: only the stored one is checked, or only "match canvas".
    const struct Case {
        unsigned width, height;
        bool match;
        const char* checked;
    } cases[] = {{1280, 720, false, "cmd_virtualcamera_video_1280x720"},
                 {640, 480, false, "cmd_virtualcamera_video_640x480"},
                 {1280, 720, true, "cmd_virtualcamera_video_matchcanvas"}};
    for (const Case& c : cases) {
        ASSERT_EQ(app->SetVirtualCameraVideoPrefs(c.width, c.height, c.match), 0);
        for (const char* command : {"cmd_virtualcamera_video_1280x720", "cmd_virtualcamera_video_640x480",
                                    "cmd_virtualcamera_video_matchcanvas", "cmd_virtualcamera_video_bad"}) {
            zRecord item;
            eMenuRecord(item).SetChecked(true);
            panel->Menu_RebuildItem(item, nullptr, command);
            EXPECT_EQ(eMenuRecord(item).IsChecked(), std::string(command) == c.checked)
                << command << " " << c.checked;
            EXPECT_FALSE(eMenuRecord(item).IsDimmed());
        }
    }
    // The size command stores what it names.
    panel->HandleCommand("cmd_virtualcamera_video_320x240");
    unsigned width = 0, height = 0;
    bool match = true;
    ASSERT_EQ(app->GetVirtualCameraVideoPrefs(width, height, match), 0);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    EXPECT_FALSE(match);

    const struct Title {
        const char* command;
        const char* title;
        bool dimmed;
    } titles[] = {
        {"cmd_broadcast_toggle", "output_start_all", false},
        {"cmd_save_to_disk_toggle", "output_start_all", false},
        {"cmd_virtualcamera_toggle", "output_start_one", false},
        {"cmd_activate_replay", "menu_ActivateReplay", false},
        {"cmd_create_replay_shot", nullptr, true},
        {"cmd_replay_mark_in", nullptr, true},
        {"cmd_replay_settings", nullptr, false},
        {"cmd_stop_export", nullptr, true},
    };
    for (const Title& t : titles) {
        zRecord item;
        eMenuRecord(item).SetTitle("before");
        eMenuRecord(item).SetDimmed(!t.dimmed);
        panel->Menu_RebuildItem(item, nullptr, t.command);
        EXPECT_STREQ(eMenuRecord(item).Title(), t.title ? ePatois::Lookup(t.title) : "before") << t.command;
        EXPECT_EQ(eMenuRecord(item).IsDimmed(), t.dimmed) << t.command;
    }
    // The encoded-preview item lists every output's preset, then "Stop".
    zRecord preview;
    panel->Menu_RebuildItem(preview, nullptr, "cmd_encoded_preview");
    EXPECT_EQ(eMenuRecord(preview).ItemCount(), 4);
    EXPECT_STREQ(eMenuRecord(preview).Item_Command(3), "cmd_encodedpreview_stop");
}

TEST(gxmExportGlassTexts, MarkInsFrameRatesDataRatesAndLoadColours) {
    const std::pair<long long, const char*> markIns[] = {
        {3723000000LL, "01:02:03"}, {0, "00:00:00"}, {59999999, "00:00:59"}, {36000000000LL, "10:00:00"}};
    for (const auto& m : markIns) {
        zString text;
        gxmExportGlass::FormatMarkIn(m.first, text);
        EXPECT_STREQ(text.Str(), m.second) << m.first;
    }
    const std::pair<float, const char*> rates[] = {{25.0f, "25"},   {29.97f, "29.97"}, {30.0f, "30"},
                                                   {0.0f, ""},      {-1.0f, ""},       {59.94f, "59.94"},
                                                   {12.5f, "12.50"}};
    for (const auto& r : rates) {
        zString text;
        gxmExportGlass::FormatFrameRate(r.first, text);
        EXPECT_STREQ(text.Str() ? text.Str() : "", r.second) << r.first;
    }
    EXPECT_EQ(gxmExportGlass::KilobitsPerSecond(500000), 4000);
    EXPECT_EQ(gxmExportGlass::KilobitsPerSecond(0), 0);
    const struct {
        float percent;
        bool cpu;
        unsigned colour;
    } colours[] = {
        {80, true, 0xFF0000FF},  {79.9f, true, 0xFF8000FF}, {70, true, 0xFF8000FF},  {60, true, 0xFFFF00FF},
        {59, true, 0x6A6A6AFF},  {90, false, 0xFF0000FF},   {80, false, 0xFF8000FF}, {65, false, 0xFFFF00FF},
        {64, false, 0x6A6A6AFF}, {85, false, 0xFF8000FF},
    };
    for (const auto& c : colours)
        EXPECT_EQ(gxmExportGlass::LoadColour(c.percent, c.cpu), c.colour) << c.percent << " " << c.cpu;
}

TEST_F(gxmExportGlassTest, LiveEventsOfMarkedOutputsStartWithTheBroadcastAndMayBeStoppedWithIt) {
    ScriptedService service;
    panel->SetLiveEventService(&service);
    service.events = {{"ev-a", {"Morning Show", "ready"}}, {"ev-b", {"Evening Show", "ready"}}};
    auto marked = [](const char* name, const char* event, bool configured) {
        zRecord* r = output_record(2, kCameraPreset, name);
        moOutputAccessor(r).SetOutputBranding("vidmoor");
        r->SetBool("start_event_upon_streaming", true);
        r->SetCString("event_id", event);
        r->SetBool("configured", configured);
        moOutputAccessor(r).SetOutputEnabled(false); // only the automation reads it; never started
        return r;
    };
    Add(marked("A", "ev-a", true));
    Add(marked("Not configured", "ev-x", false));
    Add(marked("B", "ev-b", true));
    // The broadcast that runs: one output of the broadcast kind over the camera target.
    Add(output_record(2, kCameraPreset, "Broadcast"));

    long long t = 100000;
    panel->LiveEventStep(t);
    EXPECT_EQ(panel->LiveEventState(), 0) << "no broadcast: the automation waits at its start";

    panel->HandleCommand("cmd_broadcast_toggle");
    ASSERT_TRUE(DrainUntil([&] {
        return Actions().IsOutputting(gxActionsInterface::gx_output_broadcast) &&
               !Actions().IsStartingAnything();
    }));
    Settle();
    ASSERT_TRUE(panel->alerts.empty());
    // The started message refreshed the broadcast controls.
    EXPECT_TRUE(Alt("wb_broadcast"));
    EXPECT_TRUE(View("gxm_broadcasting_led")->IsVisible(false));
    EXPECT_STREQ(View("gxm_k_button")->AsCString(z4CC("icon"), ""), "k_start")
        << "the camera's button lit by a broadcast without the camera";
    EXPECT_FALSE(window->LiveResize());

    auto step = [&](long long dt) {
        t += dt;
        panel->LiveEventStep(t);
    };
    step(5000);
    EXPECT_EQ(panel->LiveEventState(), 1) << "candidates found; waiting for the sign-in";
    step(5000);
    EXPECT_EQ(service.reloads, 0);
    service.loggedIn = true;
    step(1000);
    EXPECT_EQ(panel->LiveEventState(), 1) << "steps wait for their interval";
    step(4000);
    EXPECT_EQ(service.reloads, 1);
    EXPECT_EQ(panel->LiveEventState(), 2);
    service.lastStatus = "Done";
    step(5000);
    EXPECT_EQ(service.started, std::vector<std::string>{"ev-a"});
    EXPECT_EQ(panel->LiveEventState(), 5);
    // Stopping now would leave a pending start: the warning, and the broadcast goes on.
    panel->HandleCommand("cmd_broadcast_toggle");
    ASSERT_EQ(panel->alerts.size(), 1u);
    EXPECT_EQ(panel->alerts[0].what, gxmExportGlass::kEventStartingAlert);
    EXPECT_NE(panel->alerts[0].message.find("Morning Show"), std::string::npos);
    EXPECT_TRUE(Actions().IsOutputting(gxActionsInterface::gx_output_broadcast));
    panel->alerts.clear();

    // An error answer asks for the start again, once.
    service.lastStatus = "Error";
    step(1000);
    EXPECT_EQ(panel->LiveEventState(), 4);
    step(1000);
    step(1000);
    EXPECT_EQ(service.started, (std::vector<std::string>{"ev-a", "ev-a"}));
    service.events["ev-a"].second = "liveStarting";
    step(1000);
    EXPECT_EQ(panel->LiveEventState(), 6);
    step(1000);
    EXPECT_EQ(panel->StartedEventCount(), 1);
    // The second candidate's event is already live: recorded without a start request.
    service.events["ev-b"].second = "live";
    step(0);
    step(0);
    step(0);
    EXPECT_EQ(panel->StartedEventCount(), 2);
    EXPECT_EQ(service.started.size(), 2u);
    step(0);
    EXPECT_EQ(panel->LiveEventState(), 7);

    // Stopping the broadcast offers to stop both events; the answer stops them.
    panel->HandleCommand("cmd_broadcast_toggle");
    ASSERT_EQ(panel->alerts.size(), 1u);
    EXPECT_EQ(panel->alerts[0].what, gxmExportGlass::kStopEventsAlert);
    EXPECT_NE(panel->alerts[0].message.find("Morning Show, Evening Show"), std::string::npos);
    EXPECT_FALSE(Actions().IsOutputting(gxActionsInterface::gx_output_broadcast));
    EXPECT_FALSE(Alt("wb_broadcast"));
    EXPECT_FALSE(View("gxm_broadcasting_led")->IsVisible(false));
    EXPECT_STREQ(View("gxm_k_button")->AsCString(z4CC("icon"), ""), "k_start");
    EXPECT_TRUE(window->LiveResize());
    panel->WindowModalAlert_Response(gxmExportGlass::kStopEventsAlert, 1, false);
    EXPECT_EQ(service.stopped, (std::vector<std::string>{"ev-a", "ev-b"}));
    EXPECT_EQ(panel->StartedEventCount(), 0);
    step(5000);
    EXPECT_EQ(panel->LiveEventState(), 0);
}

} // namespace

namespace {

TEST_F(gxmExportGlassTest, ClosingWhileOutputtingAsksAndStopsEverythingOnTheFirstButton) {
    Add(output_record(4, kCameraPreset, "Camera"));
    // Nothing runs: no question.
    panel->State_CloseRequest();
    EXPECT_TRUE(panel->alerts.empty());

    panel->HandleCommand("cmd_virtualcamera_toggle");
    ASSERT_TRUE(DrainUntil([&] {
        return Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera) &&
               !Actions().IsStartingAnything();
    }));
    Settle();
    panel->State_CloseRequest();
    ASSERT_EQ(panel->alerts.size(), 1u);
    EXPECT_EQ(panel->alerts[0].what, gxmExportGlass::kCloseAlert);
    EXPECT_EQ(panel->alerts[0].message, "app_ask_close_broadcast");
    // Cancel keeps the output running.
    panel->WindowModalAlert_Response(gxmExportGlass::kCloseAlert, 2, false);
    EXPECT_TRUE(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera));
    panel->WindowModalAlert_Response(gxmExportGlass::kCloseAlert, 1, false);
    EXPECT_FALSE(Actions().IsOutputting(gxActionsInterface::gx_output_virtual_camera));
    EXPECT_FALSE(panel->IsDoingAnyOutput());
}

TEST_F(gxmExportGlassTest, VirtualCameraAudioAndMicrophoneCommandsFlipTheirPreference) {
    const struct Case {
        const char* command;
        bool microphone;
        size_t alerts;
    } cases[] = {{"cmd_virtualcamera_audio_toggle", false, 0}, {"cmd_virtualmicrophone_toggle", true, 1}};
    for (const Case& c : cases) {
        for (int flip = 0; flip < 2; ++flip) {
            bool audio = false, microphone = false;
            ASSERT_EQ(app->GetVirtualCameraAudioPrefs(&audio, &microphone), 0);
            const bool before = c.microphone ? microphone : audio;
            const bool other = c.microphone ? audio : microphone;
            panel->alerts.clear();
            EXPECT_TRUE(panel->HandleCommand(c.command));
            ASSERT_EQ(app->GetVirtualCameraAudioPrefs(&audio, &microphone), 0);
            EXPECT_EQ(c.microphone ? microphone : audio, !before) << c.command;
            EXPECT_EQ(c.microphone ? audio : microphone, other) << c.command << ": the other flag stays";
            ASSERT_EQ(panel->alerts.size(), c.alerts);
            if (c.alerts) EXPECT_EQ(panel->alerts[0].message, ePatois::Lookup("p_restart_to_apply_change"));
            // The menu item shows the stored flag.
            zRecord item;
            panel->Menu_RebuildItem(item, nullptr, c.command);
            EXPECT_EQ(eMenuRecord(item).IsChecked(), !before);
        }
    }
}

} // namespace

namespace {

TEST_F(gxmExportGlassTest, TheBroadcastControlIsRedrawnEveryHalfSecondFromTheLastControlRefresh) {
    auto mark = [&] { View("wb_broadcast")->SetBool(kAlt, true); };
    mark();
    panel->Ticker_Tick(1000);
    EXPECT_TRUE(Alt("wb_broadcast")) << "before the first control refresh the ticker does nothing";

    panel->update_broadcast_recording_icons(gxActionsInterface::gx_output_broadcast);
    mark();
    const struct Step {
        long long t;
        bool redrawn;
    } steps[] = {{5000, false}, {5499, false}, {5500, true}, {5999, false}, {6000, true}};
    for (const Step& s : steps) {
        panel->Ticker_Tick(s.t);
        EXPECT_EQ(Alt("wb_broadcast"), !s.redrawn) << s.t;
        mark();
    }
    // A refresh restarts the period.
    panel->update_broadcast_recording_icons(gxActionsInterface::gx_output_disk);
    mark();
    panel->Ticker_Tick(6200);
    panel->Ticker_Tick(6500);
    EXPECT_TRUE(Alt("wb_broadcast")) << "300 ms after the restart";
    panel->Ticker_Tick(6700);
    EXPECT_FALSE(Alt("wb_broadcast"));
}

} // namespace
