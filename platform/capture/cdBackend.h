#pragma once

// What a kind of device does under a capture device: open, deliver pictures and sound, stop.

#include "capture/cdCapture.h"

#include <functional>
#include <string>

namespace cd {

struct Sinks {
    // A picture in one of the layer's pixel formats; valid during the call.
    std::function<void(const unsigned char* pixels, int stride, uint32_t pixelFormat, int width, int height,
                       const Time& presentation)>
        picture;
    // A block of sound in the description's layout; valid during the call.
    std::function<void(const StreamDescription& description, const void* data, size_t length,
                       const Time& presentation)>
        sound;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Whether an input can be opened on the device now; the reason when not.
    virtual bool Open(std::string* error) = 0;
    virtual bool Lock(std::string*) { return true; }
    // Starts delivering in the format with the frame duration (pictures) or the sound format.
    // Delivery runs on the backend's own thread until Stop, which waits for it.
    virtual bool Start(const Format* picture, const Time& frameDuration, const Format* sound,
                       Sinks sinks) = 0;
    virtual void Stop() = 0;
    // The device left: delivery ends and opening fails from now on.
    virtual void Vanish() { Stop(); }
};

// The real devices present now (V4L2 cameras, ALSA capture devices), made anew each time.
std::vector<DeviceRef> ScanV4L2Devices();
std::vector<DeviceRef> ScanALSADevices();
std::unique_ptr<Backend> MakeSyntheticBackend(const SyntheticDeviceDescription& description);
// A sound input on an ALSA capture PCM, defined by the configuration text when not empty.
std::unique_ptr<Backend> MakeALSABackend(const std::string& pcm, const std::string& configuration);

} // namespace cd
