#include "NetwellPlugin.h"

#include "CSDK.h"
#include "FFLog.h"
#include "FFPlayer.h"
#include "NetwellDevice.h"
#include "ONVIFWrapper.h"
#include "ThreadManager.h"
#include "WSAlertPanel.h"
#include "WSPlayer.h"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

NetwellPlugin* NetwellPlugin::PluginInstance = nullptr;

void NetwellInstallWindows();
void NetwellRemoveWindows();

NetwellPlugin::NetwellPlugin() : fThreads(new CSDK::ThreadManager), fDevice(new NetwellDevice(fThreads)) {}

NetwellPlugin::~NetwellPlugin() {
    // Disconnecting first ends the play queue, which may be playing one of the sources right now.
    if (fDevice->isDeviceConnected()) fDevice->disconnectDevice();
    fDevice->removeAllSource();
    fDevice->unregisterLogCallback();
    delete fDevice;
    delete fThreads;
}

namespace {

constexpr int kNotConnected = 18;
constexpr int kDeviceReady = 0x6B726564;   // 'kred'
constexpr int kNoSource = 0x6B6E6F73;      // 'knos'

// Entry points come from the host's main thread, renderer threads and settings windows: one at a time.
std::recursive_mutex& entryLock() {
    static std::recursive_mutex lock;
    return lock;
}

NetwellDevice* device() {
    return NetwellPlugin::PluginInstance ? NetwellPlugin::PluginInstance->deviceInstance() : nullptr;
}

NetwellDevice* connectedDevice() {
    NetwellDevice* d = device();
    return d && d->isDeviceConnected() ? d : nullptr;
}


std::string gOptionsText;

struct AuthenticationJob {
    std::string id;
};

// Authentication checks under way: the plug-in is deleted only once none is.
std::mutex gCheckLock;
std::condition_variable gCheckDone;
int gChecks = 0;

void checkAuthentication(void* argument) {
    std::unique_ptr<AuthenticationJob> job(static_cast<AuthenticationJob*>(argument));
    NetwellDevice* d = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(entryLock());
        d = connectedDevice();
        if (!d) return;
        std::lock_guard<std::mutex> count(gCheckLock);
        ++gChecks;
    }
    // The camera's requests take up to its time-out: the entry lock is not
    // held through them, so the host's calls are answered meanwhile.
    d->checkAuthentication(job->id, entryLock());
    std::lock_guard<std::mutex> count(gCheckLock);
    --gChecks;
    gCheckDone.notify_all();
}

} // namespace

HVP_EXPORT int HVP_IntitializeLibrary() {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    FFPlayer::initializeFFMPEG();
    FFLog::initialize();
    if (!CSDK::isInitialized()) CSDK::initialize();
    ONVIF::initializeONVIF("");
    if (!NetwellPlugin::PluginInstance) NetwellPlugin::PluginInstance = new NetwellPlugin;
    NetwellInstallWindows();
    return 1;
}

HVP_EXPORT void HVP_UninitializeLibrary() {
    NetwellPlugin* plugin = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(entryLock());
        NetwellRemoveWindows();
        plugin = NetwellPlugin::PluginInstance;
        NetwellPlugin::PluginInstance = nullptr;
    }
    // The plug-in's worker threads may be waiting for the entry lock: deleting
    // the plug-in waits for them, so it must not hold that lock meanwhile. A
    // check that is asking its camera ends first (new ones find no plug-in).
    {
        std::unique_lock<std::mutex> count(gCheckLock);
        gCheckDone.wait(count, [] { return gChecks == 0; });
    }
    delete plugin;
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    ONVIF::shutdownONVIF();
    FFLog::uninitialize();
    CSDK::uninitialize();
    FFPlayer::uninitializeFFMPEG();
}

HVP_EXPORT void HVP_GetModelInfo(const char*, char* buffer, int* length) {
    CSDK::giveText(NetwellPlugin::kModelInfo, buffer, length, 0);
}

HVP_EXPORT int HVP_ConnectDevice(const char*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = device();
    if (!d) return kNotConnected;
    d->setDeviceConnected(true);
    return 1;
}

HVP_EXPORT void HVP_DisconnectDevice(const char*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (NetwellDevice* d = connectedDevice()) d->disconnectDevice();
}

HVP_EXPORT int HVP_GetDeviceState(const char*) {
    return kDeviceReady;
}

HVP_EXPORT void HVP_RegisterDeviceStateChangedCallback(const char*, HVP_DeviceStateChangedCallback callback,
                                                       void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (NetwellDevice* d = connectedDevice()) d->registerDeviceStateChange(callback, context);
}

HVP_EXPORT int HVP_GetDeviceCount() {
    return 1;
}

HVP_EXPORT void HVP_GetDeviceId(int, char* buffer, int* length) {
    CSDK::giveText(NetwellDevice::deviceID(), buffer, length, 0);
}

HVP_EXPORT int HVP_GetSourceCount(const char*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = device();
    return d ? d->getSourceCount() : 0;
}

HVP_EXPORT void HVP_GetSourceId(const char*, int index, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = device();
    if (!d) return;
    CSDK::giveText(d->sourceID(index), buffer, length, 1);
}

HVP_EXPORT void HVP_GetDeviceGroupDisplayName(const char* language, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    CSDK::giveText(NetwellDevice::deviceID(), buffer, length, 1);
    if (NetwellDevice* d = device()) d->setLocalizationCode(language);
}

HVP_EXPORT void HVP_GetSourceDisplayName(const char*, const char* sourceId, const char* language, char* buffer,
                                         int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    CSDK::giveText(sourceId ? sourceId : "", buffer, length, 1);
    if (NetwellDevice* d = device()) d->setLocalizationCode(language);
}

HVP_EXPORT int HVP_GetSourceState(const char*, const char* sourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = device();
    WSPlayer* player = d && sourceId ? d->getSource(sourceId) : nullptr;
    if (!player) return kNoSource;
    return player->isOpen() && player->isPlaying() ? kHVP_SourceDelivers : kHVP_SourceStopped;
}

HVP_EXPORT int HVP_CreateSource(const char*, char** newSourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    if (!d) return kNotConnected;
    std::string id;
    const int result = d->appendSource(id);
    if (newSourceId) {
        *newSourceId = new char[255];
        std::strncpy(*newSourceId, id.c_str(), 254);
        (*newSourceId)[254] = 0;
    }
    return result;
}

HVP_EXPORT int HVP_CreateNamedSource(const char*, const char* sourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    if (!d) return kNotConnected;
    if (!sourceId) return 4;
    return d->addSource(new WSPlayer(sourceId), sourceId);
}

HVP_EXPORT int HVP_RemoveSource(const char*, const char* sourceId) {
    NetwellDevice* d = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(entryLock());
        d = connectedDevice();
        if (!d) return kNotConnected;
        if (!sourceId || !d->getSource(sourceId)) return 4;
    }
    // Waited for outside the entry lock: the attempt under way reports through the entry points.
    d->waitRemoveSource(sourceId);
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (!(d = connectedDevice())) return kNotConnected;
    return d->removeSource(sourceId);
}

HVP_EXPORT void HVP_DeleteString(char* text) {
    delete[] text;
}

HVP_EXPORT void HVP_RegisterSourceChangedCallback(const char*, const char* sourceId,
                                                  HVP_SourceChangedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = device();
    if (WSPlayer* player = d && sourceId ? d->getSource(sourceId) : nullptr)
        player->registerSourceChangeCallback(callback, context);
}

HVP_EXPORT void HVP_GetSourceSettings(const char*, const char* sourceId, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    if (!d || !length) return;
    d->getSourceSettings(sourceId ? sourceId : "", buffer, length);
}

HVP_EXPORT int HVP_SetSourceSettings(const char*, const char* sourceId, const char* settings, int length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    if (!d) return kNotConnected << 16;
    bool start = false;
    const int result = d->configureSource(settings, length, sourceId ? sourceId : "", start);
    if (result != 1) return result << 16;
    if (start) d->playSource(sourceId);
    return 1;
}

HVP_EXPORT int HVP_SetSourceSetting(const char* deviceId, const char* sourceId, const char* settings, int length) {
    return HVP_SetSourceSettings(deviceId, sourceId, settings, length);
}

HVP_EXPORT int HVP_GetValidParameterValues(const char*, const char* sourceId, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    if (!d) return kNotConnected;
    CSDK::giveText(d->getValidOptionParameters(sourceId ? sourceId : ""), buffer, length, 1);
    return 1;
}

HVP_EXPORT void HVP_QueryParameterOptions(const char*, const char* sourceId, const char* parameter, char* buffer,
                                          int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    if (!d || !length) return;
    if (!buffer) {
        gOptionsText = d->getProfiles(sourceId ? sourceId : "", parameter ? parameter : "");
        *length = static_cast<int>(gOptionsText.size());
        return;
    }
    if (*length <= 0) return;
    const size_t n = std::min(gOptionsText.size(), static_cast<size_t>(*length));
    std::memcpy(buffer, gOptionsText.data(), n);
}

HVP_EXPORT int HVP_ShowCustomConfigDialog(const char*, const char* sourceId, int command, void*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    if (!d || !sourceId) return 1;
    if (command == 0) d->showUserAuthentication(sourceId, "");
    if (command == 1 && d->getSource(sourceId) && !d->playSource(sourceId)) {
        const char* title = CSDK::TranslateString("netwell_connect_in_progress");
        const char* message = CSDK::TranslateString("netwell_connect_in_progress_msg");
        WSAlertPanel::showAlertPanel(title ? title : "", message ? message : "");
    }
    return 1;
}

HVP_EXPORT void HVP_RegisterVideoDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_VideoDataArrivedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    WSPlayer* player = d && sourceId ? d->getSource(sourceId) : nullptr;
    if (!player) return;
    if (callback && context)
        NetwellPlugin::PluginInstance->threadManagerInstance()->dispatchThread(checkAuthentication,
                                                                               new AuthenticationJob{sourceId});
    else
        player->stop();
    player->registerVideoCallback(callback, context);
}

HVP_EXPORT void HVP_RegisterAudioDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_AudioDataArrivedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = connectedDevice();
    WSPlayer* player = d && sourceId ? d->getSource(sourceId) : nullptr;
    if (!player) return;
    if (!callback) player->stop();
    player->registerAudioCallback(callback, context);
}

HVP_EXPORT int HVP_GetTimescaleTicksPerSec() {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    return connectedDevice() ? 1000000 : 0;
}

HVP_EXPORT void HVP_GetErrorMessage(const char*, const char* language, int code, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = device();
    if (!d || !length) return;
    d->setLocalizationCode(language);
    const int netwellCode = code >> 16;
    const int index = static_cast<int16_t>(code & 0xffff);
    WSPlayer* player = d->getSource(index);
    if (!player) {
        if (!buffer) *length = 0;
        return;
    }
    const char* key = d->getErrorString(netwellCode, player->getFormatOption());
    const char* text = CSDK::TranslateString(key);
    CSDK::giveText(text ? text : key, buffer, length, 2);
}

HVP_EXPORT void HVP_RegisterLogCallback(const char*, HVP_LogCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (NetwellDevice* d = device()) d->registerLogCallback(callback, context);
}

HVP_EXPORT void HVP_PreferenceChanged(const char* key, const char* value) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (NetwellDevice* d = device()) d->prefsChanged(key, value);
}

HVP_EXPORT int HVP_GetSourceSupportsSavingToDocument(const char*, const char* sourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    NetwellDevice* d = device();
    return d && sourceId && d->isAutoConfigured(sourceId) ? 0 : 1;
}
