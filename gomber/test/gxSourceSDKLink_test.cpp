// The sources manager with the source-SDK manager behind its link: a real source-SDK test
// plug-in loads from the application's plug-ins folder with its stored preferences, its
// sources reach the registry through the host callbacks, and removals, named sources and shot
// events travel between the two managers and the plug-in.
#include <gtest/gtest.h>

#include "bBeam.h"
#include "bPrefs.h"
#include "eResources.h"
#include "eAppInfo.h"
#include "ePurse.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "roBufferGroup.h"
#include "roRendererFactory.h"
#include "gxMethodsForSourcePlugin.h"
#include "gxSourceSDKLink.h"
#include "gxSourcesManager.h"
#include "roEventKeys.h"
#include "roShotStatesAnalyzer_XI.h"
#include "SourceSDKLibrary.h"
#include "SourceSDKManager.h"
#include "zKeyValueRecord.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
const fs::path kSDKPlugins = fs::path(HALVANE_BINARY_DIR) / "sdk_test_plugins";
// The test plug-in's description; the host versions it accepts go in place of LIMITS.
const char* const kDescription = R"(<device name="Test Cams" vendor="Acme" supports_dynamic_sources="true">
  <library name="SdkTestCam" version="1.0" supports_sdk="1.2" LIMITS/>
  <parameter name="gain" type="int" min="0" max="10"><title lang="en" value="Gain"/></parameter>
</device>)";

class LinkTestApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    int OpenDocumentWindow(gxBasket*) override { return 0; }
};

// The hooks of the loaded test plug-in.
struct CamHooks {
    CamHooks() {
        const fs::path code = kSDKPlugins / "SdkTestCam.bundle/Contents/Linux/SdkTestCam.so";
        handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << code;
        Reset = reinterpret_cast<void (*)()>(dlsym(handle, "SdkTest_Reset"));
        Count = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "SdkTest_Count"));
        Get = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "SdkTest_Get"));
        Reset();
    }
    ~CamHooks() { dlclose(handle); }
    void* handle;
    void (*Reset)();
    int (*Count)(const char*);
    const char* (*Get)(const char*);
};

// A renderer factory that announces the plug-in's sources to the host when it enumerates the
// devices, as far as the two managers use it.
class AnnouncingFactory : public SourceSDKFactory {
public:
    AnnouncingFactory(roSourcesPluginMethods* methods, SourceSDKLibrary& library)
        : fMethods(methods), fLibrary(library) {}
    ~AnnouncingFactory() override { fMethods->Release(); }
    int InitializeDevices() override {
        for (int device = 0; device < fLibrary.GetDeviceCount(); ++device) {
            zString deviceID, sourceID, uid;
            fLibrary.GetDeviceId(device, deviceID);
            fDevices.insert(deviceID.Str());
            fLibrary.GetSourceId(deviceID.Str(), 0, sourceID);
            announce(SourceSDKLibrary::GetUid(deviceID.Str(), sourceID.Str(), uid));
        }
        return 0;
    }
    bool HasSource(const char* uid, bool byDevice) override {
        return byDevice ? fDevices.count(SourceSDKLibrary::GetDeviceIdFromUid(uid).Str()) > 0
                        : SourceExists(uid);
    }
    bool SourceExists(const char* uid) override { return fSources.count(uid) > 0; }
    int64_t GetBuildOutDuration(const char*) override { return 0; }
    void RemoveSource(const char* uid) override {
        removed.push_back(uid);
        fSources.erase(uid);
    }
    void SetSourceSettings(const char*, const zRecord&) override {}
    void SaveSourceState(const char* uid) override { saved.push_back(uid); }
    void SendShotEvent(const char* uid, int event) override {
        fLibrary.SendShotEvent(SourceSDKLibrary::GetDeviceIdFromUid(uid).Str(),
                               SourceSDKLibrary::GetSourceIdFromUid(uid).Str(), event);
    }
    int CreateNamedSourceConfigurationSettings(ro_source_description& source, zRecord& configuration,
                                               const char* name) override {
        zString uid;
        SourceSDKLibrary::GetUid("cam1", name, uid);
        describe(uid.Str(), source);
        fSources.insert(uid.Str());
        configuration.SetCString("deviceId", "cam1");
        return 0;
    }
    SourceSDKLibrary* Library() override { return &fLibrary; }
    int GetDescription(ro_factory_description& out) override {
        std::memset(&out, 0, sizeof out);
        std::snprintf(out.name, sizeof out.name, "%s", fLibrary.PluginName());
        std::snprintf(out.factoryGUID, sizeof out.factoryGUID, "SDK-%s", fLibrary.PluginName());
        out.userCanAdd = 1;
        return 0;
    }
    int CreateRendererFromSourceID(const char*, const zRecord&, int, roBufferGroup2&,
                                   roRenderer2**) override {
        return -1;
    }

    std::vector<std::string> removed, saved;

private:
    void describe(const char* uid, ro_source_description& out) {
        std::memset(&out, 0, sizeof out);
        std::snprintf(out.uniqueID, sizeof out.uniqueID, "%s", uid);
        std::snprintf(out.localizedDisplayName, sizeof out.localizedDisplayName, "%s", uid);
        std::snprintf(out.localizedGroupingName, sizeof out.localizedGroupingName, "%s",
                      fLibrary.PluginName());
        out.hasVideo = 1;
    }
    void announce(const char* uid) {
        ro_source_description source;
        describe(uid, source);
        fSources.insert(uid);
        zRecord configuration;
        fMethods->SourceAvailable(source, configuration);
    }

    roSourcesPluginMethods* fMethods;
    SourceSDKLibrary& fLibrary;
    std::set<std::string> fDevices, fSources;
};

SourceSDKFactory* MakeAnnouncingFactory(roSourcesPluginMethods* methods, gxAppFunctions* functions, ePurse*,
                                        SourceSDKLibrary& library) {
    EXPECT_NE(functions, nullptr);
    return new AnnouncingFactory(methods, library);
}

// The application's message loop: source messages go to the sources manager, the rest is kept.
class Messages : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        if (what == gxMethodsForSourcePlugin::kSourceMessage && manager && message)
            manager->ObserverEventReceived(*message);
        else if (message)
            heard.push_back(what);
    }
    gxSourcesManager* manager = nullptr;
    std::vector<unsigned> heard;
};

class SourceSDKLinkTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gxsdklink_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDir = pattern;
        ASSERT_TRUE(fs::exists(kResources / "halvane.xml")) << "the application's resources are not built";
        ASSERT_TRUE(fs::exists(kSDKPlugins / "SdkTestCam.bundle"))
            << "the source-SDK test plug-ins are not built";
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        for (const ro_event_key_name& key : kRoEventKeyNames)
            zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
        bBeam::RegisterKeyNames();
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(kResources.c_str(), (fDir / "PlugIns").c_str());
        fSources = fDir / "PlugIns" / "Sources";
        fs::create_directories(fSources);
        app = std::make_unique<LinkTestApp>();
        handler = std::make_unique<zObserverHandler>("sdk link test");
        handler->AddObserver(&messages);
        SourceSDKManager::SetFactoryMaker(MakeAnnouncingFactory);
    }
    void TearDown() override {
        stop();
        SourceSDKManager::SetFactoryMaker(nullptr);
        handler->RemoveObserver(messages.ObserverID());
        handler.reset();
        app.reset();
        fs::remove_all(fDir);
    }
    // The plug-in folder in the "SourceSDK" folder of the sources folder.
    void add_cams(const std::string& limits = "max_hv_version=\"6.0\" min_hv_version=\"5.0.1\"") {
        const fs::path folder = fSources / "SourceSDK" / "Cams";
        fs::create_directories(folder);
        std::string description = kDescription;
        description.replace(description.find("LIMITS"), 6, limits);
        std::ofstream(folder / "device_description.xml") << description;
        fs::create_directory_symlink(kSDKPlugins / "SdkTestCam.bundle", folder / "SdkTestCam.bundle");
    }
    void start() {
        manager = std::make_unique<gxSourcesManager>(app.get(), app->GetRendererFactory(),
                                                     "source_configurations.xml", &link);
        messages.manager = manager.get();
        manager->LoadSourceRuvurer(fSources.c_str(), messages.ObserverID(), nullptr, zRecord());
    }
    // As the application shuts down: the sources manager first, then the source-SDK manager.
    void stop() {
        messages.manager = nullptr;
        manager.reset();
        SourceSDKManager::Shutdown();
    }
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
    AnnouncingFactory* factory() {
        return static_cast<AnnouncingFactory*>(SourceSDKManager::Default()->GetFactoryByIndex(0));
    }

    fs::path fDir;
    fs::path fSources;
    CamHooks cam;
    std::unique_ptr<LinkTestApp> app;
    std::unique_ptr<zObserverHandler> handler;
    Messages messages;
    gxSourceSDKLink link;
    std::unique_ptr<gxSourcesManager> manager;
};

TEST_F(SourceSDKLinkTest, PluginSourcesReachTheSourcesManagerAndGoAgain) {
    add_cams();
    // The preference group the application stored for the plug-in.
    zRecord group;
    zKeyValueRecord stored;
    stored.SetCString("volume", "11");
    stored.Write(group, true);
    app->Prefs_SetGroup("Test_Cams", group);
    app->ApplicationInfo()->SetCString("version", "5.2");
    start();
    EXPECT_EQ(link.StartupResult(), 0);

    SourceSDKManager* sdk = SourceSDKManager::Default();
    ASSERT_NE(sdk, nullptr);
    ASSERT_EQ(sdk->FactoryCount(), 1);
    EXPECT_EQ(cam.Count("IntitializeLibrary"), 1);
    char volume[8] = {};
    int length = sizeof volume;
    sdk->GetPreference("Test Cams", "volume", volume, &length);
    EXPECT_STREQ(volume, "11");

    // The source-SDK factory comes first among the sources manager's factories, under its id.
    zList<roRendererFactory2*> factories;
    manager->GetRendererFactories(factories);
    ASSERT_GE(factories.Count(), 1u);
    EXPECT_EQ(factories.First(), static_cast<roRendererFactory2*>(factory()));
    EXPECT_TRUE(manager->IsSourceSDKFactory(factories.First()));
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam1~cam1-main", "cam2~cam2-main"}));
    EXPECT_EQ(manager->factory_for_uid("cam2~cam2-main"), static_cast<roRendererFactory2*>(factory()));

    // A document names a dynamic source that is not there yet: the sources manager makes it.
    zList<zString> wanted;
    wanted.Append(zString("cam1~cam1-main"));
    wanted.Append(zString("cam1~studio"));
    sdk->CreateDynamicSourcesWithUids(wanted);
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam1~cam1-main", "cam2~cam2-main", "cam1~studio"}));
    sdk->SaveAllSources();
    EXPECT_EQ(factory()->saved,
              (std::vector<std::string>{"cam1~cam1-main", "cam2~cam2-main", "cam1~studio"}));

    // The plug-in reports a source gone: the sources manager drops it, then observers hear.
    ASSERT_EQ(sdk->Observe(messages.ObserverID()), 0);
    sdk->SendMessage(SourceSDKManager::kSourceRemoved, "cam2~cam2-main");
    EXPECT_EQ(registered(), (std::vector<std::string>{"cam1~cam1-main", "cam1~studio"}));
    EXPECT_EQ(factory()->removed, (std::vector<std::string>{"cam2~cam2-main"}));
    drain();
    EXPECT_EQ(messages.heard, (std::vector<unsigned>{SourceSDKManager::kMessage}));

    // The user deletes the hand-made source.
    EXPECT_EQ(manager->DeleteSource("cam1~studio", false), 0);
    EXPECT_EQ(factory()->removed, (std::vector<std::string>{"cam2~cam2-main", "cam1~studio"}));

    // Shot events from the program's render reach the plug-in.
    void* out = nullptr;
    ASSERT_EQ(sdk->QueryInterface("roShotStatesAnalyzer_XI", &out), 0);
    auto* analyzer = static_cast<roShotStatesAnalyzer_XI*>(out);
    std::map<std::string, unsigned> states{{"cam1~cam1-main", 6}};
    analyzer->ShotStatesUpdated(reinterpret_cast<roRenderSession*>(0x40), states);
    analyzer->Release();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cam.Count("ShotEventReceived") < 1 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_STREQ(cam.Get("shot_event"), "cam1~cam1-main:1");

    stop();
    EXPECT_EQ(SourceSDKManager::Default(), nullptr);
    EXPECT_EQ(cam.Count("UninitializeLibrary"), 1);
}

TEST_F(SourceSDKLinkTest, APluginRefusingTheApplicationsVersionIsNotLoaded) {
    app->ApplicationInfo()->SetCString("version", "6.1");
    add_cams();
    start();
    EXPECT_EQ(link.StartupResult(), 0);
    EXPECT_EQ(SourceSDKManager::Default()->Libraries().size(), 0u);
    EXPECT_EQ(link.FactoryCount(), 0);
    EXPECT_TRUE(registered().empty());
    EXPECT_EQ(cam.Count("IntitializeLibrary"), 0);
}

TEST(SourceSDKLinkDocuments, ARemovedSourceLeavesNoSettingsInTheDocument) {
    gxDocument::RegisterKeyNames();
    eAppInfo* info = new eAppInfo;
    info->Record().SetCString("documentExtension", "hlvd");
    gxDocument* document = new gxDocument(info);
    info->Release();
    roRendererFactory factory;
    roBufferGroup* group = new roBufferGroup;
    ASSERT_EQ(document->Initialize(group, &factory, nullptr), 0);
    group->Release();
    LinkTestApp app;
    ePurse purse;
    gxMediaSystem media{nullptr, nullptr, 0};
    gxBasket* basket = new gxBasket(purse, media, document, app, app, nullptr);
    zRecord kept("settings"), removed("settings");
    kept.SetCString("resolution", "720p");
    removed.SetCString("resolution", "1080p");
    ASSERT_EQ(document->SetSourceSettings("cams~one", kept), 0);
    ASSERT_EQ(document->SetSourceSettings("cams~two", removed), 0);

    // The link as the source-SDK manager reaches it.
    struct Link : gxSourceSDKLink {
        using gxSourceSDKLink::RemoveBasketSourceSettings;
    } link;
    link.RemoveBasketSourceSettings(*basket, "cams~two");
    zRecord out;
    EXPECT_NE(document->GetSourceSettings("cams~two", out), 0);
    // Other sources keep theirs; an unknown id changes nothing.
    link.RemoveBasketSourceSettings(*basket, "cams~none");
    ASSERT_EQ(document->GetSourceSettings("cams~one", out), 0);
    EXPECT_STREQ(out.AsCString("resolution", ""), "720p");
    basket->Release();
}

} // namespace
