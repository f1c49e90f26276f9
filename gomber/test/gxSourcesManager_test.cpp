// The sources manager with real source plug-ins loaded from a plug-ins
// folder, the application's preference file as the configuration store, and
// the render engine's renderer factory making the sources' shim renderers.
#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bBeam.h"
#include "bPrefs.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxAssetManager.h"
#include "gxAssetManagerDocuments.h"
#include "gxBasket.h"
#include "gxMethodsForSourcePlugin.h"
#include "gxSourcesIterator.h"
#include "gxSourcesManager.h"
#include "gxSourceWireLegacyGlass.h"
#include "gxSourcesManagerLinks.h"
#include "gxSourcesShimMold.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRenderer2.h"
#include "roRendererFactory.h"
#include "roRendererFactory2.h"
#include "roSourceShimRenderer.h"
#include "roTheater.h"
#include "roXIAudioLiveDelay.h"
#include "roXIRendererFactoryPrecedence.h"
#include "zIDGenerator.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zTable.h"
#include "zVariable.h"
#include "zXML.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
const fs::path kPlugins = fs::path(HALVANE_BINARY_DIR) / "gomber_source_test_plugins";

class TestApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    int OpenDocumentWindow(gxBasket*) override { return 0; }
};

// A loaded test plug-in, reached by the path it was loaded from.
class Plugin {
public:
    explicit Plugin(const fs::path& code) : fHandle(dlopen(code.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~Plugin() {
        if (fHandle) dlclose(fHandle);
    }
    bool Loaded() const { return fHandle != nullptr; }
    std::string Log() {
        auto log = reinterpret_cast<const char* (*)()>(dlsym(fHandle, "test_source_plugin_log"));
        return log ? log() : "<no log>";
    }
    void Announce(const char* id, bool video, bool audio, int port, bool onOwnThread) {
        auto announce = reinterpret_cast<void (*)(const char*, int, int, int, int)>(
            dlsym(fHandle, "test_source_plugin_announce"));
        ASSERT_NE(announce, nullptr);
        announce(id, video, audio, port, onOwnThread);
    }
    void Flow(const char* id, int state, bool onOwnThread) {
        auto flow =
            reinterpret_cast<void (*)(const char*, int, int)>(dlsym(fHandle, "test_source_plugin_flow"));
        ASSERT_NE(flow, nullptr);
        flow(id, state, onOwnThread);
    }

private:
    void* fHandle;
};

// Takes the application's messages off the main-thread queue as the
// application's handler does: source messages go to the manager.
class Forwarder : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        if (what == gxMethodsForSourcePlugin::kSourceMessage && manager && message)
            manager->ObserverEventReceived(*message);
    }
    gxSourcesManager* manager = nullptr;
};

std::vector<std::string> flows;
void record_flow(const char* id, ro_flow_state state, void* user) {
    flows.push_back(std::string(static_cast<const char*>(user)) + ":" + id + "=" + std::to_string(state));
}

class SourcesManagerTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxsources_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        ASSERT_TRUE(fs::exists(kResources / "halvane.xml")) << "the application's resources are not built";
        ASSERT_TRUE(fs::exists(kPlugins / "Cameras.so")) << "the test plug-ins are not built";
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        for (const ro_event_key_name& key : kRoEventKeyNames)
            zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
        bBeam::RegisterKeyNames();
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(kResources.c_str(), (fDir / "PlugIns").c_str());
        fSources = fDir / "Sources";
        fs::create_directories(fSources);
        app = std::make_unique<TestApp>();
        handler = std::make_unique<zObserverHandler>("sources test");
        handler->AddObserver(&forwarder);
        flows.clear();
    }
    void TearDown() override {
        manager.reset();
        handler->RemoveObserver(forwarder.ObserverID());
        handler.reset();
        app.reset();
        unsetenv("HalvaneLoadTickmere");
        fs::remove_all(fDir);
    }

    // A fresh copy of a built plug-in, so every test starts from a plug-in
    // that has not been loaded before.
    fs::path add_plugin(const char* built, const char* as = nullptr) {
        fs::path target = fSources / (std::string(as ? as : built) + ".so");
        fs::copy_file(kPlugins / (std::string(built) + ".so"), target);
        return target;
    }
    // A bundle folder with the plug-in's code in it.
    fs::path add_bundle(const char* built, const char* name) {
        fs::path bundle = fSources / (std::string(name) + ".bundle");
        fs::create_directories(bundle / "Contents" / "Linux");
        fs::create_directories(bundle / "Contents" / "Resources" / "images");
        fs::copy_file(kPlugins / (std::string(built) + ".so"),
                      bundle / "Contents" / "Linux" / (std::string(name) + ".so"));
        return bundle / "Contents" / "Linux" / (std::string(name) + ".so");
    }
    void make_manager(gxSourcesManagerSDKLink* sdk = nullptr,
                      gxSourcesManagerDocumentLink* documents = nullptr,
                      const char* legacy = "source_configurations.xml") {
        manager =
            std::make_unique<gxSourcesManager>(app.get(), app->GetRendererFactory(), legacy, sdk, documents);
        forwarder.manager = manager.get();
    }
    void load(const zRecord& settings = zRecord(), ePurse* purse = nullptr) {
        manager->LoadSourceRuvurer(fSources.c_str(), forwarder.ObserverID(), purse, settings);
    }
    // The application's message loop, run until the queue is empty.
    void drain() {
        while (handler->ObserveOneMessage() == 0) {
        }
    }
    std::vector<std::string> registered() {
        zList<zString> ids;
        manager->GetRegisteredSourceList(ids);
        std::vector<std::string> out;
        for (auto* e = ids.Head(); e; e = e->Next())
            out.push_back(e->Value().Str());
        return out;
    }
    std::string prefs_text() {
        std::ifstream in(fDir / "net.orvelle.halvane.xml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path legacy_file() { return fDir / "Quor Software" / "source_configurations.xml"; }
    // A new application object, which reads the preference file afresh.
    void restart_app() {
        manager.reset();
        app = std::make_unique<TestApp>();
    }

    fs::path fDir;
    fs::path fSources;
    std::unique_ptr<TestApp> app;
    std::unique_ptr<zObserverHandler> handler;
    Forwarder forwarder;
    std::unique_ptr<gxSourcesManager> manager;
};

zRecord port(int value) {
    zRecord configuration;
    configuration.SetInt32("port", value);
    return configuration;
}

ro_source_description source(const char* id, bool video, bool audio, const char* group = "Group") {
    ro_source_description out{};
    zRecord record;
    record.SetCString(kRoUniqueID, id);
    record.SetCString("localizedDisplayName", id);
    record.SetCString("localizedGroupingName", group);
    record.SetBool("hasVideo", video);
    record.SetBool("hasAudio", audio);
    gxSourcesManager::RecordToDescription(record, out);
    return out;
}

// ---- loading ----

TEST_F(SourcesManagerTest, PluginsLoadFromTheFolderAndBadOnesAreReported) {
    const fs::path cameras = add_plugin("Cameras");
    add_plugin("NoEntry");
    add_plugin("OtherLayout");
    const fs::path declines = add_plugin("Declines");
    std::ofstream(fSources / "Broken.so") << "not a library";
    std::ofstream(fSources / "ReadMe.txt") << "documents are passed over";
    // A bundle whose code does not load (the loader's words say why).
    fs::create_directories(fSources / "Garbled.bundle" / "Contents" / "Linux");
    std::ofstream(fSources / "Garbled.bundle" / "Contents" / "Linux" / "Garbled.so") << "no code";
    make_manager();
    load();

    zList<roRendererFactory2*> factories;
    manager->GetRendererFactories(factories);
    ASSERT_EQ(factories.Count(), 1u);
    EXPECT_EQ(manager->GetRendererFactoryForFactoryGUID("GUID-Cameras"), factories.First());
    EXPECT_EQ(manager->GetRendererFactoryForFactoryGUID("GUID-Declines"), nullptr);

    std::map<std::string, std::string> problems;
    for (const auto& problem : manager->PluginLoadProblems())
        problems[fs::path(problem.path).filename().string()] = problem.reason;
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems["NoEntry.so"], "it has no initialize_sources_plugin");
    EXPECT_NE(problems["OtherLayout.so"].find("contract 2"), std::string::npos) << problems["OtherLayout.so"];
    EXPECT_EQ(
        problems["Broken.so"].rfind("it does not open as a library: " + (fSources / "Broken.so").string(), 0),
        0u)
        << problems["Broken.so"];
    const std::string garbled = (fSources / "Garbled.bundle" / "Contents" / "Linux" / "Garbled.so").string();
    EXPECT_EQ(problems["Garbled.bundle"].rfind("its code did not load: " + garbled + ": ", 0), 0u)
        << problems["Garbled.bundle"];

    // The plug-in that declined ran its entry point and gave nothing.
    EXPECT_EQ(Plugin(declines).Log(), "declined ");
    // The source announced from inside the entry point is registered under the
    // factory that was kept, and its configuration is stored.
    EXPECT_EQ(registered(), std::vector<std::string>{"cam-A"});
    EXPECT_EQ(manager->factory_for_uid("cam-A"), factories.First());
    ro_factory_description description;
    ASSERT_EQ(manager->GetSourceFactoryDescription("cam-A", description), 0);
    EXPECT_STREQ(description.factoryGUID, "GUID-Cameras");
    EXPECT_EQ(manager->GetSourceFactoryDescription("nobody", description), -1);
    EXPECT_EQ(description.name[0], 0);
    zRecord stored;
    ASSERT_EQ(manager->GetPersistentConfiguration("cam-A", stored, false), 0);
    EXPECT_EQ(stored.AsInt32("port", 0), 7);
    EXPECT_FALSE(manager->ShouldPluralizeGroupName("Cameras"));
    EXPECT_TRUE(manager->ShouldPluralizeGroupName("Unknown"));

    // Shut-down releases the factory; the plug-in's code stays callable.
    Plugin plugin(cameras);
    ASSERT_TRUE(plugin.Loaded());
    manager.reset();
    EXPECT_NE(plugin.Log().find("initialized factory-gone"), std::string::npos) << plugin.Log();
}

TEST_F(SourcesManagerTest, BundlesFollowTheirSkipRulesAndBringTheirPictures) {
    struct Case {
        const char* bundle;
        bool blackmagicFlag;
        bool tickmereVariable;
        bool loads;
    } cases[] = {
        {"Inletta", false, false, true}, {"Inletta", true, false, false}, {"Tickmere", false, false, false},
        {"Tickmere", false, true, true}, {"Plain", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bundle) + (c.blackmagicFlag ? " -systemdeviceblackmagic" : "") +
                     (c.tickmereVariable ? " HalvaneLoadTickmere" : ""));
        // A folder of its own for each case: a path once loaded stays loaded.
        fSources = fDir / ("Sources" + std::to_string(&c - cases));
        fs::create_directories(fSources);
        const fs::path code = add_bundle("Cameras", c.bundle);
        if (c.tickmereVariable)
            setenv("HalvaneLoadTickmere", "", 1);
        else
            unsetenv("HalvaneLoadTickmere");
        make_manager();
        zRecord settings;
        settings.SetBool("dshow-blackmagic", c.blackmagicFlag);
        load(settings);
        zList<roRendererFactory2*> factories;
        manager->GetRendererFactories(factories);
        EXPECT_EQ(factories.Count(), c.loads ? 1u : 0u);
        EXPECT_EQ(Plugin(code).Loaded(), c.loads);
        EXPECT_TRUE(manager->PluginLoadProblems().empty());
        manager.reset();
    }

    // A loaded bundle's pictures are found by name.
    fSources = fDir / "SourcesPictured";
    fs::create_directories(fSources);
    add_bundle("Cameras", "Pictured");
    // One grey pixel.
    const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00,
        0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81,
        0x77, 0xCD, 0x72, 0xB6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(fSources / "Pictured.bundle" / "Contents" / "Resources" / "images" / "plugin_badge.png",
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    eResourcePictures pictures(eResources::Default());
    ePurse purse;
    purse.resourcePictures = &pictures;
    EXPECT_EQ(pictures.GetByURL("plugin_badge.png"), nullptr);
    make_manager();
    load(zRecord(), &purse);
    clPicture* found = pictures.GetByURL("plugin_badge.png");
    EXPECT_NE(found, nullptr);
    if (found) pictures.Return(found);
}

// ---- announcements and data flow ----

TEST_F(SourcesManagerTest, ReportsFromThePluginsThreadsWaitForTheMainThread) {
    const fs::path code = add_plugin("Cameras");
    make_manager();
    load();
    Plugin plugin(code);
    manager->RegisterFlowStateChangeFunction(record_flow, const_cast<char*>("a"));

    plugin.Announce("cam-T", true, false, 5, true);
    EXPECT_EQ(registered(), std::vector<std::string>{"cam-A"});
    drain();
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam-A", "cam-T"}));
    // On the main thread the report is handled before the call returns.
    plugin.Announce("cam-M", false, true, 6, false);
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam-A", "cam-T", "cam-M"}));
    zRecord stored;
    ASSERT_EQ(manager->GetPersistentConfiguration("cam-T", stored, false), 0);
    EXPECT_EQ(stored.AsInt32("port", 0), 5);

    ASSERT_EQ(manager->open_source("cam-T"), 0);
    plugin.Flow("cam-T", 3, true);
    EXPECT_EQ(flows, std::vector<std::string>{"a:cam-T=0"});
    drain();
    EXPECT_EQ(flows, (std::vector<std::string>{"a:cam-T=0", "a:cam-T=3"}));
    ro_flow_state state = -1;
    int count = -1;
    ASSERT_EQ(manager->GetSourceFlowState("cam-T", &state, &count), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(count, 1);
    // Flow changes of sources nobody registered reach nobody.
    plugin.Flow("ghost", 0, false);
    EXPECT_EQ(flows.size(), 2u);

    // Announcing again lists the source twice and resets it to closed.
    plugin.Announce("cam-T", true, false, 99, false);
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam-A", "cam-T", "cam-M", "cam-T"}));
    EXPECT_EQ(manager->GetSourceFlowState("cam-T", &state, &count), -1);
    EXPECT_EQ(count, 0);
    // The stored configuration was written only the first time.
    ASSERT_EQ(manager->GetPersistentConfiguration("cam-T", stored, false), 0);
    EXPECT_EQ(stored.AsInt32("port", 0), 5);
}

TEST_F(SourcesManagerTest, SourcesOpenAtTheirFactoryForTheFirstUserAndCloseForTheLast) {
    const fs::path code = add_plugin("Cameras");
    make_manager();
    load();
    Plugin plugin(code);
    plugin.Announce("cam-refuses", true, false, 1, false);
    manager->RegisterFlowStateChangeFunction(record_flow, const_cast<char*>("a"));
    manager->RegisterFlowStateChangeFunction(record_flow, const_cast<char*>("b"));
    const size_t before = plugin.Log().size();
    auto calls = [&] { return plugin.Log().substr(before); };

    EXPECT_EQ(manager->open_source("cam-A"), 0);
    EXPECT_EQ(manager->open_source("cam-A"), 0);
    manager->close_source("cam-A");
    EXPECT_EQ(calls(), "open:cam-A:7 ");
    manager->close_source("cam-A");
    EXPECT_EQ(calls(), "open:cam-A:7 close:cam-A ");
    EXPECT_EQ(flows, (std::vector<std::string>{"a:cam-A=0", "b:cam-A=0", "a:cam-A=0", "b:cam-A=0",
                                               "a:cam-A=0", "b:cam-A=0", "a:cam-A=1", "b:cam-A=1"}));
    // An unmatched close changes nothing: the next open reaches the factory.
    flows.clear();
    manager->close_source("cam-A");
    EXPECT_TRUE(flows.empty());
    EXPECT_EQ(manager->open_source("cam-A"), 0);
    EXPECT_EQ(calls(), "open:cam-A:7 close:cam-A open:cam-A:7 ");
    manager->close_source("cam-A");

    // A factory's refusal is passed on; nobody hears of it and the next open asks again.
    manager->UnregisterFlowStateChangeFunction(record_flow, const_cast<char*>("a"));
    flows.clear();
    EXPECT_EQ(manager->open_source("cam-refuses"), -5);
    EXPECT_EQ(manager->open_source("cam-refuses"), -5);
    EXPECT_TRUE(flows.empty());
    int count = -1;
    EXPECT_EQ(manager->GetSourceFlowState("cam-refuses", nullptr, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_NE(calls().find("open:cam-refuses:1 open:cam-refuses:1 "), std::string::npos);
    EXPECT_EQ(manager->open_source("never-announced"), -1);
}

// ---- shim renderers and configuration changes ----

TEST_F(SourcesManagerTest, TheRenderEngineMakesShimRenderersThroughTheMold) {
    const fs::path code = add_plugin("Cameras");
    make_manager();
    load();
    Plugin plugin(code);
    plugin.Announce("cam-V", true, false, 4, false);
    plugin.Announce("cam-silent", false, false, 0, false);
    roRendererFactory& engine = *app->GetRendererFactory();
    auto create = [&](const char* type, const char* id, zList<roRenderer*>& out) {
        zRecord description, result;
        description.SetCString("type", type);
        description.SetCString(kRoUniqueID, id);
        return engine.CreateRenderer(description, out, nullptr, nullptr, result, nullptr);
    };

    const size_t before = plugin.Log().size();
    zList<roRenderer*> renderers;
    ASSERT_EQ(create(gxSourcesManager::kAssetType, "cam-A", renderers), 0);
    ASSERT_EQ(renderers.Count(), 2u);
    EXPECT_EQ(static_cast<roSourceShimRenderer*>(renderers.First())->PluginRenderer()->GetMediaType(),
              0x6175646F); // audio first
    EXPECT_EQ(plugin.Log().substr(before), "renderer:cam-A:audo:7 renderer:cam-A:vido:7 ");

    // A configuration change goes to the factory, then to the live renderers.
    size_t mark = plugin.Log().size();
    manager->UpdateConfigurationForUniqueID(nullptr, nullptr, "cam-A", port(9));
    EXPECT_EQ(plugin.Log().substr(mark),
              "change:cam-A:9 renderer-change:cam-A:9:1 renderer-change:cam-A:9:1 ");
    for (auto* e = renderers.Head(); e; e = e->Next())
        e->Value()->Concrete_Release();
    mark = plugin.Log().size();
    manager->UpdateConfigurationForUniqueID(nullptr, nullptr, "cam-A", port(10));
    EXPECT_EQ(plugin.Log().substr(mark), "change:cam-A:10 ");

    // Video only; no media at all still counts as made; others are not ours.
    zList<roRenderer*> video, none, other, unknown;
    EXPECT_EQ(create(gxSourcesManager::kAssetType, "cam-V", video), 0);
    EXPECT_EQ(video.Count(), 1u);
    EXPECT_EQ(create(gxSourcesManager::kAssetType, "cam-silent", none), 0);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_NE(create("file", "cam-A", other), 0);
    EXPECT_NE(create(gxSourcesManager::kAssetType, "never-announced", unknown), 0);
    EXPECT_EQ(other.Count() + unknown.Count(), 0u);
    for (auto* e = video.Head(); e; e = e->Next())
        e->Value()->Concrete_Release();

    // Interfaces of a source are its factory's.
    void* probe = nullptr;
    ASSERT_EQ(manager->QueryInterfaceForUniqueID("cam-A", "TestProbe", &probe), 0);
    static_cast<xIUnknown*>(probe)->Release();
    EXPECT_EQ(manager->QueryInterfaceForUniqueID("cam-A", "NoSuchThing", &probe), -1);
    EXPECT_EQ(manager->QueryInterfaceForUniqueID("never-announced", "TestProbe", &probe), -1);
}

// ---- the configuration store in the preference file ----

TEST_F(SourcesManagerTest, ConfigurationsAreStoredInThePreferenceFileAndReadBack) {
    make_manager();
    zRecord nothing;
    EXPECT_EQ(manager->GetPersistentConfiguration("cam-1", nothing, false), -1);
    manager->SetPersistentConfiguration("cam-1", port(1), false);
    manager->SetPersistentConfiguration("cam-1", port(2), true); // already stored: nothing written
    manager->SetPersistentConfiguration("cam-2", port(3), true);
    manager->SetSourceName("cam-1", "Stage left");
    manager->SetSourceName("USB Camera #2", "Desk");
    manager->SetSourceName("Camera", "Not this one"); // no "prettyname" search hits it first

    // Another application object reads what the file holds.
    restart_app();
    make_manager();
    zRecord configuration;
    ASSERT_EQ(manager->GetPersistentConfiguration("cam-1", configuration, false), 0);
    EXPECT_EQ(configuration.AsInt32("port", 0), 1);
    ASSERT_EQ(manager->GetPersistentConfiguration("cam-2", configuration, false), 0);
    EXPECT_EQ(configuration.AsInt32("port", 0), 3);
    zString name;
    ASSERT_EQ(manager->GetSourceName("cam-1", name), 0);
    EXPECT_STREQ(name.Str(), "Stage left");
    EXPECT_EQ(manager->GetSourceName("cam-2", name), -1);
    ASSERT_EQ(manager->GetSourcePartialDeviceName("Camera", name), 0);
    EXPECT_STREQ(name.Str(), "Desk");
    EXPECT_EQ(manager->GetSourcePartialDeviceName("Microphone", name), -1);

    // Renaming kept the configuration; a rename of an unknown source holds only the two.
    zRecord entry;
    ASSERT_EQ(manager->get_configuration_for_uid("USB Camera #2", entry), 0);
    for (int n = 0; n < entry.VariableCount(); ++n) {
        const unsigned id = entry.VariableID(static_cast<unsigned>(n));
        EXPECT_TRUE(id == kRoUniqueID || id == kBePrettyName || id == zRecord::kXMLTagID) << std::hex << id;
    }
    EXPECT_EQ(entry.ChildCount(), 0);
    ASSERT_EQ(manager->get_configuration_for_uid("cam-1", entry), 0);
    ASSERT_EQ(entry.ChildCount(), 1);
    EXPECT_EQ(entry.Child(0)->AsInt32("port", 0), 1);

    // Asking with the create flag stores a bare entry once.
    zRecord untouched = port(42);
    EXPECT_EQ(manager->GetPersistentConfiguration("cam-3", untouched, true), 0);
    EXPECT_EQ(untouched.AsInt32("port", 0), 42);
    ASSERT_EQ(manager->get_configuration_for_uid("cam-3", entry), 0);
    EXPECT_EQ(entry.ChildCount(), 0);

    const std::string text = prefs_text();
    EXPECT_NE(text.find("<source_configurations>"), std::string::npos) << text;
    EXPECT_NE(text.find("<source unique_id=\"cam-1\""), std::string::npos) << text;
    EXPECT_NE(text.find("prettyname=\"Stage left\""), std::string::npos) << text;
}

TEST_F(SourcesManagerTest, TheLegacyFileIsReadUntilTheGroupHasEntries) {
    fs::create_directories(legacy_file().parent_path());
    std::ofstream(legacy_file()) << "<sources>"
                                    "<source unique_id=\"old-1\" localizedGroupingName=\"Dravelins\">"
                                    "<config port=\"11\"/></source>"
                                    "<source unique_id=\"old-2\" localizedGroupingName=\"Other\"/>"
                                    "</sources>";
    // Without a legacy name there is no legacy file.
    make_manager(nullptr, nullptr, "");
    zRecord store;
    manager->get_configuration_xml(store);
    EXPECT_EQ(store.ChildCount(), 0);

    make_manager();
    // An empty group falls back to the legacy file as well.
    app->Prefs_SetGroup(gxSourcesManager::kPrefsGroup, zRecord());
    manager->get_configuration_xml(store);
    ASSERT_EQ(store.ChildCount(), 2);
    EXPECT_STREQ(store.Child(0)->AsCString("localizedGroupingName", ""), "Dravelin");
    EXPECT_STREQ(store.Child(1)->AsCString("localizedGroupingName", ""), "Other");

    // The first write carries the legacy entries into the group.
    manager->SetPersistentConfiguration("new-1", port(1), false);
    fs::remove(legacy_file());
    restart_app();
    make_manager();
    manager->get_configuration_xml(store);
    ASSERT_EQ(store.ChildCount(), 3);
    EXPECT_STREQ(store.Child(0)->AsCString(kRoUniqueID, ""), "old-1");
    EXPECT_STREQ(store.Child(0)->AsCString("localizedGroupingName", ""), "Dravelin");
    zRecord configuration;
    ASSERT_EQ(manager->GetPersistentConfiguration("old-1", configuration, false), 0);
    EXPECT_EQ(configuration.AsInt32("port", 0), 11);

    // A damaged legacy file reads as nothing.
    restart_app();
    app->Prefs_SetGroup(gxSourcesManager::kPrefsGroup, zRecord());
    std::ofstream(legacy_file()) << "<sources><source unique_id=";
    make_manager();
    manager->get_configuration_xml(store);
    EXPECT_EQ(store.ChildCount(), 0);
}

// Hand-made sources: made through their factory, stored, restored at the
// next start and deleted by the user.
class OtherFactory : public roRendererFactory2 {
public:
    explicit OtherFactory(bool userCanAdd) : fUserCanAdd(userCanAdd) {}
    int GetDescription(ro_factory_description& out) override {
        out = {};
        out.userCanAdd = fUserCanAdd;
        return 0;
    }
    int CreateSourceConfigurationSettings(ro_source_description& out, zRecord&) override {
        out = source("x", true, false);
        return 0;
    }
    int CreateRendererFromSourceID(const char*, const zRecord&, int, roBufferGroup2&,
                                   roRenderer2**) override {
        return -1;
    }

private:
    bool fUserCanAdd;
};

TEST_F(SourcesManagerTest, HandMadeSourcesAreStoredRestoredAndDeleted) {
    const fs::path code = add_plugin("Cameras");
    make_manager();
    load();
    roRendererFactory2* cameras = manager->GetRendererFactoryForFactoryGUID("GUID-Cameras");
    ASSERT_NE(cameras, nullptr);

    zString made;
    ASSERT_EQ(manager->CreateNewSourceForFactory(cameras, made), 0);
    EXPECT_STREQ(made.Str(), "made-1");
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam-A", "made-1"}));
    bool manual = false;
    ASSERT_EQ(manager->WasSourceManuallyAdded("made-1", &manual), 0);
    EXPECT_TRUE(manual);
    ASSERT_EQ(manager->WasSourceManuallyAdded("cam-A", &manual), 0);
    EXPECT_FALSE(manual);
    EXPECT_EQ(manager->WasSourceManuallyAdded("never-announced", &manual), -1);
    zRecord entry;
    ASSERT_EQ(manager->get_configuration_for_uid("made-1", entry), 0);
    EXPECT_STREQ(entry.AsCString("factoryGUID", ""), "GUID-Cameras");
    EXPECT_STREQ(entry.AsCString("localizedGroupingName", ""), "Cameras");
    EXPECT_TRUE(entry.AsBool("hasVideo", false));
    ASSERT_EQ(entry.ChildCount(), 1);
    EXPECT_EQ(entry.Child(0)->AsInt32("port", 0), 101);

    // Factories that may not make sources, or that this manager does not hold.
    auto* refusing = new OtherFactory(false);
    auto* foreign = new OtherFactory(true);
    EXPECT_EQ(manager->CreateNewSourceForFactory(refusing, made), gxSourcesManager::kNotUserCreatable);
    EXPECT_EQ(manager->CreateNewSourceForFactory(foreign, made), -1);
    refusing->Release();
    foreign->Release();
    EXPECT_EQ(manager->get_configuration_for_uid("x", entry), -1);

    // A stored hand-made source of a factory nobody loads stays as it is.
    zRecord orphan;
    orphan.SetCString(kRoUniqueID, "orphan-1");
    orphan.SetCString("factoryGUID", "GUID-Gone");
    orphan.SetBool("manuallyAddedSource", true);
    orphan.AddChild(new zRecord(port(5)));
    manager->set_persisent_configuration("orphan-1", orphan, false);

    // The next start registers the hand-made source with its configuration.
    restart_app();
    make_manager();
    load();
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam-A", "made-1"}));
    Plugin plugin(code);
    const size_t mark = plugin.Log().size();
    ASSERT_EQ(manager->open_source("made-1"), 0);
    EXPECT_EQ(plugin.Log().substr(mark), "open:made-1:101 ");
    manager->close_source("made-1");
    ASSERT_EQ(manager->get_configuration_for_uid("orphan-1", entry), 0);

    // Announced sources cannot be deleted by the user; hand-made ones can.
    EXPECT_EQ(manager->DeleteSource("cam-A", false), -1);
    EXPECT_EQ(manager->get_configuration_for_uid("cam-A", entry), 0);
    EXPECT_EQ(manager->DeleteSource("made-1", false), 0);
    EXPECT_EQ(manager->get_configuration_for_uid("made-1", entry), -1);
    EXPECT_EQ(registered(), std::vector<std::string>{"cam-A"});
    EXPECT_EQ(manager->DeleteSource("made-1", false), -1);
    restart_app();
    make_manager();
    EXPECT_EQ(manager->get_configuration_for_uid("made-1", entry), -1);
    EXPECT_EQ(manager->get_configuration_for_uid("orphan-1", entry), 0);
}

// ---- source-SDK sources and documents ----

class SDKFactory : public roRendererFactory2 {
public:
    int GetDescription(ro_factory_description& out) override {
        out = {};
        out.userCanAdd = 1;
        return 0;
    }
    int CreateRendererFromSourceID(const char*, const zRecord&, int kind, roBufferGroup2& group,
                                   roRenderer2** out) override {
        *out = new Renderer(group, kind);
        return 0;
    }
    class Renderer : public roRenderer2 {
    public:
        Renderer(roBufferGroup2& group, int kind) : roRenderer2(group), fKind(kind) {}
        int GetMediaType() override { return fKind; }
        int fKind;
    };
};

class FakeSDK : public gxSourcesManagerSDKLink {
public:
    ~FakeSDK() override { factory->Release(); }
    void Startup(gxSourcesManager&, int, ePurse*, const zList<zString*>& folders) override {
        for (auto* e = folders.Head(); e; e = e->Next())
            startedWith.push_back(e->Value()->Str());
    }
    int FactoryCount() override { return 1; }
    roRendererFactory2* FactoryAt(int index, int* id) override {
        if (index != 0) return nullptr;
        *id = factoryID;
        factory->AddRef();
        return factory;
    }
    bool IsSourceSDKFactory(const roRendererFactory2* f) override { return f == factory; }
    bool OwnsSource(const char* id) override { return std::string(id).rfind("sdk~", 0) == 0; }
    void RemoveSource(const char* id, bool deleted) override {
        removed.push_back(std::string(id) + (deleted ? ":deleted" : ":gone"));
    }
    int CreateNamedSourceConfigurationSettings(roRendererFactory2*, ro_source_description& out,
                                               zRecord& configuration, const char* name) override {
        out = source((std::string("sdk~") + name).c_str(), true, true, "");
        configuration.SetCString("deviceId", name);
        return 0;
    }
    SDKFactory* factory = new SDKFactory;
    int factoryID = static_cast<int>(zIDGenerator::Generate('s'));
    std::vector<std::string> startedWith;
    std::vector<std::string> removed;
};

class FakeDocuments : public gxSourcesManagerDocumentLink {
public:
    void LockTheaters() override { log += "lock "; }
    void UnlockTheaters() override { log += "unlock "; }
    void RefreshSourcePictures(const char* id) override { log += std::string("refresh:") + id + " "; }
    int UnlinkSourceAssets(const char* id) override {
        log += std::string("unlink:") + id + " ";
        return openDocuments;
    }
    void RemoveSourceAssets(const char* id) override { log += std::string("remove:") + id + " "; }
    bool ReconnectSource(const char* id) override {
        log += std::string("reconnect:") + id + " ";
        return true;
    }
    bool ChangeCaptureSettings(const char* id, const zRecord&) override {
        log += std::string("capture:") + id + " ";
        return true;
    }
    std::string log;
    int openDocuments = 2;
};

TEST_F(SourcesManagerTest, SourceSDKFactoriesComeFirstAndTheirVanishedSourcesWaitForReconnection) {
    add_plugin("Cameras");
    FakeSDK sdk;
    FakeDocuments documents;
    make_manager(&sdk, &documents);
    load();
    zList<roRendererFactory2*> factories;
    manager->GetRendererFactories(factories);
    ASSERT_EQ(factories.Count(), 2u);
    EXPECT_EQ(factories.First(), sdk.factory);
    ASSERT_EQ(sdk.startedWith.size(), 2u);
    EXPECT_EQ(sdk.startedWith[0], fSources.string());
    // Announcing from inside the entry point held every document's theater.
    EXPECT_EQ(documents.log, "lock unlock ");

    ASSERT_EQ(manager->CreateNamedSdkSourceForFactory(sdk.factory, "Desk cam"), 0);
    EXPECT_EQ(manager->factory_for_uid("sdk~Desk cam"), sdk.factory);
    const ro_source_description announced = source("sdk~Hall", true, false);
    const zRecord three = port(3);
    manager->register_source(announced, sdk.factoryID, true, &three);

    // A source the plug-in reports gone, from its own thread: assets
    // unlinked on the main thread, the entry kept.
    documents.log.clear();
    EXPECT_EQ(manager->DeleteSource("sdk~Hall", false), -1); // the user may not
    int answer = -1;
    std::thread([&] { answer = manager->DeleteSource("sdk~Hall", true); }).join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(documents.log, "");
    drain();
    EXPECT_EQ(documents.log, "unlink:sdk~Hall ");
    EXPECT_EQ(sdk.removed, (std::vector<std::string>{"sdk~Hall:gone", "sdk~Hall:gone"}));
    EXPECT_EQ(manager->SourcesWaitingForReconnection().size(), 2u);
    zRecord entry;
    EXPECT_EQ(manager->get_configuration_for_uid("sdk~Hall", entry), 0);
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam-A", "sdk~Desk cam"}));
    // It comes back: its documents reconnect and it waits no more.
    documents.log.clear();
    manager->register_source(announced, sdk.factoryID, true, &three);
    EXPECT_EQ(documents.log, "reconnect:sdk~Hall reconnect:sdk~Hall ");
    EXPECT_TRUE(manager->SourcesWaitingForReconnection().empty());

    // The named hand-made source is deleted with its assets.
    documents.log.clear();
    sdk.removed.clear();
    EXPECT_EQ(manager->DeleteSource("sdk~Desk cam", false), 0);
    EXPECT_EQ(documents.log, "remove:sdk~Desk cam ");
    EXPECT_EQ(sdk.removed, std::vector<std::string>{"sdk~Desk cam:deleted"});
    EXPECT_EQ(manager->get_configuration_for_uid("sdk~Desk cam", entry), -1);

    // Data flowing again refreshes the pictures; a thumbnail request as well.
    ASSERT_EQ(manager->open_source("sdk~Hall"), 0);
    documents.log.clear();
    manager->SourceFlowChanged("sdk~Hall", 4);
    manager->SourceFlowChanged("sdk~Hall", 0);
    zRecord thumbnail;
    thumbnail.SetInt32("action", 1);
    thumbnail.SetCString("uniqueID", "sdk~Hall");
    manager->ObserverEventReceived(thumbnail);
    EXPECT_EQ(documents.log, "refresh:sdk~Hall refresh:sdk~Hall ");
    // Capture devices of the render engine keep their settings in the documents.
    documents.log.clear();
    manager->UpdateConfigurationForUniqueID(nullptr, nullptr, "engine-camera", port(1));
    EXPECT_EQ(documents.log, "capture:engine-camera ");
}

class Session : public roDataFlowFunctor {
public:
    Session() : roDataFlowFunctor(1) {}
    void DataFlowStateChanged(unsigned, unsigned) override {}
    void DataFlowAspectRatioChanged(float) override {}
    void DataFlowSetSquarePixelWidthHeight(int, int, float) override {}
};

TEST_F(SourcesManagerTest, SystemCaptureDevicesShareTheirRenderersWhileInUse) {
    FakeSDK sdk;
    make_manager(&sdk);
    load();
    const std::string systemDevices = gxApp::Localised("av_source_systemdevices");
    zRecord configuration;
    configuration.SetCString("deviceId", systemDevices.c_str());
    manager->register_source(source("sdk~Built-in", true, true), sdk.factoryID, true, &configuration);
    const zRecord empty;
    manager->register_source(source("sdk~Other", true, false), sdk.factoryID, true, &empty);

    roRendererFactory& engine = *app->GetRendererFactory();
    auto create = [&](const char* id, zList<roRenderer*>& out) {
        zRecord description, result;
        description.SetCString("type", gxSourcesManager::kAssetType);
        description.SetCString(kRoUniqueID, id);
        return engine.CreateRenderer(description, out, nullptr, nullptr, result, nullptr);
    };
    auto release = [](zList<roRenderer*>& list) {
        for (auto* e = list.Head(); e; e = e->Next())
            e->Value()->Concrete_Release();
        list.RemoveAll();
    };

    zList<roRenderer*> first, second, third;
    ASSERT_EQ(create("sdk~Built-in", first), 0);
    ASSERT_EQ(first.Count(), 2u);
    // In use by a render session: the second shot gets the same renderers.
    auto* session = new Session;
    static_cast<roSourceShimRenderer*>(first.Last())->InstallDataFlowFunctor(session);
    ASSERT_EQ(create("sdk~Built-in", second), 0);
    ASSERT_EQ(second.Count(), 2u);
    EXPECT_EQ(second.First(), first.First());
    EXPECT_EQ(second.Last(), first.Last());
    // Once no session uses them, the next request makes fresh ones.
    delete static_cast<roSourceShimRenderer*>(first.Last())->RemoveDataFlowFunctor(1);
    ASSERT_EQ(create("sdk~Built-in", third), 0);
    ASSERT_EQ(third.Count(), 2u);
    EXPECT_NE(third.First(), first.First());
    release(first);
    release(second);
    release(third);

    // Other sources of the same plug-in get renderers of their own each time.
    zList<roRenderer*> a, b;
    ASSERT_EQ(create("sdk~Other", a), 0);
    ASSERT_EQ(create("sdk~Other", b), 0);
    ASSERT_EQ(a.Count(), 1u);
    EXPECT_NE(a.First(), b.First());
    release(a);
    release(b);
}

} // namespace

namespace {

// Texts from plug-ins are cut to their fields, and a field a plug-in left
// unterminated is read no further than its width.
TEST(SourceDescription, TextsAreCutToTheirFieldsAndReadNoFurther) {
    ro_source_description filled;
    std::memset(&filled, 'u', sizeof filled.uniqueID);
    std::memset(filled.localizedDisplayName, 'd', sizeof filled.localizedDisplayName);
    std::memset(filled.localizedGroupingName, 0, sizeof filled.localizedGroupingName);
    std::memset(filled.groupGUID, 0, sizeof filled.groupGUID);
    filled.hasVideo = 1;
    filled.hasAudio = 0;
    zRecord record;
    gxSourcesManager::DescriptionToRecord(filled, record);
    EXPECT_EQ(std::string(record.AsCString(kRoUniqueID, "")), std::string(255, 'u'));
    EXPECT_EQ(std::string(record.AsCString("localizedDisplayName", "")), std::string(255, 'd'));
    EXPECT_TRUE(record.AsBool("hasVideo", false));
    EXPECT_FALSE(record.AsBool("hasAudio", true));

    ro_source_description back;
    std::memset(&back, 0, sizeof back);
    std::strcpy(back.groupGUID, "kept");
    zRecord without;
    without.SetCString(kRoUniqueID, std::string(300, 'x').c_str());
    without.SetCString("localizedDisplayName", "Camera");
    gxSourcesManager::RecordToDescription(without, back);
    EXPECT_EQ(std::string(back.uniqueID), std::string(254, 'x'));
    EXPECT_STREQ(back.localizedDisplayName, "Camera");
    EXPECT_STREQ(back.localizedGroupingName, "");
    EXPECT_STREQ(back.groupGUID, "kept"); // no "groupGUID": the field stays
}

} // namespace

namespace {

// Capture devices of the render engine itself: found through the renderer
// factory's descriptions, not through a plug-in factory.
class DeviceMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    int CreateRenderer(const zRecord&, zList<roRenderer*>&, roBufferGroup*, zMetricsXI*, zRecord&, bool*,
                       zRecord*) override {
        return -1;
    }
    void InitDescriptions() override { fNext = 0; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override {
        static const struct {
            const char* id;
            int videoTracks;
        } kDevices[] = {{"engine-mic", 0}, {"engine-cam", 1}};
        if (fNext >= 2) return -1;
        out.SetCString(kRoUniqueID, kDevices[fNext].id);
        out.SetCString("name", kDevices[fNext].id);
        out.SetInt32("video_tracks", kDevices[fNext].videoTracks);
        ++fNext;
        return 0;
    }
    int fNext = 0;
};

class DeviceManager : public gxSourcesManager {
public:
    using gxSourcesManager::gxSourcesManager;
    std::vector<std::string> asked;

protected:
    int query_capture_device_interface(const zRecord& description, void* mold, const char* name,
                                       void**) override {
        asked.push_back(std::string(description.AsCString(kRoUniqueID, "")) + ":" + name +
                        (mold ? ":mold" : ":none"));
        return -1;
    }
};

TEST_F(SourcesManagerTest, CaptureDevicesOfTheRenderEngineAreFoundByTheirDescriptions) {
    auto* mold = new DeviceMold;
    app->GetRendererFactory()->InstallRenderer(mold);
    auto devices = std::make_unique<DeviceManager>(app.get(), app->GetRendererFactory(), "");
    zRecord description;
    ASSERT_EQ(devices->get_record_for_old_style_renderer("engine-mic", description), 0);
    EXPECT_EQ(description.AsInt32("video_tracks", -1), 0);
    EXPECT_EQ(devices->get_record_for_old_style_renderer("absent", description), -1);

    void* out = nullptr;
    EXPECT_EQ(devices->QueryInterfaceForUniqueID("engine-cam", "roXISourceProperties", &out), -1);
    EXPECT_EQ(devices->QueryInterfaceForUniqueID("engine-mic", "roXISourceProperties", &out), -1);
    EXPECT_EQ(devices->QueryInterfaceForUniqueID("engine-cam", nullptr, &out), -1);
    // Only the device with video was asked about, with the mold that made it.
    EXPECT_EQ(devices->asked, std::vector<std::string>{"engine-cam:roXISourceProperties:mold"});
}

// A capture session that counts the references it was given.
class CountedSession : public wiSession {
public:
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    bool HasConfigurationDialog() override { return false; }
    void ShowConfigurationDialog() override {}
    bool SupportedCaptureSizes(std::vector<zPoint>&) override { return false; }
    zPoint CaptureSizeForQuality(int) override { return zPoint(0, 0); }
    int QualityForCaptureSize(const zPoint&) override { return 0; }
    int refs = 0;
};

// A mold whose capture devices have sessions, looked up by unique id.
class SessionMold : public DeviceMold, public roXICaptureSessionLookup {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (answers && CompareInterfaceName(name, roXICaptureSessionLookup::kName))
            return GetInterface(static_cast<roXICaptureSessionLookup*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    wiSession* LookupCaptureSession(const char* uniqueID) override {
        looked.push_back(uniqueID ? uniqueID : "");
        if (!uniqueID || std::strcmp(uniqueID, "engine-cam") != 0) return nullptr;
        session.AddRef();
        return &session;
    }
    bool answers = true;
    CountedSession session;
    std::vector<std::string> looked;
};

TEST_F(SourcesManagerTest, CaptureDevicesWithVideoGetTheCaptureSettingsViewAndTheDeinterlaceProperty) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the mold looks sessions up" : "the mold has no sessions");
        auto* mold = new SessionMold;
        mold->answers = answers;
        mold->AddRef(); // kept past the factory, to look at its session
        auto engine = std::make_unique<roRendererFactory>();
        engine->InstallRenderer(mold);
        auto devices = std::make_unique<gxSourcesManager>(app.get(), engine.get(), "");

        void* out = nullptr;
        ASSERT_EQ(devices->QueryInterfaceForUniqueID("engine-cam", "roXISourceGUI", &out), 0);
        ASSERT_NE(out, nullptr);
        auto* gui = static_cast<roXISourceGUI*>(out);
        // The settings interface holds the session while it lives, and only then.
        EXPECT_EQ(mold->session.refs, answers ? 1 : 0);
        EXPECT_EQ(mold->looked, answers ? std::vector<std::string>{"engine-cam"} : std::vector<std::string>{});
        gui->Release();
        EXPECT_EQ(mold->session.refs, 0);

        out = nullptr;
        ASSERT_EQ(devices->QueryInterfaceForUniqueID("engine-cam", "roXISourceProperties", &out), 0);
        auto* properties = static_cast<roXISourceProperties*>(out);
        zRecord configuration;
        configuration.SetInt32(z4CC("wiDE"), 2);
        zVariable value;
        EXPECT_TRUE(properties->SupportsProperty("engine-cam", configuration, "deinterlace"));
        EXPECT_TRUE(properties->GetProperty("engine-cam", configuration, "deinterlace", value));
        EXPECT_EQ(value.AsInt32(-1), 2);
        properties->Release();

        // A device without video, or another interface, has none of them.
        out = nullptr;
        EXPECT_EQ(devices->QueryInterfaceForUniqueID("engine-mic", "roXISourceGUI", &out), -1);
        EXPECT_EQ(devices->QueryInterfaceForUniqueID("engine-cam", "roXISourceDisplay", &out), -1);
        EXPECT_EQ(out, nullptr);
        devices.reset();
        engine.reset();
        mold->Release();
    }
}

} // namespace

// ---- source assets in documents ----

namespace {

// One open document: its basket, its asset manager and its show, known to
// the sources manager through the document link.
class OpenDocument {
public:
    OpenDocument(gxSourcesManager& sources, roRendererFactory* engine, gxAssetManagerDocuments& link)
        : fSources(sources), fLink(link), basket(new gxBasket), assets(engine, &sources),
          show(assets, nullptr, theater) {
        link.AddDocument(*basket, assets, &show);
    }
    ~OpenDocument() { Close(); }
    // The document finished loading.
    void Loaded() { fSources.BasketLoaded(basket); }
    void Close() {
        if (!basket) return;
        fSources.BasketRemoved(basket);
        fLink.RemoveDocument(*basket);
        basket->Release();
        basket = nullptr;
    }
    bool Linked(int assetID) {
        bool linked = false;
        EXPECT_EQ(assets.GetAssetLinkStatus(assetID, &linked), 0);
        return linked;
    }

private:
    gxSourcesManager& fSources;
    gxAssetManagerDocuments& fLink;

public:
    gxBasket* basket;
    gxAssetManager assets;
    roTheater theater{1000000};
    bTheaterShow show;
};

int open_count(gxSourcesManager& manager, const char* id) {
    int count = 0;
    manager.GetSourceFlowState(id, nullptr, &count);
    return count;
}

size_t occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

zRecord source_asset_record(const char* id) {
    zRecord record;
    record.SetCString(kBeType, gxSourcesManager::kAssetType);
    record.SetCString(kBeURL, gxSourcesManager::kAssetURL);
    record.SetCString(kRoUniqueID, id);
    record.SetCString(kRoName, id);
    record.SetInt32(kBeMediaType, kBeMediaLiveVideo);
    record.SetInt32(kMoVideoTracks, 1);
    record.SetInt32(kMoAudioTracks, 0);
    return record;
}

TEST_F(SourcesManagerTest, SourceAssetsKeepTheirSourcesOpenWhileTheyExist) {
    const fs::path cameras = add_plugin("Cameras");
    make_manager();
    gxAssetManagerDocuments link(*manager);
    manager->SetDocumentLink(&link);
    load();
    Plugin plugin(cameras);
    manager->SetSourceName("cam-A", "Desk camera");
    OpenDocument first(*manager, app->GetRendererFactory(), link);
    OpenDocument second(*manager, app->GetRendererFactory(), link);
    first.Loaded();
    second.Loaded();
    EXPECT_EQ(manager->Baskets(), (std::vector<gxBasket*>{first.basket, second.basket}));

    const int asset = manager->AddNewAssetToManager("cam-A", &first.assets);
    ASSERT_NE(asset, 0);
    zRecord info;
    ASSERT_EQ(first.assets.GetAssetInformation(asset, info), 0);
    EXPECT_STREQ(info.AsCString(kBeType, ""), "gxSourcesManager");
    EXPECT_STREQ(info.AsCString(kBeURL, ""), "gxSourcesManager::URL");
    EXPECT_STREQ(info.AsCString(kRoUniqueID, ""), "cam-A");
    EXPECT_EQ(info.AsInt32(kBeMediaType, 0), kBeMediaLiveMultiple);
    EXPECT_EQ(info.AsInt32(kMoVideoTracks, -1), 1);
    EXPECT_EQ(info.AsInt32(kMoAudioTracks, -1), 1);
    EXPECT_STREQ(info.AsCString(kBeSourceGUIDName, ""), "GUID-Cameras");
    EXPECT_STREQ(info.AsCString(kRoName, ""), "Desk camera"); // the stored name
    EXPECT_EQ(first.assets.CountRendererForAsset(asset), 2);
    EXPECT_TRUE(first.Linked(asset));
    EXPECT_EQ(occurrences(plugin.Log(), "open:cam-A:7"), 1u) << plugin.Log();
    EXPECT_EQ(open_count(*manager, "cam-A"), 1);

    // Asked again, the same asset; nothing more is opened.
    EXPECT_EQ(manager->AddNewAssetToManager("cam-A", &first.assets), asset);
    EXPECT_EQ(open_count(*manager, "cam-A"), 1);
    // A second document holds the source as well; the plug-in opens it once.
    ASSERT_NE(manager->AddNewAssetToManager("cam-A", &second.assets), 0);
    EXPECT_EQ(open_count(*manager, "cam-A"), 2);
    EXPECT_EQ(occurrences(plugin.Log(), "open:cam-A"), 1u);

    // The plug-in closes it only when both are gone.
    manager->RemoveAssetFromManager("cam-A", &first.assets);
    EXPECT_EQ(first.assets.FindAssetForUniqueID("cam-A"), 0);
    EXPECT_EQ(open_count(*manager, "cam-A"), 1);
    EXPECT_EQ(occurrences(plugin.Log(), "close:cam-A"), 0u);
    second.Close();
    EXPECT_EQ(occurrences(plugin.Log(), "close:cam-A"), 1u);
    EXPECT_EQ(manager->GetSourceFlowState("cam-A", nullptr, nullptr), -1);
    EXPECT_EQ(manager->Baskets(), std::vector<gxBasket*>{first.basket});

    // Neither registered nor a device of the render engine: nothing added.
    const int assets = first.assets.CountAssets(0);
    EXPECT_EQ(manager->AddNewAssetToManager("nobody", &first.assets), 0);
    EXPECT_EQ(first.assets.CountAssets(0), assets);
}

TEST_F(SourcesManagerTest, AnAssetWhoseSourceComesLateIsReconnectedWhenItIsAnnounced) {
    const fs::path cameras = add_plugin("Cameras");
    make_manager();
    gxAssetManagerDocuments link(*manager);
    manager->SetDocumentLink(&link);
    load();
    Plugin plugin(cameras);

    // The document is read with an asset of a source not announced yet: the
    // asset stays, unlinked, and its source waits.
    OpenDocument document(*manager, app->GetRendererFactory(), link);
    int asset = 0;
    ASSERT_EQ(document.assets.AddAsset(source_asset_record("cam-late"), &asset, nullptr, true), 0);
    ASSERT_NE(asset, 0);
    EXPECT_FALSE(document.Linked(asset));
    document.Loaded();
    EXPECT_EQ(manager->SourcesWaitingForReconnection(), std::vector<zString>{zString("cam-late")});

    // The plug-in announces it from its own thread, later in the run.
    plugin.Announce("cam-late", true, false, 9, true);
    EXPECT_EQ(occurrences(plugin.Log(), "open:cam-late"), 0u);
    drain();
    EXPECT_EQ(occurrences(plugin.Log(), "open:cam-late:9"), 1u) << plugin.Log();
    EXPECT_TRUE(document.Linked(asset));
    EXPECT_EQ(occurrences(plugin.Log(), "renderer:cam-late:vido:9"), 1u);
    EXPECT_TRUE(manager->SourcesWaitingForReconnection().empty());
    EXPECT_EQ(open_count(*manager, "cam-late"), 1);
    zRecord info;
    ASSERT_EQ(document.assets.GetAssetInformation(asset, info), 0);
    EXPECT_STREQ(info.AsCString(kBeSourceGUIDName, ""), "GUID-Cameras");

    // Closing the document closes the source.
    document.Close();
    EXPECT_EQ(occurrences(plugin.Log(), "close:cam-late"), 1u);
    EXPECT_EQ(open_count(*manager, "cam-late"), 0);
}

TEST_F(SourcesManagerTest, AWaitingSourceIsReconnectedWhenADocumentArrives) {
    const fs::path cameras = add_plugin("Cameras");
    make_manager();
    gxAssetManagerDocuments link(*manager);
    manager->SetDocumentLink(&link);
    load();
    Plugin plugin(cameras);
    OpenDocument first(*manager, app->GetRendererFactory(), link);
    first.Loaded();
    int asset = 0;
    ASSERT_EQ(first.assets.AddAsset(source_asset_record("cam-B"), &asset, nullptr, true), 0);
    ASSERT_FALSE(first.Linked(asset));
    // Announced while the documents could not be reached: nothing reconnects.
    manager->SetDocumentLink(nullptr);
    plugin.Announce("cam-B", true, false, 5, false);
    manager->SetDocumentLink(&link);
    ASSERT_FALSE(first.Linked(asset));
    ASSERT_EQ(manager->SourcesWaitingForReconnection().size(), 1u);

    // The next document to arrive reconnects the first one's asset.
    OpenDocument second(*manager, app->GetRendererFactory(), link);
    second.Loaded();
    EXPECT_TRUE(first.Linked(asset));
    EXPECT_EQ(occurrences(plugin.Log(), "open:cam-B:5"), 1u) << plugin.Log();
    EXPECT_TRUE(manager->SourcesWaitingForReconnection().empty());
    // Nothing to reconnect: no id, or an id whose assets are all linked.
    EXPECT_FALSE(manager->reconnect_source_to_asset_managers(""));
    EXPECT_FALSE(manager->reconnect_source_to_asset_managers("cam-B"));
    EXPECT_EQ(open_count(*manager, "cam-B"), 1);
}

// A capture device of the render engine whose sound can be delayed.
class DelayRenderer : public assets_test::TestRenderer, public roXIAudioLiveDelay {
public:
    using assets_test::TestRenderer::TestRenderer;
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (xCUnknown::CompareInterfaceName(name, "roXIAudioLiveDelay"))
            return GetInterface(static_cast<roXIAudioLiveDelay*>(this), out);
        return assets_test::TestRenderer::Concrete_QueryInterface(name, out);
    }
    XCUNKNOWN_FORWARD_IUNKNOWN
    void SetAudioDelay(double seconds) override { delays.push_back(seconds); }
    std::vector<double> delays;
};

// The render engine's own capture devices, as its built-in molds list them.
class EngineDevices : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    ~EngineDevices() override {
        for (DelayRenderer* renderer : made)
            renderer->Release();
    }
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        const std::string id = description.AsCString(kRoUniqueID, "");
        for (const zRecord& device : devices) {
            if (id != device.AsCString(kRoUniqueID, "")) continue;
            if (handled) *handled = true;
            assets_test::RendererRecipe recipe;
            recipe.kind = device.AsInt32(kMoAudioTracks, 0) > 0 ? kMoAudio : kMoVideo;
            auto* renderer = new DelayRenderer(recipe, id);
            renderer->AddRef();
            made.push_back(renderer);
            out.Append(renderer);
            return 0;
        }
        return -1;
    }
    void InitDescriptions() override { fNext = 0; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override {
        if (fNext >= devices.size()) return -1;
        out.Copy(devices[fNext++], true, false);
        return 0;
    }
    void Add(const char* type, const char* id, const char* name, const char* format, bool video) {
        zRecord device;
        if (type) device.SetCString(kBeType, type);
        if (id) device.SetCString(kRoUniqueID, id);
        if (name) device.SetCString(kRoName, name);
        if (format) device.SetCString("format", format);
        device.SetCString(kBeURL, id ? id : "none");
        device.SetInt32(kMoVideoTracks, video ? 1 : 0);
        device.SetInt32(kMoAudioTracks, video ? 0 : 1);
        devices.push_back(device);
    }
    std::vector<zRecord> devices;
    std::vector<DelayRenderer*> made;

private:
    size_t fNext = 0;
};

TEST_F(SourcesManagerTest, StoredSettingsReachTheAssetsOfCaptureDevices) {
    auto* devices = new EngineDevices;
    devices->Add("capture", "engine-mic", "Desk mic", "audio", false);
    devices->AddRef();
    app->GetRendererFactory()->InstallRenderer(devices);
    make_manager();
    gxAssetManagerDocuments link(*manager);
    manager->SetDocumentLink(&link);
    load();
    zRecord delayed;
    delayed.SetFloat("delay", 0.25f);
    manager->SetPersistentConfiguration("engine-mic", delayed, false);
    manager->SetSourceName("engine-mic", "Presenter");

    OpenDocument document(*manager, app->GetRendererFactory(), link);
    document.Loaded();
    const int asset = manager->AddNewAssetToManager("engine-mic", &document.assets);
    ASSERT_NE(asset, 0);
    ASSERT_EQ(devices->made.size(), 1u);
    EXPECT_EQ(devices->made[0]->delays, std::vector<double>{0.25});
    zRecord info;
    ASSERT_EQ(document.assets.GetAssetInformation(asset, info), 0);
    EXPECT_STREQ(info.AsCString(kRoName, ""), "Presenter");
    EXPECT_EQ(manager->AddNewAssetToManager("engine-mic", &document.assets), asset);

    // A document read with the device's asset gets the stored delay when it
    // arrives.
    OpenDocument read(*manager, app->GetRendererFactory(), link);
    zRecord description;
    ASSERT_EQ(manager->get_record_for_old_style_renderer("engine-mic", description), 0);
    int readAsset = 0;
    ASSERT_EQ(read.assets.AddAsset(description, &readAsset, nullptr, false), 0);
    ASSERT_EQ(devices->made.size(), 2u);
    EXPECT_TRUE(devices->made[1]->delays.empty());
    delayed.SetFloat("delay", 0.5f);
    manager->SetPersistentConfiguration("engine-mic", delayed, false);
    read.Loaded();
    EXPECT_EQ(devices->made[1]->delays, std::vector<double>{0.5});
    devices->Release();
}

// Counts what the documents are asked to redraw.
class IconDocuments : public gxAssetManagerDocuments {
public:
    using gxAssetManagerDocuments::gxAssetManagerDocuments;
    void DirtyShotIconsReferencingAsset(gxBasket& basket, int assetID) override {
        dirtied.push_back({basket.BasketID(), assetID});
    }
    std::vector<std::pair<int, int>> dirtied;
};

TEST_F(SourcesManagerTest, AVanishedSourceUnlinksItsAssetsInEveryDocumentAndComesBack) {
    FakeSDK sdk;
    make_manager(&sdk);
    IconDocuments link(*manager);
    manager->SetDocumentLink(&link);
    load();
    const zRecord three = port(3);
    manager->register_source(source("sdk~Hall", true, true), sdk.factoryID, true, &three);
    OpenDocument first(*manager, app->GetRendererFactory(), link);
    OpenDocument second(*manager, app->GetRendererFactory(), link);
    OpenDocument other(*manager, app->GetRendererFactory(), link);
    first.Loaded();
    second.Loaded();
    other.Loaded();
    const int a = manager->AddNewAssetToManager("sdk~Hall", &first.assets);
    const int b = manager->AddNewAssetToManager("sdk~Hall", &second.assets);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(open_count(*manager, "sdk~Hall"), 2);

    // Data flowing again redraws the assets and the shot icons of the
    // documents that hold them.
    manager->SourceFlowChanged("sdk~Hall", 0);
    EXPECT_EQ(link.dirtied, (std::vector<std::pair<int, int>>{{first.basket->BasketID(), a},
                                                              {second.basket->BasketID(), b}}));

    // The plug-in reports it gone: both assets are unlinked and wait.
    ASSERT_EQ(manager->DeleteSource("sdk~Hall", true), 0);
    EXPECT_FALSE(first.Linked(a));
    EXPECT_FALSE(second.Linked(b));
    EXPECT_EQ(manager->SourcesWaitingForReconnection().size(), 2u);

    // It comes back: both assets are opened, restored and linked again.
    manager->register_source(source("sdk~Hall", true, true), sdk.factoryID, true, &three);
    EXPECT_TRUE(first.Linked(a));
    EXPECT_TRUE(second.Linked(b));
    EXPECT_EQ(first.assets.CountRendererForAsset(a), 2);
    EXPECT_EQ(open_count(*manager, "sdk~Hall"), 2);
    EXPECT_EQ(first.assets.FindAssetForUniqueID("sdk~Hall"), a);

    // A source without a stored entry gets one holding its id only.
    manager->register_source(source("sdk~bare", true, false), sdk.factoryID, false, nullptr);
    zRecord entry;
    ASSERT_EQ(manager->get_configuration_for_uid("sdk~bare", entry), -1);
    const int bare = manager->AddNewAssetToManager("sdk~bare", &other.assets);
    ASSERT_NE(bare, 0);
    ASSERT_EQ(manager->get_configuration_for_uid("sdk~bare", entry), 0);
    EXPECT_STREQ(entry.AsCString(kRoUniqueID, ""), "sdk~bare");
    for (unsigned index = 0; index < static_cast<unsigned>(entry.VariableCount()); ++index) {
        const unsigned id = entry.VariableID(index);
        EXPECT_TRUE(id == kRoUniqueID || id == zTable::kRecIndexID || id == zRecord::kXMLTagID)
            << std::hex << id;
    }
    EXPECT_EQ(entry.ChildCount(), 0);
    zRecord info;
    ASSERT_EQ(other.assets.GetAssetInformation(bare, info), 0);
    EXPECT_EQ(info.AsInt32(kBeMediaType, 0), kBeMediaLiveVideo);
    EXPECT_EQ(info.AsInt32(kMoAudioTracks, -1), 0);
}

// ---- listings ----

// A source factory that serves some of the render engine's capture devices
// itself.
class ClaimingFactory : public roRendererFactory2, public roXIRendererFactoryPrecedence {
public:
    int CreateRendererFromSourceID(const char*, const zRecord&, int, roBufferGroup2&,
                                   roRenderer2**) override {
        return -1;
    }
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "roXIRendererFactoryPrecedence"))
            return GetInterface(static_cast<roXIRendererFactoryPrecedence*>(this), out);
        return roRendererFactory2::Concrete_QueryInterface(name, out);
    }
    XCUNKNOWN_FORWARD_IUNKNOWN
    bool DoesThisFactoryWantToHandle(const zRecord& description) override {
        ++asked;
        return std::strstr(description.AsCString(kRoName, ""), "Decklink") != nullptr;
    }
    int DocumentBasketLoaded() override {
        ++baskets;
        return 0;
    }
    int asked = 0;
    int baskets = 0;
};

class OneFactorySDK : public gxSourcesManagerSDKLink {
public:
    explicit OneFactorySDK(roRendererFactory2* f) : factory(f) {}
    ~OneFactorySDK() override { factory->Release(); }
    void Startup(gxSourcesManager&, int, ePurse*, const zList<zString*>&) override {}
    int FactoryCount() override { return 1; }
    roRendererFactory2* FactoryAt(int index, int* id) override {
        if (index != 0) return nullptr;
        *id = factoryID;
        factory->AddRef();
        return factory;
    }
    bool IsSourceSDKFactory(const roRendererFactory2* f) override { return f == factory; }
    bool OwnsSource(const char*) override { return false; }
    void RemoveSource(const char*, bool) override {}
    int CreateNamedSourceConfigurationSettings(roRendererFactory2*, ro_source_description&, zRecord&,
                                               const char*) override {
        return -1;
    }
    roRendererFactory2* factory;
    int factoryID = static_cast<int>(zIDGenerator::Generate('s'));
};

struct Listed {
    std::string id, name, group, guid;
    bool video, audio;
    bool operator==(const Listed&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << l.id << "|" << l.name << "|" << l.group << "|" << l.guid << "|" << l.video << l.audio;
}
Listed listed(const ro_source_description& d) {
    return {d.uniqueID,  d.localizedDisplayName, d.localizedGroupingName,
            d.groupGUID, d.hasVideo != 0,        d.hasAudio != 0};
}

class ListingTest : public SourcesManagerTest {
protected:
    void SetUp() override {
        SourcesManagerTest::SetUp();
        devices = new EngineDevices;
        devices->Add("capture", "dev-1", "USB Cam", "video", true);
        devices->Add("file", "clip", "Studio Mic", "video", true); // not a device: its name does not count
        devices->Add("capture", "dev-2", "USB Cam", "audio", false);
        devices->Add("capture", "dev-3", "Studio Mic", "audio", false);
        devices->Add("capture", "dev-4", "Decklink In", "video", true);
        devices->Add("capture", nullptr, "Nameless", "video", true); // no unique id
        app->GetRendererFactory()->InstallRenderer(devices);
        claiming = new ClaimingFactory;
        sdk = std::make_unique<OneFactorySDK>(claiming);
        make_manager(sdk.get());
        load();
        system = gxApp::Localised("av_source_systemdevices");
        capture = gxApp::Localised("p_source_quicktimedevice");
        const zRecord none;
        for (auto [id, group] : std::vector<std::pair<const char*, std::string>>{{"b-cam", "beta"},
                                                                                 {"a-cam", "beta"},
                                                                                 {"z-cam", "Alpha"},
                                                                                 {"a-cam", "beta"},
                                                                                 {"sys-1", system}})
            manager->register_source(source(id, true, false, group.c_str()), sdk->factoryID, false, &none);
    }
    void TearDown() override {
        manager.reset();
        sdk.reset();
        SourcesManagerTest::TearDown();
    }
    Listed device(const char* id, const char* name, bool video) {
        return {id, name, capture, kGxCaptureDeviceGroupGUID, video, !video};
    }
    Listed registered(const char* id, const std::string& group) { return {id, id, group, "", true, false}; }

    EngineDevices* devices = nullptr;
    ClaimingFactory* claiming = nullptr;
    std::unique_ptr<OneFactorySDK> sdk;
    std::string system, capture;
};

TEST_F(ListingTest, DevicesComeFirstThenSourcesByGroupAndName) {
    gxSourcesIterator* iterator = manager->CreateIterator();
    std::vector<Listed> got;
    ro_source_description next;
    while (iterator->GetNext(next) == 0)
        got.push_back(listed(next));
    EXPECT_EQ(iterator->GetNext(next), -1);
    iterator->Release();

    // The registered sources sort byte-wise by group, then by name.
    std::vector<Listed> sources = {registered("b-cam", "beta"), registered("a-cam", "beta"),
                                   registered("z-cam", "Alpha"), registered("a-cam", "beta"),
                                   registered("sys-1", system)};
    std::stable_sort(sources.begin(), sources.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.group, a.name) < std::tie(b.group, b.name);
    });
    std::vector<Listed> expected = {device("dev-1", "USB Cam Video", true),
                                    device("dev-2", "USB Cam Audio", false),
                                    device("dev-3", "Studio Mic", false)};
    expected.insert(expected.end(), sources.begin(), sources.end());
    EXPECT_EQ(got, expected);
    // Upper case before lower case: "Alpha" before "beta".
    auto at = [&](const char* id) {
        return std::find_if(got.begin(), got.end(), [&](const Listed& l) { return l.id == id; }) -
               got.begin();
    };
    EXPECT_LT(at("z-cam"), at("a-cam"));
    // The device the factory serves itself was offered to it and not listed.
    EXPECT_GE(claiming->asked, 1);
    EXPECT_EQ(at("dev-4"), static_cast<long>(got.size()));

    // Without a render engine only the registered sources are listed.
    gxSourcesManager bare(app.get(), nullptr, "");
    bare.register_source(source("only", true, false), 0, false, nullptr);
    gxSourcesIterator* plain = bare.CreateIterator();
    ASSERT_EQ(plain->GetNext(next), 0);
    EXPECT_STREQ(next.uniqueID, "only");
    EXPECT_EQ(plain->GetNext(next), -1);
    plain->Release();
}

TEST_F(ListingTest, GroupsAreSortedWithTheDeviceGroupsInFront) {
    gxGroupedSourcesIterator* grouped = manager->CreateGroupedIterator();
    std::vector<std::string> names;
    std::map<std::string, std::vector<std::string>> members;
    zList<ro_source_description*>* group = nullptr;
    zString name;
    while (grouped->GetNextGroup(&group, name) == 0) {
        names.push_back(name.Str());
        ASSERT_NE(group, nullptr);
        for (auto* e = group->Head(); e; e = e->Next())
            members[name.Str()].push_back(e->Value()->uniqueID);
    }
    EXPECT_EQ(grouped->GetNextGroup(&group, name), -1);

    // The two device groups lead, the one that sorts later first; the rest
    // follow in byte order.
    const std::vector<std::string> expected = {std::max(system, capture), std::min(system, capture), "Alpha",
                                               "beta"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(members[capture], (std::vector<std::string>{"dev-1", "dev-2", "dev-3"}));
    EXPECT_EQ(members["beta"], (std::vector<std::string>{"a-cam", "a-cam", "b-cam"}));
    EXPECT_EQ(members[system], std::vector<std::string>{"sys-1"});
    // The lists are the iterator's own copies: they outlive the manager's
    // registry changing.
    manager->register_source(source("late", true, false, "beta"), sdk->factoryID, false, nullptr);
    EXPECT_EQ(members["beta"].size(), 3u);
    grouped->Release();
}

// Not a listing, but the fixture has a factory that counts: each document
// that arrives is told to every factory.
TEST_F(ListingTest, EveryFactoryHearsOfEachDocument) {
    gxAssetManagerDocuments link(*manager);
    manager->SetDocumentLink(&link);
    OpenDocument document(*manager, app->GetRendererFactory(), link);
    document.Loaded();
    EXPECT_EQ(claiming->baskets, 1);
}

} // namespace
