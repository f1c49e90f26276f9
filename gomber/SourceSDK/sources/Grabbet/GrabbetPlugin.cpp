// The screen capture plug-in's entry points: one device whose sources each
// capture a display, a region of one, a window or the screen area under a
// window, with the cursor and the computer's sound when asked to.

#include "CSDK.h"
#include "GrabbetManager.h"
#include "GrabbetUtil.h"
#include "GrabbetWindowManager.h"
#include "SystemAudioDriver.h"
#include "scScreen.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <string>

using MC::GrabbetManager;

void GrabbetInstallWindows();
void GrabbetRemoveWindows();

namespace {

constexpr int kDeviceReady = 0x6B726564; // 'kred'
constexpr int kNoSource = 0x6B6E6F73;    // 'knos'
constexpr char kModelName[] = "Grabbet";

GrabbetManager* gManager = nullptr;
// Each exchange's sizing and copying calls share one of these.
zBuffer* gSettingsXML = nullptr;
zBuffer* gValidValuesXML = nullptr;

GrabbetManager* manager() {
    return gManager;
}

bool exists(const char* sourceId) {
    return gManager && sourceId && gManager->getSource(std::string(sourceId));
}


void addParameter(zRecord& parent, const char* name, const std::string& value, bool withValue = true) {
    auto* child = new zRecord;
    child->SetCString(zXML::kTagID, "parameter");
    child->SetCString("name", name);
    if (withValue) child->SetCString("value", value.c_str());
    parent.AddChild(child);
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// A "value" read as a bool: "true", "yes" or a non-zero number.
bool boolValue(const zRecord& parameter, bool def) {
    const char* text = parameter.AsCString("value", nullptr);
    if (!text || !*text) return def;
    if (!strcasecmp(text, "true") || !strcasecmp(text, "yes")) return true;
    if (!strcasecmp(text, "false") || !strcasecmp(text, "no")) return false;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text ? n != 0 : def;
}

int intValue(const zRecord& parameter, int def) {
    const char* text = parameter.AsCString("value", nullptr);
    if (!text || !*text) return def;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text ? int(n) : def;
}

// "left,top,right,bottom"; the default for anything else.
zRect rectValue(const zRecord& parameter, const zRect& def) {
    const char* text = parameter.AsCString("value", nullptr);
    int l = 0, t = 0, r = 0, b = 0;
    char tail = 0;
    if (!text || std::sscanf(text, "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4) return def;
    return zRect(l, t, r, b);
}

bool writeRecord(zBuffer& buffer, const zRecord& record) {
    buffer.MakeEmpty();
    return zXML::RecordToBuffer(buffer, record, zXML::kAttributes | zXML::kIndent, true, false) == 0 &&
           buffer.GetSize() > 0;
}

} // namespace

HVP_EXPORT int HVP_IntitializeLibrary() {
    MC::initializeGrabbetLogging();
    if (!CSDK::isInitialized()) CSDK::initialize();
    MC::GrabbetWindowManager::initializeGrabbetWindowMgr();
    GrabbetInstallWindows();
    if (!gManager) gManager = new GrabbetManager;
    if (!gSettingsXML) gSettingsXML = new zBuffer;
    if (!gValidValuesXML) gValidValuesXML = new zBuffer;
    return 1;
}

HVP_EXPORT void HVP_UninitializeLibrary() {
    delete gManager;
    gManager = nullptr;
    MC::shutdownGrabbetLogging();
    MC::GrabbetWindowManager::shutdownGrabbetWindowMgr();
    GrabbetRemoveWindows();
    // The next load connects again, to the server of its time.
    scScreenClose();
    delete gSettingsXML;
    gSettingsXML = nullptr;
    delete gValidValuesXML;
    gValidValuesXML = nullptr;
    gnAudioDriverPkg::reset();
    CSDK::uninitialize();
}

HVP_EXPORT void HVP_GetModelInfo(const char*, char* buffer, int* length) {
    if (!length) return;
    *length = int(sizeof kModelName - 1);
    if (buffer) std::memcpy(buffer, kModelName, sizeof kModelName);
}

HVP_EXPORT int HVP_ConnectDevice(const char*) {
    return 1;
}

HVP_EXPORT void HVP_DisconnectDevice(const char*) {}

HVP_EXPORT void HVP_RegisterDeviceStateChangedCallback(const char*, HVP_DeviceStateChangedCallback, void*) {}

HVP_EXPORT void HVP_GetErrorMessage(const char*, const char*, int, char*, int*) {}

HVP_EXPORT int HVP_GetDeviceState(const char*) {
    return kDeviceReady;
}

HVP_EXPORT int HVP_GetDeviceCount() {
    return 1;
}

HVP_EXPORT void HVP_GetDeviceId(int, char* buffer, int* length) {
    CSDK::giveText(GrabbetManager::getDeviceName(), buffer, length, 0);
}

HVP_EXPORT void HVP_GetDeviceGroupDisplayName(const char*, char* buffer, int* length) {
    CSDK::giveText(GrabbetManager::getDeviceName(), buffer, length, 0);
}

HVP_EXPORT int HVP_GetSourceCount(const char*) {
    return gManager ? gManager->sourceCount() : 0;
}

HVP_EXPORT void HVP_GetSourceId(const char*, int index, char* buffer, int* length) {
    const char* id = gManager && index >= 0 ? gManager->getSource(unsigned(index)) : nullptr;
    // An index beyond the sources answers an empty id.
    CSDK::giveText(id ? id : "", buffer, length, 0);
}

HVP_EXPORT void HVP_GetSourceDisplayName(const char*, const char* sourceId, const char*, char* buffer, int* length) {
    CSDK::giveText(sourceId ? sourceId : "", buffer, length, 0);
}

HVP_EXPORT int HVP_GetSourceState(const char*, const char* sourceId) {
    return exists(sourceId) ? kHVP_SourceDelivers : kNoSource;
}

HVP_EXPORT int HVP_SourceSupportsProperty(const char*, const char*, const char* property) {
    return property && (!strcasecmp(property, "ProvidesVideo") || !strcasecmp(property, "ProvidesAudio")) ? 1 : 0;
}

HVP_EXPORT int HVP_CreateSource(const char*, char** newSourceId) {
    if (!gManager) return 0;
    gnAudioDriverPkg::checkAndPromptInstall();
    std::string id;
    if (!gManager->addSource(id)) return 0;
    if (newSourceId) {
        char* copy = new char[id.size() + 1];
        std::memcpy(copy, id.c_str(), id.size() + 1);
        *newSourceId = copy;
    }
    return 1;
}

HVP_EXPORT int HVP_CreateNamedSource(const char*, const char* sourceId) {
    if (!gManager) return 0;
    gnAudioDriverPkg::checkAndPromptInstall();
    std::string id = sourceId ? sourceId : "";
    return gManager->addSource(id) ? 1 : 0;
}

HVP_EXPORT int HVP_RemoveSource(const char*, const char* sourceId) {
    return gManager && sourceId && gManager->removeSource(sourceId) ? 1 : 0;
}

HVP_EXPORT void HVP_DeleteString(char* text) {
    delete[] text;
}

HVP_EXPORT void HVP_RegisterSourceChangedCallback(const char*, const char* sourceId, HVP_SourceChangedCallback callback,
                                                  void* context) {
    if (exists(sourceId)) gManager->registerNotifySourceChange(sourceId, callback, context);
}

HVP_EXPORT void HVP_RegisterVideoDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_VideoDataArrivedCallback callback, void* context) {
    if (exists(sourceId)) gManager->registerVideoCallback(sourceId, callback, context);
}

HVP_EXPORT void HVP_RegisterAudioDataArrivedCallback(const char*, const char* sourceId,
                                                     HVP_AudioDataArrivedCallback callback, void* context) {
    if (exists(sourceId)) gManager->registerAudioCallback(sourceId, callback, context);
}

HVP_EXPORT void HVP_GetSourceSettings(const char*, const char* sourceId, char* buffer, int* length) {
    if (!length || !gSettingsXML) return;
    if (!buffer) {
        *length = 0;
        if (!exists(sourceId)) return;
        const std::string id = sourceId;
        GrabbetManager* m = manager();
        zRect region{0, 0, -1, -1};
        m->getCaptureRegion(id, region);
        char regionText[64];
        std::snprintf(regionText, sizeof regionText, "%d,%d,%d,%d", region.left, region.top, region.right,
                      region.bottom);
        zRecord settings;
        settings.SetCString(zXML::kTagID, "settings");
        addParameter(settings, "Type", std::to_string(m->getCaptureType(id)));
        addParameter(settings, "cursor", boolText(m->showCursor(id)));
        addParameter(settings, "capture_audio", boolText(m->isCapturingAudio(id) && gnAudioDriverPkg::isInstalled()));
        addParameter(settings, "inactive", boolText(!m->isActive(id)));
        addParameter(settings, "capture_window", std::to_string(m->getCaptureWindow(id)));
        addParameter(settings, "capture_game", "false");
        addParameter(settings, "capture_monitor", std::to_string(m->getCaptureDisplayIndex(id)));
        addParameter(settings, "capture_monitor_region", regionText);
        addParameter(settings, "capture_monitor_state", std::to_string(m->getCaptureMode(id)));
        if (writeRecord(*gSettingsXML, settings))
            *length = int(gSettingsXML->GetSize());
        else
            GRABBET_LOG(4, "Failed to Write Settings Record to XML\n");
        return;
    }
    const int n = std::min(*length, int(gSettingsXML->GetSize()));
    if (n > 0) std::memcpy(buffer, gSettingsXML->GetData(), size_t(n));
    gSettingsXML->MakeEmpty();
    if (!exists(sourceId)) return;
    const std::string id = sourceId;
    GrabbetManager* m = manager();
    MC::GrabbetSource* source = m->getSource(id);
    if (m->isActive(id) && !source->isRunng()) {
        // A new source starts on the main display the first time the host reads it.
        m->setCaptureDisplayIndex(id, 0);
        m->setCaptureMode(id, MC::kCaptureFullScreen, nullptr);
        source->start();
    }
}

HVP_EXPORT int HVP_SetSourceSettings(const char*, const char* sourceId, const char* xml, int) {
    if (!exists(sourceId) || !xml) return 1;
    zRecord settings;
    if (zXML::ParseBuffer(255, &settings, xml) != 0) return 1;
    const std::string id = sourceId;
    GrabbetManager* m = manager();
    for (int i = 0; i < settings.ChildCount(); ++i) {
        const zRecord* child = settings.Child(unsigned(i));
        if (child && !std::strcmp(child->AsCString("name", ""), "inactive")) {
            m->setActive(id, !boolValue(*child, false));
            break;
        }
    }
    int monitor = -1, state = -1;
    zRect region{0, 0, -1, -1};
    for (int i = 0; i < settings.ChildCount(); ++i) {
        const zRecord* child = settings.Child(unsigned(i));
        if (!child) continue;
        const std::string name = child->AsCString("name", "");
        if (name == "Type") {
            m->setCaptureType(id, intValue(*child, -1), nullptr);
        } else if (name == "cursor") {
            m->setShowCursor(id, boolValue(*child, true));
        } else if (name == "capture_audio") {
            m->setCaptureAudio(id, boolValue(*child, true) && gnAudioDriverPkg::isInstalled());
        } else if (name == "capture_window") {
            const int window = intValue(*child, 0);
            if (window != 0 && m->getCaptureWindow(id) == 0) m->setCaptureWindow(id, window);
        } else if (name == "capture_monitor") {
            monitor = intValue(*child, -1);
        } else if (name == "capture_monitor_region") {
            region = rectValue(*child, region);
        } else if (name == "capture_monitor_state") {
            state = intValue(*child, -1);
        }
    }
    m->setCaptureDisplayIndex(id, monitor == -1 ? 0 : monitor);
    if (state == MC::kCaptureRegion) {
        m->setCaptureMode(id, MC::kCaptureRegion, &region);
    } else if (state == 0 || state == -1) {
        if (region.right - region.left + 1 > 0 && region.bottom - region.top + 1 > 0) m->setCaptureRegion(id, region);
        m->setCaptureMode(id, MC::kCaptureFullScreen, nullptr);
    }
    m->restart(id);
    return 1;
}

HVP_EXPORT void HVP_GetValidParameterValues(const char*, const char*, char* buffer, int* length) {
    if (!length || !gValidValuesXML) return;
    if (!buffer) {
        zRecord values;
        values.SetCString(zXML::kTagID, "source");
        auto* type = new zRecord;
        type->SetCString(zXML::kTagID, "parameter");
        type->SetCString("name", "Type");
        for (const char* option : {"0", "1", "2"}) {
            auto* item = new zRecord;
            item->SetCString(zXML::kTagID, "option");
            item->SetCString("value", option);
            type->AddChild(item);
        }
        values.AddChild(type);
        addParameter(values, "cursor", "", false);
        if (gnAudioDriverPkg::isInstalled()) addParameter(values, "capture_audio", "", false);
        addParameter(values, "inactive", "", false);
        if (writeRecord(*gValidValuesXML, values)) *length = int(gValidValuesXML->GetSize());
        return;
    }
    const int n = std::min(*length, int(gValidValuesXML->GetSize()));
    if (n > 0) std::memcpy(buffer, gValidValuesXML->GetData(), size_t(n));
    gValidValuesXML->MakeEmpty();
}

HVP_EXPORT void HVP_QueryParameterOptions(const char*, const char*, const char*, char*, int* length) {
    if (length) *length = 0;
}

HVP_EXPORT int HVP_ShowCustomConfigDialog(const char*, const char* sourceId, int button, void* values) {
    if (!exists(sourceId)) return 0;
    MC::GrabbetWindowManager::refreshLists();
    gManager->promptWindowMonitorSelection(sourceId, button, static_cast<SDKParameterValues*>(values));
    return 0;
}

HVP_EXPORT int HVP_GetTimescaleTicksPerSec() {
    return 1000000;
}

HVP_EXPORT void HVP_RegisterLogCallback(const char*, HVP_LogCallback callback, void* context) {
    MC::setLog(callback, context, 400, 100);
}
