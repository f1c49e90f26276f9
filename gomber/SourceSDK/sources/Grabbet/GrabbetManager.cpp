#include "GrabbetManager.h"

#include "CSDK.h"
#include "GrabbetUtil.h"
#include "GrabbetWindowManager.h"
#include "SDKParameterValues.h"
#include "SystemAudioDriver.h"
#include "corevideo/pxSurface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace MC {

namespace {

constexpr uint32_t kSurfaceFormat = 0x696F7372; // 'iosr'
constexpr uint32_t kSoundFormat = 0x6670636D;   // 'fpcm'

// Sizes in 64 bits: the edges come from saved settings and may be anything.
int64_t widthOf(const zRect& r) {
    return int64_t(r.right) - r.left + 1;
}

int64_t heightOf(const zRect& r) {
    return int64_t(r.bottom) - r.top + 1;
}

bool nonEmpty(const zRect& r) {
    return widthOf(r) > 0 && heightOf(r) > 0;
}

struct SelectionContext {
    GrabbetManager* manager;
    std::string id;
    SDKParameterValues* values;
    int type;
};

} // namespace

// ---- the dialog without windows ----

GrabbetSelectionDialog* (*GrabbetSelectionDialog::Factory)() = nullptr;

GrabbetSelectionDialog* GrabbetSelectionDialog::create() {
    GrabbetSelectionDialog* made = Factory ? Factory() : nullptr;
    return made ? made : new GrabbetSelectionDialog;
}

bool GrabbetSelectionDialog::showWindowSelection(int, bool, Callback, void*) {
    return false;
}

bool GrabbetSelectionDialog::showMonitorSelection(int, eCaptureMode, const zRect*, Callback, void*) {
    return false;
}

void GrabbetSelectionDialog::alert(const char*, const char*, const char*) {}

// ---- one source ----

GrabbetManager::GrabbetSourceSDKInfo::GrabbetSourceSDKInfo(const std::string& id)
    : source(new GrabbetSource(id)) {}

GrabbetManager::GrabbetSourceSDKInfo::~GrabbetSourceSDKInfo() {
    delete source;
}

void GrabbetManager::GrabbetSourceSDKInfo::enableRegionCapture(const zRect* r) {
    captureMode = kCaptureRegion;
    if (r) region = *r;
}

void GrabbetManager::GrabbetSourceSDKInfo::receivedScreenFrame(int, int, uint64_t timeStamp,
                                                               pxSurface* surface) {
    if (!surface) return;
    videoBuffer.pixelFormat = kSurfaceFormat;
    videoBuffer.width = pxSurfaceGetWidth(surface);
    videoBuffer.height = pxSurfaceGetHeight(surface);
    videoBuffer.lineStride = pxSurfaceGetBytesPerRow(surface);
    // Surfaces here have square elements.
    videoBuffer.pixelAspectRatio = 1.0f;
    videoBuffer.timestamp = int64_t(timeStamp);
    videoBuffer.flags = HVP_BufferFlagContinues;
    fSurfaceID = pxSurfaceGetID(surface);
    videoBuffer.data = &fSurfaceID;
    std::lock_guard<std::recursive_mutex> hold(videoDelivery);
    if (video && videoContext) video(videoContext, &videoBuffer);
}

void GrabbetManager::GrabbetSourceSDKInfo::ProcessAudioData(void* data, int length) {
    audioBuffer.sampleFormat = kSoundFormat;
    audioBuffer.sampleRate = 44100;
    audioBuffer.channels = 2;
    audioBuffer.bitsPerSample = 16;
    audioBuffer.timestamp = 0;
    audioBuffer.flags = HVP_BufferFlagContinues;
    if (length < 0) length = 0;
    bool malformed = false;
    if (length % 4 != 0) {
        length -= length % 4;
        malformed = true;
        GRABBET_LOG(3, "Converted Audio Data Size is Malformed=%d Packet Size=%d\n", length, 4);
    }
    // Silence without the heap: blocks of the capture are a few tens of kilobytes.
    static constexpr int kSilenceMax = 1 << 18;
    static const unsigned char silence[kSilenceMax] = {};
    if (!captureAudio || malformed || !data) {
        length = std::min(length, kSilenceMax);
        data = const_cast<unsigned char*>(silence);
    }
    audioBuffer.dataSize = length;
    audioBuffer.data = data;
    std::lock_guard<std::recursive_mutex> hold(audioDelivery);
    if (audio && audioContext) audio(audioContext, &audioBuffer);
}

// ---- the manager ----

GrabbetManager::GrabbetManager() : fAudio(new SystemAudioDriver), fDialog(GrabbetSelectionDialog::create()) {}

GrabbetManager::~GrabbetManager() {
    if (fAudio->isRunning()) fAudio->Stop();
    delete fAudio;
    fAudio = nullptr;
    if (fChooserOpen) fDialog->closeSelectionWindow();
    stopAllSources();
    for (GrabbetSourceSDKInfo* record : fOrder)
        delete record;
    fOrder.clear();
    fSources.clear();
    delete fDialog;
}

GrabbetManager::GrabbetSourceSDKInfo* GrabbetManager::info(const std::string& id) {
    auto found = fSources.find(id);
    return found == fSources.end() ? nullptr : found->second;
}

std::string GrabbetManager::getDeviceName() {
    const char* name = CSDK::TranslateString("lgw_capture_name");
    return name ? name : "lgw_capture_name";
}

std::string GrabbetManager::generateUniqueName() {
    const std::string device = getDeviceName();
    char buffer[256];
    do {
        std::snprintf(buffer, sizeof buffer, "%s %u", device.c_str(), fNextName);
        ++fNextName;
    } while (fSources.count(buffer));
    return buffer;
}

GrabbetSource* GrabbetManager::addSource(std::string& id) {
    if (id.empty()) id = generateUniqueName();
    if (fSources.count(id)) return nullptr;
    auto* record = new GrabbetSourceSDKInfo(id);
    record->source->setShowCursor(true);
    fSources[id] = record;
    fOrder.push_back(record);
    record->source->registerObserver(record);
    if (fAudio) fAudio->registerAudioReceiver(record);
    return record->source;
}

bool GrabbetManager::removeSource(const std::string& id) {
    auto found = fSources.find(id);
    if (found == fSources.end()) return false;
    GrabbetSourceSDKInfo* record = found->second;
    fSources.erase(found);
    fOrder.remove_if([&](GrabbetSourceSDKInfo* r) { return r->source->id() == id; });
    if (fAudio) fAudio->unregisterAudioReceiver(record);
    delete record;
    return true;
}

GrabbetSource* GrabbetManager::getSource(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    return record ? record->source : nullptr;
}

const char* GrabbetManager::getSource(unsigned index) {
    if (index >= fOrder.size()) return nullptr;
    auto it = fOrder.begin();
    std::advance(it, index);
    return (*it)->source->id().c_str();
}

void GrabbetManager::stopAllSources() {
    for (GrabbetSourceSDKInfo* record : fOrder)
        record->source->stop();
}

void GrabbetManager::setCaptureType(const std::string& id, int type, const zRect* region) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record) return;
    if (fChooserOpen) {
        fDialog->alert(CSDK::TranslateString("lgw_close_mon_win_dialog"), CSDK::TranslateString("dialog_ok"),
                       CSDK::TranslateString("lgw_close_mon_win_dialog_msg"));
        return;
    }
    record->captureType = type;
    if (type == kCaptureWindow) {
        if (GrabbetWindowManager::getWindow(record->windowNumber)) setCaptureWindow(id, record->windowNumber);
    } else if (type == kCaptureMonitor || type == kCaptureGame) {
        const int index = record->displayID ? indexFromDisplayID(record->displayID) : 0;
        setCaptureDisplayIndex(id, index < 0 ? 0 : index);
        setCaptureMode(id, region ? kCaptureRegion : kCaptureFullScreen, region);
    }
}

int GrabbetManager::getCaptureType(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    return record ? record->captureType : 0;
}

void GrabbetManager::setCaptureDisplayIndex(const std::string& id, int index) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record || index < 0) return;
    GrabbetDisplay* display = GrabbetWindowManager::getDisplay(unsigned(index));
    if (!display) return;
    record->displayID = display->displayID;
    if (index != record->displayIndex) {
        record->displayIndex = index;
        if (record->captureMode == kCaptureRegion)
            setCaptureMode(id, kCaptureRegion, &record->region);
        else
            setCaptureMode(id, record->captureMode, nullptr);
    }
}

int GrabbetManager::getCaptureDisplayIndex(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record || record->displayID == 0) return -1;
    GrabbetWindowManager::refreshLists();
    const int now = indexFromDisplayID(record->displayID);
    if (now >= 0) {
        record->displayIndex = now;
        return now;
    }
    if (record->displayIndex >= 0) {
        if (GrabbetDisplay* display = GrabbetWindowManager::getDisplay(unsigned(record->displayIndex))) {
            record->displayID = display->displayID;
            return record->displayIndex;
        }
    }
    record->displayIndex = 0;
    if (GrabbetDisplay* display = GrabbetWindowManager::getDisplay(0)) {
        record->displayID = display->displayID;
        return 0;
    }
    record->displayID = 0;
    return -1;
}

void GrabbetManager::setCaptureMode(const std::string& id, int mode, const zRect* region) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record) return;
    // A display the lists no longer have leaves the capture as it is.
    GrabbetDisplay* display = GrabbetWindowManager::getDisplay(unsigned(std::max(record->displayIndex, 0)));
    if (mode == kCaptureRegion && region && nonEmpty(*region)) {
        if (record->captureType != kCaptureMonitor) {
            record->captureMode = kCaptureRegion;
            record->region = *region;
            return;
        }
        if (!display) return;
        const float width = float(widthOf(*region)), height = float(heightOf(*region));
        record->source->setCaptureFrame(float(region->left), float(region->top), width, height);
        record->source->setOutputSize(width, height);
        record->captureMode = kCaptureRegion;
        record->region = *region;
        record->source->setCaptureDisplay(display->displayID);
        return;
    }
    if (record->captureType != kCaptureMonitor || !display) return;
    record->source->setCaptureFrame(0, 0, display->width, display->height);
    record->source->setOutputSize(display->width, display->height);
    record->captureMode = kCaptureFullScreen;
    record->source->setCaptureDisplay(display->displayID);
}

int GrabbetManager::getCaptureMode(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    return record ? record->captureMode : -1;
}

void GrabbetManager::setCaptureWindow(const std::string& id, int window) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record) return;
    record->windowNumber = window;
    GrabbetRefreshHold lists;
    GrabbetWindow* found = GrabbetWindowManager::getWindow(window);
    if (!found || !(record->captureType == kCaptureWindow || record->captureType == kCaptureGame)) return;
    record->source->setCaptureFrame(found->x, found->y, found->width, found->height);
    record->source->setOutputSize(found->width, found->height);
    if (found->display) record->source->setCaptureDisplay(found->display->displayID);
    if (record->captureType == kCaptureWindow)
        record->source->setCaptureWindow(window, GrabbetSource::kFrameInterval);
}

int GrabbetManager::getCaptureWindow(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    return record ? record->windowNumber : 0;
}

void GrabbetManager::setCaptureRegion(const std::string& id, const zRect& region) {
    if (GrabbetSourceSDKInfo* record = info(id)) record->region = region;
}

void GrabbetManager::getCaptureRegion(const std::string& id, zRect& region) {
    if (GrabbetSourceSDKInfo* record = info(id)) region = record->region;
}

void GrabbetManager::setShowCursor(const std::string& id, bool show) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record) return;
    record->showCursor = show;
    record->source->setShowCursor(show);
}

bool GrabbetManager::showCursor(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    return record && record->showCursor;
}

void GrabbetManager::setCaptureAudio(const std::string& id, bool on) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record) return;
    record->captureAudio = on;
    if (on && fAudio && !fAudio->isRunning()) fAudio->Start();
}

bool GrabbetManager::isCapturingAudio(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    return record && record->captureAudio;
}

void GrabbetManager::setActive(const std::string& id, bool active) {
    if (GrabbetSourceSDKInfo* record = info(id)) record->active = active;
}

bool GrabbetManager::isActive(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    return record && record->active;
}

void GrabbetManager::registerNotifySourceChange(const std::string& id, HVP_SourceChangedCallback callback,
                                                void* context) {
    if (GrabbetSourceSDKInfo* record = info(id)) {
        record->sourceChanged = callback;
        record->sourceChangedContext = context;
    }
}

void GrabbetManager::registerVideoCallback(const std::string& id, HVP_VideoDataArrivedCallback callback,
                                           void* context) {
    if (GrabbetSourceSDKInfo* record = info(id)) {
        std::lock_guard<std::recursive_mutex> hold(record->videoDelivery);
        record->video = callback;
        record->videoContext = context;
    }
}

void GrabbetManager::registerAudioCallback(const std::string& id, HVP_AudioDataArrivedCallback callback,
                                           void* context) {
    if (GrabbetSourceSDKInfo* record = info(id)) {
        std::lock_guard<std::recursive_mutex> hold(record->audioDelivery);
        record->audio = callback;
        record->audioContext = context;
    }
}

void GrabbetManager::restart(const std::string& id) {
    GrabbetSourceSDKInfo* record = info(id);
    if (!record) return;
    if (record->active) {
        if (record->source->isRunng()) record->source->stop();
        record->source->start();
    } else {
        record->source->stop();
    }
}

void GrabbetManager::promptWindowMonitorSelection(const char* id, int button, SDKParameterValues* values) {
    GrabbetSourceSDKInfo* record = id ? info(id) : nullptr;
    if (!record || button != 0) return;
    auto* context = new SelectionContext{this, id, values, record->captureType};
    bool shown = false;
    if (record->captureType == kCaptureWindow || record->captureType == kCaptureGame) {
        shown = fDialog->showWindowSelection(record->windowNumber, record->captureType == kCaptureGame,
                                             windowMonitorSelectionCallback, context);
    } else if (record->captureType == kCaptureMonitor) {
        const int index = getCaptureDisplayIndex(id);
        if (index >= 0)
            shown = fDialog->showMonitorSelection(index, eCaptureMode(record->captureMode), &record->region,
                                                  windowMonitorSelectionCallback, context);
    }
    if (shown)
        fChooserOpen = true;
    else
        delete context;
}

void GrabbetManager::windowMonitorSelectionCallback(GrabbetSelectionDialog::eUserResponse response,
                                                    int chosen, const zRect* region, void* context) {
    auto* selection = static_cast<SelectionContext*>(context);
    if (!selection) return;
    selection->manager->handleWindowMonitorSelection(selection->id.c_str(), selection->values,
                                                     selection->type, response, chosen, region);
    delete selection;
}

void GrabbetManager::handleWindowMonitorSelection(const char* id, SDKParameterValues* values, int type,
                                                  GrabbetSelectionDialog::eUserResponse response, int chosen,
                                                  const zRect* region) {
    if (response == GrabbetSelectionDialog::kCancel) {
        fChooserOpen = false;
        return;
    }
    const std::string source = id ? id : "";
    if (response == GrabbetSelectionDialog::kOK) {
        if (type == kCaptureWindow || type == kCaptureGame) {
            setCaptureWindow(source, chosen);
        } else if (type == kCaptureMonitor) {
            if (region) {
                setCaptureDisplayIndex(source, chosen);
                setCaptureMode(source, kCaptureRegion, region);
            } else {
                if (GrabbetSourceSDKInfo* record = info(source)) record->captureMode = kCaptureFullScreen;
                setCaptureDisplayIndex(source, chosen);
                setCaptureMode(source, kCaptureFullScreen, nullptr);
            }
            if (values) values->UpdateValues();
        }
    }
    if (GrabbetSourceSDKInfo* record = info(source); record && record->active) {
        if (record->source->isRunng()) record->source->stop();
        record->source->start();
    }
    fChooserOpen = false;
}

} // namespace MC
