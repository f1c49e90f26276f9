#pragma once

// Capture devices: cameras (V4L2), sound inputs (ALSA capture PCMs) and synthetic devices that a
// program registers itself (tests use them; they behave as hardware does). A device lists its
// formats and frame-rate ranges, is configured under a configuration lock, and feeds a session
// whose data outputs hand BGRA pictures and converted sound to a delegate on a serial queue.
//
// Connections and disconnections of devices are told to observers on the main run loop.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cd {

constexpr uint32_t FourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

constexpr uint32_t kMediaVideo = FourCC("vide");
constexpr uint32_t kMediaAudio = FourCC("soun");
constexpr uint32_t kMediaMuxed = FourCC("muxx");

// Pixel formats of camera frames the layer can turn into BGRA.
constexpr uint32_t kPixelBGRA = FourCC("BGRA");
constexpr uint32_t kPixelYUYV = FourCC("yuvs"); // Y0 Cb Y1 Cr
constexpr uint32_t kPixelUYVY = FourCC("2vuy"); // Cb Y0 Cr Y1
constexpr uint32_t kPixelRGB24 = FourCC("24RG");
constexpr uint32_t kPixelBGR24 = FourCC("24BG");

constexpr uint32_t kAudioLinearPCM = FourCC("lpcm");
enum : uint32_t {
    kAudioFlagIsFloat = 1,
    kAudioFlagIsBigEndian = 2,
    kAudioFlagIsSignedInteger = 4,
    kAudioFlagIsPacked = 8,
    kAudioFlagIsNonInterleaved = 32,
};

// Converter results, as four-character codes.
constexpr int kConverterFormatNotSupported = int(FourCC("fmt?"));
constexpr int kConverterInputSampleRateOutOfRange = int(FourCC("!isr"));
constexpr int kConverterOutputSampleRateOutOfRange = int(FourCC("!osr"));
constexpr int kConverterInvalidInputSize = int(FourCC("insz"));
constexpr int kConverterInvalidOutputSize = int(FourCC("otsz"));
constexpr int kConverterUnspecifiedError = int(FourCC("what"));

// The layout of linear PCM (only linear PCM is described).
struct StreamDescription {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
    bool operator==(const StreamDescription& other) const;
};
// 16-bit signed interleaved stereo of the given rate, the form sound is usually delivered in.
StreamDescription Stereo16(double rate);

// A rational time; equal only when value and scale are both equal.
struct Time {
    int64_t value = 0;
    int32_t timescale = 0;
    bool operator==(const Time& other) const { return value == other.value && timescale == other.timescale; }
    double Seconds() const { return timescale > 0 ? double(value) / timescale : 0; }
};

struct FrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
    Time minFrameDuration; // of the highest rate
    Time maxFrameDuration;
};

struct Format {
    uint32_t mediaType = kMediaVideo;
    uint32_t subType = 0;      // pixel format, or kAudioLinearPCM
    std::string name;          // the name the format description carries; may be empty
    int width = 0, height = 0; // encoded dimensions of a picture format
    std::vector<FrameRateRange> frameRateRanges;
    StreamDescription audio;       // sound formats
    std::string channelLayoutName; // sound formats: "Stereo", "Mono", or empty
    // Pictures carry a pixel aspect attachment of h:v when both are above 0.
    int pixelAspectH = 0, pixelAspectV = 0;
};

// What a synthetic device is made of.
struct SyntheticDeviceDescription {
    std::string uniqueID;
    std::string name;
    std::vector<uint32_t> mediaTypes; // kMediaVideo, kMediaAudio, kMediaMuxed
    std::vector<Format> formats;      // video formats (pictures: kPixelYUYV, kPixelUYVY or kPixelBGRA)
    std::vector<Format> audioFormats; // sound formats of an audio or muxed device
    std::vector<std::string> linkedIDs;
    // Opening an input on it fails with this text when not empty.
    std::string openError;
    // Locking it for configuration fails with this text when not empty.
    std::string lockError;
    // A sound input read through ALSA instead of a made-up tone: the capture PCM of this name,
    // defined by the configuration text when one is given (a "file" PCM reading a file, say).
    // Its sound is 16-bit stereo at 48 kHz.
    std::string alsaPCM;
    std::string alsaConfiguration;
};

class Backend;

class Device {
public:
    ~Device();
    const std::string& uniqueID() const { return fUniqueID; }
    const std::string& localizedName() const { return fName; }
    bool hasMediaType(uint32_t type) const;
    // The devices this one is physically linked with (a camera and its microphone), those present.
    std::vector<std::shared_ptr<Device>> linkedDevices() const;
    bool isConnected() const;

    // Picture formats for a video or muxed device, sound formats for an audio device.
    const std::vector<Format>& formats() const { return fFormats; }
    int activeFormatIndex() const;
    // The minimum frame duration now in force (of the active format's first range until set).
    Time activeVideoMinFrameDuration() const;

    // Configuration: lock, change, unlock. The lock fails with the device's reason.
    bool lockForConfiguration(std::string* error);
    void unlockForConfiguration();
    // Only while locked; false for an index outside the formats.
    bool setActiveFormat(int index);
    bool setActiveVideoMinFrameDuration(const Time& duration);

    // The layer's own: the kind of device under it, and the session told when a configuration
    // changed the format or rate in force (it starts its delivery again with them).
    Backend* backend() const { return fBackend.get(); }
    void setChangeObserver(std::function<void()> observer);
    Device(std::string id, std::string name, std::vector<uint32_t> media, std::vector<Format> formats,
           std::vector<std::string> linked, std::unique_ptr<Backend> backend);

private:
    mutable std::recursive_mutex fLock;
    std::string fUniqueID, fName;
    std::vector<uint32_t> fMedia;
    std::vector<Format> fFormats;
    std::vector<std::string> fLinked;
    std::unique_ptr<Backend> fBackend;
    int fActive = 0;
    Time fMinDuration;
    bool fLocked = false;
    bool fChanged = false;
    std::function<void()> fChangeObserver;
};
typedef std::shared_ptr<Device> DeviceRef;

// The devices present now: V4L2 cameras, ALSA capture devices and registered synthetic ones.
std::vector<DeviceRef> DevicesWithMediaType(uint32_t type);
std::vector<DeviceRef> Devices();
DeviceRef DeviceWithUniqueID(const std::string& id);

// Synthetic devices: registering one connects it, unregistering disconnects it (observers are told
// either way). False when the id is taken or the description is impossible (text in `error`).
bool RegisterSyntheticDevice(const SyntheticDeviceDescription& description, std::string* error = nullptr);
bool UnregisterSyntheticDevice(const std::string& uniqueID);

enum Notification { kDeviceWasConnected, kDeviceWasDisconnected };
// The observer runs on the main run loop after each connection or disconnection; a token to
// remove it with.
int AddObserver(Notification what, std::function<void(const std::string& uniqueID)> observer);
void RemoveObserver(int token);

// A serial queue: one thread running work in order.
class Queue {
public:
    explicit Queue(const std::string& name);
    ~Queue(); // runs what is queued, then ends
    void Async(std::function<void()> work);
    void Sync(const std::function<void()>& work);
    // Work queued and not yet finished.
    size_t Pending();
    struct Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

struct PixelBuffer {
    int width = 0, height = 0, bytesPerRow = 0;
    uint32_t pixelFormat = kPixelBGRA;
    unsigned char* base = nullptr;
    size_t dataSize = 0;
    bool hasAspect = false;
    float aspectH = 1, aspectV = 1; // the pixel aspect attachment, when present
};

// One captured sample as a data output hands it over: a picture or a block of sound.
struct SampleBuffer {
    Time presentationTime;
    const PixelBuffer* image = nullptr; // pictures
    StreamDescription description;      // sound
    const void* data = nullptr;
    size_t length = 0;
};

class VideoDataOutputDelegate {
public:
    virtual ~VideoDataOutputDelegate() = default;
    virtual void didOutputSampleBuffer(const SampleBuffer& sample) = 0;
    virtual void didDropSampleBuffer() = 0;
};
class AudioDataOutputDelegate {
public:
    virtual ~AudioDataOutputDelegate() = default;
    virtual void didOutputSampleBuffer(const SampleBuffer& sample) = 0;
};

class Session;

// Pictures of the session's video input, converted to BGRA. Late pictures are discarded: while the
// delegate still works on one, the next is dropped (and reported as dropped).
class VideoDataOutput {
public:
    VideoDataOutput();
    ~VideoDataOutput();
    void setSampleBufferDelegate(VideoDataOutputDelegate* delegate, Queue* queue);
    struct Impl;
    Impl* impl() { return fImpl.get(); }

private:
    std::unique_ptr<Impl> fImpl;
};

// Sound of the session's audio input (or its muxed video input), converted to the settings.
class AudioDataOutput {
public:
    explicit AudioDataOutput(const StreamDescription& settings);
    ~AudioDataOutput();
    void setSampleBufferDelegate(AudioDataOutputDelegate* delegate, Queue* queue);
    struct Impl;
    Impl* impl() { return fImpl.get(); }

private:
    std::unique_ptr<Impl> fImpl;
};

class Session {
public:
    Session();
    ~Session(); // stops
    // Opens an input on the device; false with the reason when it cannot be opened.
    bool addInput(const DeviceRef& device, std::string* error);
    void addOutput(VideoDataOutput* output);
    void addOutput(AudioDataOutput* output);
    void removeOutput(AudioDataOutput* output);
    void startRunning();
    void stopRunning();
    bool isRunning() const;
    // Told on the main run loop after the session started or stopped running.
    void setRunningObserver(std::function<void(bool running)> observer);
    struct Impl;

private:
    std::shared_ptr<Impl> fImpl;
};

// Sound conversion between linear PCM layouts (rates, channel counts, sample types).
class AudioConverter {
public:
    // Null with the status when the pair cannot be converted.
    static std::unique_ptr<AudioConverter> Make(const StreamDescription& in, const StreamDescription& out,
                                                int* status);
    ~AudioConverter();
    // Converts `frames` input frames (interleaved: buffers[0]; non-interleaved: one buffer per
    // channel) into at most outCapacity bytes. 0, or a converter status.
    int Convert(const void* const* buffers, int bufferCount, int frames, void* out, size_t outCapacity,
                size_t* outBytes);
    void Reset();

private:
    AudioConverter() = default;
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// Picture conversion to BGRA (every A 255): false for a format the layer does not convert.
bool ConvertToBGRA(uint32_t pixelFormat, const unsigned char* src, int srcStride, int width, int height,
                   unsigned char* dst, int dstStride);

} // namespace cd
