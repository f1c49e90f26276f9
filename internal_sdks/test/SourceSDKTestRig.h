#pragma once

// The real test source plug-in as the source-SDK manager loads it, and the host's side of it:
// the plug-in folder with its description, the host methods, the application's settings store.
#include "HVPSourceSDKBuffers.h"
#include "SourceSDKManager.h"
#include "eGlass.h"
#include "gxAppFunctions.h"
#include "roSourcesPluginMethods.h"
#include "zList.h"
#include "zObserver.h"
#include "SourceSDKRenderersFactory.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sdk_rig {

namespace fs = std::filesystem;

const std::string kPlugins = std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins";
constexpr int kVido = static_cast<int>(0x7669646F);
constexpr int kAudo = static_cast<int>(0x6175646F);

struct Hooks {
    Hooks() {
        const std::string code = kPlugins + "/SdkTestCam.bundle/Contents/Linux/SdkTestCam.so";
        handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << code;
        Reset = reinterpret_cast<void (*)()>(dlsym(handle, "SdkTest_Reset"));
        Count = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "SdkTest_Count"));
        Set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle, "SdkTest_Set"));
        Get = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "SdkTest_Get"));
        PushVideo = reinterpret_cast<int (*)(const char*, HVP_VideoBuffer*)>(dlsym(handle, "SdkTest_PushVideo"));
        PushAudio = reinterpret_cast<int (*)(const char*, HVP_AudioBuffer*)>(dlsym(handle, "SdkTest_PushAudio"));
        DeviceState = reinterpret_cast<int (*)(const char*, int)>(dlsym(handle, "SdkTest_DeviceState"));
        SourceChanged = reinterpret_cast<int (*)(const char*, int)>(dlsym(handle, "SdkTest_SourceChanged"));
        Reset();
    }
    ~Hooks() { dlclose(handle); }
    void* handle;
    void (*Reset)();
    int (*Count)(const char*);
    void (*Set)(const char*, const char*);
    const char* (*Get)(const char*);
    int (*PushVideo)(const char*, HVP_VideoBuffer*);
    int (*PushAudio)(const char*, HVP_AudioBuffer*);
    int (*DeviceState)(const char*, int);
    int (*SourceChanged)(const char*, int);
};

// What the host heard through the methods of one factory.
class Methods : public roSourcesPluginMethods {
public:
    void SourceAvailable(const ro_source_description& source, const zRecord& configuration) override {
        std::lock_guard<std::mutex> hold(lock);
        announced.push_back(source);
        configurations.push_back(std::string(configuration.AsCString("deviceId", "?")) + "|" +
                                 configuration.AsCString("sourceId", "?"));
    }
    void SourcesUnavailable(const ro_source_description*, int) override {}
    void SourceFlowChanged(const char* uniqueID, ro_flow_state state) override {
        std::lock_guard<std::mutex> hold(lock);
        flows.push_back(std::string(uniqueID) + "=" + std::to_string(state));
    }
    void RequestThumbnailUpdate(const char* uniqueID) override {
        std::lock_guard<std::mutex> hold(lock);
        thumbnails.push_back(uniqueID);
    }
    moClock* GetMasterClock() override { return nullptr; }

    std::mutex lock;
    std::vector<ro_source_description> announced;
    std::vector<std::string> configurations, flows, thumbnails;
};

// The application's source settings store; everything else does nothing.
class App : public gxAppFunctions {
public:
    bool IsOutputtingAnything() override { return false; }
    zRecord* ApplicationInfo() override { return nullptr; }
    gxBasket* FrontmostBasket() override { return nullptr; }
    void SetFrontmostBasket(gxBasket*) override {}
    int OpenTutorialDocument() override { return -1; }
    void OpenTutorialHTML() override {}
    void OpenHelpHTML() override {}
    int OpenDocumentWindow(gxBasket*) override { return -1; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    bool GetDialogCheckbox(const char*) override { return false; }
    void ForceRedrawWindow(int) override {}
    int OpenSingleWindow(int&, const char*, const char*, unsigned, eGlass* glass) override {
        delete glass;
        return -1;
    }
    void SetDialogCheckbox(const char*, bool) override {}
    int MaxShotLayerCount() override { return 4; }
    void GetPresenterSettings(int&, int&) override {}
    bool DestinationIsVisible(const char*) override { return true; }
    void SetDestinationVisibilityState(const char*, bool) override {}
    void SetDestinationVisibilityDefaultState(const char*, bool) override {}
    int GetVisibiltyCount() override { return 0; }
    void AddUserDestination(const char*) override {}
    void RemoveUserDestination(const char*) override {}
    void GetUserDestinationList(zList<const char*>&) override {}
    bool IsPresetVisible(const char*) override { return true; }
    void SetPresetVisiblityState(const char*, bool, bool) override {}
    bool IsVirtualMicrophoneInstalled() override { return false; }
    int SaveSourceSettings(const char* device, const char* source, const zRecord& settings) override {
        stored[std::string(device) + "|" + source].Copy(settings, true, false);
        ++saves;
        return 0;
    }
    int GetSourceSettings(const char* device, const char* source, zRecord& out) override {
        ++loads;
        auto found = stored.find(std::string(device) + "|" + source);
        if (found == stored.end()) return -1;
        out.Copy(found->second, true, false);
        return 0;
    }
    bool GetLiveIconState() override { return false; }
    void SetLiveIconCacheState(bool) override {}
    int GetLiveIconFPS() override { return 1; }
    bool RestartMicOnBroadcast() override { return false; }
    void GetSourceSettingsDimensions(int&, int&) override {}
    void SetReplayPreferences(const zRecord&) override {}
    void GetReplayPreferences(zRecord&) override {}
    int ConvertToScreen(int, zRect*, const zRect&) override { return -1; }
    const zRecord* GetVirtualCameraApplicationRestrictions() override { return nullptr; }
    int CreateVirtualCameraPrefs() override { return -1; }
    int GetVirtualCameraVideoPrefs(unsigned&, unsigned&, bool&) override { return -1; }
    int SetVirtualCameraVideoPrefs(unsigned, unsigned, bool) override { return -1; }
    int GetVirtualCameraAudioPrefs(bool*, bool*) override { return -1; }
    int SetVirtualCameraAudioPrefs(const bool*, const bool*) override { return -1; }
    gxSourcesManager* SourceManager() override { return nullptr; }
    bShotTemplateManager* TemplateManager() override { return nullptr; }
    roRendererFactory* GetRendererFactory() override { return nullptr; }
    gxMediaSystem* GetMediaSystem() override { return nullptr; }
    void SetWindowAsDirty(int, bool) override {}
    void SetLiveWindowResizing(bool) override {}
    void CreateDestinationList(gxBasket*, int, std::vector<gxDestination*>&) override {}
    void CreateCompleteDestinationList(gxBasket*, int, std::vector<gxDestination*>&) override {}
    void UpdateDestinationList(gxBasket*, int, std::vector<gxDestination*>&) override {}
    gxDestinationManager* GetDestinationManager() override { return nullptr; }
    int OpenPreferences(const char*) override { return -1; }
    eGlass* GetShotEditorGlass() override { return nullptr; }
    void ResetTitlePosiiton() override {}

    std::map<std::string, zRecord> stored;
    int saves = 0, loads = 0;
};

class Host : public SourceSDKManagerHost {
public:
    gxAppFunctions* AppFunctions() override { return &app; }
    void HostVersion(zString& out) override { out = "5.2"; }
    void GetPreferenceGroup(const char*, zRecord&) override {}
    roSourcesPluginMethods* MakeHostMethods(int, int) override {
        methods = new Methods;
        methods->AddRef(); // the test's own
        return methods;
    }
    void GetRegisteredSourceList(zList<zString>&) override {}
    int CreateNamedSdkSourceForFactory(roRendererFactory2*, const char*) override { return 0; }
    int DeleteSource(const char* uniqueID, bool) override {
        deleted.push_back(uniqueID);
        return 0;
    }
    void RemoveDocumentSourceSettings(const char*) override {}

    App app;
    Methods* methods = nullptr;
    std::vector<std::string> deleted;
};

struct Observer : zObserver {
    void HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) override {
        heard.push_back(std::to_string(what) + ":" +
                        std::to_string(message ? message->AsInt32(SourceSDKRenderersFactory::kMessageKind, 0) : 0));
    }
    std::vector<std::string> heard;
};

// A plug-in folder of the test plug-in with the given buffering time and dynamic-source support.
class Plugins {
public:
    // body: the description's parameters and sections (a "gain" parameter when empty).
    Plugins(int bufferingMs, bool dynamic, const std::string& body = "", const std::string& vendor = "Acme") {
        char pattern[] = "/tmp/sdk_renderers_XXXXXX";
        fRoot = mkdtemp(pattern);
        const fs::path folder = fs::path(fRoot) / "SourceSDK" / "Cams";
        fs::create_directories(folder);
        std::ofstream(folder / "device_description.xml")
            << "<device name=\"Test Cams\" vendor=\"" << vendor << "\" supports_dynamic_sources=\""
            << (dynamic ? "true" : "false") << "\">\n"
            << "  <library name=\"SdkTestCam\" version=\"1.0.3\" supports_sdk=\"1.2\" max_hv_version=\"6.0\" "
               "min_hv_version=\"5.0.1\"/>\n"
            << "  <buffering default=\"" << bufferingMs << "\" audio-overrun=\"3\"/>\n"
            << (body.empty() ? "  <parameter name=\"gain\" type=\"int\" min=\"0\" max=\"10\"/>\n" : body)
            << "</device>\n";
        fs::create_directory_symlink(kPlugins + "/SdkTestCam.bundle", folder / "SdkTestCam.bundle");
    }
    ~Plugins() {
        std::error_code ignored;
        fs::remove_all(fRoot, ignored);
    }
    const std::string& Root() const { return fRoot; }

private:
    std::string fRoot;
};


} // namespace sdk_rig
