#include "SDKParameterRangeBool.h"
#include "SDKParameterValidValues.h"
#include "SourceSDKLibrary.h"
#include "SourceSDKLoggerProxy.h"
#include "zBuffer.h"
#include "zKeyValueRecord.h"
#include "zMemoryStream.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPlugins = std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins";

// The test hooks of one built test plug-in (the same loaded code the host binds).
struct Plugin {
    explicit Plugin(const std::string& name) {
        const std::string code = kPlugins + "/" + name + ".bundle/Contents/Linux/" + name + ".so";
        handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << code;
        Reset = reinterpret_cast<void (*)()>(dlsym(handle, "SdkTest_Reset"));
        Count = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "SdkTest_Count"));
        Set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle, "SdkTest_Set"));
        Get = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "SdkTest_Get"));
        Log = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(handle, "SdkTest_Log"));
        Localize = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "SdkTest_Localize"));
        SetPreference =
            reinterpret_cast<int (*)(const char*, const char*)>(dlsym(handle, "SdkTest_SetPreference"));
        GetPreference =
            reinterpret_cast<int (*)(const char*, char*, int*)>(dlsym(handle, "SdkTest_GetPreference"));
        Reset();
    }
    void* handle;
    void (*Reset)();
    int (*Count)(const char*);
    void (*Set)(const char*, const char*);
    const char* (*Get)(const char*);
    int (*Log)(const char*, const char*);
    const char* (*Localize)(const char*);
    int (*SetPreference)(const char*, const char*);
    int (*GetPreference)(const char*, char*, int*);
};

// The test plug-in's own description file.
std::string CamDescription() {
    std::ifstream file(std::string(HALVANE_TEST_DATA) + "/TestCams/device_description.xml");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty());
    return text.str();
}

// A plug-in folder in a temporary folder: a description and the bundle linked in.
class PluginFolder {
public:
    PluginFolder() {
        char pattern[] = "/tmp/sdk_test_XXXXXX";
        fRoot = mkdtemp(pattern);
    }
    ~PluginFolder() {
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    // The description (none when null) and the bundle, in the folder or its "x64" sub-folder.
    std::string Make(const char* description, const char* bundle, bool x64 = false) {
        const fs::path folder = fs::path(fRoot) / "Plugin";
        const fs::path target = x64 ? folder / "x64" : folder;
        fs::create_directories(target);
        if (description) std::ofstream(target / "device_description.xml") << description;
        if (bundle)
            fs::create_directory_symlink(kPlugins + "/" + bundle + ".bundle",
                                         target / (std::string(bundle) + ".bundle"));
        return folder.string();
    }

private:
    std::string fRoot;
};

std::string Library(const char* bundle, const char* extra = "") {
    return std::string("<device name=\"Test Cams\"><library name=\"") + bundle + "\" supports_sdk=\"1.2\" " +
           extra + "/></device>";
}

TEST(SourceSDKLibrary, LoadsFromTheX64FolderAndBindsTheEntryPoints) {
    Plugin plugin("SdkTestCam");
    PluginFolder folders;
    const std::string folder = folders.Make(CamDescription().c_str(), "SdkTestCam", true);
    {
        SourceSDKLibrary library(folder.c_str(), 0);
        ASSERT_EQ(library.InitFunctions("5.0.1"), 0);
        EXPECT_TRUE(library.IsLoaded());
        EXPECT_EQ(std::string(library.Folder()), folder + "/x64");
        EXPECT_STREQ(library.PluginName(), "Test Cams");
        EXPECT_STREQ(library.PreferenceGroupName(), "Test_Cams");
        EXPECT_TRUE(library.SupportsDynamicSources());
        EXPECT_EQ(library.GetBufferingTimeMs(), 120);
        EXPECT_EQ(library.GetBufferingAudioOverrun(), 3);
        EXPECT_TRUE(library.GetTemplate()->HaveParameter("gain"));
        EXPECT_FALSE(library.GetTemplate()->HaveParameter("buffering"));
        // The localise callback was handed over at binding: a key without a text comes back.
        EXPECT_EQ(plugin.Count("RegisterLocalizeStringCallback"), 1);
        EXPECT_STREQ(plugin.Localize("sdk test key without text"), "sdk test key without text");
        EXPECT_EQ(library.InitializeLibrary(), 0);
        EXPECT_EQ(plugin.Count("UninitializeLibrary"), 0);
    }
    EXPECT_EQ(plugin.Count("UninitializeLibrary"), 1);
}

TEST(SourceSDKLibrary, LoadingFailuresAreReportedAndNothingIsCalled) {
    struct Case {
        const char* name;
        std::string description; // empty: no file
        const char* bundle;
        const char* host;
        int result;
        const char* logged;
    };
    const Case cases[] = {
        {"no description", "", "SdkTestCam", "5.0.1", -1,
         "SourceSDKLibrary\tInitFunctions\tFailed to open file: "},
        {"broken XML", "<device name=\"x\"><library name=", "SdkTestCam", "5.0.1", -1,
         "InitFunctions\tFailed to parse description file\n"},
        {"empty description", "<device name=\"x\"/>", "SdkTestCam", "5.0.1", -1,
         "Failed to Read Description: \n"},
        {"bad string parameter",
         "<device name=\"x\"><library name=\"SdkTestCam\"/><parameter name=\"s\" "
         "type=\"string\"><attribute/></parameter></device>",
         "SdkTestCam", "5.0.1", -1, "Failed to Read Description: \n"},
        {"no library element", "<device name=\"x\"><other/></device>", "SdkTestCam", "5.0.1", -1,
         "Failed to Load: "},
        {"library missing", Library("SdkTestGone"), "SdkTestCam", "5.0.1", -1, "Failed to Load: "},
        {"host too new", Library("SdkTestCam", "max_hv_version=\"5.0\""), "SdkTestCam", "5.0.1", -1,
         // The record layer reads the attribute "5.0" as the number 5.
         "Halvane version 5.0.1 greater than plugin max version 5\n"},
        {"host too old", Library("SdkTestCam", "min_hv_version=\"5,0,2\""), "SdkTestCam", "5.0.1", -1,
         "Halvane version 5.0.1 less than plugin min version 5,0,2\n"},
        {"host at the minimum", Library("SdkTestCam", "min_hv_version=\"5.0.1\""), "SdkTestCam", "5.0.1", 0,
         ""},
        {"no host version", Library("SdkTestCam", "min_hv_version=\"9\""), "SdkTestCam", "", 0, ""},
        {"required entry point missing", Library("SdkTestNoConnect"), "SdkTestNoConnect", "5.0.1", -1,
         "Missing HVP_ConnectDevice\n"},
        {"create without delete", Library("SdkTestNoDelete"), "SdkTestNoDelete", "5.0.1", -1,
         "Missing HVP_DeleteString\n"},
        {"create without remove", Library("SdkTestNoRemove"), "SdkTestNoRemove", "5.0.1", -1,
         "Using HVP_CreateSource without HVP_RemoveSource\n"},
        {"neither create entry point", Library("SdkTestMinimal"), "SdkTestMinimal", "5.0.1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin plugin(c.bundle);
        PluginFolder folders;
        const std::string folder =
            folders.Make(c.description.empty() ? nullptr : c.description.c_str(), c.bundle);
        TraceCapture trace;
        {
            SourceSDKLibrary library(folder.c_str(), 0);
            EXPECT_EQ(library.InitFunctions(c.host), c.result);
            EXPECT_EQ(library.IsLoaded(), c.result == 0);
        }
        EXPECT_NE(trace.Text().find(c.logged), std::string::npos) << trace.Text();
        // A library that did not load is never initialised or uninitialised.
        EXPECT_EQ(plugin.Count("UninitializeLibrary"), c.result == 0 ? 1 : 0);
        EXPECT_EQ(plugin.Count("IntitializeLibrary"), 0);
    }
}

// A bundle whose code needs a symbol the process lacks opens as a folder but
// never loads: the log names the code and the loader's reason, not the first
// entry point looked for.
TEST(SourceSDKLibrary, CodeThatDoesNotLoadIsReportedWithTheLoadersReason) {
    PluginFolder folders;
    const std::string folder = folders.Make(Library("SdkTestUnbound").c_str(), "SdkTestUnbound");
    TraceCapture trace;
    SourceSDKLibrary library(folder.c_str(), 0);
    EXPECT_EQ(library.InitFunctions("5.0.1"), -1);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(trace.Text().find("Failed to Load: " + folder + "/SdkTestUnbound.bundle: "), std::string::npos)
        << trace.Text();
    EXPECT_NE(trace.Text().find("SdkTest_NothingDefinesThis"), std::string::npos) << trace.Text();
    EXPECT_EQ(trace.Text().find("Missing HVP_"), std::string::npos) << trace.Text();
}

TEST(SourceSDKLibrary, OlderSdkPluginsLoseTheNewerEntryPoints) {
    Plugin plugin("SdkTestCam");
    PluginFolder folders;
    const std::string folder =
        folders.Make("<device name=\"Old\"><library name=\"SdkTestCam\"/></device>", "SdkTestCam");
    TraceCapture trace;
    SourceSDKLibrary library(folder.c_str(), 0);
    ASSERT_EQ(library.InitFunctions("5.0.1"), 0);
    EXPECT_NE(trace.Text().find("V 1.1 Functions - Skipping HVP_GetErrorMessage\n"), std::string::npos);
    EXPECT_NE(trace.Text().find("V 1.1 Functions - Skipping HVP_RegisterLogCallback\n"), std::string::npos);
    zString text("kept");
    EXPECT_EQ(library.GetErrorMessage("cam1~a", "EN", 3, text), 0);
    EXPECT_STREQ(text.Str(), "kept");
    SourceSDKLoggerProxy proxy("cam1");
    library.RegisterLogCallback("cam1~a", reinterpret_cast<void*>(&SourceSDKLoggerProxy::LogCallback),
                                &proxy);
    EXPECT_EQ(plugin.Count("GetErrorMessage"), 0);
    EXPECT_EQ(plugin.Count("RegisterLogCallback"), 0);
}

class CamTest : public testing::Test {
protected:
    void SetUp() override {
        folder = folders.Make(CamDescription().c_str(), "SdkTestCam");
        library = std::make_unique<SourceSDKLibrary>(folder.c_str(), observer.ObserverID());
        ASSERT_EQ(library->InitFunctions("5.2"), 0);
        handler.AddObserver(&observer);
    }
    void TearDown() override { handler.RemoveObserver(observer.ObserverID()); }

    struct Observer : zObserver {
        void HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) override {
            ++messages;
            lastWhat = what;
            if (message) last = std::make_unique<zRecord>(*message);
        }
        int messages = 0;
        unsigned int lastWhat = 0;
        std::unique_ptr<zRecord> last;
    };

    Plugin plugin{"SdkTestCam"};
    PluginFolder folders;
    std::string folder;
    Observer observer;
    zObserverHandler handler{"sdk test"};
    std::unique_ptr<SourceSDKLibrary> library;
};

TEST_F(CamTest, StatusesAndInitialisation) {
    struct Case {
        const char* pluginResult;
        int hostResult;
    };
    for (const Case& c : {Case{"1", 0}, Case{"5", 5}, Case{"-3", -3}, Case{"0", -1}}) {
        plugin.Set("initialize_result", c.pluginResult);
        EXPECT_EQ(library->InitializeLibrary(), c.hostResult) << c.pluginResult;
    }
    // A plug-in whose initialisation failed is still uninitialised once.
    library.reset();
    EXPECT_EQ(plugin.Count("UninitializeLibrary"), 1);
}

TEST(SourceSDKLibraryUid, SplitsAtTheFirstTilde) {
    struct Case {
        const char* uid;
        const char* device;
        const char* source;
    };
    for (const Case& c : {Case{"cam1~main~2", "cam1", "main~2"}, Case{"cam1", "cam1", ""},
                          Case{"~x", "", "x"}, Case{"", "", ""}, Case{"a~", "a", ""}}) {
        EXPECT_STREQ(SourceSDKLibrary::GetDeviceIdFromUid(c.uid).Str(), c.device) << c.uid;
        EXPECT_STREQ(SourceSDKLibrary::GetSourceIdFromUid(c.uid).Str(), c.source) << c.uid;
    }
    zString uid;
    EXPECT_STREQ(SourceSDKLibrary::GetUid("cam1", "main~2", uid), "cam1~main~2");
}

TEST_F(CamTest, DevicesConnectOnceAndDisconnectAtTheLastRelease) {
    EXPECT_EQ(library->ConnectDevice("cam1"), 0);
    EXPECT_EQ(library->ConnectDevice("cam1"), 0);
    EXPECT_EQ(plugin.Count("ConnectDevice"), 1);
    library->DisconnectDevice("cam1", false);
    EXPECT_EQ(plugin.Count("DisconnectDevice"), 0);
    library->DisconnectDevice("cam1", false);
    EXPECT_EQ(plugin.Count("DisconnectDevice"), 1);
    EXPECT_EQ(library->ConnectionCount("cam1"), 0);
    library->DisconnectDevice("never", true); // no counter: nothing
    EXPECT_EQ(plugin.Count("DisconnectDevice"), 1);
    EXPECT_EQ(library->ConnectDevice("cam1"), 0);
    EXPECT_EQ(library->ConnectDevice("cam1"), 0);
    library->DisconnectDevice("cam1", true);
    EXPECT_EQ(plugin.Count("DisconnectDevice"), 2);
    EXPECT_EQ(library->ConnectionCount("cam1"), 1);

    TraceCapture trace;
    plugin.Set("connect_result", "0");
    EXPECT_EQ(library->ConnectDevice("cam2"), -1);
    EXPECT_EQ(library->ConnectionCount("cam2"), 0);
    EXPECT_NE(trace.Text().find("roSourceSDKLibrary\tConnectDevice\tCall to Lib Failed.  deviceId=cam2\n"),
              std::string::npos);
}

TEST_F(CamTest, TextsComeBackThroughTheTwoCallProtocol) {
    EXPECT_EQ(library->GetDeviceCount(), 2);
    zString text;
    EXPECT_EQ(library->GetDeviceId(1, text), 0);
    EXPECT_STREQ(text.Str(), "cam2");
    EXPECT_EQ(library->GetSourceId("cam2", 0, text), 0);
    EXPECT_STREQ(text.Str(), "cam2-main");
    EXPECT_EQ(library->GetDeviceGroupDisplayName("FR", text), 0);
    EXPECT_STREQ(text.Str(), "Test cameras FR");
    EXPECT_EQ(library->GetSourceDisplayName("cam1", "cam1-main", "EN", text), 0);
    EXPECT_STREQ(text.Str(), "cam1~cam1-main shown");

    // No text: the fallbacks.
    plugin.Set("group_name_length", "0");
    plugin.Set("display_name_length", "0");
    plugin.Set("device_id_length", "0");
    EXPECT_EQ(library->GetDeviceGroupDisplayName("EN", text), 0);
    EXPECT_STREQ(text.Str(), "Test Cams");
    EXPECT_EQ(library->GetSourceDisplayName("cam1", "cam1-main", "EN", text), 0);
    EXPECT_STREQ(text.Str(), "cam1-main");
    EXPECT_EQ(library->GetDeviceId(0, text), -1);
    // A length too short for the text gives what fits; an absurd one is refused.
    plugin.Set("device_id_length", "3");
    EXPECT_EQ(library->GetDeviceId(0, text), 0);
    EXPECT_STREQ(text.Str(), "ca");
    plugin.Set("device_id_length", "2000000000");
    EXPECT_EQ(library->GetDeviceId(0, text), -1);
    plugin.Set("device_id_length", "-4");
    EXPECT_EQ(library->GetDeviceId(0, text), -1);

    EXPECT_EQ(library->GetErrorMessage("cam1~x", "DE", 42, text), 0);
    EXPECT_STREQ(text.Str(), "error 42 in DE");
    EXPECT_TRUE(library->SourceSupportsProperty("cam1~cam1-main", "ProvidesVideo"));
    EXPECT_FALSE(library->SourceSupportsProperty("cam1~cam1-main", "HDV"));
}

TEST_F(CamTest, SettingsTravelAsXmlText) {
    SDKParameterValidValues values(library.get(), "cam1~main~2");
    plugin.Set(
        "settings_reply",
        R"(<settings><parameter name="gain" value="4"/><parameter name="mirror" value="TRUE"/><parameter name="label" value="Stage left"/><parameter name="input" value="1"/></settings>)");
    plugin.Set(
        "options_input",
        R"(<parameter name="input" type="int"><option><title lang="en" value="HDMI"/></option><option><title lang="en" value="SDI"/></option></parameter>)");
    plugin.Set("valid_reply", R"(<valid><parameter name="input"><i value="1"/></parameter></valid>)");
    ASSERT_EQ(values.SetFilterNameList({zString("input")}), 0);
    EXPECT_STREQ(plugin.Get("settings_uid"), "cam1~main~2");
    int gain = 0;
    values.GetInt("gain", gain);
    EXPECT_EQ(gain, 4);
    EXPECT_EQ(values.GetDiscreteItemCount("input"), 2);
    ASSERT_EQ(values.UpdateValidParameters(), 0);
    std::vector<std::string> allowed;
    for (SDKDiscreteValueIterator it(values, "input", "en"); it.HasNext(); it.Next())
        allowed.push_back(it());
    EXPECT_EQ(allowed, std::vector<std::string>{"SDI"});

    values.GetRangeBoolParameter("gain")->SetIntValue(9); // not among the filtered, so not through SetInt
    values.SetString("label", "R&D \"booth\"");
    ASSERT_EQ(values.UpdateSource(), 0);
    EXPECT_STREQ(plugin.Get("set_uid"), "cam1~main~2");
    // The plug-in gets text that parses back to the values.
    zRecord sent;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &sent, plugin.Get("set_settings")), 0)
        << plugin.Get("set_settings");
    SDKParameterValues check(library.get(), "x");
    ASSERT_EQ(check.Read(sent, 0), 0);
    zString label;
    check.GetString("label", label);
    EXPECT_STREQ(label.Str(), "R&D \"booth\"");
    check.GetInt("gain", gain);
    EXPECT_EQ(gain, 9);

    ASSERT_EQ(values.UpdateParameter("mirror"), 0);
    EXPECT_NE(std::string(plugin.Get("set_setting")).find("name=\"mirror\" value=\"true\""),
              std::string::npos);
    plugin.Set("set_result", "7");
    EXPECT_EQ(values.UpdateSource(), 7);
    zString message;
    EXPECT_EQ(values.GetErrorMessage("EN", 7, message), 0);
    EXPECT_STREQ(message.Str(), "error 7 in EN");

    // Text that does not parse is logged, not reported.
    TraceCapture trace;
    plugin.Set("settings_reply", "<settings><parameter name=");
    zRecord broken;
    EXPECT_EQ(library->GetSettings("cam1~main", broken), 0);
    EXPECT_NE(trace.Text().find("SourceSDKLibrary\tGetSourceSettings\tString=<settings><parameter name=\n"),
              std::string::npos);
    plugin.Set("options_input_length", "0");
    zRecord options;
    EXPECT_EQ(library->GetParameterOptionsXml("cam1~main", "input", options), -1);
}

TEST_F(CamTest, SourcesAreCreatedAndRemoved) {
    zString id;
    EXPECT_EQ(library->CreateSource("cam1", id), 0);
    EXPECT_STREQ(id.Str(), "new1");
    EXPECT_EQ(plugin.Count("DeleteString"), 1);
    plugin.Set("created_id", "(null)");
    EXPECT_EQ(library->CreateSource("cam1", id), 0);
    EXPECT_STREQ(id.Str(), "");
    EXPECT_EQ(plugin.Count("DeleteString"), 2);
    EXPECT_EQ(library->CreateNamedSource("cam2", "extra"), 0);
    EXPECT_STREQ(plugin.Get("created_named"), "cam2~extra");
    EXPECT_EQ(library->RemoveSource("cam2", "extra"), 1);
    EXPECT_FALSE(library->SourceSupportsSavingToDocument("cam2~extra"));

    EXPECT_TRUE(library->SupportsShotEvents());
    library->SendShotEvent("cam1", "main~2", HVP_ShotEventLive);
    EXPECT_STREQ(plugin.Get("shot_event"), "cam1~main~2:1");
    EXPECT_EQ(library->GetBuildOutDuration("cam1", "main"), 1500000);
}

TEST(SourceSDKLibrary, OptionalEntryPointsHaveTheirFallbacks) {
    Plugin plugin("SdkTestMinimal");
    PluginFolder folders;
    const std::string folder = folders.Make(Library("SdkTestMinimal").c_str(), "SdkTestMinimal");
    SourceSDKLibrary library(folder.c_str(), 0);
    ASSERT_EQ(library.InitFunctions("5.0.1"), 0);
    zString id("unchanged");
    EXPECT_EQ(library.CreateSource("cam1", id), 0);
    EXPECT_STREQ(id.Str(), "unchanged");
    EXPECT_EQ(library.CreateNamedSource("cam1", "a"), 0);
    EXPECT_EQ(library.RemoveSource("cam1", "a"), -1);
    zRecord record;
    EXPECT_EQ(library.SetSetting("cam1~a", record), -1);
    EXPECT_EQ(library.GetParameterOptionsXml("cam1~a", "p", record), -1);
    EXPECT_TRUE(library.SourceSupportsSavingToDocument("cam1~a"));
    EXPECT_FALSE(library.SourceSupportsProperty("cam1~a", "ProvidesVideo"));
    EXPECT_FALSE(library.SupportsShotEvents());
    EXPECT_EQ(library.GetBuildOutDuration("cam1", "a"), 0);
    zRecord group;
    library.LoadPreferences(group); // no preference callback: nothing happens
    EXPECT_EQ(plugin.SetPreference("k", "v"), -1);
}

TEST_F(CamTest, PluginPreferencesAreStoredAndPosted) {
    zRecord group;
    zKeyValueRecord stored;
    stored.SetCString("volume", "11");
    stored.Write(group, true);
    library->LoadPreferences(group);
    EXPECT_EQ(plugin.Count("RegisterPreferenceCallback"), 1);

    int length = 99;
    ASSERT_EQ(plugin.GetPreference("volume", nullptr, &length), 0);
    EXPECT_EQ(length, 3);
    char buffer[16] = {};
    length = sizeof buffer;
    plugin.GetPreference("volume", buffer, &length);
    EXPECT_STREQ(buffer, "11");
    EXPECT_EQ(length, 3);
    plugin.GetPreference("missing", nullptr, &length);
    EXPECT_EQ(length, 1);

    // A set posts the whole store to the observer under the preference group's name.
    ASSERT_EQ(plugin.SetPreference("device", "Studio A"), 0);
    while (handler.ObserveOneMessage() == 0) {
    }
    ASSERT_EQ(observer.messages, 1);
    EXPECT_EQ(observer.lastWhat, z4CC("SDKP"));
    EXPECT_STREQ(observer.last->AsCString("PluginName", ""), "Test_Cams");
    ASSERT_EQ(observer.last->ChildCount(), 1);
    zKeyValueRecord posted;
    ASSERT_EQ(posted.Read(*observer.last->Child(0), 0), 0);
    zString value;
    EXPECT_STREQ(posted.AsCString("device", value, ""), "Studio A");
    EXPECT_STREQ(posted.AsCString("volume", value, ""), "11");

    // A value longer than the plug-in's buffer is cut to it.
    char small[4] = {'x', 'x', 'x', 'x'};
    length = sizeof small;
    plugin.GetPreference("device", small, &length);
    EXPECT_EQ(std::string(small, 4), std::string("Stu\0", 4));

    // A null value is ignored and posts nothing.
    plugin.SetPreference("device", nullptr);
    while (handler.ObserveOneMessage() == 0) {
    }
    EXPECT_EQ(observer.messages, 1);
    library->PreferenceChanged("device", "Studio B");
    EXPECT_STREQ(plugin.Get("preference_changed"), "device=Studio B");
}

TEST_F(CamTest, PreferencesSetOnPluginThreadsAreAllKept) {
    zRecord none;
    library->LoadPreferences(none);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                plugin.SetPreference(key.c_str(), key.c_str());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    while (handler.ObserveOneMessage() == 0) {
    }
    EXPECT_EQ(observer.messages, 200);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            char buffer[16] = {};
            int length = sizeof buffer;
            plugin.GetPreference(key.c_str(), buffer, &length);
            EXPECT_EQ(key, buffer);
        }
}

TEST_F(CamTest, PluginLogLinesGoToTheTraceUnderTheDevice) {
    TraceCapture trace;
    SourceSDKLoggerProxy proxy("cam1");
    library->RegisterLogCallback("cam1~main", reinterpret_cast<void*>(&SourceSDKLoggerProxy::LogCallback),
                                 &proxy);
    EXPECT_EQ(plugin.Count("RegisterLogCallback"), 1);
    ASSERT_EQ(plugin.Log("frame %s", "late"), 0);
    ASSERT_EQ(plugin.Log("dropped %s\n", "one"), 0);
    ASSERT_EQ(plugin.Log("%s", nullptr == nullptr ? "100% busy" : ""), 0);
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Callback\tcam1\tframe late\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Callback\tcam1\tdropped one\n"), std::string::npos);
    EXPECT_EQ(text.find("dropped one\n\n"), std::string::npos);
    EXPECT_NE(text.find("Callback\tcam1\t100% busy\n"), std::string::npos);
}

} // namespace
