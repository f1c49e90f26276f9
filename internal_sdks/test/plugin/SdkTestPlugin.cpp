// A source-SDK plug-in for the host's tests. Two devices, "cam1" and "cam2", whose sources and
// replies the tests set through the SdkTest_ functions; every entry point counts its calls.
// Built without some entry points (see CMakeLists.txt) to check how the host binds them.

#include "HVPSourceSDK.h"
#include "HVPSourceSDKBuffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gLock;
std::map<std::string, int> gCounts;
std::map<std::string, std::string> gTexts;
HVP_LogCallback gLog = nullptr;
void* gLogUser = nullptr;
HVP_LocalizeStringCallback gLocalize = nullptr;
HVP_GetPreferenceCallback gGetPreference = nullptr;
HVP_SetPreferenceCallback gSetPreference = nullptr;
void* gPreferenceUser = nullptr;
// The callbacks the host registered, by device or "device~source".
std::map<std::string, std::pair<void*, void*>> gVideo, gAudio, gDeviceState, gSourceChanged;

// A call counts itself after what it remembers: a test that waits for the count reads the text next.
void count(const char* name) {
    std::lock_guard<std::mutex> hold(gLock);
    ++gCounts[name];
}

std::string text(const std::string& key, const std::string& fallback = "") {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = gTexts.find(key);
    return it == gTexts.end() ? fallback : it->second;
}

void remember(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> hold(gLock);
    gTexts[key] = value;
}

// The two-call text protocol; a configured "<key>_length" overrides the reported length.
void give(const std::string& key, const std::string& value, char* buffer, int* length) {
    if (!length) return;
    if (!buffer) {
        const std::string forced = text(key + "_length");
        *length = forced.empty() ? static_cast<int>(value.size()) + 1 : std::atoi(forced.c_str());
        return;
    }
    const size_t room = static_cast<size_t>(*length);
    if (room == 0) return;
    const size_t n = value.size() + 1 < room ? value.size() + 1 : room;
    std::memcpy(buffer, value.c_str(), n);
    buffer[n - 1] = 0;
}

std::string uid(const char* device, const char* source) {
    return std::string(device ? device : "") + "~" + (source ? source : "");
}

} // namespace

// Test hooks.
EXPORT void SdkTest_Reset() {
    std::lock_guard<std::mutex> hold(gLock);
    gCounts.clear();
    gTexts.clear();
    gVideo.clear();
    gAudio.clear();
    gDeviceState.clear();
    gSourceChanged.clear();
}
EXPORT int SdkTest_Count(const char* name) {
    std::lock_guard<std::mutex> hold(gLock);
    return gCounts[name];
}
EXPORT void SdkTest_Set(const char* key, const char* value) {
    remember(key, value);
}
// The text stays valid until the next call.
EXPORT const char* SdkTest_Get(const char* key) {
    static std::string last;
    last = text(key);
    return last.c_str();
}
EXPORT int SdkTest_Log(const char* format, const char* argument) {
    if (!gLog) return -1;
    gLog(gLogUser, 3, format, argument);
    return 0;
}
EXPORT const char* SdkTest_Localize(const char* key) {
    return gLocalize ? gLocalize(key) : nullptr;
}
EXPORT int SdkTest_SetPreference(const char* key, const char* value) {
    if (!gSetPreference) return -1;
    gSetPreference(gPreferenceUser, key, value);
    return 0;
}
EXPORT int SdkTest_GetPreference(const char* key, char* buffer, int* length) {
    if (!gGetPreference) return -1;
    gGetPreference(gPreferenceUser, key, buffer, length);
    return 0;
}

// Calls the callback the host registered, as the plug-in's own thread would: -1 without one.
template <class Callback, class Record> int deliver(std::map<std::string, std::pair<void*, void*>>& table,
                                                   const std::string& key, Record record) {
    std::pair<void*, void*> entry;
    {
        std::lock_guard<std::mutex> hold(gLock);
        auto it = table.find(key);
        if (it == table.end() || !it->second.first) return -1;
        entry = it->second;
    }
    reinterpret_cast<Callback>(entry.first)(entry.second, record);
    return 0;
}
EXPORT int SdkTest_PushVideo(const char* uid, HVP_VideoBuffer* frame) {
    return deliver<HVP_VideoDataArrivedCallback>(gVideo, uid, frame);
}
EXPORT int SdkTest_PushAudio(const char* uid, HVP_AudioBuffer* block) {
    return deliver<HVP_AudioDataArrivedCallback>(gAudio, uid, block);
}
EXPORT int SdkTest_DeviceState(const char* device, int code) {
    return deliver<HVP_DeviceStateChangedCallback>(gDeviceState, device, code);
}
EXPORT int SdkTest_SourceChanged(const char* uid, int code) {
    return deliver<HVP_SourceChangedCallback>(gSourceChanged, uid, code);
}

// The contract.
#ifdef SDK_TEST_UNBOUND
// Nothing defines it: the code does not load where every symbol is bound at once.
extern "C" void SdkTest_NothingDefinesThis();
#endif

EXPORT int HVP_IntitializeLibrary() {
    count("IntitializeLibrary");
#ifdef SDK_TEST_UNBOUND
    SdkTest_NothingDefinesThis();
#endif
    return std::atoi(text("initialize_result", "1").c_str());
}
EXPORT void HVP_UninitializeLibrary() {
    count("UninitializeLibrary");
}
#ifndef SDK_TEST_NO_CONNECT
EXPORT int HVP_ConnectDevice(const char* deviceId) {
    remember("connected", deviceId ? deviceId : "");
    count("ConnectDevice");
    return std::atoi(text("connect_result", "1").c_str());
}
#endif
EXPORT void HVP_DisconnectDevice(const char* deviceId) {
    remember("disconnected", deviceId ? deviceId : "");
    count("DisconnectDevice");
}
EXPORT int HVP_GetDeviceState() {
    return 0;
}
EXPORT void HVP_RegisterDeviceStateChangedCallback(const char* deviceId, HVP_DeviceStateChangedCallback callback,
                                                   void* userData) {
    count("RegisterDeviceStateChangedCallback");
    std::lock_guard<std::mutex> hold(gLock);
    gDeviceState[deviceId ? deviceId : ""] = {reinterpret_cast<void*>(callback), userData};
}
EXPORT int HVP_GetDeviceCount() {
    return std::atoi(text("device_count", "2").c_str());
}
EXPORT void HVP_GetDeviceId(int index, char* buffer, int* length) {
    give("device_id", index == 0 ? "cam1" : index == 1 ? "cam2" : "", buffer, length);
}
// "sources_<device>": the device's source ids, separated by commas (default "<device>-main").
std::string source_list(const char* deviceId) {
    const std::string device = deviceId ? deviceId : "";
    return text("sources_" + device, device + "-main");
}
EXPORT int HVP_GetSourceCount(const char* deviceId) {
    const std::string list = source_list(deviceId);
    return list.empty() ? 0 : static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
}
EXPORT void HVP_GetSourceId(const char* deviceId, int index, char* buffer, int* length) {
    std::string list = source_list(deviceId);
    for (int i = 0; i < index && list.find(',') != std::string::npos; ++i)
        list.erase(0, list.find(',') + 1);
    const bool listed = index >= 0 && index < HVP_GetSourceCount(deviceId);
    give("source_id", listed ? list.substr(0, list.find(',')) : "", buffer, length);
}
EXPORT void HVP_GetDeviceGroupDisplayName(const char* language, char* buffer, int* length) {
    give("group_name", text("group_name", std::string("Test cameras ") + (language ? language : "")), buffer,
         length);
}
EXPORT void HVP_GetSourceDisplayName(const char* deviceId, const char* sourceId, const char*, char* buffer,
                                     int* length) {
    give("display_name", text("display_name", uid(deviceId, sourceId) + " shown"), buffer, length);
}
EXPORT int HVP_GetSourceState() {
    return 0;
}
EXPORT void HVP_RegisterSourceChangedCallback(const char* deviceId, const char* sourceId,
                                              HVP_SourceChangedCallback callback, void* userData) {
    count("RegisterSourceChangedCallback");
    std::lock_guard<std::mutex> hold(gLock);
    gSourceChanged[uid(deviceId, sourceId)] = {reinterpret_cast<void*>(callback), userData};
}
EXPORT void HVP_GetSourceSettings(const char* deviceId, const char* sourceId, char* buffer, int* length) {
    remember("settings_uid", uid(deviceId, sourceId));
    count("GetSourceSettings");
    give("settings_reply", text("settings_reply"), buffer, length);
}
EXPORT void HVP_GetValidParameterValues(const char*, const char*, char* buffer, int* length) {
    give("valid_reply", text("valid_reply"), buffer, length);
}
EXPORT int HVP_SetSourceSettings(const char* deviceId, const char* sourceId, const char* settings,
                                 int length) {
    remember("set_uid", uid(deviceId, sourceId));
    remember("set_settings",
             std::string(settings ? settings : "", settings ? static_cast<size_t>(length) : 0));
    count("SetSourceSettings");
    return std::atoi(text("set_result", "1").c_str());
}
EXPORT int HVP_ShowCustomConfigDialog(const char*, const char*, int dialogIndex, void*) {
    count("ShowCustomConfigDialog");
    return dialogIndex == 0 ? 1 : 42;
}
EXPORT void HVP_RegisterVideoDataArrivedCallback(const char* deviceId, const char* sourceId,
                                                 HVP_VideoDataArrivedCallback callback, void* userData) {
    count(callback ? "RegisterVideo" : "UnregisterVideo");
    std::lock_guard<std::mutex> hold(gLock);
    gVideo[uid(deviceId, sourceId)] = {reinterpret_cast<void*>(callback), userData};
}
EXPORT void HVP_RegisterAudioDataArrivedCallback(const char* deviceId, const char* sourceId,
                                                 HVP_AudioDataArrivedCallback callback, void* userData) {
    count(callback ? "RegisterAudio" : "UnregisterAudio");
    std::lock_guard<std::mutex> hold(gLock);
    gAudio[uid(deviceId, sourceId)] = {reinterpret_cast<void*>(callback), userData};
}
EXPORT void HVP_GetErrorMessage(const char*, const char* language, int code, char* buffer, int* length) {
    count("GetErrorMessage");
    give("error_message", "error " + std::to_string(code) + " in " + (language ? language : ""), buffer,
         length);
}
EXPORT void HVP_RegisterLogCallback(const char*, HVP_LogCallback callback, void* userData) {
    count("RegisterLogCallback");
    gLog = callback;
    gLogUser = userData;
}

#ifdef SDK_TEST_FULL
// "property_<name>" overrides: "1" or "0".
EXPORT int HVP_SourceSupportsProperty(const char*, const char*, const char* property) {
    const std::string set = text(std::string("property_") + (property ? property : ""));
    if (!set.empty()) return std::atoi(set.c_str());
    return property && std::strcmp(property, "ProvidesVideo") == 0 ? 1 : 0;
}
EXPORT int HVP_CreateSource(const char*, char** newSourceId) {
    count("CreateSource");
    const std::string id = text("created_id", "new1");
    *newSourceId = id == "(null)" ? nullptr : strdup(id.c_str());
    return 1;
}
EXPORT int HVP_CreateNamedSource(const char* deviceId, const char* sourceId) {
    remember("created_named", uid(deviceId, sourceId));
    return 1;
}
#ifndef SDK_TEST_NO_DELETE
EXPORT void HVP_DeleteString(char* text) {
    count("DeleteString");
    free(text);
}
#endif
#ifndef SDK_TEST_NO_REMOVE
EXPORT int HVP_RemoveSource(const char*, const char*) {
    return 1;
}
#endif
EXPORT void HVP_QueryParameterOptions(const char*, const char*, const char* name, char* buffer, int* length) {
    count("QueryParameterOptions");
    give("options_" + std::string(name ? name : ""), text("options_" + std::string(name ? name : "")), buffer,
         length);
}
EXPORT int HVP_SetSourceSetting(const char* deviceId, const char* sourceId, const char* settings,
                                int length) {
    remember("set_uid", uid(deviceId, sourceId));
    remember("set_setting",
             std::string(settings ? settings : "", settings ? static_cast<size_t>(length) : 0));
    count("SetSourceSetting");
    return 1;
}
EXPORT void HVP_RegisterLocalizeStringCallback(HVP_LocalizeStringCallback callback) {
    count("RegisterLocalizeStringCallback");
    gLocalize = callback;
}
EXPORT void HVP_RegisterPreferenceCallback(HVP_GetPreferenceCallback get, HVP_SetPreferenceCallback set,
                                           void* userData) {
    count("RegisterPreferenceCallback");
    gGetPreference = get;
    gSetPreference = set;
    gPreferenceUser = userData;
}
EXPORT void HVP_PreferenceChanged(const char* key, const char* value) {
    remember("preference_changed", std::string(key ? key : "") + "=" + (value ? value : ""));
}
EXPORT void HVP_ShotEventReceived(const char* deviceId, const char* sourceId, int event) {
    remember("shot_event", uid(deviceId, sourceId) + ":" + std::to_string(event));
    count("ShotEventReceived");
}
EXPORT int64_t HVP_GetBuildOutDuration(const char*, const char*) {
    return 1500000;
}
EXPORT int HVP_GetSourceSupportsSavingToDocument(const char*, const char*) {
    return 0;
}
#endif
