// The entry points of the capture-device plug-in: one device, "System Devices", whose sources are
// the capture devices of the device manager; sources come and go with the hardware.

#include "AVCaptureDelegate.h"
#include "AVDevice.h"
#include "AVDeviceManager.h"
#include "AVLog.h"
#include "CSDK.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

using AV::Device;
using AV::DeviceManager;

namespace {

constexpr int kDeviceReady = 0x6B726564; // 'kred'
constexpr int kNoSource = 0x6B6E6F73;    // 'knos'
constexpr const char kModelInfo[] = "System Devices";

DeviceManager* g_pDeviceManager = nullptr;

// The error text last handed out, and one XML buffer per two-call XML entry point.
std::string gErrorText;
zBuffer gSettingsXML, gValidValuesXML, gOptionsXML;

// Entry points come from the host's threads and the device notifications from the main loop:
// the list is read and changed under the manager's lock. Also kept when there is no manager.
std::recursive_mutex& fallbackLock() {
    static std::recursive_mutex lock;
    return lock;
}

struct EntryLock {
    std::unique_lock<std::recursive_mutex> outer{fallbackLock()};
    std::unique_lock<std::recursive_mutex> inner;
    EntryLock() {
        if (g_pDeviceManager) inner = std::unique_lock<std::recursive_mutex>(g_pDeviceManager->lock());
    }
};

Device* source(const char* sourceId) {
    return g_pDeviceManager && sourceId ? g_pDeviceManager->getDeviceWithName(sourceId) : nullptr;
}

// Two-call text whose size leaves out the NUL. A host that hands back at least that size has a
// buffer of twice it (the protocol), room for the NUL; a smaller one gets what fits.
void giveText(const std::string& text, char* buffer, int* length) {
    if (!length) return;
    if (!buffer) {
        *length = int(text.size());
        return;
    }
    if (*length <= 0 && !text.empty()) return;
    const size_t room = size_t(*length) >= text.size() ? text.size() + 1 : size_t(*length);
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// The sizing call writes the record into the entry point's buffer; the copying call empties it.
bool writeXML(zBuffer& xml, const zRecord& record, int* length) {
    if (zXML::RecordToBuffer(xml, record, zXML::kAttributes | zXML::kIndent, true) != 0 ||
        xml.GetSize() == 0) {
        xml.MakeEmpty();
        return false;
    }
    *length = int(xml.GetSize());
    return true;
}

void copyXML(zBuffer& xml, char* buffer, int* length) {
    if (*length > 0 && xml.GetData() && xml.GetSize() > 0) {
        const size_t n = std::min(size_t(*length), size_t(xml.GetSize()));
        std::memcpy(buffer, xml.GetData(), n);
        if (n < size_t(xml.GetSize())) buffer[n - 1] = 0; // a short buffer still ends the text
    }
    xml.MakeEmpty();
}

zRecord* parameter(zRecord& parent, const char* tag, const char* name) {
    auto* child = new zRecord(tag);
    if (name) child->SetCString("name", name);
    parent.AddChild(child);
    return child;
}

const char* translated(const char* key) {
    const char* text = CSDK::TranslateString(key);
    return text ? text : key;
}

// A camera with its microphone feeds two renderers: the one that leaves must not stop the other's
// data, so the session starts again while either still has a callback.
bool stillWanted(Device* device) {
    return (device->videoDelegate() && device->videoDelegate()->hasDataCallback()) ||
           (device->audioDelegate() && device->audioDelegate()->hasDataCallback());
}

} // namespace

HVP_EXPORT int HVP_IntitializeLibrary() {
    EntryLock hold;
    DeviceManager::initialize();
    g_pDeviceManager = DeviceManager::instance();
    if (!CSDK::isInitialized()) CSDK::initialize();
    return 1;
}

HVP_EXPORT void HVP_UninitializeLibrary() {
    {
        std::lock_guard<std::recursive_mutex> hold(fallbackLock());
        delete g_pDeviceManager;
        g_pDeviceManager = nullptr;
        AV::setLog(nullptr, nullptr, 0, 0);
        // A later initialisation starts afresh (the code may stay loaded in between).
        gErrorText.clear();
        gSettingsXML.MakeEmpty();
        gValidValuesXML.MakeEmpty();
        gOptionsXML.MakeEmpty();
    }
    CSDK::uninitialize();
}

HVP_EXPORT void HVP_GetModelInfo(const char*, char* buffer, int* length) {
    if (!length) return;
    const int size = int(sizeof(kModelInfo)) - 1;
    if (buffer && *length >= size) std::memcpy(buffer, kModelInfo, sizeof(kModelInfo));
    *length = size;
}

HVP_EXPORT int HVP_ConnectDevice(const char*) {
    return 1;
}

HVP_EXPORT void HVP_DisconnectDevice(const char*) {
    EntryLock hold;
    if (g_pDeviceManager) g_pDeviceManager->stopAllDevices();
}

HVP_EXPORT int HVP_GetDeviceState(const char*) {
    return kDeviceReady;
}

HVP_EXPORT void HVP_RegisterDeviceStateChangedCallback(const char*, HVP_DeviceStateChangedCallback callback,
                                                       void* context) {
    EntryLock hold;
    if (g_pDeviceManager) g_pDeviceManager->setStateChangeCallback(callback, context);
}

HVP_EXPORT void HVP_RegisterLogCallback(const char*, HVP_LogCallback callback, void* context) {
    EntryLock hold;
    AV::setLog(callback, context, AV::kMaxLogCount, AV::kMinLogCount);
    if (g_pDeviceManager) g_pDeviceManager->detectDeviceConnect();
}

HVP_EXPORT int HVP_GetDeviceCount() {
    return 1;
}

HVP_EXPORT void HVP_GetDeviceId(int, char* buffer, int* length) {
    giveText(DeviceManager::getDeviceName(), buffer, length);
}

HVP_EXPORT void HVP_GetDeviceGroupDisplayName(const char* language, char* buffer, int* length) {
    EntryLock hold;
    giveText(DeviceManager::getDeviceName(), buffer, length);
    if (buffer && g_pDeviceManager) g_pDeviceManager->setLanguageCode(language ? language : "");
}

HVP_EXPORT int HVP_GetSourceCount(const char*) {
    EntryLock hold;
    return g_pDeviceManager ? g_pDeviceManager->getDeviceCount() : 0;
}

HVP_EXPORT void HVP_GetSourceId(const char*, int index, char* buffer, int* length) {
    EntryLock hold;
    Device* device = g_pDeviceManager ? g_pDeviceManager->getDeviceWithIndex(index) : nullptr;
    if (!device) {
        if (length && !buffer) *length = 0;
        return;
    }
    giveText(device->getDeviceName(), buffer, length);
}

HVP_EXPORT void HVP_GetSourceDisplayName(const char*, const char* sourceId, const char*, char* buffer,
                                         int* length) {
    giveText(sourceId ? sourceId : "", buffer, length);
}

HVP_EXPORT int HVP_GetSourceState(const char*, const char*) {
    return kNoSource;
}

HVP_EXPORT int HVP_SourceSupportsProperty(const char*, const char* sourceId, const char* property) {
    EntryLock hold;
    Device* device = source(sourceId);
    if (!device || !property) return 0;
    if (std::strcmp(property, "ProvidesVideo") == 0) return device->hasVideoStream() ? 1 : 0;
    if (std::strcmp(property, "ProvidesAudio") == 0) return device->hasAudioStream() ? 1 : 0;
    if (std::strcmp(property, "HDV") == 0) return device->isHDV() ? 1 : 0;
    return 0;
}

HVP_EXPORT void HVP_DeleteString(char* text) {
    delete[] text;
}

HVP_EXPORT void HVP_RegisterSourceChangedCallback(const char*, const char* sourceId,
                                                  HVP_SourceChangedCallback callback, void* context) {
    EntryLock hold;
    if (Device* device = source(sourceId)) device->setSourceChangeCallback(callback, context);
}

HVP_EXPORT void HVP_GetSourceSettings(const char*, const char* sourceId, char* buffer, int* length) {
    if (!length) return;
    EntryLock hold;
    if (buffer) {
        copyXML(gSettingsXML, buffer, length);
        return;
    }
    *length = 0;
    Device* device = source(sourceId);
    if (!device) return;
    zRecord settings("settings");
    struct Entry {
        const char* name;
        bool has;
        int value;
    };
    const Entry entries[] = {
        {"Video Settings", device->hasVideoStream(), device->getSelectedVideoFormatIndex()},
        {"Video FPS", device->hasVideoStream(), device->getSelectedVideoFPSIndex()},
        {"Audio Settings", device->hasAudioStream(), device->getSelectedAudioFormatIndex()},
    };
    for (const Entry& entry : entries) {
        if (entry.has && entry.value == -1) continue;
        parameter(settings, "parameter", entry.name)->SetInt32("value", entry.has ? entry.value : 0);
    }
    if (!writeXML(gSettingsXML, settings, length)) {
        AV_LOG(4, "Failed to Write Settings Record to XML\n");
        *length = 0;
    }
}

HVP_EXPORT int HVP_SetSourceSettings(const char*, const char* sourceId, const char* settings, int length) {
    EntryLock hold;
    Device* device = source(sourceId);
    if (!device) return 1;
    device->startDevice();
    zRecord record;
    // The text is read up to its NUL, and never past the length the host gave.
    const int size = settings && length > 0 ? int(strnlen(settings, size_t(length))) : -1;
    if (!settings || zXML::ParseBuffer(zXML::kAttributes, &record, settings, size) != 0) return 1;
    int result = 1;
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(unsigned(i));
        const std::string name = child->AsCString("name", "");
        const int value = child->AsInt32("value", -1);
        bool changed = true;
        if (name == "Video Settings" && device->hasVideoStream()) {
            result = device->setSupportedVideoFormat(value) ? 1 : 0;
            std::string why;
            if (!result && device->getErrorString(why)) AV_LOG(4, "%s", why.c_str());
        } else if (name == "Audio Settings" && device->hasAudioStream()) {
            result = device->setSupportedAudioFormat(value) ? 1 : 0;
        } else if (name == "Video FPS" && device->hasVideoStream()) {
            result = device->setVideoFPSIndex(value) ? 1 : 0;
        } else {
            changed = false;
        }
        // The source's position, negated and one further: the first source's failure must not read
        // as 0, which the host takes for success.
        if (changed && result == 0)
            result = -g_pDeviceManager->getIndexOfDeviceWithName(device->getDeviceName()) - 1;
    }
    return result;
}

HVP_EXPORT void HVP_GetValidParameterValues(const char*, const char* sourceId, char* buffer, int* length) {
    if (!length) return;
    EntryLock hold;
    if (buffer) {
        copyXML(gValidValuesXML, buffer, length);
        return;
    }
    *length = 0;
    Device* device = source(sourceId);
    if (!device) return;
    zRecord values("source");
    auto options = [&values](const char* name, int count) {
        zRecord* p = parameter(values, "parameter", name);
        for (int i = 0; i < count; ++i)
            parameter(*p, "option", nullptr)->SetInt32("value", i);
    };
    if (device->hasVideoStream()) {
        options("Video Settings", device->supportedVideoFormatListCount());
        options("Video FPS", std::max(1, device->supportedVideoFPSCount()));
    }
    if (device->hasAudioStream())
        options("Audio Settings", std::max(1, device->supportedAudioFormatListCount()));
    writeXML(gValidValuesXML, values, length);
}

HVP_EXPORT void HVP_QueryParameterOptions(const char*, const char* sourceId, const char* parameterName,
                                          char* buffer, int* length) {
    if (!length) return;
    EntryLock hold;
    if (buffer) {
        copyXML(gOptionsXML, buffer, length);
        return;
    }
    *length = 0;
    Device* device = source(sourceId);
    if (!device) return;
    const std::string name = parameterName ? parameterName : "";
    zRecord options("parameter");
    options.SetCString("name", name.c_str());
    options.SetCString("type", "int");
    options.SetCString("global", "false");
    std::vector<std::string> titles;
    const char* none = nullptr;
    if (name == "Video Settings") {
        for (int i = 0; i < device->supportedVideoFormatListCount(); ++i) {
            std::string text;
            device->getSupportedVideoFormatString(i, text);
            titles.push_back(text);
        }
        none = "av_source_no_video_settings";
    } else if (name == "Audio Settings") {
        for (int i = 0; i < device->supportedAudioFormatListCount(); ++i) {
            std::string text;
            device->getSupportedAudioFormatString(i, text);
            titles.push_back(text);
        }
        none = "av_source_no_audio_settings";
    } else if (name == "Video FPS") {
        for (int i = 0; i < device->supportedVideoFPSCount(); ++i)
            titles.push_back(device->getSupportedVideoFPSTitle(i));
        none = "av_source_no_fps_settings";
    }
    if (none && titles.empty()) titles.push_back(translated(none));
    const std::string language = g_pDeviceManager->getLanguageCode();
    for (size_t i = 0; i < titles.size() && i <= 0xffff; ++i) {
        zRecord* option = parameter(options, "option", nullptr);
        option->SetUInt16("value", static_cast<unsigned short>(i));
        zRecord* title = parameter(*option, "title", nullptr);
        title->SetCString("lang", language.c_str());
        title->SetCString("value", titles[i].c_str());
    }
    if (!writeXML(gOptionsXML, options, length)) AV_LOG(4, "Failed to Write Settings Record to XML\n");
}

HVP_EXPORT int HVP_ShowCustomConfigDialog(const char*, const char*, int, void*) {
    return 0;
}

HVP_EXPORT void HVP_RegisterVideoDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_VideoDataArrivedCallback callback, void* context) {
    EntryLock hold;
    Device* device = source(sourceId);
    if (!device) return;
    device->stopDevice();
    device->setVideoDataArriveCallback(callback, context);
    if ((callback && context) || stillWanted(device)) device->startDevice();
}

HVP_EXPORT void HVP_RegisterAudioDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_AudioDataArrivedCallback callback, void* context) {
    EntryLock hold;
    Device* device = source(sourceId);
    if (!device) return;
    device->stopDevice();
    device->setAudioDataArrivedCallback(callback, context);
    if ((callback && context) || stillWanted(device)) device->startDevice();
}

HVP_EXPORT int HVP_GetTimescaleTicksPerSec(const char*, const char* sourceId) {
    EntryLock hold;
    Device* device = source(sourceId);
    return device ? device->getDeviceTimescale() : -1;
}

HVP_EXPORT void HVP_GetErrorMessage(const char*, const char*, int code, char* buffer, int* length) {
    if (!length) return;
    EntryLock hold;
    if (!buffer) {
        // Codes are negated positions one further (see the settings); others name no source.
        Device* device = g_pDeviceManager && code < 0 && code > INT32_MIN
                             ? g_pDeviceManager->getDeviceWithIndex(-code - 1)
                             : nullptr;
        std::string text;
        if (device && device->getErrorString(text)) gErrorText = text;
        *length = int(gErrorText.size());
        return;
    }
    giveText(gErrorText, buffer, length);
}
