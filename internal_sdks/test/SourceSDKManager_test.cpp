#include "SourceSDKLibrary.h"
#include "SourceSDKManager.h"
#include "zIDGenerator.h"
#include "zKeyValueRecord.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPlugins = std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins";

// The test hooks of one built test plug-in (the code the manager loads).
struct PluginHooks {
    explicit PluginHooks(const std::string& name) {
        const std::string code = kPlugins + "/" + name + ".bundle/Contents/Linux/" + name + ".so";
        handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << code;
        Reset = reinterpret_cast<void (*)()>(dlsym(handle, "SdkTest_Reset"));
        Count = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "SdkTest_Count"));
        Set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle, "SdkTest_Set"));
        Get = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "SdkTest_Get"));
        SetPreference =
            reinterpret_cast<int (*)(const char*, const char*)>(dlsym(handle, "SdkTest_SetPreference"));
        Reset();
    }
    ~PluginHooks() { dlclose(handle); }
    void* handle;
    void (*Reset)();
    int (*Count)(const char*);
    void (*Set)(const char*, const char*);
    const char* (*Get)(const char*);
    int (*SetPreference)(const char*, const char*);
};

std::string Description(const char* name, const char* bundle) {
    std::ifstream file(std::string(HALVANE_TEST_DATA) + "/TestCams/device_description.xml");
    std::stringstream text;
    text << file.rdbuf();
    std::string description = text.str();
    EXPECT_FALSE(description.empty());
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = description.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        description.replace(at, from.size(), to);
    };
    replace("name=\"Test Cams\"", std::string("name=\"") + name + "\"");
    replace("name=\"SdkTestCam\"", std::string("name=\"") + bundle + "\"");
    return description;
}

// A base folder whose "SourceSDK" folder holds the plug-in folders the test makes.
class BaseFolder {
public:
    BaseFolder() {
        char pattern[] = "/tmp/sdk_manager_XXXXXX";
        fRoot = mkdtemp(pattern);
        fs::create_directories(fs::path(fRoot) / "SourceSDK");
    }
    ~BaseFolder() {
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    // A plug-in folder: its description (none when empty) and the bundle linked in.
    void Plugin(const char* folder, const std::string& description, const char* bundle) {
        const fs::path path = fs::path(fRoot) / "SourceSDK" / folder;
        fs::create_directories(path);
        if (!description.empty()) std::ofstream(path / "device_description.xml") << description;
        fs::create_directory_symlink(kPlugins + "/" + bundle + ".bundle",
                                     path / (std::string(bundle) + ".bundle"));
    }
    void File(const char* name) { std::ofstream(fs::path(fRoot) / "SourceSDK" / name) << "not a plug-in"; }
    const std::string& Root() const { return fRoot; }

private:
    std::string fRoot;
};

// A renderer factory over the plug-in's own devices and sources, as far as the manager uses it.
std::string gFailingPlugin;
int gMethodsMade = 0;

class TestFactory : public SourceSDKFactory {
public:
    TestFactory(roSourcesPluginMethods* methods, SourceSDKLibrary& library)
        : fMethods(methods), fLibrary(library) {}
    int InitializeDevices() override {
        if (gFailingPlugin == fLibrary.PluginName()) return -7;
        for (int device = 0; device < fLibrary.GetDeviceCount(); ++device) {
            zString deviceID;
            if (fLibrary.GetDeviceId(device, deviceID) != 0) return -1;
            fDevices.insert(deviceID.Str());
            for (int source = 0; source < fLibrary.GetSourceCount(deviceID.Str()); ++source) {
                zString sourceID, uid;
                fLibrary.GetSourceId(deviceID.Str(), source, sourceID);
                fSources.insert(SourceSDKLibrary::GetUid(deviceID.Str(), sourceID.Str(), uid));
            }
        }
        return 0;
    }
    bool HasSource(const char* uid, bool byDevice) override {
        return byDevice ? fDevices.count(SourceSDKLibrary::GetDeviceIdFromUid(uid).Str()) > 0
                        : SourceExists(uid);
    }
    bool SourceExists(const char* uid) override { return fSources.count(uid) > 0; }
    int64_t GetBuildOutDuration(const char* uid) override {
        return fLibrary.GetBuildOutDuration(SourceSDKLibrary::GetDeviceIdFromUid(uid).Str(),
                                            SourceSDKLibrary::GetSourceIdFromUid(uid).Str());
    }
    void RemoveSource(const char* uid) override {
        fRemoved.push_back(uid);
        fSources.erase(uid);
    }
    void SetSourceSettings(const char* uid, const zRecord& settings) override {
        fLibrary.SetSettings(uid, settings);
    }
    void SaveSourceState(const char* uid) override { fSaved.push_back(uid); }
    void SendShotEvent(const char* uid, int event) override {
        fLibrary.SendShotEvent(SourceSDKLibrary::GetDeviceIdFromUid(uid).Str(),
                               SourceSDKLibrary::GetSourceIdFromUid(uid).Str(), event);
    }
    int CreateNamedSourceConfigurationSettings(ro_source_description&, zRecord&, const char*) override {
        return -1;
    }
    SourceSDKLibrary* Library() override { return &fLibrary; }
    int GetDescription(ro_factory_description&) override {
        ++fDescribed;
        return 0;
    }
    int CreateRendererFromSourceID(const char*, const zRecord&, int, roBufferGroup2&,
                                   roRenderer2**) override {
        return -1;
    }

    std::set<std::string> fDevices, fSources;
    std::vector<std::string> fRemoved, fSaved;
    int fDescribed = 0;

private:
    [[maybe_unused]] roSourcesPluginMethods* fMethods;
    SourceSDKLibrary& fLibrary;
};

SourceSDKFactory* MakeTestFactory(roSourcesPluginMethods* methods, gxAppFunctions*, ePurse*,
                                  SourceSDKLibrary& library) {
    // The host's methods of each factory are tagged with the factory's id.
    EXPECT_EQ(methods, reinterpret_cast<roSourcesPluginMethods*>(0x1000 + gMethodsMade));
    return new TestFactory(methods, library);
}

struct Observer : zObserver {
    void HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) override {
        if (what != SourceSDKManager::kMessage || !message) return;
        heard.push_back(std::to_string(message->AsInt32(SourceSDKManager::kMessageKind, 0)) + ":" +
                        message->AsCString(z4CC("runi"), ""));
    }
    std::vector<std::string> heard;
};

class Host : public SourceSDKManagerHost {
public:
    gxAppFunctions* AppFunctions() override { return nullptr; }
    void HostVersion(zString& out) override { out = version.c_str(); }
    void GetPreferenceGroup(const char* name, zRecord& out) override {
        groupsAsked.push_back(name);
        if (auto found = groups.find(name); found != groups.end()) out.Copy(found->second, true, false);
    }
    roSourcesPluginMethods* MakeHostMethods(int factoryID, int observerID) override {
        EXPECT_NE(observerID, 0);
        methodIDs.push_back(factoryID);
        return reinterpret_cast<roSourcesPluginMethods*>(0x1000 + ++gMethodsMade);
    }
    void GetRegisteredSourceList(zList<zString>& out) override {
        for (const std::string& id : registered)
            out.Append(zString(id.c_str()));
    }
    int CreateNamedSdkSourceForFactory(roRendererFactory2* factory, const char* name) override {
        created.push_back(std::to_string(factory == SourceSDKManager::Default()->GetFactoryByIndex(0)) + ":" +
                          name);
        return 0;
    }
    int DeleteSource(const char* uniqueID, bool force) override {
        // Whatever the manager posted before this call arrives now.
        while (handler && handler->ObserveOneMessage() == 0) {
        }
        deleted.push_back(std::string(uniqueID) + (force ? " forced" : "") + " heard " +
                          std::to_string(observer ? observer->heard.size() : 0));
        return 0;
    }
    void RemoveDocumentSourceSettings(const char* uniqueID) override { documentRemoved.push_back(uniqueID); }

    std::string version = "5.2";
    std::map<std::string, zRecord> groups;
    std::vector<std::string> groupsAsked, registered, created, deleted, documentRemoved;
    std::vector<int> methodIDs;
    zObserverHandler* handler = nullptr;
    Observer* observer = nullptr;
};

class ManagerTest : public testing::Test {
protected:
    void SetUp() override {
        SourceSDKManager::SetFactoryMaker(MakeTestFactory);
        gFailingPlugin.clear();
        handler.AddObserver(&observer);
        host.handler = &handler;
        host.observer = &observer;
    }
    void TearDown() override {
        Stop();
        handler.RemoveObserver(observer.ObserverID());
        SourceSDKManager::SetFactoryMaker(nullptr);
    }
    int Start() {
        zList<zString*> folders;
        folders.Append(new zString(base.Root().c_str()));
        folders.Append(new zString("/nonexistent/folder"));
        const int result = SourceSDKManager::Startup(host, observer.ObserverID(), nullptr, folders);
        folders.RemoveAndDeleteAll();
        return result;
    }
    // Shuts the manager down. The sources manager owns the factories' references; the test
    // stands in for it and lets them go once events under way have finished.
    static void Stop() {
        std::vector<SourceSDKFactory*> factories;
        if (SourceSDKManager* manager = SourceSDKManager::Default())
            for (int i = 0; i < manager->FactoryCount(); ++i)
                factories.push_back(manager->GetFactoryByIndex(i));
        SourceSDKManager::Shutdown();
        for (SourceSDKFactory* factory : factories)
            factory->Release();
    }
    TestFactory* Factory(int index) {
        return static_cast<TestFactory*>(SourceSDKManager::Default()->GetFactoryByIndex(index));
    }
    void Pump() {
        while (handler.ObserveOneMessage() == 0) {
        }
    }

    PluginHooks cam{"SdkTestCam"};
    PluginHooks other{"SdkTestCam2"};
    BaseFolder base;
    Host host;
    Observer observer;
    zObserverHandler handler{"sdk manager test"};
};

TEST_F(ManagerTest, LoadsPluginFoldersAndSkipsFilesAndBrokenPlugins) {
    base.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
    base.Plugin("Other", Description("Other Cams", "SdkTestCam2"), "SdkTestCam2");
    base.Plugin("NoDescription", "", "SdkTestMinimal");
    base.File("readme.txt");
    zRecord stored;
    zKeyValueRecord values;
    values.SetCString("volume", "11");
    values.Write(stored, true);
    host.groups["Test_Cams"].Copy(stored, true, false);

    ASSERT_EQ(Start(), 0);
    SourceSDKManager* manager = SourceSDKManager::Default();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->Libraries().size(), 2u);
    ASSERT_EQ(manager->FactoryCount(), 2);
    std::set<std::string> names;
    for (SourceSDKLibrary* library : manager->Libraries()) {
        EXPECT_TRUE(library->IsLoaded());
        names.insert(library->PluginName());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Test Cams", "Other Cams"}));
    EXPECT_EQ(cam.Count("IntitializeLibrary"), 1);
    EXPECT_EQ(other.Count("IntitializeLibrary"), 1);
    // Each plug-in got its stored preference group.
    EXPECT_EQ(std::set<std::string>(host.groupsAsked.begin(), host.groupsAsked.end()),
              (std::set<std::string>{"Test_Cams", "Other_Cams"}));
    char buffer[8] = {};
    int length = sizeof buffer;
    manager->GetPreference("test cams", "volume", buffer, &length);
    EXPECT_STREQ(buffer, "11");

    // Factories and their ids.
    ASSERT_EQ(host.methodIDs.size(), 2u);
    EXPECT_NE(manager->GetFactoryID(0), 0);
    EXPECT_EQ(manager->GetFactoryID(0), host.methodIDs[0]);
    EXPECT_EQ(manager->GetFactoryID(1), host.methodIDs[1]);
    EXPECT_NE(manager->GetFactoryID(0), manager->GetFactoryID(1));
    for (int index : {2, 3, -1}) {
        EXPECT_EQ(manager->GetFactoryByIndex(index), nullptr) << index;
        EXPECT_EQ(manager->GetFactoryID(index), 0) << index;
    }
    EXPECT_TRUE(manager->IsSourceSDKFactory(manager->GetFactoryByIndex(1)));
    auto* stranger = new TestFactory(nullptr, *manager->Libraries()[0]);
    EXPECT_FALSE(manager->IsSourceSDKFactory(stranger));
    stranger->Release();
    EXPECT_FALSE(manager->IsSourceSDKFactory(nullptr));

    // The description comes from the factory of the plug-in of exactly that name.
    alignas(8) char room[512];
    auto& description = *reinterpret_cast<ro_factory_description*>(room);
    auto* named = static_cast<TestFactory*>(manager->GetFactoryByIndex(
        std::strcmp(manager->Libraries()[0]->PluginName(), "Other Cams") == 0 ? 0 : 1));
    EXPECT_EQ(manager->GetFactoryDescriptionByPluginName("Other Cams", description), 0);
    EXPECT_EQ(named->fDescribed, 1);
    EXPECT_EQ(manager->GetFactoryDescriptionByPluginName("other cams", description), -1);
    EXPECT_EQ(manager->GetFactoryDescriptionByPluginName(nullptr, description), -1);
    EXPECT_EQ(named->fDescribed, 1);

    // Shut-down unloads every plug-in.
    Stop();
    EXPECT_EQ(SourceSDKManager::Default(), nullptr);
    EXPECT_EQ(cam.Count("UninitializeLibrary"), 1);
    EXPECT_EQ(other.Count("UninitializeLibrary"), 1);
}

TEST_F(ManagerTest, FailuresOfOnePluginLeaveTheOthers) {
    struct Case {
        const char* what;
        int result;
        size_t libraries;
        int factories;
    };
    for (const Case& c : {Case{"version", 0, 1, 1}, Case{"initialize", 0, 1, 1}, Case{"devices", -1, 2, 1}}) {
        BaseFolder folder;
        folder.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
        folder.Plugin("Other", Description("Other Cams", "SdkTestCam2"), "SdkTestCam2");
        cam.Reset();
        other.Reset();
        if (std::strcmp(c.what, "version") == 0) {
            // Only the second plug-in refuses this host's version (5.2).
            std::string description = Description("Other Cams", "SdkTestCam2");
            const size_t at = description.find("max_hv_version=\"6.0\"");
            ASSERT_NE(at, std::string::npos);
            description.replace(at, 20, "max_hv_version=\"5.1\"");
            std::ofstream(fs::path(folder.Root()) / "SourceSDK/Other/device_description.xml") << description;
        }
        if (std::strcmp(c.what, "initialize") == 0) other.Set("initialize_result", "0");
        if (std::strcmp(c.what, "devices") == 0) gFailingPlugin = "Other Cams";

        zList<zString*> folders;
        folders.Append(new zString(folder.Root().c_str()));
        EXPECT_EQ(SourceSDKManager::Startup(host, observer.ObserverID(), nullptr, folders), c.result)
            << c.what;
        folders.RemoveAndDeleteAll();
        SourceSDKManager* manager = SourceSDKManager::Default();
        EXPECT_EQ(manager->Libraries().size(), c.libraries) << c.what;
        ASSERT_EQ(manager->FactoryCount(), c.factories) << c.what;
        EXPECT_STREQ(manager->GetFactoryByIndex(0)->Library()->PluginName(), "Test Cams") << c.what;
        Stop();
        // A library whose initialisation failed was unloaded at once; the others at shut-down.
        EXPECT_EQ(cam.Count("UninitializeLibrary"), 1) << c.what;
        EXPECT_EQ(other.Count("UninitializeLibrary"), std::strcmp(c.what, "version") == 0 ? 0 : 1) << c.what;
        gFailingPlugin.clear();
    }
}

TEST_F(ManagerTest, WithoutAFactoryMakerPluginsLoadWithoutFactories) {
    SourceSDKManager::SetFactoryMaker(nullptr);
    base.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(SourceSDKManager::Default()->Libraries().size(), 1u);
    EXPECT_EQ(SourceSDKManager::Default()->FactoryCount(), 0);
    EXPECT_TRUE(host.methodIDs.empty());
    EXPECT_FALSE(SourceSDKManager::Default()->IsSdkSource("cam1~cam1-main"));
}

TEST_F(ManagerTest, PreferencesReachPluginsByNameIgnoringCase) {
    base.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
    base.Plugin("Other", Description("Other Cams", "SdkTestCam2"), "SdkTestCam2");
    ASSERT_EQ(Start(), 0);
    SourceSDKManager* manager = SourceSDKManager::Default();

    auto value = [&](const char* plugin, const char* key) {
        char buffer[32] = {};
        int length = sizeof buffer;
        manager->GetPreference(plugin, key, buffer, &length);
        return std::string(buffer);
    };
    // No name: every plug-in hears of the change.
    manager->SetPreference(nullptr, "halvane.canvas_frame_rate", "30");
    EXPECT_STREQ(cam.Get("preference_changed"), "halvane.canvas_frame_rate=30");
    EXPECT_STREQ(other.Get("preference_changed"), "halvane.canvas_frame_rate=30");
    EXPECT_EQ(value("Test Cams", "halvane.canvas_frame_rate"), "30");
    EXPECT_EQ(value("Other Cams", "halvane.canvas_frame_rate"), "30");

    // A name in another case reaches that plug-in only; an empty or longer one reaches none.
    manager->SetPreference("oTHER cAMS", "ip", "10.0.0.9");
    EXPECT_EQ(value("Other Cams", "ip"), "10.0.0.9");
    EXPECT_EQ(value("Test Cams", "ip"), "");
    manager->SetPreference("", "ip", "none");
    manager->SetPreference("Other Cams2", "ip", "none");
    manager->SetPreference("Other", "ip", "none");
    EXPECT_EQ(value("Other Cams", "ip"), "10.0.0.9");
    EXPECT_STREQ(other.Get("preference_changed"), "ip=10.0.0.9");

    // An unknown name leaves the caller's buffer and length alone.
    char buffer[4] = {'a', 'b', 'c', 0};
    int length = 4;
    manager->GetPreference("Nobody", "ip", buffer, &length);
    manager->GetPreference(nullptr, "ip", buffer, &length);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(length, 4);
}

TEST_F(ManagerTest, ANamedPreferenceReachesOnlyTheFirstPluginOfThatName) {
    base.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
    base.Plugin("Other", Description("TEST CAMS", "SdkTestCam2"), "SdkTestCam2");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SourceSDKManager::Default()->Libraries().size(), 2u);
    SourceSDKManager::Default()->SetPreference("test cams", "ip", "10.0.0.9");
    const std::string first = SourceSDKManager::Default()->Libraries()[0]->PluginName();
    EXPECT_STREQ(cam.Get("preference_changed"), first == "Test Cams" ? "ip=10.0.0.9" : "");
    EXPECT_STREQ(other.Get("preference_changed"), first == "TEST CAMS" ? "ip=10.0.0.9" : "");
}

TEST_F(ManagerTest, SourcesAreLookedUpRemovedSetAndSaved) {
    base.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
    base.Plugin("Other", Description("Other Cams", "SdkTestCam2"), "SdkTestCam2");
    ASSERT_EQ(Start(), 0);
    SourceSDKManager* manager = SourceSDKManager::Default();
    // Both plug-ins have the same device ids: a source made by hand belongs to the second only.
    Factory(0)->fSources.erase("cam2~cam2-main");
    Factory(1)->fSources = {"cam2~cam2-main", "cam1~extra"};

    EXPECT_TRUE(manager->IsSdkSource("cam1~cam1-main"));
    EXPECT_EQ(manager->GetSdkFactory("cam1~cam1-main"), Factory(0));
    EXPECT_EQ(manager->GetSdkFactory("cam2~cam2-main"), Factory(1));
    EXPECT_FALSE(manager->IsSdkSource("cam9~x"));
    EXPECT_FALSE(manager->IsSdkSource(nullptr));
    EXPECT_EQ(manager->GetBuildOut("cam1~cam1-main"), 1500000);
    EXPECT_EQ(manager->GetBuildOut("cam9~x"), 0);

    // Settings go to the existing source of the plug-in that has its device.
    zRecord settings;
    settings.SetInt32("gain", 4);
    manager->SetSourceSettings("cam2~cam2-main", settings);
    EXPECT_EQ(cam.Count("SetSourceSettings"), 0);
    EXPECT_EQ(other.Count("SetSourceSettings"), 1);
    EXPECT_STREQ(other.Get("set_uid"), "cam2~cam2-main");
    manager->SetSourceSettings("cam1~missing", settings);
    manager->SetSourceSettings("cam9~x", settings);
    EXPECT_EQ(cam.Count("SetSourceSettings") + other.Count("SetSourceSettings"), 1);

    // Dynamic sources are made where the device is known and the source is not there yet.
    zList<zString> ids;
    for (const char* id : {"cam1~cam1-main", "cam1~fresh", "cam9~x", "cam2~cam2-main"})
        ids.Append(zString(id));
    manager->CreateDynamicSourcesWithUids(ids);
    EXPECT_EQ(host.created, (std::vector<std::string>{"0:cam1-main", "1:fresh", "0:fresh", "1:cam2-main"}));

    // Saving asks the owner of each registered source.
    host.registered = {"cam1~cam1-main", "cam9~x", "cam2~cam2-main"};
    manager->SaveAllDynamicSourcesToCurrentDocument();
    EXPECT_EQ(Factory(0)->fSaved, (std::vector<std::string>{"cam1~cam1-main"}));
    EXPECT_EQ(Factory(1)->fSaved, (std::vector<std::string>{"cam2~cam2-main"}));

    // Removal: every factory that has it; the document forgets it only when asked to.
    Factory(1)->fSources.insert("cam1~cam1-main");
    manager->RemoveSource("cam1~cam1-main", false);
    EXPECT_EQ(Factory(0)->fRemoved, (std::vector<std::string>{"cam1~cam1-main"}));
    EXPECT_EQ(Factory(1)->fRemoved, (std::vector<std::string>{"cam1~cam1-main"}));
    EXPECT_TRUE(host.documentRemoved.empty());
    manager->RemoveSource("cam2~cam2-main", true);
    EXPECT_EQ(host.documentRemoved, (std::vector<std::string>{"cam2~cam2-main"}));
    EXPECT_FALSE(manager->IsSdkSource("cam1~cam1-main"));
}

TEST_F(ManagerTest, MessagesTellObserversAfterTheSourceIsDeleted) {
    base.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
    ASSERT_EQ(Start(), 0);
    SourceSDKManager* manager = SourceSDKManager::Default();
    ASSERT_EQ(manager->Observe(observer.ObserverID()), 0);
    manager->SendMessage(SourceSDKManager::kSourceAdded, "cam1~new");
    manager->SendMessage(z4CC("kXyz"), "cam1~other");
    Pump();
    EXPECT_TRUE(host.deleted.empty());
    manager->SendMessage(SourceSDKManager::kSourceRemoved, "cam1~new");
    Pump();
    // The observer had heard only of the addition when the sources manager deleted the source.
    EXPECT_EQ(host.deleted, (std::vector<std::string>{"cam1~new forced heard 1"}));
    EXPECT_EQ(observer.heard,
              (std::vector<std::string>{std::to_string(SourceSDKManager::kSourceAdded) + ":cam1~new",
                                        std::to_string(SourceSDKManager::kSourceRemoved) + ":cam1~new"}));
}

class ShotEventTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        base.Plugin("Cams", Description("Test Cams", "SdkTestCam"), "SdkTestCam");
        ASSERT_EQ(Start(), 0);
        manager = SourceSDKManager::Default();
        void* analyzer = nullptr;
        ASSERT_EQ(manager->QueryInterface("roShotStatesAnalyzer_XI", &analyzer), 0);
        states = static_cast<roShotStatesAnalyzer_XI*>(analyzer);
    }
    void TearDown() override {
        if (states) states->Release();
        ManagerTest::TearDown();
    }
    // Reports the states and waits until the plug-in has received `expected` events in all.
    void Report(roRenderSession* session, std::map<std::string, unsigned> report, int expected) {
        states->ShotStatesUpdated(session, report);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (cam.Count("ShotEventReceived") < expected && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(cam.Count("ShotEventReceived"), expected);
    }
    std::string Last() { return cam.Get("shot_event"); }

    SourceSDKManager* manager = nullptr;
    roShotStatesAnalyzer_XI* states = nullptr;
    roRenderSession* const session = reinterpret_cast<roRenderSession*>(0x10);
};

TEST_F(ShotEventTest, StatesBecomeEventsForThePlugin) {
    const std::string source = "cam1~cam1-main";
    // 2 -> 6 -> 6 -> 4 -> gone: off, live, nothing, preview, removed.
    Report(session, {{source, 2}}, 1);
    EXPECT_EQ(Last(), source + ":4");
    Report(session, {{source, 6}}, 2);
    EXPECT_EQ(Last(), source + ":1");
    Report(session, {{source, 6}}, 2);
    Report(session, {{source, 4}}, 3);
    EXPECT_EQ(Last(), source + ":2");
    Report(session, {}, 4);
    EXPECT_EQ(Last(), source + ":5");
    // First seen with 4: preview; 8 sends nothing, nor does 8 -> 4.
    Report(session, {{source, 4}}, 5);
    EXPECT_EQ(Last(), source + ":2");
    Report(session, {{source, 8}}, 5);
    Report(session, {{source, 4}}, 5);
    // A source no factory has gets nothing.
    Report(session, {{source, 4}, {"cam9~x", 6}}, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cam.Count("ShotEventReceived"), 5);
}

TEST_F(ShotEventTest, SessionsAreSeparateAndEndForgetsTheirStates) {
    const std::string source = "cam1~cam1-main";
    roRenderSession* second = reinterpret_cast<roRenderSession*>(0x20);
    Report(session, {{source, 6}}, 1);
    EXPECT_EQ(Last(), source + ":1");
    // Another session knows nothing of the first one's states.
    Report(second, {{source, 6}}, 2);
    Report(session, {{source, 6}}, 2);
    // After its end a session starts again: the source is new, and nothing was sent at the end.
    states->ShotStatesEnd(session);
    Report(session, {{source, 6}}, 3);
    EXPECT_EQ(Last(), source + ":1");
    states->ShotStatesEnd(second);
    states->ShotStatesEnd(reinterpret_cast<roRenderSession*>(0x30));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cam.Count("ShotEventReceived"), 3);
}

TEST_F(ShotEventTest, SessionsOnTheirOwnThreadsKeepTheirStatesApart) {
    // Each session flips its source between off and live on a thread of its own: every update
    // is a change for that session, so each sends exactly one event.
    constexpr int kUpdates = 100;
    std::vector<std::thread> threads;
    for (uintptr_t which : {1, 2, 3})
        threads.emplace_back([this, which] {
            auto* own = reinterpret_cast<roRenderSession*>(0x100 * which);
            for (int i = 0; i < kUpdates; ++i) {
                std::map<std::string, unsigned> report{{"cam1~cam1-main", i % 2 ? 6u : 2u}};
                states->ShotStatesUpdated(own, report);
            }
            states->ShotStatesEnd(own);
        });
    for (std::thread& thread : threads)
        thread.join();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (cam.Count("ShotEventReceived") < 3 * kUpdates && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cam.Count("ShotEventReceived"), 3 * kUpdates);
}

TEST_F(ShotEventTest, EventsUnderWayFinishBeforeThePluginsAreUnloaded) {
    states->Release();
    states = nullptr;
    for (int i = 0; i < 50; ++i)
        SourceSDKManager::SendShotEvent("cam1~cam1-main", HVP_ShotEventBuildOut);
    Stop();
    const int delivered = cam.Count("ShotEventReceived");
    // Events that had not found the manager by then were dropped, none arrive afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(cam.Count("ShotEventReceived"), delivered);
    EXPECT_EQ(cam.Count("UninitializeLibrary"), 1);
    // Without a manager an event is dropped.
    SourceSDKManager::SendShotEvent("cam1~cam1-main", HVP_ShotEventBuildOut);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cam.Count("ShotEventReceived"), delivered);
}

} // namespace
