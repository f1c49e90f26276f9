#pragma once

// One source of the plug-in: a capture session fed by up to one camera (or muxed device) and up
// to one microphone, with the data outputs whose delegates hand pictures and sound to the host.

#include "HVPSourceSDK.h"
#include "capture/cdCapture.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace AV {

class ACaptureDelegate;
class DeviceManager;
class VCaptureDelegate;

// The sound every data output hands over: 16-bit interleaved stereo at 44.1 kHz.
cd::StreamDescription GetAudioSettings();

// Display names of formats and rate ranges; empty when a format has none.
std::string VideoFormatName(const cd::Format& format);
std::string AudioFormatName(const cd::Format& format);
std::string FrameRateRangeName(const cd::FrameRateRange& range);

class Device {
public:
    Device(DeviceManager* manager, const cd::DeviceRef& captureDevice);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool startDevice();
    void stopDevice();
    void restartDevice();
    bool isRunning() const;

    void setVideoTrackDevice(const cd::DeviceRef& captureDevice);
    void setAudioTrackDevice(const cd::DeviceRef& captureDevice);
    void setVideoDataArriveCallback(HVP_VideoDataArrivedCallback callback, void* context);
    void setAudioDataArrivedCallback(HVP_AudioDataArrivedCallback callback, void* context);
    void setSourceChangeCallback(HVP_SourceChangedCallback callback, void* context);

    int supportedVideoFormatListCount() const;
    bool getSupportedVideoFormatString(int index, std::string& text) const;
    int getBestSupportedVideoFormatIndex() const;
    bool setSupportedVideoFormat(int index);
    int getSelectedVideoFormatIndex() const;

    int supportedAudioFormatListCount() const;
    bool getSupportedAudioFormatString(int index, std::string& text) const;
    bool setSupportedAudioFormat(int index);
    int getSelectedAudioFormatIndex() const { return fSelectedAudioFormat; }

    int supportedVideoFPSCount() const;
    std::string getSupportedVideoFPSTitle(int index) const;
    bool setVideoFPSIndex(int index);
    int getSelectedVideoFPSIndex() const;

    int getDeviceTimescale() const;
    // Moves the pending error's text out; false when there is none.
    bool getErrorString(std::string& text);

    const std::string& getDeviceName() const { return fName; }
    const std::string& getAudioDeviceID() const { return fAudioID; }
    const std::string& getVideoDeviceID() const { return fVideoID; }
    bool isHDV() const { return fHDV; }
    void setIsHDV(bool hdv) { fHDV = hdv; }
    bool hasVideoStream() const { return fVideoDevice != nullptr; }
    bool hasAudioStream() const;
    VCaptureDelegate* videoDelegate() const { return fVideoDelegate.get(); }
    ACaptureDelegate* audioDelegate() const { return fAudioDelegate.get(); }

    // The name the source gets: the system name with " Video", " Audio" or nothing behind it,
    // numbered from 1 when the manager holds that name already.
    std::string _GenerateName(const std::string& systemName, uint32_t mediaType) const;

private:
    bool _CreateVideoDevice();
    bool _CreateAudioDevice();
    bool _SetSupportedVideoFormat(int index);
    const cd::Format* activeVideoFormat() const;

    std::string fName = "Untitled Device";
    std::string fAudioID;
    std::string fVideoID;
    std::recursive_mutex fLock;
    HVP_SourceChangedCallback fSourceChangeCallback = nullptr;
    void* fSourceChangeContext = nullptr;
    std::optional<std::string> fPendingError;
    DeviceManager* fManager;
    std::unique_ptr<cd::Session> fSession;
    std::unique_ptr<cd::VideoDataOutput> fVideoOutput;
    std::unique_ptr<cd::AudioDataOutput> fAudioOutput;
    cd::DeviceRef fVideoDevice;
    cd::DeviceRef fAudioDevice;
    std::unique_ptr<VCaptureDelegate> fVideoDelegate;
    std::unique_ptr<ACaptureDelegate> fAudioDelegate;
    std::atomic<bool> fRunning{false};
    std::unique_ptr<cd::Queue> fAudioQueue;
    std::unique_ptr<cd::Queue> fVideoQueue;
    bool fHDV = false;
    int fSelectedAudioFormat = -1;
    bool fFormatChosen = false;
};

} // namespace AV
