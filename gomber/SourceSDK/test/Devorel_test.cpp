// The capture-device plug-in as the host loads it, over synthetic capture devices registered in
// the capture layer (the layer lists them beside any real camera), and its parts on their own.

#include "AVCDeviceManager.h"
#include "AVCaptureDelegate.h"
#include "AVDevice.h"
#include "AVLog.h"
#include "HVPSourceSDKBuffers.h"
#include "SourceSDKLibrary.h"
#include "capture/cdCapture.h"
#include "corevideo/pxSurface.h"
#include "foundation/fdRunLoop.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glob.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- synthetic devices

cd::Format Picture(int w, int h, std::vector<double> rates = {30}, uint32_t pixels = cd::kPixelYUYV,
                   const char* name = "YUYV 4:2:2") {
    cd::Format f;
    f.mediaType = cd::kMediaVideo;
    f.subType = pixels;
    f.name = name;
    f.width = w;
    f.height = h;
    for (double rate : rates) {
        cd::FrameRateRange r;
        r.minFrameRate = r.maxFrameRate = rate;
        r.minFrameDuration = r.maxFrameDuration = cd::Time{1000, int32_t(std::lround(rate * 1000))};
        f.frameRateRanges.push_back(r);
    }
    return f;
}

cd::Format Sound(double rate, bool isFloat, uint32_t channels = 2) {
    cd::Format f;
    f.mediaType = cd::kMediaAudio;
    f.subType = cd::kAudioLinearPCM;
    f.audio.sampleRate = rate;
    f.audio.formatID = cd::kAudioLinearPCM;
    f.audio.formatFlags =
        (isFloat ? cd::kAudioFlagIsFloat : cd::kAudioFlagIsSignedInteger) | cd::kAudioFlagIsPacked;
    f.audio.bitsPerChannel = isFloat ? 32 : 16;
    f.audio.channelsPerFrame = channels;
    f.audio.bytesPerFrame = f.audio.bytesPerPacket = channels * f.audio.bitsPerChannel / 8;
    f.audio.framesPerPacket = 1;
    f.channelLayoutName = channels == 2 ? "Stereo" : "";
    return f;
}

cd::SyntheticDeviceDescription Camera(const std::string& id, const std::string& name,
                                      std::vector<cd::Format> formats, std::vector<std::string> linked = {}) {
    cd::SyntheticDeviceDescription d;
    d.uniqueID = id;
    d.name = name;
    d.mediaTypes = {cd::kMediaVideo};
    d.formats = std::move(formats);
    d.linkedIDs = std::move(linked);
    return d;
}

cd::SyntheticDeviceDescription Microphone(const std::string& id, const std::string& name,
                                          std::vector<cd::Format> formats,
                                          std::vector<std::string> linked = {}) {
    cd::SyntheticDeviceDescription d;
    d.uniqueID = id;
    d.name = name;
    d.mediaTypes = {cd::kMediaAudio};
    d.audioFormats = std::move(formats);
    d.linkedIDs = std::move(linked);
    return d;
}

// Devices registered for one test, gone at its end.
class Devices {
public:
    ~Devices() {
        for (const std::string& id : fIDs)
            cd::UnregisterSyntheticDevice(id);
    }
    void Add(const cd::SyntheticDeviceDescription& d) {
        std::string why;
        ASSERT_TRUE(cd::RegisterSyntheticDevice(d, &why)) << why;
        fIDs.push_back(d.uniqueID);
    }
    void Remove(const std::string& id) {
        cd::UnregisterSyntheticDevice(id);
        fIDs.erase(std::remove(fIDs.begin(), fIDs.end(), id), fIDs.end());
    }

private:
    std::vector<std::string> fIDs;
};

// Runs the main loop (device notifications arrive on it) until the condition holds.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        fdRunLoop::Current()->RunFor(0.02);
    }
    return true;
}

// ---- what the host receives

struct Received {
    std::mutex lock;
    int frames = 0, blocks = 0;
    HVP_VideoBuffer lastVideo{};
    HVP_AudioBuffer lastAudio{};
    bool surfaceFound = false;
    unsigned char top[4] = {}, bottom[4] = {};
    int surfaceWidth = 0, surfaceHeight = 0;
    size_t audioBytes = 0;
    std::vector<int16_t> lastSamples;
    int nonZeroSamples = 0;
    std::vector<int> states;

    static void Video(void* context, HVP_VideoBuffer* buffer) {
        auto* self = static_cast<Received*>(context);
        // The surface is looked up by id inside the callback, as the host does.
        pxSurfaceRef surface =
            buffer->data ? pxSurfaceLookup(*static_cast<uint32_t*>(buffer->data)) : nullptr;
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->frames;
        self->lastVideo = *buffer;
        self->surfaceFound = surface != nullptr;
        if (!surface) return;
        pxSurfaceLock(surface, pxLockReadOnly, nullptr);
        const auto* base = static_cast<const unsigned char*>(pxSurfaceGetBaseAddress(surface));
        const int stride = pxSurfaceGetBytesPerRow(surface);
        self->surfaceWidth = pxSurfaceGetWidth(surface);
        self->surfaceHeight = pxSurfaceGetHeight(surface);
        const int x = self->surfaceWidth / 2;
        std::memcpy(self->top, base + size_t(x) * 4, 4);
        std::memcpy(self->bottom, base + size_t(self->surfaceHeight - 1) * size_t(stride) + size_t(x) * 4, 4);
        pxSurfaceUnlock(surface, pxLockReadOnly, nullptr);
        pxSurfaceRelease(surface);
    }
    static void Audio(void* context, HVP_AudioBuffer* buffer) {
        auto* self = static_cast<Received*>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->blocks;
        self->lastAudio = *buffer;
        self->audioBytes += size_t(buffer->dataSize);
        const auto* samples = static_cast<const int16_t*>(buffer->data);
        // The block is the plug-in's: keep a copy to read after the call.
        self->lastSamples.assign(samples, samples + buffer->dataSize / 2);
        self->lastAudio.data = nullptr;
        for (int i = 0; i < buffer->dataSize / 2; ++i)
            if (samples[i] != 0) ++self->nonZeroSamples;
    }
    static void State(void* context, int state) {
        auto* self = static_cast<Received*>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        self->states.push_back(state);
    }
    int Frames() {
        std::lock_guard<std::mutex> hold(lock);
        return frames;
    }
    int Blocks() {
        std::lock_guard<std::mutex> hold(lock);
        return blocks;
    }
    bool WaitForFrames(int count, int milliseconds = 30000) {
        return WaitFor([&] { return Frames() >= count; }, milliseconds);
    }
    bool HasState(int state) {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(states.begin(), states.end(), state) != states.end();
    }
};

std::mutex gLogLock;
std::vector<std::string> gLog;
void HostLog(void*, int, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(gLogLock);
    gLog.push_back(text);
}
bool Logged(const std::string& part) {
    std::lock_guard<std::mutex> hold(gLogLock);
    for (const std::string& line : gLog)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::map<std::string, std::string> Parameters(const zRecord& record) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(unsigned(i));
        out[child->AsCString("name", "")] = child->AsCString("value", "");
    }
    return out;
}

// The option values (or titles) of a parameter of a values or options record.
std::vector<std::string> Options(const zRecord& parameter, bool titles = false) {
    std::vector<std::string> out;
    for (int i = 0; i < parameter.ChildCount(); ++i) {
        const zRecord* option = parameter.Child(unsigned(i));
        if (!titles) {
            out.push_back(option->AsCString("value", ""));
        } else if (option->ChildCount() > 0) {
            out.push_back(option->Child(0)->AsCString("value", ""));
        }
    }
    return out;
}

zRecord Settings(const std::string& parameters) {
    zRecord record;
    const std::string text = "<settings>" + parameters + "</settings>";
    EXPECT_EQ(zXML::ParseBuffer(255, &record, text.c_str()), 0) << text;
    return record;
}

std::string Parameter(const char* name, int value) {
    return std::string("<parameter name=\"") + name + "\" value=\"" + std::to_string(value) + "\"/>";
}

// A source's data callbacks, whose context lives on the test's stack: taken back when the
// subscription goes, also when a failed assertion ends the test early, so the plug-in never
// calls into a frame that is gone.
class Subscription {
public:
    enum Kind { kVideo = 1, kAudio = 2, kSourceChanged = 4 };
    Subscription(SourceSDKLibrary& library, const std::string& device, const char* source, Received& received,
                 int kinds)
        : fLibrary(library), fDevice(device), fSource(source), fKinds(kinds) {
        if (kinds & kVideo)
            library.RegisterVideoDataArrivedCallback(device.c_str(), source, Received::Video, &received);
        if (kinds & kAudio)
            library.RegisterAudioDataArrivedCallback(device.c_str(), source, Received::Audio, &received);
        if (kinds & kSourceChanged)
            library.RegisterSourceChangedCallback(device.c_str(), source, Received::State, &received);
    }
    ~Subscription() { End(fKinds); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Ends some of them now: none of their calls is in flight when it returns.
    void End(int kinds) {
        kinds &= fKinds;
        fKinds &= ~kinds;
        if (kinds & kVideo)
            fLibrary.RegisterVideoDataArrivedCallback(fDevice.c_str(), fSource.c_str(), nullptr, nullptr);
        if (kinds & kAudio)
            fLibrary.RegisterAudioDataArrivedCallback(fDevice.c_str(), fSource.c_str(), nullptr, nullptr);
        if (kinds & kSourceChanged)
            fLibrary.RegisterSourceChangedCallback(fDevice.c_str(), fSource.c_str(), nullptr, nullptr);
    }

private:
    SourceSDKLibrary& fLibrary;
    std::string fDevice, fSource;
    int fKinds;
};

const std::string kPluginFolder = std::string(SOURCESDK_PLUGIN_DIR) + "/Devorel";
const std::string kPluginFile = kPluginFolder + "/Devorel.bundle/Contents/Linux/Devorel.so";

class DevorelPlugin : public ::testing::Test {
protected:
    void Load() {
        library = std::make_unique<SourceSDKLibrary>(kPluginFolder.c_str(), 0);
        ASSERT_EQ(library->InitFunctions("6.0"), 0);
        ASSERT_EQ(library->InitializeLibrary(), 0);
        ASSERT_EQ(library->GetDeviceCount(), 1);
        zString id;
        ASSERT_EQ(library->GetDeviceId(0, id), 0);
        device = id.Str();
        ASSERT_FALSE(device.empty());
        // The list is empty until the log callback's first scan.
        ASSERT_EQ(library->GetSourceCount(device.c_str()), 0);
        library->RegisterDeviceStateChangedCallback(device.c_str(), Received::State, &states);
        library->RegisterLogCallback(device.c_str(), reinterpret_cast<void*>(HostLog), nullptr);
        handle = dlopen(kPluginFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (library) library->DisconnectDevice(device.c_str(), true);
        library.reset();
        if (handle) dlclose(handle);
    }
    template <class F> F Entry(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    std::string Uid(const std::string& source) { return device + "~" + source; }
    // Our sources in the plug-in's order (a machine's own cameras may be listed too).
    std::vector<std::string> Sources(const std::vector<std::string>& ours) {
        std::vector<std::string> out;
        const int count = library->GetSourceCount(device.c_str());
        for (int i = 0; i < count; ++i) {
            zString id;
            library->GetSourceId(device.c_str(), i, id);
            if (std::find(ours.begin(), ours.end(), id.Str()) != ours.end()) out.push_back(id.Str());
        }
        return out;
    }
    int Timescale(const std::string& source) {
        auto call = Entry<int (*)(const char*, const char*)>("HVP_GetTimescaleTicksPerSec");
        return call(device.c_str(), source.c_str());
    }

    Devices devices;
    Received states;
    std::unique_ptr<SourceSDKLibrary> library;
    std::string device;
    void* handle = nullptr;
};

} // namespace

TEST_F(DevorelPlugin, ListsCapturedDevicesAsSourcesPairedAndNamed) {
    devices.Add(Camera("dv.studio", "Studio Cam", {Picture(640, 480)}, {"dv.studio.mic"}));
    devices.Add(Microphone("dv.studio.mic", "Studio Cam Mic", {Sound(48000, false)}, {"dv.studio"}));
    devices.Add(Microphone("dv.desk", "Desk Mic", {Sound(44100, false)}));
    cd::SyntheticDeviceDescription camcorder = Camera("dv.camcorder", "Camcorder", {Picture(720, 480)});
    camcorder.mediaTypes = {cd::kMediaMuxed};
    camcorder.audioFormats = {Sound(48000, false)};
    devices.Add(camcorder);
    devices.Add(Camera("dv.twin.a", "Twin", {Picture(640, 480)}));
    devices.Add(Camera("dv.twin.b", "Twin", {Picture(640, 480)}));
    devices.Add(Camera("dv.aja", "AJA Kona", {Picture(640, 480)}));
    devices.Add(Camera("dv.ajax", "AJAX Cam", {Picture(640, 480)}));
    devices.Add(Camera("dv.mirror", "Halvane Virtual Camera", {Picture(640, 480)}));
    Load();

    const std::vector<std::string> expected = {"Studio Cam Video", "Twin Video", "Twin 1 Video",
                                               "AJAX Cam Video",   "Camcorder",  "Desk Mic Audio"};
    EXPECT_EQ(
        Sources({"Studio Cam Video", "Studio Cam Mic Audio", "Desk Mic Audio", "Camcorder", "Twin Video",
                 "Twin 1 Video", "AJA Kona Video", "AJAX Cam Video", "Halvane Virtual Camera Video"}),
        expected);

    struct Case {
        const char* source;
        bool video, audio;
    } cases[] = {{"Studio Cam Video", true, true},
                 {"Camcorder", true, true},
                 {"Twin Video", true, false},
                 {"Desk Mic Audio", false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(library->SourceSupportsProperty(Uid(c.source).c_str(), "ProvidesVideo"), c.video)
            << c.source;
        EXPECT_EQ(library->SourceSupportsProperty(Uid(c.source).c_str(), "ProvidesAudio"), c.audio)
            << c.source;
        EXPECT_FALSE(library->SourceSupportsProperty(Uid(c.source).c_str(), "HDV")) << c.source;
        zString name;
        library->GetSourceDisplayName(device.c_str(), c.source, "EN", name);
        EXPECT_STREQ(name.Str(), c.source);
    }

    char model[64] = {};
    int length = 0;
    auto modelInfo = Entry<void (*)(const char*, char*, int*)>("HVP_GetModelInfo");
    modelInfo(device.c_str(), nullptr, &length);
    EXPECT_EQ(length, 14);
    length = sizeof(model);
    modelInfo(device.c_str(), model, &length);
    EXPECT_STREQ(model, "System Devices");
    EXPECT_EQ(Entry<int (*)(const char*, const char*, int, void*)>("HVP_ShowCustomConfigDialog")(
                  device.c_str(), "Twin Video", 0, nullptr),
              0);
}

TEST_F(DevorelPlugin, DeliversPicturesAsSurfacesInTheDefaultFormat) {
    cd::SyntheticDeviceDescription camera =
        Camera("dv.pictures", "Bench Cam",
               {Picture(640, 480), Picture(1280, 720, {30, 15}),
                Picture(1920, 1080, {25}, cd::kPixelUYVY, "2vuy"), Picture(3840, 2160)});
    camera.formats[2].pixelAspectH = 10;
    camera.formats[2].pixelAspectV = 11;
    devices.Add(camera);
    Load();
    Received received;
    Subscription subscription(*library, device, "Bench Cam Video", received, Subscription::kVideo);
    ASSERT_TRUE(received.WaitForFrames(3));
    {
        std::lock_guard<std::mutex> hold(received.lock);
        const HVP_VideoBuffer& v = received.lastVideo;
        EXPECT_EQ(v.pixelFormat, cd::FourCC("iosr"));
        EXPECT_EQ(v.width, 1920);
        EXPECT_EQ(v.height, 1080);
        EXPECT_EQ(v.lineStride, 1920 * 4);
        EXPECT_FLOAT_EQ(v.pixelAspectRatio, 10.f / 11.f);
        EXPECT_EQ(v.timestamp, 0);
        EXPECT_EQ(v.flags, 1);
        ASSERT_TRUE(received.surfaceFound) << "the host must find the frame's surface by its id";
        EXPECT_EQ(received.surfaceWidth, 1920);
        // The camera shows white above black; BGRA with an opaque alpha.
        const unsigned char white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 255};
        EXPECT_EQ(std::memcmp(received.top, white, 4), 0);
        EXPECT_EQ(std::memcmp(received.bottom, black, 4), 0);
    }
    // A source with pictures reports no time scale of its own: the host stamps the frames.
    EXPECT_EQ(Timescale("Bench Cam Video"), -1);

    // The renderer leaves: nothing arrives any more, even straight after a start.
    subscription.End(Subscription::kVideo);
    const int frames = received.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(received.Frames(), frames + 1);
}

TEST_F(DevorelPlugin, SettingsChooseFormatAndRateAndReadBack) {
    devices.Add(Camera("dv.settings", "Settings Cam",
                       {Picture(640, 480), Picture(1280, 720, {30, 15}), Picture(1920, 1080)},
                       {"dv.settings.mic"}));
    devices.Add(Microphone("dv.settings.mic", "Settings Mic", {Sound(48000, false), Sound(44100, false, 1)},
                           {"dv.settings"}));
    Load();
    const std::string uid = Uid("Settings Cam Video");
    zRecord settings;
    library->GetSettings(uid.c_str(), settings);
    auto values = Parameters(settings);
    EXPECT_EQ(values["Video Settings"], "0") << "nothing started yet: the first format is active";
    EXPECT_EQ(values["Video FPS"], "0");
    EXPECT_EQ(values.count("Audio Settings"), 0u) << "no sound format was chosen yet";

    EXPECT_EQ(library->SetSettings(uid.c_str(),
                                   Settings(Parameter("Video Settings", 1) + Parameter("Video FPS", 1) +
                                            Parameter("Audio Settings", 1))),
              0);
    library->GetSettings(uid.c_str(), settings);
    values = Parameters(settings);
    EXPECT_EQ(values["Video Settings"], "1");
    EXPECT_EQ(values["Video FPS"], "1");
    EXPECT_EQ(values["Audio Settings"], "1");

    // The chosen format holds across a stop and a start; pictures arrive in it.
    Received received;
    Subscription subscription(*library, device, "Settings Cam Video", received, Subscription::kVideo);
    ASSERT_TRUE(received.WaitForFrames(2));
    {
        std::lock_guard<std::mutex> hold(received.lock);
        EXPECT_EQ(received.lastVideo.width, 1280);
        EXPECT_EQ(received.lastVideo.height, 720);
    }
    subscription.End(Subscription::kVideo);

    zRecord valid;
    library->GetValidParameterValues(uid.c_str(), valid);
    std::map<std::string, std::vector<std::string>> options;
    for (int i = 0; i < valid.ChildCount(); ++i)
        options[valid.Child(unsigned(i))->AsCString("name", "")] = Options(*valid.Child(unsigned(i)));
    EXPECT_EQ(options["Video Settings"], (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(options["Video FPS"], (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(options["Audio Settings"], (std::vector<std::string>{"0", "1"}));

    // Titles as the plug-in writes them (the host's reader would take "30.00" for a number).
    auto titles = [&](const char* parameter) {
        auto query =
            Entry<void (*)(const char*, const char*, const char*, char*, int*)>("HVP_QueryParameterOptions");
        int length = 0;
        query(device.c_str(), "Settings Cam Video", parameter, nullptr, &length);
        std::vector<char> text(size_t(length) * 2 + 1, 0);
        query(device.c_str(), "Settings Cam Video", parameter, text.data(), &length);
        zRecord record;
        EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &record, text.data()), 0) << text.data();
        EXPECT_STREQ(record.AsCString("name", ""), parameter);
        EXPECT_STREQ(record.AsCString("type", ""), "int");
        std::vector<std::string> out;
        for (int i = 0; i < record.ChildCount(); ++i) {
            const zRecord* option = record.Child(unsigned(i));
            EXPECT_EQ(option->AsInt32("value", -1), i);
            std::string title = option->ChildCount() ? option->Child(0)->AsCString("value", "") : "";
            // The reader types plain numbers: read the raw attribute for those.
            const std::string raw = std::string("value=\"") + title + ".00\"";
            if (std::string(text.data()).find(raw) != std::string::npos) title += ".00";
            out.push_back(title);
        }
        return out;
    };
    EXPECT_EQ(titles("Video FPS"), (std::vector<std::string>{"30.00", "15.00"}));
    EXPECT_EQ(titles("Video Settings"),
              (std::vector<std::string>{"YUYV 4:2:2, 640 x 480", "YUYV 4:2:2, 1280 x 720",
                                        "YUYV 4:2:2, 1920 x 1080"}));
    EXPECT_EQ(titles("Audio Settings"), (std::vector<std::string>{"16-bit Integer, 48000 Hz, Stereo",
                                                                  "16-bit Integer, 44100 Hz, 1 channel"}));
    EXPECT_TRUE(titles("Zoom").empty());

    // Indexes outside a list fail with the source's code; the first source's code is not success.
    struct Bad {
        const char* parameter;
        int value;
    } bad[] = {{"Video Settings", 3}, {"Video Settings", -1}, {"Video FPS", 2}, {"Audio Settings", 7}};
    const int position = [&] {
        for (int i = 0;; ++i) {
            zString id;
            if (library->GetSourceId(device.c_str(), i, id) != 0) return -1;
            if (std::string(id.Str()) == "Settings Cam Video") return i;
        }
    }();
    for (const Bad& b : bad)
        EXPECT_EQ(library->SetSettings(uid.c_str(), Settings(Parameter(b.parameter, b.value))),
                  -(position + 1))
            << b.parameter << " " << b.value;
    library->GetSettings(uid.c_str(), settings);
    EXPECT_EQ(Parameters(settings)["Video Settings"], "1") << "a refused index changes nothing";
}

TEST_F(DevorelPlugin, RefusedConfigurationGivesTheDevicesReason) {
    cd::SyntheticDeviceDescription busy = Camera("dv.busy", "Busy Cam", {Picture(640, 480, {30, 15})});
    busy.lockError = "The camera is in use by another application.";
    devices.Add(busy);
    Load();
    const std::string uid = Uid("Busy Cam Video");
    // A refused rate leaves its reason for the error message, which stays the same when asked again.
    const int code = library->SetSettings(uid.c_str(), Settings(Parameter("Video FPS", 1)));
    ASSERT_LT(code, 0);
    for (int ask = 0; ask < 2; ++ask) {
        zString text;
        library->GetErrorMessage(uid.c_str(), "EN", code, text);
        EXPECT_STREQ(text.Str(), "The camera is in use by another application.") << "ask " << ask;
    }
    // A refused format logs its reason instead.
    EXPECT_LT(library->SetSettings(uid.c_str(), Settings(Parameter("Video Settings", 0))), 0);
    EXPECT_TRUE(Logged("The camera is in use by another application."));
}

TEST_F(DevorelPlugin, SoundArrivesAsStereo16At44100) {
    cd::SyntheticDeviceDescription camcorder = Camera("dv.sound", "Sound Camcorder", {Picture(320, 240)});
    camcorder.mediaTypes = {cd::kMediaMuxed};
    camcorder.audioFormats = {Sound(48000, true)};
    devices.Add(camcorder);
    devices.Add(Microphone("dv.plain", "Plain Mic", {Sound(44100, false)}));
    Load();
    for (const char* name : {"Sound Camcorder", "Plain Mic Audio"}) {
        Received received;
        Subscription subscription(*library, device, name, received, Subscription::kAudio);
        ASSERT_TRUE(WaitFor([&] { return received.Blocks() >= 4; })) << name;
        subscription.End(Subscription::kAudio);
        std::lock_guard<std::mutex> hold(received.lock);
        const HVP_AudioBuffer& a = received.lastAudio;
        EXPECT_EQ(a.sampleFormat, cd::FourCC("fpcm")) << name;
        EXPECT_EQ(a.sampleRate, 44100) << name;
        EXPECT_EQ(a.channels, 2) << name;
        EXPECT_EQ(a.bitsPerSample, 16) << name;
        EXPECT_EQ(a.timestamp, 0) << name;
        EXPECT_EQ(a.dataSize % 4, 0) << name;
        EXPECT_GT(received.nonZeroSamples, int(received.audioBytes / 4))
            << name << ": the tone must come through";
    }
    EXPECT_EQ(Timescale("Plain Mic Audio"), 44100);
    EXPECT_EQ(Timescale("Sound Camcorder"), -1);

    // The sound renderer leaving does not stop the pictures the video renderer still takes.
    Received pictures, sound;
    Subscription video(*library, device, "Sound Camcorder", pictures, Subscription::kVideo);
    Subscription audio(*library, device, "Sound Camcorder", sound, Subscription::kAudio);
    ASSERT_TRUE(WaitFor([&] { return sound.Blocks() >= 1 && pictures.Frames() >= 1; }));
    audio.End(Subscription::kAudio);
    const int frames = pictures.Frames(), blocks = sound.Blocks();
    EXPECT_TRUE(pictures.WaitForFrames(frames + 3));
    video.End(Subscription::kVideo);
    EXPECT_LE(sound.Blocks(), blocks + 1);
}

TEST_F(DevorelPlugin, SoundInputsAreReadThroughALSA) {
    // An ALSA "file" PCM reading a file of 16-bit stereo at 48 kHz, every sample 1000.
    const std::string raw =
        std::filesystem::temp_directory_path() / ("devorel_line_" + std::to_string(getpid()) + ".raw");
    {
        std::vector<int16_t> samples(48000 * 2 * 2, 1000);
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    }
    cd::SyntheticDeviceDescription line = Microphone("dv.line", "Line In", {});
    line.alsaPCM = "devorel_line";
    line.alsaConfiguration =
        "pcm.devorel_line { type file slave { pcm { type null } } file \"/dev/null\" infile \"" + raw +
        "\" format \"raw\" }";
    devices.Add(line);
    Load();
    Received received;
    Subscription subscription(*library, device, "Line In Audio", received, Subscription::kAudio);
    ASSERT_TRUE(WaitFor([&] { return received.Blocks() >= 8; }));
    subscription.End(Subscription::kAudio);
    {
        std::lock_guard<std::mutex> hold(received.lock);
        EXPECT_EQ(received.lastAudio.sampleRate, 44100);
        // Past the resampler's first samples, the level of the file comes through unchanged.
        const int16_t* samples = received.lastSamples.data();
        const int count = int(received.lastSamples.size());
        ASSERT_GT(count, 64);
        for (int i = 32; i < count - 32; ++i)
            ASSERT_NEAR(samples[i], 1000, 8) << i;
    }
    std::filesystem::remove(raw);
    // A PCM that cannot be opened leaves the input out, with the reason in the host's log.
    cd::SyntheticDeviceDescription broken = Microphone("dv.broken", "Broken In", {});
    broken.alsaPCM = "devorel_missing";
    broken.alsaConfiguration = "pcm.devorel_other { type null }";
    devices.Add(broken);
    ASSERT_TRUE(WaitFor([&] { return Logged("Error Loading Audio Source Broken In"); }));
    EXPECT_TRUE(Sources({"Broken In Audio"}).empty());
}

TEST_F(DevorelPlugin, DevicesComingAndGoingChangeTheSources) {
    devices.Add(Camera("dv.hot", "Hot Cam", {Picture(320, 240)}, {"dv.hot.mic"}));
    devices.Add(Microphone("dv.hot.mic", "Hot Mic", {Sound(44100, false)}, {"dv.hot"}));
    Load();
    ASSERT_EQ(Sources({"Hot Cam Video"}).size(), 1u);
    Received received;
    Subscription subscription(*library, device, "Hot Cam Video", received, Subscription::kVideo);
    ASSERT_TRUE(received.WaitForFrames(1));

    // Pulled out, with its microphone: the one source goes and the host hears of it.
    devices.Remove("dv.hot");
    devices.Remove("dv.hot.mic");
    ASSERT_TRUE(WaitFor(
        [&] { return states.HasState(kHVP_DeviceSourcesRemoved) && Sources({"Hot Cam Video"}).empty(); }));
    EXPECT_FALSE(library->SourceSupportsProperty(Uid("Hot Cam Video").c_str(), "ProvidesVideo"));
    const int frames = received.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(received.Frames(), frames);

    // Plugged in again: the same source id comes back.
    devices.Add(Camera("dv.hot", "Hot Cam", {Picture(320, 240)}));
    ASSERT_TRUE(WaitFor(
        [&] { return states.HasState(kHVP_DeviceSourcesAdded) && Sources({"Hot Cam Video"}).size() == 1; }));

    // A device the filter refuses adds no source, yet the host hears of the connection.
    {
        std::lock_guard<std::mutex> hold(states.lock);
        states.states.clear();
    }
    devices.Add(Camera("dv.hot.aja", "AJA Io", {Picture(320, 240)}));
    ASSERT_TRUE(WaitFor([&] { return states.HasState(kHVP_DeviceSourcesAdded); }));
    EXPECT_TRUE(Sources({"AJA Io Video"}).empty());
}

TEST_F(DevorelPlugin, UnknownSourcesAndBadInputNeverFail) {
    devices.Add(Camera("dv.known", "Known Cam", {Picture(320, 240)}));
    Load();
    for (const char* id : {"", "Nobody", "Known Cam", "Known Cam Video~x", "\xff\xfe"}) {
        const std::string uid = Uid(id);
        zRecord settings;
        library->GetSettings(uid.c_str(), settings);
        EXPECT_EQ(settings.ChildCount(), 0) << id;
        EXPECT_EQ(library->SetSettings(uid.c_str(), Settings(Parameter("Video Settings", 0))), 0) << id;
        zRecord valid, options;
        library->GetValidParameterValues(uid.c_str(), valid);
        EXPECT_EQ(valid.ChildCount(), 0) << id;
        library->GetParameterOptionsXml(uid.c_str(), "Video Settings", options);
        EXPECT_EQ(options.ChildCount(), 0) << id;
        EXPECT_FALSE(library->SourceSupportsProperty(uid.c_str(), "ProvidesVideo")) << id;
        Received received;
        Subscription subscription(*library, device, id, received,
                                  Subscription::kVideo | Subscription::kAudio | Subscription::kSourceChanged);
        EXPECT_EQ(Timescale(id), -1) << id;
    }
    for (int code : {1, 5, -9999, INT_MIN, INT_MAX}) {
        zString text;
        library->GetErrorMessage(Uid("Known Cam Video").c_str(), "EN", code, text);
        EXPECT_STREQ(text.Str(), "") << code;
    }
    zString id;
    EXPECT_NE(library->GetSourceId(device.c_str(), 9999, id), 0);
    EXPECT_NE(library->GetSourceId(device.c_str(), -1, id), 0);

    // Settings text that does not parse, or names nothing of ours, leaves the source as it was.
    auto set = Entry<int (*)(const char*, const char*, const char*, int)>("HVP_SetSourceSettings");
    for (const char* text : {"", "<settings><parameter name=\"Video Settings\" value=", "not xml at all",
                             "<settings><parameter/><parameter name=\"Zoom\" value=\"3\"/></settings>"})
        EXPECT_EQ(set(device.c_str(), "Known Cam Video", text, int(std::strlen(text))), 1) << text;
    EXPECT_EQ(set(device.c_str(), "Known Cam Video", nullptr, 0), 1);
    // Text that runs on past the length given is read only as far as that length.
    const std::string longer = "<settings><parameter name=\"Video Settings\" value=\"5\"/></settings>";
    EXPECT_EQ(set(device.c_str(), "Known Cam Video", longer.c_str(), 20), 1);
    zRecord settings;
    library->GetSettings(Uid("Known Cam Video").c_str(), settings);
    EXPECT_EQ(Parameters(settings)["Video Settings"], "0");
}

// ---- the parts on their own

TEST(DevorelDevice, DefaultFormatIsTheLargestUpTo1080p) {
    struct Case {
        std::vector<std::pair<int, int>> sizes;
        int expected;
    } cases[] = {
        {{{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}}, 2},
        {{{3840, 2160}, {4096, 2160}}, 0},
        {{{1280, 720}, {720, 1280}}, 0},
        {{{720, 1280}, {1280, 720}, {1024, 768}}, 0},
        {{{320, 240}, {1920, 1200}, {1440, 1080}}, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<cd::Format> formats;
        for (auto [w, h] : c.sizes)
            formats.push_back(Picture(w, h));
        const std::string id = "dv.default." + std::to_string(n++);
        Devices devices;
        devices.Add(Camera(id, "Default Cam", formats));
        AV::Device device(nullptr, cd::DeviceWithUniqueID(id));
        EXPECT_EQ(device.getBestSupportedVideoFormatIndex(), c.expected) << id;
        std::string error;
        EXPECT_FALSE(device.getErrorString(error)) << error;
    }
}

TEST(DevorelDevice, FormatsWithoutANameAndSharedNames) {
    Devices devices;
    cd::Format nameless = Picture(800, 600);
    nameless.name = "";
    devices.Add(Camera("dv.names", "Names Cam", {Picture(640, 480), nameless, Picture(640, 480)}));
    AV::Device device(nullptr, cd::DeviceWithUniqueID("dv.names"));
    std::string text;
    ASSERT_TRUE(device.getSupportedVideoFormatString(1, text));
    EXPECT_EQ(text, "800 x 600");
    EXPECT_FALSE(device.getSupportedVideoFormatString(3, text));
    EXPECT_FALSE(device.getSupportedVideoFormatString(-1, text));
    // Two formats of one display name: the selection is the first of them.
    ASSERT_TRUE(device.setSupportedVideoFormat(2));
    EXPECT_EQ(device.getSelectedVideoFormatIndex(), 0);
    EXPECT_EQ(device.supportedAudioFormatListCount(), 0);
    EXPECT_EQ(device.getSupportedVideoFPSTitle(5), "");
}

TEST(DevorelDelegates, SoundIsPassedThroughOrConverted) {
    AV::ACaptureDelegate delegate;
    struct Sink {
        static void Take(void* context, HVP_AudioBuffer* buffer) {
            static_cast<std::vector<HVP_AudioBuffer>*>(context)->push_back(*buffer);
        }
    };
    std::vector<HVP_AudioBuffer> got;
    delegate.setAudioDataArrivedCallback(Sink::Take, &got);

    // Already in the delivered layout: the block's own bytes and length, no converter work.
    std::vector<int16_t> own(2 * 512, 1000);
    cd::SampleBuffer sample;
    sample.presentationTime = cd::Time{0, 48000};
    sample.description = cd::Stereo16(44100);
    sample.data = own.data();
    sample.length = own.size() * 2;
    delegate.didOutputSampleBuffer(sample);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, own.data());
    EXPECT_EQ(got[0].dataSize, int(own.size() * 2));
    EXPECT_EQ(delegate.timescale(), 48000) << "the first sample's time scale stays";

    // A foreign layout is converted; the same layout again reuses the converter, a new one replaces it.
    std::vector<float> stereo(2 * 4800, 0.5f);
    sample.presentationTime = cd::Time{0, 90000};
    sample.description = Sound(48000, true).audio;
    sample.data = stereo.data();
    sample.length = stereo.size() * sizeof(float);
    int total = 0;
    const int made = delegate.convertersMade();
    for (int block = 0; block < 3; ++block) {
        delegate.didOutputSampleBuffer(sample);
        ASSERT_EQ(got.size(), size_t(2 + block));
        EXPECT_NE(got.back().data, static_cast<void*>(stereo.data()));
        total += got.back().dataSize;
        const auto* samples = static_cast<const int16_t*>(got.back().data);
        EXPECT_NEAR(samples[got.back().dataSize / 4], 16384, 64) << "half scale";
    }
    EXPECT_EQ(delegate.convertersMade(), made + 1);
    EXPECT_EQ(delegate.timescale(), 48000);
    // 14400 frames at 48 kHz are about 13230 at 44.1 kHz: never more than came in.
    EXPECT_LE(total, 14400 * 4);
    EXPECT_GT(total, 13000 * 4);
    std::vector<int16_t> mono(4410, 1000);
    sample.description = Sound(44100, false, 1).audio;
    sample.data = mono.data();
    sample.length = mono.size() * 2;
    delegate.didOutputSampleBuffer(sample);
    EXPECT_EQ(delegate.convertersMade(), made + 2);
    EXPECT_EQ(got.back().dataSize, 4410 * 4);

    // What cannot be converted delivers nothing.
    const size_t before = got.size();
    cd::StreamDescription bigEndian = Sound(44100, false).audio;
    bigEndian.formatFlags |= cd::kAudioFlagIsBigEndian;
    cd::StreamDescription compressed = bigEndian;
    compressed.formatID = cd::FourCC("aac ");
    cd::StreamDescription noFrames = Sound(44100, false).audio;
    noFrames.bytesPerFrame = 0;
    for (const cd::StreamDescription& d : {bigEndian, compressed, noFrames}) {
        sample.description = d;
        delegate.didOutputSampleBuffer(sample);
    }
    EXPECT_EQ(got.size(), before);
}

TEST(DevorelDelegates, ConverterStatusTexts) {
    struct Case {
        int status;
        const char* text;
    } cases[] = {{0, ""},
                 {int(cd::FourCC("fmt?")), "Format Not Supported"},
                 {int(cd::FourCC("!isr")), "Input Sample Rate out of Range"},
                 {int(cd::FourCC("what")), "Unspecified Error"},
                 {-50, "Unknown Error"}};
    for (const Case& c : cases)
        EXPECT_STREQ(AV::ACaptureDelegate::GetAudioConverterErrorString(c.status), c.text);
    int status = 0;
    cd::StreamDescription slow = Sound(10, false).audio;
    EXPECT_EQ(cd::AudioConverter::Make(slow, cd::Stereo16(44100), &status), nullptr);
    EXPECT_EQ(status, int(cd::FourCC("!isr")));
}

TEST(DevorelDelegates, PicturesWithoutACallbackAreStillCopiedAndReleased) {
    AV::VCaptureDelegate delegate(nullptr);
    std::vector<unsigned char> pixels(64 * 4 * 8, 77);
    cd::PixelBuffer image;
    image.width = 64;
    image.height = 8;
    image.bytesPerRow = 64 * 4;
    image.base = pixels.data();
    image.dataSize = pixels.size();
    pxSurface* surface = AV::VCaptureDelegate::copyPixelToIOSurface(image);
    ASSERT_NE(surface, nullptr);
    const uint32_t id = pxSurfaceGetID(surface);
    pxSurfaceRelease(surface);
    EXPECT_EQ(pxSurfaceLookup(id), nullptr) << "the copy belongs to the caller alone";
    cd::SampleBuffer sample;
    sample.image = &image;
    delegate.didOutputSampleBuffer(sample); // no callback: copied and released at once
    image.width = 0;
    EXPECT_EQ(AV::VCaptureDelegate::copyPixelToIOSurface(image), nullptr);
}

// A camera's picture into the surface: each row whole, and only the rows the buffer holds whole
// (a short buffer leaves the surface's later rows as they were).
TEST(DevorelDelegates, PicturesAreCopiedRowByRowAsFarAsTheBufferHoldsThem) {
    constexpr int kWidth = 64, kHeight = 8, kRow = kWidth * 4;
    struct Case {
        const char* what;
        int bytesPerRow;
        size_t dataSize;
        int rows;
    };
    const Case cases[] = {
        {"gap-free rows", kRow, size_t(kRow) * kHeight, kHeight},
        {"gap-free, the last row a byte short", kRow, size_t(kRow) * kHeight - 1, kHeight - 1},
        {"padded rows ending with the last row's pixels", kRow + 16, size_t(kRow + 16) * (kHeight - 1) + kRow,
         kHeight},
        {"padded, the last row a byte short", kRow + 16, size_t(kRow + 16) * (kHeight - 1) + kRow - 1,
         kHeight - 1},
        {"less than one row", kRow, size_t(kRow) - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> pixels(size_t(c.bytesPerRow) * kHeight);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(1 + (i * 7 + i / 251) % 250);
        cd::PixelBuffer image;
        image.width = kWidth;
        image.height = kHeight;
        image.bytesPerRow = c.bytesPerRow;
        image.base = pixels.data();
        image.dataSize = c.dataSize;
        pxSurface* surface = AV::VCaptureDelegate::copyPixelToIOSurface(image);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(pxSurfaceLock(surface, 0, nullptr), 0);
        const auto* base = static_cast<const unsigned char*>(pxSurfaceGetBaseAddress(surface));
        const int stride = pxSurfaceGetBytesPerRow(surface);
        ASSERT_GE(stride, kRow);
        for (int y = 0; y < kHeight; ++y) {
            const unsigned char* row = base + size_t(y) * size_t(stride);
            if (y < c.rows)
                EXPECT_EQ(std::memcmp(row, pixels.data() + size_t(y) * size_t(c.bytesPerRow), kRow), 0)
                    << "row " << y;
            else
                EXPECT_EQ(std::count(row, row + kRow, 0), kRow) << "row " << y << " written";
        }
        pxSurfaceUnlock(surface, 0, nullptr);
        pxSurfaceRelease(surface);
    }
}

TEST(DevorelLog, ACallSiteIsThrottled) {
    std::vector<std::string> lines;
    struct Host {
        static void Log(void* context, int, const char* format, ...) {
            char text[700];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof(text), format, args);
            va_end(args);
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        }
    };
    AV::setLog(Host::Log, &lines, AV::kMaxLogCount, AV::kMinLogCount);
    for (int i = 1; i <= 1000; ++i)
        AV_LOG(3, "message %d %s", i, "%s%n"); // formats in arguments stay text
    AV::setLog(nullptr, nullptr, 0, 0);
    AV_LOG(3, "not logged without a callback");
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_NE(lines[0].find("Devorel_test.cpp:"), std::string::npos);
    EXPECT_NE(lines[99].find("    message 100 %s%n"), std::string::npos) << lines[99];
    EXPECT_NE(lines[100].find(" x 300    message 402 "), std::string::npos) << lines[100];
    EXPECT_NE(lines[101].find(" x 300    message 704 "), std::string::npos) << lines[101];
}

// A FireWire bus that is not there: its nodes and the AV/C answers they give.
class FakeAVCBus : public AV::AVCBus {
public:
    struct Unit {
        AV::AVCBus::Node node;
        std::vector<uint32_t> answer; // to the signal-format status question
    };
    explicit FakeAVCBus(std::shared_ptr<std::vector<Unit>> units, int openStatus = 0)
        : fUnits(std::move(units)), fOpen(openStatus) {}
    int open() override { return fOpen; }
    std::vector<Node> nodes() override {
        std::vector<Node> out;
        for (const Unit& u : *fUnits)
            out.push_back(u.node);
        return out;
    }
    std::vector<uint32_t> transaction(int node, const std::vector<uint32_t>& request) override {
        asked.push_back(request);
        for (const Unit& u : *fUnits)
            if (u.node.node == node) return u.answer;
        return {};
    }
    std::vector<std::vector<uint32_t>> asked;

private:
    std::shared_ptr<std::vector<Unit>> fUnits;
    int fOpen;
};

TEST(DevorelFireWire, HDVCamcordersAreThoseWhoseOutputPlugSendsATransportStream) {
    // Response "implemented", unit, opcode OUTPUT PLUG SIGNAL FORMAT, plug 0; then "10" + FMT and the FDF.
    const uint32_t head = 0x0cff1800;
    const struct {
        const char* what;
        uint64_t guid;
        bool avc;
        std::vector<uint32_t> answer;
        bool listed;
        bool hdv;
    } cases[] = {
        {"HDV: MPEG-2 TS", 0x0080880000abcdefULL, true, {head, 0xa0000000}, true, true},
        {"DV camcorder", 0x0080880000000001ULL, true, {head, 0x80000000}, true, false},
        {"not implemented", 0x0080880000000002ULL, true, {0x08ff1800, 0xa0000000}, true, false},
        {"short answer", 0x0080880000000003ULL, true, {head}, true, false},
        {"no answer", 0x0080880000000004ULL, true, {}, true, false},
        {"another opcode", 0x0080880000000005ULL, true, {0x0cff1900, 0xa0000000}, true, false},
        {"a disk: no AV/C unit", 0x00112233445566aaULL, false, {head, 0xa0000000}, false, false},
    };
    auto units = std::make_shared<std::vector<FakeAVCBus::Unit>>();
    int node = 0xffc0;
    for (const auto& c : cases)
        units->push_back({{c.guid, node++, c.avc}, c.answer});
    auto bus = std::make_unique<FakeAVCBus>(units);
    FakeAVCBus* seen = bus.get();
    AV::AVCDeviceManager manager(std::move(bus));
    EXPECT_TRUE(manager.hasController());
    for (const auto& c : cases) {
        EXPECT_EQ(manager.hasDeviceWithUID(c.guid), c.listed) << c.what;
        EXPECT_EQ(manager.isDeviceHDV(c.guid), c.hdv) << c.what;
    }
    ASSERT_FALSE(seen->asked.empty());
    // A status question to the unit (subunit 0x1f, id 7) about output plug 0, the format left open.
    EXPECT_EQ(seen->asked[0], (std::vector<uint32_t>{0x01ff1800, 0xffffffff}));
    EXPECT_FALSE(manager.isDeviceHDV(0x0080880000009999ULL)) << "a GUID no bus knows";

    // Read again at every question: a camcorder attached later is found at once.
    units->push_back({{0x0080880000000042ULL, node++, true}, {head, 0xa0000000}});
    EXPECT_TRUE(manager.hasDeviceWithUID(0x0080880000000042ULL));
    EXPECT_TRUE(manager.isDeviceHDV(0x0080880000000042ULL));

    // Without a controller nothing is listed and nothing is asked.
    auto none = std::make_unique<FakeAVCBus>(units, 2);
    FakeAVCBus* unused = none.get();
    AV::AVCDeviceManager absent(std::move(none));
    EXPECT_FALSE(absent.hasController());
    EXPECT_FALSE(absent.hasDeviceWithUID(0x0080880000abcdefULL));
    EXPECT_FALSE(absent.isDeviceHDV(0x0080880000abcdefULL));
    EXPECT_TRUE(unused->asked.empty());
}

TEST(DevorelFireWire, TheMachinesBusWithoutFireWireListsNothing) {
    // On a machine without FireWire the real bus opens no controller; either way an unknown GUID is no
    // device.
    AV::AVCDeviceManager manager;
    EXPECT_FALSE(manager.hasDeviceWithUID(0x0080880000abcdefULL));
    EXPECT_FALSE(manager.isDeviceHDV(0x0080880000abcdefULL));
}

TEST(DevorelCapture, SyntheticDevicesMustBeWellFormed) {
    struct Case {
        const char* what;
        std::function<void(cd::SyntheticDeviceDescription&)> spoil;
    } cases[] = {
        {"no id", [](auto& d) { d.uniqueID.clear(); }},
        {"no media", [](auto& d) { d.mediaTypes.clear(); }},
        {"no formats", [](auto& d) { d.formats.clear(); }},
        {"zero size", [](auto& d) { d.formats[0].width = 0; }},
        {"huge size", [](auto& d) { d.formats[0].height = 100000; }},
        {"odd pixels", [](auto& d) { d.formats[0].subType = cd::FourCC("v210"); }},
        {"zero duration",
         [](auto& d) {
             d.formats[0].frameRateRanges[0].minFrameDuration = cd::Time{0, 30};
         }},
        {"bad sound",
         [](auto& d) {
             d.mediaTypes = {cd::kMediaMuxed};
             d.audioFormats = {Sound(48000, false, 12)};
         }},
    };
    for (const Case& c : cases) {
        cd::SyntheticDeviceDescription d = Camera("dv.bad", "Bad Cam", {Picture(320, 240)});
        c.spoil(d);
        std::string why;
        EXPECT_FALSE(cd::RegisterSyntheticDevice(d, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(cd::DeviceWithUniqueID("dv.bad"), nullptr) << c.what;
    }
    Devices devices;
    devices.Add(Camera("dv.once", "Once Cam", {Picture(320, 240)}));
    EXPECT_FALSE(cd::RegisterSyntheticDevice(Camera("dv.once", "Again", {Picture(320, 240)})));
    EXPECT_FALSE(cd::UnregisterSyntheticDevice("dv.never"));
}

TEST(DevorelCapture, PicturesBecomeBGRA) {
    // One pixel pair (or two pixels) of each format the cameras send, and the BGRA it must give.
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    } cases[] = {
        {"YUYV white, black", cd::kPixelYUYV, {235, 128, 235, 128}, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"UYVY black", cd::kPixelUYVY, {128, 16, 128, 16}, {0, 0, 0, 255, 0, 0, 0, 255}},
        {"YUYV red", cd::kPixelYUYV, {81, 90, 81, 240}, {0, 0, 255, 255, 0, 0, 255, 255}},
        {"RGB24", cd::kPixelRGB24, {10, 20, 30, 40, 50, 60}, {30, 20, 10, 255, 60, 50, 40, 255}},
        {"BGR24", cd::kPixelBGR24, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 255, 40, 50, 60, 255}},
        {"BGRA", cd::kPixelBGRA, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(8, 0xEE);
        ASSERT_TRUE(cd::ConvertToBGRA(c.format, c.in.data(), int(c.in.size()), 2, 1, out.data(), 8))
            << c.what;
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], c.out[i], 2) << c.what << " byte " << i;
    }
    std::vector<uint8_t> in(64), out(64);
    EXPECT_FALSE(cd::ConvertToBGRA(cd::FourCC("v210"), in.data(), 16, 2, 1, out.data(), 8))
        << "not a camera format";
    EXPECT_FALSE(cd::ConvertToBGRA(cd::kPixelRGB24, in.data(), 5, 2, 1, out.data(), 8))
        << "row shorter than 2 pixels";
    EXPECT_FALSE(cd::ConvertToBGRA(cd::kPixelYUYV, in.data(), 4, 2, 1, out.data(), 7))
        << "output row too short";
    EXPECT_FALSE(cd::ConvertToBGRA(cd::kPixelYUYV, nullptr, 4, 2, 1, out.data(), 8));
    EXPECT_FALSE(cd::ConvertToBGRA(cd::kPixelYUYV, in.data(), 4, 0, 1, out.data(), 8));
}

TEST(DevorelCapture, RealCamerasDeliverPictures) {
    std::vector<cd::DeviceRef> cameras;
    for (const cd::DeviceRef& d : cd::DevicesWithMediaType(cd::kMediaVideo))
        if (d->uniqueID().rfind("v4l2:", 0) == 0) cameras.push_back(d);
    // The layer lists a V4L2 camera only for a video node the kernel has.
    size_t nodes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev"))
        nodes += entry.path().filename().string().rfind("video", 0) == 0 ? 1 : 0;
    EXPECT_LE(cameras.size(), nodes);
    // Without a capture node (none, or only output and metadata nodes) there is nothing to take pictures
    // from.
    if (cameras.empty()) return;
    // Made before the device, so it outlives a device a failed assertion leaves running.
    Received received;
    AV::Device device(nullptr, cameras[0]);
    std::string error;
    ASSERT_FALSE(device.getErrorString(error)) << error;
    device.setVideoDataArriveCallback(Received::Video, &received);
    ASSERT_TRUE(device.startDevice());
    ASSERT_TRUE(received.WaitForFrames(2)) << cameras[0]->localizedName();
    device.stopDevice();
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_GT(received.lastVideo.width, 0);
    EXPECT_TRUE(received.surfaceFound);
}
