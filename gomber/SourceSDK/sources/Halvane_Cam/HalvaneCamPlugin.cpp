// The phone-camera plug-in's entry points: one device whose sources are the phones running the
// camera app, each an engine player that proves itself to the app before it opens the stream.
#include "CSDK.h"
#include "FFLog.h"
#include "FFPlayer.h"
#include "HVPSourceSDK.h"
#include "WS_iOSDevice.h"
#include "WS_iOSPlayer.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kModelInfo = "Halvane Cam v1.0";
constexpr int kDeviceReady = 0x6B726564; // 'kred'
constexpr int kNoSource = 0x6B6E6F73;    // 'knos'

// Entry points come from the host's main thread and its renderer threads: one at a time.
std::recursive_mutex& entryLock() {
    static std::recursive_mutex lock;
    return lock;
}

WS_iOS::Player* source(const char* id) {
    WS_iOS::Device* device = WS_iOS::Device::instance();
    return device && id ? device->SourceByID(id) : nullptr;
}

void addParameter(zRecord& parent, const char* name, const char* value) {
    auto* child = new zRecord;
    child->SetCString(zXML::kTagID, "parameter");
    child->SetCString("name", name);
    if (value) child->SetCString("value", value);
    parent.AddChild(child);
}

// The sizing call writes the record into the entry's own buffer; the copying call hands it over.
void giveRecord(zBuffer& held, const zRecord& record, char* buffer, int* length) {
    if (!length) return;
    if (!buffer) {
        *length = 0;
        held.MakeEmpty();
        if (zXML::RecordToBuffer(held, record, zXML::kAttributes | zXML::kIndent, true, false) == 0 &&
            held.GetSize() > 0)
            *length = int(held.GetSize());
        else
            fflog_e("Failed to Write Settings Record to XML\n");
        return;
    }
    const int n = std::min(*length, int(held.GetSize()));
    if (n > 0) std::memcpy(buffer, held.GetData(), size_t(n));
    held.MakeEmpty();
}

// The phone's host, from the engine's URL; empty when the URL has none.
std::string phoneHost(const WS_iOS::Player& player) {
    std::string host;
    if (!CSDK::getURLString(player.url(), nullptr, &host, nullptr, nullptr, nullptr, nullptr)) host.clear();
    return host;
}

zBuffer& settingsBuffer() {
    static zBuffer buffer;
    return buffer;
}

zBuffer& valuesBuffer() {
    static zBuffer buffer;
    return buffer;
}

} // namespace

HVP_EXPORT int HVP_IntitializeLibrary() {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    FFPlayer::initializeFFMPEG();
    FFLog::initialize();
    if (!CSDK::isInitialized()) CSDK::initialize();
    WS_iOS::Device::initialize();
    return 1;
}

HVP_EXPORT void HVP_UninitializeLibrary() {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Device::uninitialzie();
    FFLog::uninitialize();
    CSDK::uninitialize();
    FFPlayer::uninitializeFFMPEG();
}

HVP_EXPORT void HVP_GetModelInfo(const char*, char* buffer, int* length) {
    CSDK::giveText(kModelInfo, buffer, length, 0);
}

HVP_EXPORT int HVP_ConnectDevice(const char*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (WS_iOS::Device* device = WS_iOS::Device::instance()) device->Connect();
    return 1;
}

HVP_EXPORT void HVP_DisconnectDevice(const char*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (WS_iOS::Device* device = WS_iOS::Device::instance()) device->Disconnect();
}

HVP_EXPORT int HVP_GetDeviceState(const char*) {
    return kDeviceReady;
}

HVP_EXPORT void HVP_RegisterDeviceStateChangedCallback(const char*, HVP_DeviceStateChangedCallback callback,
                                                       void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (WS_iOS::Device* device = WS_iOS::Device::instance())
        device->RegisterDeviceStateChange(callback, context);
}

HVP_EXPORT void HVP_GetErrorMessage(const char*, const char*, int, char*, int*) {}

HVP_EXPORT void HVP_RegisterLogCallback(const char*, HVP_LogCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (WS_iOS::Device* device = WS_iOS::Device::instance()) device->RegisterLogCallback(callback, context);
}

HVP_EXPORT void HVP_GetDeviceGroupDisplayName(const char*, char* buffer, int* length) {
    CSDK::giveText(WS_iOS::Device::DisplayName, buffer, length, 1);
}

HVP_EXPORT void HVP_GetSourceDisplayName(const char*, const char* sourceId, const char*, char* buffer,
                                         int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    if (!player) {
        fflog_e("Source for Source ID (%s) not found for some reason!\n", sourceId ? sourceId : "");
        return;
    }
    CSDK::giveText(player->displayName(), buffer, length, 1);
}

HVP_EXPORT int HVP_GetDeviceCount() {
    return 1;
}

HVP_EXPORT void HVP_GetDeviceId(int, char* buffer, int* length) {
    CSDK::giveText(WS_iOS::Device::ID, buffer, length, 1);
}

HVP_EXPORT int HVP_GetSourceCount(const char*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Device* device = WS_iOS::Device::instance();
    return device ? device->SourceCount() : 0;
}

HVP_EXPORT void HVP_GetSourceId(const char*, int index, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    std::string id;
    if (WS_iOS::Device* device = WS_iOS::Device::instance())
        if (index >= 0 && index < device->SourceCount()) device->SourceIDByIndex(id, index);
    CSDK::giveText(id, buffer, length, 1);
}

HVP_EXPORT int HVP_GetSourceState(const char*, const char* sourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    if (!player) return kNoSource;
    return player->isOpen() && player->isPlaying() ? kHVP_SourceDelivers : kHVP_SourceStopped;
}

HVP_EXPORT int HVP_CreateSource(const char*, char** newSourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Device* device = WS_iOS::Device::instance();
    WS_iOS::Player* player = device ? device->AddSource("") : nullptr;
    if (!player) return 0;
    if (newSourceId) {
        const std::string& id = player->id();
        *newSourceId = new char[id.size() + 1];
        std::memcpy(*newSourceId, id.c_str(), id.size() + 1);
    }
    return 1;
}

HVP_EXPORT int HVP_CreateNamedSource(const char*, const char* sourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Device* device = WS_iOS::Device::instance();
    return device && sourceId && device->AddSource(sourceId) ? 1 : 0;
}

HVP_EXPORT int HVP_RemoveSource(const char*, const char* sourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Device* device = WS_iOS::Device::instance();
    return device && sourceId && device->RemoveSource(sourceId) ? 1 : 0;
}

HVP_EXPORT void HVP_DeleteString(char* text) {
    delete[] text;
}

HVP_EXPORT void HVP_RegisterSourceChangedCallback(const char*, const char* sourceId,
                                                  HVP_SourceChangedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (WS_iOS::Player* player = source(sourceId)) player->registerSourceChangeCallback(callback, context);
}

HVP_EXPORT void HVP_GetSourceSettings(const char*, const char* sourceId, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    if (!player) return;
    zRecord settings;
    if (!buffer) {
        settings.SetCString(zXML::kTagID, "settings");
        addParameter(settings, "Latency", std::to_string(player->GetLatency()).c_str());
        const std::string host = phoneHost(*player);
        if (!host.empty()) addParameter(settings, "ip_address", host.c_str());
    }
    giveRecord(settingsBuffer(), settings, buffer, length);
}

HVP_EXPORT int HVP_SetSourceSettings(const char*, const char* sourceId, const char* settings, int length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    if (!settings) return 1;
    zRecord record;
    if (zXML::ParseBuffer(zXML::kAttributes, &record, settings, length > 0 ? length : -1) != 0) return 1;
    WS_iOS::Player* player = source(sourceId);
    if (!player) return 1;
    for (const zRecord* parameter : record.ChildList()) {
        const char* name = parameter->AsCString("name", "");
        const char* value = parameter->AsCString("value", "");
        if (!std::strcmp(name, "Latency")) {
            player->SetLatency(int(std::strtoul(value, nullptr, 10)), true);
        } else if (!std::strcmp(name, "ip_address") && !player->discovered() && *value) {
            // The operator's phone: its app serves the stream at the root of its RTSP address.
            player->initializeSource(("rtsp://" + std::string(value) + "/").c_str(), nullptr);
        }
    }
    return 1;
}

HVP_EXPORT int HVP_SetSourceSetting(const char* deviceId, const char* sourceId, const char* settings,
                                    int length) {
    return HVP_SetSourceSettings(deviceId, sourceId, settings, length);
}

HVP_EXPORT int HVP_GetValidParameterValues(const char*, const char* sourceId, char* buffer, int* length) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    if (!player) return 1;
    zRecord values;
    if (!buffer) {
        values.SetCString(zXML::kTagID, "settings");
        auto* latency = new zRecord;
        latency->SetCString(zXML::kTagID, "parameter");
        latency->SetCString("name", "Latency");
        // TCP is offered only where it is chosen already; the others switch between each other.
        const bool tcp = player->GetLatency() == WS_iOS::Player::kTCP;
        const int offered[] = {0, 1, 2};
        for (int option : offered) {
            if ((option == 2) != tcp) continue;
            auto* entry = new zRecord;
            entry->SetCString(zXML::kTagID, "option");
            entry->SetInt32("value", option);
            latency->AddChild(entry);
        }
        values.AddChild(latency);
        if (!player->discovered()) addParameter(values, "ip_address", nullptr);
    }
    giveRecord(valuesBuffer(), values, buffer, length);
    return 1;
}

HVP_EXPORT int HVP_ShowCustomConfigDialog(const char*, const char* sourceId, int command, void*) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    if (player && command == 0) {
        if (player->isPlaying()) player->stop();
        player->play();
    }
    return 1;
}

HVP_EXPORT void HVP_RegisterVideoDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_VideoDataArrivedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    if (!player) return;
    if (!callback || !context) player->stop();
    player->registerVideoCallback(callback, context);
}

HVP_EXPORT void HVP_RegisterAudioDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_AudioDataArrivedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    if (!player) return;
    if (callback && context)
        player->play();
    else
        player->stop();
    player->registerAudioCallback(callback, context);
}

HVP_EXPORT int HVP_GetTimescaleTicksPerSec() {
    return 1000000;
}

HVP_EXPORT int HVP_GetSourceSupportsSavingToDocument(const char*, const char* sourceId) {
    std::lock_guard<std::recursive_mutex> hold(entryLock());
    WS_iOS::Player* player = source(sourceId);
    return player && !player->discovered() ? 1 : 0;
}

HVP_EXPORT void HVP_PreferenceChanged(const char*, const char*) {}
