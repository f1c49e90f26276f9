#pragma once

// The receivers of a capture device's samples: pictures become shared surfaces handed to the host
// as 'iosr' frames, sound becomes 16-bit stereo at 44.1 kHz handed over as 'fpcm' blocks.

#include "HVPSourceSDKBuffers.h"
#include "capture/cdCapture.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pxSurface;

namespace AV {

class Device;

class VCaptureDelegate : public cd::VideoDataOutputDelegate {
public:
    explicit VCaptureDelegate(Device* device);
    void didOutputSampleBuffer(const cd::SampleBuffer& sample) override;
    void didDropSampleBuffer() override;
    // A new surface holding a copy of the picture (one reference, the caller's), or null.
    static pxSurface* copyPixelToIOSurface(const cd::PixelBuffer& pixels);

    int timescale() const { return _timescale; }
    void setCaptureDevice(const cd::DeviceRef& device) { _pCaptureDevice = device; }
    Device* device() const { return _pDevice; }
    void setVideoDataArrivedCallback(HVP_VideoDataArrivedCallback callback, void* context);
    bool hasDataCallback();
    void setNotifySourceChange(HVP_SourceChangedCallback callback, void* context);

private:
    int _timescale = -1;
    Device* _pDevice;
    cd::DeviceRef _pCaptureDevice;
    // Written by the host's registration while a delivery may read them: a delivery takes the pair at its
    // start.
    // Held while a callback runs, so that once a host has replaced its
    // callback no call into the old context is still under way.
    std::recursive_mutex _callbackLock;
    HVP_VideoDataArrivedCallback _pVideoDataArriveCallback = nullptr;
    void* _pVideoDataArriveContext = nullptr;
    HVP_SourceChangedCallback _pSourceChangeCallback = nullptr;
    void* _pSourceChangeContext = nullptr;
    HVP_VideoBuffer _videoBuffer{};
};

class ACaptureDelegate : public cd::AudioDataOutputDelegate {
public:
    ACaptureDelegate();
    ~ACaptureDelegate() override;
    void didOutputSampleBuffer(const cd::SampleBuffer& sample) override;
    // The converter from the input to the output layout, made anew when the input layout changed.
    cd::AudioConverter* GetAudioConverter(const cd::StreamDescription& input,
                                          const cd::StreamDescription& output);
    static const char* GetAudioConverterErrorString(int status);

    int timescale() const { return _timescale; }
    void setAudioDataArrivedCallback(HVP_AudioDataArrivedCallback callback, void* context);
    bool hasDataCallback();
    void setNotifySourceChange(HVP_SourceChangedCallback callback, void* context);
    // How many converters were made (the converter is kept while the input layout stays).
    int convertersMade() const { return _convertersMade; }

    static cd::StreamDescription DestinationDescription();

private:
    int _timescale = -1;
    cd::StreamDescription _destinationDescription;
    cd::StreamDescription fLastInputASDB;
    std::unique_ptr<cd::AudioConverter> fAudioConverter;
    int _convertersMade = 0;
    std::vector<unsigned char> _pOutputBuffer;
    // Held while a callback runs, so that once a host has replaced its
    // callback no call into the old context is still under way.
    std::recursive_mutex _callbackLock;
    HVP_AudioDataArrivedCallback _pAudioDataArriveCallback = nullptr;
    void* _pAudioDataArriveContext = nullptr;
    HVP_SourceChangedCallback _pSourceChangeCallback = nullptr;
    void* _pSourceChangeContext = nullptr;
    HVP_AudioBuffer _audioBuffer{};
};

} // namespace AV
