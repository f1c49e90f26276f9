#include "AVDevice.h"

#include "AVCaptureDelegate.h"
#include "AVDeviceManager.h"
#include "AVLog.h"
#include "CSDK.h"
#include "zThread.h"
#include "zTrace.h"

#include <cinttypes>
#include <cstdio>

namespace AV {

cd::StreamDescription GetAudioSettings() {
    return cd::Stereo16(44100.0);
}

std::string VideoFormatName(const cd::Format& format) {
    char text[320];
    if (!format.name.empty())
        std::snprintf(text, sizeof(text), "%s, %d x %d", format.name.c_str(), format.width, format.height);
    else if (format.width > 0 && format.height > 0)
        std::snprintf(text, sizeof(text), "%d x %d", format.width, format.height);
    else
        return "";
    return text;
}

namespace {

// What the format services call a PCM layout; the channel count is left out when it is 0.
std::string PCMFormatName(const cd::StreamDescription& d, bool withChannels) {
    if (d.formatID != cd::kAudioLinearPCM || d.bitsPerChannel == 0) return "";
    const char* kind = (d.formatFlags & cd::kAudioFlagIsFloat)           ? "Float"
                       : (d.formatFlags & cd::kAudioFlagIsSignedInteger) ? "Integer"
                                                                         : "Unsigned Integer";
    char text[160];
    int n = std::snprintf(text, sizeof(text), "%u-bit %s, %.0f Hz", d.bitsPerChannel, kind, d.sampleRate);
    if (withChannels && d.channelsPerFrame > 0 && n > 0 && size_t(n) < sizeof(text))
        std::snprintf(text + n, sizeof(text) - size_t(n), ", %u channel%s", d.channelsPerFrame,
                      d.channelsPerFrame == 1 ? "" : "s");
    return text;
}

} // namespace

std::string AudioFormatName(const cd::Format& format) {
    const std::string layout = format.channelLayoutName;
    std::string name = PCMFormatName(format.audio, layout.empty());
    if (name.empty()) name = format.name;
    if (name.empty()) return "";
    return layout.empty() ? name : name + ", " + layout;
}

std::string FrameRateRangeName(const cd::FrameRateRange& range) {
    char text[64];
    std::snprintf(text, sizeof(text), "%0.2f", range.maxFrameRate);
    return text;
}

Device::Device(DeviceManager* manager, const cd::DeviceRef& captureDevice) : fManager(manager) {
    fSession = std::make_unique<cd::Session>();
    fSession->setRunningObserver([this](bool running) { fRunning = running; });
    if (!captureDevice) {
        fPendingError = "No capture device.";
        return;
    }
    uint32_t media = 0;
    if (captureDevice->hasMediaType(cd::kMediaVideo))
        media = cd::kMediaVideo;
    else if (captureDevice->hasMediaType(cd::kMediaAudio))
        media = cd::kMediaAudio;
    else if (captureDevice->hasMediaType(cd::kMediaMuxed))
        media = cd::kMediaMuxed;
    if (!media) {
        fPendingError = "The operation couldn't be completed. (Cocoa error 1000.)";
        zTrace::Default()->TraceNote("AV::Device::Device() Device %s doesn't contain and supported Media\n",
                                     captureDevice->localizedName().c_str());
        return;
    }
    fName = _GenerateName(captureDevice->localizedName(), media);
    if (media == cd::kMediaAudio) {
        fAudioDevice = captureDevice;
        _CreateAudioDevice();
    } else {
        fVideoDevice = captureDevice;
        _CreateVideoDevice();
    }
}

Device::~Device() {
    // The session ends first, so no sample is on its way when the queues are drained.
    if (fSession) fSession->stopRunning();
    fSession.reset();
    if (fVideoOutput) fVideoOutput->setSampleBufferDelegate(nullptr, nullptr);
    if (fAudioOutput) fAudioOutput->setSampleBufferDelegate(nullptr, nullptr);
    // A delivery in progress ends before its delegate goes.
    if (fAudioQueue) fAudioQueue->Sync([] {});
    if (fVideoQueue) fVideoQueue->Sync([] {});
    fAudioQueue.reset();
    fVideoQueue.reset();
    fAudioDelegate.reset();
    fVideoDelegate.reset();
    fAudioOutput.reset();
    fVideoOutput.reset();
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fSourceChangeCallback = nullptr;
    fSourceChangeContext = nullptr;
}

std::string Device::_GenerateName(const std::string& systemName, uint32_t mediaType) const {
    const char* suffix = mediaType == cd::kMediaVideo   ? " Video"
                         : mediaType == cd::kMediaAudio ? " Audio"
                                                        : "";
    std::string candidate = systemName + suffix;
    for (int n = 1; fManager && fManager->getDeviceWithName(candidate); ++n)
        candidate = systemName + " " + std::to_string(n) + suffix;
    return candidate;
}

bool Device::_CreateVideoDevice() {
    std::string error;
    if (!fSession->addInput(fVideoDevice, &error)) {
        fPendingError = error;
        return false;
    }
    fVideoOutput = std::make_unique<cd::VideoDataOutput>();
    fSession->addOutput(fVideoOutput.get());
    fVideoQueue = std::make_unique<cd::Queue>(fName);
    fVideoDelegate = std::make_unique<VCaptureDelegate>(this);
    fVideoDelegate->setCaptureDevice(fVideoDevice);
    fVideoOutput->setSampleBufferDelegate(fVideoDelegate.get(), fVideoQueue.get());
    fVideoID = fVideoDevice->uniqueID();
    if (fVideoDevice->hasMediaType(cd::kMediaMuxed)) {
        fAudioOutput = std::make_unique<cd::AudioDataOutput>(GetAudioSettings());
        fAudioDelegate = std::make_unique<ACaptureDelegate>();
        fSession->addOutput(fAudioOutput.get());
        fAudioQueue = std::make_unique<cd::Queue>(fName + " Audio Track");
        fAudioOutput->setSampleBufferDelegate(fAudioDelegate.get(), fAudioQueue.get());
        fAudioID = fVideoID;
    }
    if (fManager) fManager->_addToTotalDeviceTable(this);
    return !fPendingError;
}

bool Device::_CreateAudioDevice() {
    std::string error;
    if (!fSession->addInput(fAudioDevice, &error)) {
        fPendingError = error;
        return false;
    }
    fAudioOutput = std::make_unique<cd::AudioDataOutput>(GetAudioSettings());
    fAudioDelegate = std::make_unique<ACaptureDelegate>();
    fSession->addOutput(fAudioOutput.get());
    fAudioQueue = std::make_unique<cd::Queue>(fName);
    fAudioOutput->setSampleBufferDelegate(fAudioDelegate.get(), fAudioQueue.get());
    fAudioID = fAudioDevice->uniqueID();
    if (fManager) fManager->_addToTotalDeviceTable(this);
    return true;
}

bool Device::hasAudioStream() const {
    return fAudioDevice || (fVideoDevice && fVideoDevice->hasMediaType(cd::kMediaMuxed));
}

void Device::setVideoTrackDevice(const cd::DeviceRef& captureDevice) {
    if (fVideoDevice || !captureDevice) return;
    fVideoDevice = captureDevice;
    if (!_CreateVideoDevice()) fVideoDevice = nullptr; // the device keeps its sound
}

void Device::setAudioTrackDevice(const cd::DeviceRef& captureDevice) {
    if (fAudioDevice || fAudioOutput) { // a muxed device carries its own sound
        AV_LOG(3, "Already has an Audio Device Associated with it!\n");
        return;
    }
    if (!captureDevice) return;
    fAudioDevice = captureDevice;
    if (!_CreateAudioDevice()) fAudioDevice = nullptr; // the device keeps its pictures
}

void Device::setVideoDataArriveCallback(HVP_VideoDataArrivedCallback callback, void* context) {
    if (fVideoDelegate) fVideoDelegate->setVideoDataArrivedCallback(callback, context);
}

void Device::setAudioDataArrivedCallback(HVP_AudioDataArrivedCallback callback, void* context) {
    if (fAudioDelegate) fAudioDelegate->setAudioDataArrivedCallback(callback, context);
}

void Device::setSourceChangeCallback(HVP_SourceChangedCallback callback, void* context) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (fVideoDelegate) fVideoDelegate->setNotifySourceChange(callback, context);
    if (fAudioDelegate) fAudioDelegate->setNotifySourceChange(callback, context);
    fSourceChangeCallback = callback;
    fSourceChangeContext = context;
}

bool Device::isRunning() const {
    return fRunning && fSession->isRunning();
}

bool Device::startDevice() {
    if (fSession->isRunning()) return true;
    if (fAudioOutput) {
        fSession->removeOutput(fAudioOutput.get());
        fSession->addOutput(fAudioOutput.get());
    }
    // The default format is set before the session runs (no session preset overrides it here), so
    // the first pictures already come in it rather than in the device's previous format.
    if (!fFormatChosen) _SetSupportedVideoFormat(getBestSupportedVideoFormatIndex());
    fSession->startRunning();
    return fSession->isRunning();
}

void Device::stopDevice() {
    // Decided on the session itself: the running flag arrives later, on the main loop, and a stop
    // that came before it must still stop the pictures.
    if (fSession->isRunning()) fSession->stopRunning();
}

void Device::restartDevice() {
    if (fSession->isRunning()) {
        fSession->stopRunning();
        if (fAudioOutput) {
            fSession->removeOutput(fAudioOutput.get());
            fSession->addOutput(fAudioOutput.get());
        }
    }
    fSession->startRunning();
}

// ---- formats

int Device::supportedVideoFormatListCount() const {
    return fVideoDevice ? int(fVideoDevice->formats().size()) : 0;
}

bool Device::getSupportedVideoFormatString(int index, std::string& text) const {
    if (!fVideoDevice || index < 0 || index >= supportedVideoFormatListCount()) return false;
    text = VideoFormatName(fVideoDevice->formats()[size_t(index)]);
    if (text.empty()) {
        const char* none = CSDK::TranslateString("av_source_no_video_format_name");
        text = fName + " - " + (none ? none : "av_source_no_video_format_name");
    }
    return true;
}

int Device::getBestSupportedVideoFormatIndex() const {
    if (!fVideoDevice) return 0;
    const auto& formats = fVideoDevice->formats();
    int best = -1;
    int64_t bestArea = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        const int64_t area = int64_t(formats[i].width) * int64_t(formats[i].height);
        if (area > 0 && area <= 1920 * 1080 && area > bestArea) {
            best = int(i);
            bestArea = area;
        }
    }
    return best < 0 ? 0 : best;
}

bool Device::setSupportedVideoFormat(int index) {
    fFormatChosen = true;
    return _SetSupportedVideoFormat(index);
}

bool Device::_SetSupportedVideoFormat(int index) {
    if (!fVideoDevice || index < 0 || index >= supportedVideoFormatListCount()) return false;
    zThread::MicroSleep(100000);
    std::string error;
    if (!fVideoDevice->lockForConfiguration(&error)) {
        fPendingError = error;
        zTrace::Default()->TraceNote(
            "AV::Device::setSupportedVideoFormat Failed to change format, locking of camera "
            "[%s] for configuration failed",
            fVideoDevice->localizedName().c_str());
        return false;
    }
    fVideoDevice->setActiveFormat(index);
    fVideoDevice->unlockForConfiguration();
    return true;
}

const cd::Format* Device::activeVideoFormat() const {
    if (!fVideoDevice) return nullptr;
    const int active = fVideoDevice->activeFormatIndex();
    const auto& formats = fVideoDevice->formats();
    return active >= 0 && active < int(formats.size()) ? &formats[size_t(active)] : nullptr;
}

int Device::getSelectedVideoFormatIndex() const {
    const cd::Format* active = activeVideoFormat();
    if (!active) return -1;
    const std::string activeName = VideoFormatName(*active);
    if (activeName.empty()) return -1;
    const auto& formats = fVideoDevice->formats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (VideoFormatName(formats[i]) == activeName) return int(i);
    return -1;
}

int Device::supportedAudioFormatListCount() const {
    return fAudioDevice ? int(fAudioDevice->formats().size()) : 0;
}

bool Device::getSupportedAudioFormatString(int index, std::string& text) const {
    if (!fAudioDevice || index < 0 || index >= supportedAudioFormatListCount()) return false;
    text = AudioFormatName(fAudioDevice->formats()[size_t(index)]);
    if (text.empty()) {
        const char* none = CSDK::TranslateString("av_source_no_audio_format_name");
        text = fName + " - " + (none ? none : "av_source_no_audio_format_name");
    }
    return true;
}

bool Device::setSupportedAudioFormat(int index) {
    if (!fAudioDevice || index < 0 || index >= supportedAudioFormatListCount()) return false;
    std::string error;
    if (!fAudioDevice->lockForConfiguration(&error)) {
        fPendingError = error;
        return false;
    }
    fAudioDevice->setActiveFormat(index);
    fAudioDevice->unlockForConfiguration();
    restartDevice();
    fSelectedAudioFormat = index;
    return true;
}

int Device::supportedVideoFPSCount() const {
    const cd::Format* active = activeVideoFormat();
    return active ? int(active->frameRateRanges.size()) : 0;
}

std::string Device::getSupportedVideoFPSTitle(int index) const {
    const cd::Format* active = activeVideoFormat();
    if (!active || index < 0 || index >= int(active->frameRateRanges.size())) return "";
    return FrameRateRangeName(active->frameRateRanges[size_t(index)]);
}

bool Device::setVideoFPSIndex(int index) {
    const cd::Format* active = activeVideoFormat();
    if (!active || index < 0 || index >= int(active->frameRateRanges.size())) return false;
    const cd::Time duration = active->frameRateRanges[size_t(index)].minFrameDuration;
    zThread::MicroSleep(100000);
    std::string error;
    if (!fVideoDevice->lockForConfiguration(&error)) {
        fPendingError = error;
        zTrace::Default()->TraceNote(
            "AV::Device::setSupportedVideoFormat Failed to change FPS, locking of camera "
            "[%s] for configuration failed",
            fVideoDevice->localizedName().c_str());
        return false;
    }
    fVideoDevice->setActiveVideoMinFrameDuration(duration);
    fVideoDevice->unlockForConfiguration();
    return true;
}

int Device::getSelectedVideoFPSIndex() const {
    const cd::Format* active = activeVideoFormat();
    if (!active) return -1;
    const cd::Time current = fVideoDevice->activeVideoMinFrameDuration();
    for (size_t i = 0; i < active->frameRateRanges.size(); ++i)
        if (active->frameRateRanges[i].minFrameDuration == current) return int(i);
    return -1;
}

int Device::getDeviceTimescale() const {
    if (fVideoDelegate) return fVideoDelegate->timescale();
    if (fAudioDelegate) return fAudioDelegate->timescale();
    return 0;
}

bool Device::getErrorString(std::string& text) {
    if (!fPendingError) return false;
    text = *fPendingError;
    fPendingError.reset();
    return true;
}

} // namespace AV
