// The screen capture plug-in: as the host loads it, capturing a private X server on which the test
// draws windows of known colours; and its manager, window lists, log throttle and sound path in
// this process.

#include "GrabbetManager.h"
#include "GrabbetUtil.h"
#include "GrabbetWindowManager.h"
#include "HVPSourceSDKBuffers.h"
#include "SourceSDKLibrary.h"
#include "SystemAudioDriver.h"
#include "corevideo/pxSurface.h"
#include "CSDKAudioConverter.h"
#include "GrabbetDisplayServer.h"
#include "scScreen.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "ePatois.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <thread>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using grabbettest::DisplayServer;
using grabbettest::Drawing;

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr unsigned long kRed = 0xE01020, kGreen = 0x10C040, kBlue = 0x2030D0;
// The device's id is the localised name of screen capture, as the application's tables give it.
const char kDevice[] = "Screen Capture";

template <class F> bool WaitFor(F&& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

std::string PluginFolder() {
    return std::string(SOURCESDK_PLUGIN_DIR) + "/Grabbet";
}

// What arrives at the host's callbacks: the newest frame's pixels (copied from its surface during the
// call, as the host does), and every sound block.
struct Received {
    std::mutex lock;
    int frames = 0;
    int width = 0, height = 0, stride = 0;
    uint32_t format = 0;
    uint8_t flags = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB words, top row first
    int soundBlocks = 0;
    std::vector<HVP_AudioBuffer> sound;
    std::vector<std::vector<unsigned char>> soundData;

    static void Video(void* context, HVP_VideoBuffer* frame) {
        auto* self = static_cast<Received*>(context);
        uint32_t id = 0;
        std::memcpy(&id, frame->data, sizeof id);
        pxSurfaceRef surface = pxSurfaceLookup(id);
        if (!surface) return;
        std::vector<uint32_t> copy(size_t(frame->width) * size_t(frame->height));
        pxSurfaceLock(surface, pxLockReadOnly, nullptr);
        const auto* base = static_cast<const unsigned char*>(pxSurfaceGetBaseAddress(surface));
        for (int row = 0; row < frame->height; ++row)
            std::memcpy(copy.data() + size_t(row) * size_t(frame->width),
                        base + size_t(row) * size_t(pxSurfaceGetBytesPerRow(surface)),
                        size_t(frame->width) * 4);
        pxSurfaceUnlock(surface, pxLockReadOnly, nullptr);
        pxSurfaceRelease(surface);
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->frames;
        self->width = frame->width;
        self->height = frame->height;
        self->stride = frame->lineStride;
        self->format = frame->pixelFormat;
        self->flags = frame->flags;
        self->pixels.swap(copy);
    }
    static void Audio(void* context, HVP_AudioBuffer* block) {
        auto* self = static_cast<Received*>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        ++self->soundBlocks;
        if (self->sound.size() < 64) {
            self->sound.push_back(*block);
            const auto* bytes = static_cast<const unsigned char*>(block->data);
            self->soundData.emplace_back(bytes, bytes + block->dataSize);
        }
    }
    int Frames() {
        std::lock_guard<std::mutex> hold(lock);
        return frames;
    }
    // The newest frame's facts, read under the lock the capture thread writes them with.
    template <typename T> T Locked(const T& field) {
        std::lock_guard<std::mutex> hold(lock);
        return field;
    }
    int Width() { return Locked(width); }
    int Height() { return Locked(height); }
    // Waits for a frame newer than those seen so far.
    bool NextFrame(int seconds = 10) {
        const int seen = Frames();
        return WaitFor([&] { return Frames() > seen; }, seconds);
    }
    uint32_t Pixel(int x, int y) {
        std::lock_guard<std::mutex> hold(lock);
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xDEADBEEF;
        return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
    }
};

std::string Parameter(const char* name, const std::string& value) {
    return std::string("<parameter name=\"") + name + "\" value=\"" + value + "\"/>";
}

zRecord Settings(const std::string& parameters) {
    zRecord record;
    const std::string text = "<settings>" + parameters + "</settings>";
    EXPECT_EQ(zXML::ParseBuffer(255, &record, text.c_str()), 0) << text;
    return record;
}

std::map<std::string, std::string> Parameters(const zRecord& record) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(unsigned(i));
        out[child->AsCString("name", "")] = child->AsCString("value", "");
    }
    return out;
}

std::vector<std::string> ParameterNames(const zRecord& record) {
    std::vector<std::string> out;
    for (int i = 0; i < record.ChildCount(); ++i)
        out.push_back(record.Child(unsigned(i))->AsCString("name", ""));
    return out;
}

// One private X server for the whole suite: the plug-in's screen layer connects once per process.
class GrabbetScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new DisplayServer;
        if (!server->Start(kScreenWidth, kScreenHeight)) return;
        setenv("DISPLAY", server->Name().c_str(), 1);
        scScreenOpen(server->Name().c_str());
    }
    static void TearDownTestSuite() {
        scScreenClose();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start";
        painter = std::make_unique<Drawing>(server->Name());
        ASSERT_TRUE(painter->Ok());
    }
    void TearDown() override {
        for (unsigned long w : windows)
            painter->Close(w);
        windows.clear();
        painter.reset();
    }
    unsigned long Open(int x, int y, int w, int h, unsigned long rgb, const char* title) {
        const unsigned long window = painter->Open(x, y, w, h, rgb, title);
        windows.push_back(window);
        return window;
    }
    void Close(unsigned long window) {
        painter->Close(window);
        windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    }

    static DisplayServer* server;
    std::unique_ptr<Drawing> painter;
    std::vector<unsigned long> windows;
};

DisplayServer* GrabbetScreen::server = nullptr;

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

// The bundle loaded by the host's loader, and its raw entry points where the host's wrapper would
// hide a result.
class GrabbetPlugin : public GrabbetScreen {
protected:
    void SetUp() override {
        GrabbetScreen::SetUp();
        if (HasFatalFailure()) return;
        // No sound server: the computer's sound cannot be captured.
        setenv("PULSE_SERVER", "unix:/nonexistent/grabbet", 1);
        unsetenv("HALVANE_SYSTEM_SOUND_PCM");
        // The host's tables, as the application loads them.
        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, HALVANE_RESOURCES_DIR "/patois_common");
        ePatois::Default()->LoadLanguage("en");
        Load();
    }
    void Load() {
        library = std::make_unique<SourceSDKLibrary>(PluginFolder().c_str(), 0);
        ASSERT_EQ(library->InitFunctions("6.0"), 0);
        ASSERT_EQ(library->InitializeLibrary(), 0);
        library->RegisterLogCallback(kDevice, reinterpret_cast<void*>(HostLog), &gLog);
        handle = dlopen((PluginFolder() + "/Grabbet.bundle/Contents/Linux/Grabbet.so").c_str(),
                        RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        {
            std::lock_guard<std::mutex> hold(gLogLock);
            gLog.clear();
        }
    }
    void TearDown() override {
        if (handle) dlclose(handle);
        handle = nullptr;
        if (library) library->UnitializeLibrary();
        library.reset();
        unsetenv("PULSE_SERVER");
        ePatois::Startup(); // the next test gets an empty set of tables again
        // A Qt application made for one test goes with it: other tests decide for themselves whether
        // their windows have one.
        if (ownsQt) {
            QCoreApplication::processEvents();
            delete QCoreApplication::instance();
            ownsQt = false;
        }
        GrabbetScreen::TearDown();
    }
    template <class F> F Entry(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    std::string Uid(const std::string& source) { return std::string(kDevice) + "~" + source; }
    std::map<std::string, std::string> Read(const std::string& source) {
        zRecord settings;
        library->GetSettings(Uid(source).c_str(), settings);
        return Parameters(settings);
    }
    // A source of the operator's watched by `received`.
    void Source(const std::string& name, Received& received) {
        ASSERT_EQ(library->CreateNamedSource(kDevice, name.c_str()), 0);
        library->RegisterVideoDataArrivedCallback(kDevice, name.c_str(), Received::Video, &received);
        library->RegisterAudioDataArrivedCallback(kDevice, name.c_str(), Received::Audio, &received);
        // As the host does with a new source: its settings, once to start it, then again.
        Read(name);
        Read(name);
    }
    int Set(const std::string& source, const std::string& parameters) {
        return library->SetSettings(Uid(source).c_str(), Settings(parameters));
    }

    // Receivers live as long as the fixture: the plug-in calls them until it is unloaded.
    Received& Receiver() { return receivers.emplace_back(); }

    std::unique_ptr<SourceSDKLibrary> library;
    void* handle = nullptr;
    std::list<Received> receivers;
    bool ownsQt = false;
};

} // namespace

TEST_F(GrabbetPlugin, AnswersForItsOneDeviceAndNamesSourcesInTurn) {
    auto modelInfo = Entry<void (*)(const char*, char*, int*)>("HVP_GetModelInfo");
    ASSERT_NE(modelInfo, nullptr);
    int length = -5;
    modelInfo(kDevice, nullptr, &length);
    EXPECT_EQ(length, 7);
    char model[16];
    std::memset(model, 'x', sizeof model);
    modelInfo(kDevice, model, &length);
    EXPECT_EQ(length, 7);
    EXPECT_STREQ(model, "Grabbet");

    EXPECT_EQ(library->GetDeviceCount(), 1);
    zString device;
    ASSERT_EQ(library->GetDeviceId(0, device), 0);
    EXPECT_STREQ(device.Str(), kDevice);
    EXPECT_EQ(Entry<int (*)(const char*)>("HVP_GetDeviceState")(kDevice), 0x6B726564);
    EXPECT_EQ(Entry<int (*)()>("HVP_GetTimescaleTicksPerSec")(), 1000000);
    EXPECT_EQ(dlsym(handle, "HVP_SetSourceSetting"), nullptr);
    EXPECT_EQ(dlsym(handle, "HVP_PreferenceChanged"), nullptr);

    // A source named beforehand like the first generated id pushes the generator on.
    ASSERT_EQ(library->CreateNamedSource(kDevice, "Screen Capture 0"), 0);
    EXPECT_EQ(library->CreateNamedSource(kDevice, "Screen Capture 0"), -1);
    zString first, second;
    ASSERT_EQ(library->CreateSource(kDevice, first), 0);
    ASSERT_EQ(library->CreateSource(kDevice, second), 0);
    EXPECT_STREQ(first.Str(), "Screen Capture 1");
    EXPECT_STREQ(second.Str(), "Screen Capture 2");
    // Removed ids are not given again.
    EXPECT_EQ(library->RemoveSource(kDevice, "Screen Capture 2"), 1);
    EXPECT_EQ(library->RemoveSource(kDevice, "Screen Capture 2"), 0);
    zString third;
    ASSERT_EQ(library->CreateSource(kDevice, third), 0);
    EXPECT_STREQ(third.Str(), "Screen Capture 3");
    // An empty name gets a generated one.
    auto createNamed = Entry<int (*)(const char*, const char*)>("HVP_CreateNamedSource");
    EXPECT_EQ(createNamed(kDevice, ""), 1);
    ASSERT_EQ(library->GetSourceCount(kDevice), 4);
    zString id;
    ASSERT_EQ(library->GetSourceId(kDevice, 0, id), 0);
    EXPECT_STREQ(id.Str(), "Screen Capture 0");
    ASSERT_EQ(library->GetSourceId(kDevice, 3, id), 0);
    EXPECT_STREQ(id.Str(), "Screen Capture 4");

    auto state = Entry<int (*)(const char*, const char*)>("HVP_GetSourceState");
    EXPECT_EQ(state(kDevice, "Screen Capture 1"), kHVP_SourceDelivers);
    EXPECT_EQ(state(kDevice, "Screen Capture 2"), 0x6B6E6F73);
    auto supports = Entry<int (*)(const char*, const char*, const char*)>("HVP_SourceSupportsProperty");
    EXPECT_EQ(supports(kDevice, "x", "providesvideo"), 1);
    EXPECT_EQ(supports(kDevice, "x", "ProvidesAudio"), 1);
    EXPECT_EQ(supports(kDevice, "x", "ProvidesText"), 0);
    EXPECT_EQ(supports(kDevice, "x", nullptr), 0);
}

TEST_F(GrabbetPlugin, ANewSourceCapturesTheMainDisplayOnceTheHostReadsIt) {
    Open(40, 30, 120, 80, kRed, "grabbet red");
    painter->WarpPointer(400, 300);
    Received& received = Receiver();
    ASSERT_EQ(library->CreateNamedSource(kDevice, "Desk"), 0);
    library->RegisterVideoDataArrivedCallback(kDevice, "Desk", Received::Video, &received);
    // Before the first copying read the source has no display.
    auto getSettings = Entry<void (*)(const char*, const char*, char*, int*)>("HVP_GetSourceSettings");
    int length = -1;
    getSettings(kDevice, "Desk", nullptr, &length);
    ASSERT_GT(length, 0);
    std::vector<char> text(size_t(length) + 1, 0);
    getSettings(kDevice, "Desk", text.data(), &length);
    zRecord first;
    ASSERT_EQ(zXML::ParseBuffer(255, &first, text.data()), 0) << text.data();
    EXPECT_STREQ(first.AsCString(zXML::kTagID, ""), "settings");
    const std::vector<std::string> order = {"Type",
                                            "cursor",
                                            "capture_audio",
                                            "inactive",
                                            "capture_window",
                                            "capture_game",
                                            "capture_monitor",
                                            "capture_monitor_region",
                                            "capture_monitor_state"};
    EXPECT_EQ(ParameterNames(first), order);
    const std::map<std::string, std::string> fresh = {{"Type", "0"},
                                                      {"cursor", "true"},
                                                      {"capture_audio", "false"},
                                                      {"inactive", "false"},
                                                      {"capture_window", "0"},
                                                      {"capture_game", "false"},
                                                      {"capture_monitor", "-1"},
                                                      {"capture_monitor_region", "0,0,-1,-1"},
                                                      {"capture_monitor_state", "0"}};
    EXPECT_EQ(Parameters(first), fresh);
    EXPECT_EQ(Read("Desk")["capture_monitor"], "0");

    ASSERT_TRUE(WaitFor([&] { return received.Frames() > 0; })) << "no frame from the display";
    EXPECT_EQ(received.Locked(received.format), 0x696F7372u);
    EXPECT_EQ(received.Width(), kScreenWidth);
    EXPECT_EQ(received.Height(), kScreenHeight);
    EXPECT_GE(received.Locked(received.stride), kScreenWidth * 4);
    EXPECT_EQ(received.Locked(received.flags), HVP_BufferFlagContinues);
    EXPECT_EQ(received.Pixel(100, 70), kRed);
    EXPECT_EQ(received.Pixel(39, 70), 0u);
    EXPECT_EQ(received.Pixel(159, 109), kRed);
    EXPECT_EQ(received.Pixel(160, 110), 0u);
    // The cursor is drawn where the pointer is; without it the screen shows through.
    std::vector<uint32_t> around;
    for (int y = 290; y < 320; ++y)
        for (int x = 390; x < 420; ++x)
            around.push_back(received.Pixel(x, y));
    EXPECT_TRUE(std::any_of(around.begin(), around.end(), [](uint32_t p) { return p != 0; }));

    // Frames come as the screen changes: none while it stands still (a busy machine may
    // still be handing over the first changes, so the count must come to rest within a
    // generous time and stay there for half a second), one when the pointer moves.
    auto rested = [&] {
        for (int attempt = 0; attempt < 60; ++attempt) {
            const int before = received.Frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (received.Frames() == before) return true;
        }
        return false;
    };
    EXPECT_TRUE(rested()) << "frames kept coming while the screen stood still";
    painter->WarpPointer(500, 400);
    auto drawnAround = [&](int cx, int cy) {
        for (int y = cy - 10; y < cy + 10; ++y)
            for (int x = cx - 10; x < cx + 10; ++x)
                if (received.Pixel(x, y) != 0) return true;
        return false;
    };
    EXPECT_TRUE(WaitFor([&] { return !drawnAround(400, 300) && drawnAround(500, 400); }));

    ASSERT_EQ(Set("Desk", Parameter("cursor", "false")), 0);
    auto blankAroundPointer = [&] {
        for (int y = 390; y < 420; ++y)
            for (int x = 490; x < 520; ++x)
                if (received.Pixel(x, y) != 0) return false;
        return true;
    };
    EXPECT_TRUE(WaitFor(blankAroundPointer));
    EXPECT_EQ(Read("Desk")["cursor"], "false");
    // Without the cursor its moves bring no frames.
    ASSERT_TRUE(rested());
    int frames = received.Frames();
    painter->WarpPointer(100, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(received.Frames(), frames);

    // The picture follows the screen.
    painter->Fill(windows[0], 0, 0, 120, 80, kBlue);
    EXPECT_TRUE(WaitFor([&] { return received.Pixel(100, 70) == kBlue; }));

    // An inactive source stops but stays available.
    ASSERT_EQ(Set("Desk", Parameter("inactive", "true")), 0);
    ASSERT_TRUE(rested()) << "an inactive source still delivers";
    frames = received.Frames();
    painter->Fill(windows[0], 0, 0, 120, 80, kGreen);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(received.Frames(), frames);
    EXPECT_EQ(Entry<int (*)(const char*, const char*)>("HVP_GetSourceState")(kDevice, "Desk"),
              kHVP_SourceDelivers);
    EXPECT_EQ(Read("Desk")["inactive"], "true");
    // Reading the settings does not start an inactive source.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(received.Frames(), frames);
    ASSERT_EQ(Set("Desk", Parameter("inactive", "false")), 0);
    EXPECT_TRUE(WaitFor([&] { return received.Frames() > frames && received.Pixel(100, 70) == kGreen; }));
    EXPECT_EQ(library->RemoveSource(kDevice, "Desk"), 1);
}

// A host frees what its callback's context points at once it has taken the callback away (its
// video renderer does as it stops): no delivery may still be under way by then.
TEST_F(GrabbetPlugin, ACallbackTakenAwayIsNeverCalledAfterwards) {
    struct Watcher {
        std::atomic<bool> gone{false};
        std::atomic<int> calls{0}, late{0};
        static void Video(void* context, HVP_VideoBuffer*) {
            auto* self = static_cast<Watcher*>(context);
            if (self->gone) ++self->late;
            ++self->calls;
        }
    };
    Open(40, 30, 120, 80, kRed, "grabbet red");
    Received& received = Receiver();
    Source("Desk", received);
    ASSERT_TRUE(received.NextFrame()) << "no frame from the display";
    for (int round = 0; round < 20; ++round) {
        auto watcher = std::make_unique<Watcher>();
        library->RegisterVideoDataArrivedCallback(kDevice, "Desk", Watcher::Video, watcher.get());
        // Frames come as the screen changes: the pointer's moves change it.
        int step = 0;
        ASSERT_TRUE(WaitFor([&] {
            painter->WarpPointer(300 + ++step % 2 * 10, 200 + round);
            return watcher->calls > 0;
        })) << "round "
            << round << ": no frame";
        library->RegisterVideoDataArrivedCallback(kDevice, "Desk", nullptr, nullptr);
        watcher->gone = true;
        EXPECT_EQ(watcher->late, 0) << "round " << round << ": called after it was taken away";
        watcher.reset();
    }
}

TEST_F(GrabbetPlugin, ARegionSourceDeliversJustItsRectangle) {
    Open(100, 50, 100, 100, kGreen, "grabbet green");
    Received& received = Receiver();
    Source("Corner", received);
    ASSERT_EQ(Set("Corner", Parameter("Type", "0") + Parameter("cursor", "false") +
                                Parameter("capture_monitor", "0") +
                                Parameter("capture_monitor_region", "150,100,349,199") +
                                Parameter("capture_monitor_state", "1")),
              0);
    ASSERT_TRUE(WaitFor([&] { return received.Width() == 200 && received.Height() == 100; }));
    // The window covers x 100..199, y 50..149 of the screen: the region's top-left 50 × 50.
    EXPECT_EQ(received.Pixel(0, 0), kGreen);
    EXPECT_EQ(received.Pixel(49, 49), kGreen);
    EXPECT_EQ(received.Pixel(50, 10), 0u);
    EXPECT_EQ(received.Pixel(10, 50), 0u);
    auto values = Read("Corner");
    EXPECT_EQ(values["capture_monitor_region"], "150,100,349,199");
    EXPECT_EQ(values["capture_monitor_state"], "1");

    // Back to the whole display: the region stays remembered.
    ASSERT_EQ(Set("Corner", Parameter("capture_monitor_state", "0")), 0);
    EXPECT_TRUE(WaitFor([&] { return received.Width() == kScreenWidth; }));
    values = Read("Corner");
    EXPECT_EQ(values["capture_monitor_state"], "0");
    // A state that is neither keeps mode and region.
    ASSERT_EQ(Set("Corner",
                  Parameter("capture_monitor_state", "2") + Parameter("capture_monitor_region", "1,1,10,10")),
              0);
    values = Read("Corner");
    EXPECT_EQ(values["capture_monitor_state"], "0");
    EXPECT_EQ(values["capture_monitor_region"], "150,100,349,199");
    EXPECT_EQ(values["capture_monitor"], "0");
    // A region of no width keeps the whole display.
    ASSERT_EQ(Set("Corner", Parameter("capture_monitor_region", "10,10,9,50") +
                                Parameter("capture_monitor_state", "1")),
              0);
    EXPECT_EQ(Read("Corner")["capture_monitor_state"], "0");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(received.Width(), kScreenWidth);
}

TEST_F(GrabbetPlugin, AWindowSourceShowsTheWindowEvenWhenCovered) {
    const unsigned long red = Open(300, 200, 160, 90, kRed, "grabbet window");
    Received& received = Receiver();
    Source("Win", received);
    ASSERT_EQ(Set("Win", Parameter("Type", "1") + Parameter("cursor", "false") +
                             Parameter("capture_window", std::to_string(red))),
              0);
    ASSERT_TRUE(received.NextFrame()) << "no frame of the window";
    EXPECT_EQ(received.Width(), 160);
    EXPECT_EQ(received.Height(), 90);
    EXPECT_EQ(received.Pixel(0, 0), kRed);
    EXPECT_EQ(received.Pixel(159, 89), kRed);
    auto values = Read("Win");
    EXPECT_EQ(values["Type"], "1");
    EXPECT_EQ(values["capture_window"], std::to_string(red));

    // Another window over it does not show in its picture.
    Open(280, 180, 100, 60, kGreen, "grabbet cover");
    ASSERT_TRUE(received.NextFrame());
    ASSERT_TRUE(received.NextFrame());
    EXPECT_EQ(received.Pixel(10, 10), kRed);
    // Drawing into it does.
    painter->Fill(red, 0, 0, 160, 90, kBlue);
    EXPECT_TRUE(WaitFor([&] { return received.Pixel(80, 45) == kBlue; }));

    // A resized window comes at its new size.
    painter->Resize(red, 200, 100);
    painter->Fill(red, 0, 0, 200, 100, kBlue);
    EXPECT_TRUE(WaitFor(
        [&] { return received.NextFrame(1) && received.Width() == 200 && received.Height() == 100; }));
    EXPECT_EQ(received.Pixel(199, 99), kBlue);

    // A saved window number does not replace the one chosen since.
    ASSERT_EQ(Set("Win", Parameter("capture_window", "1234")), 0);
    EXPECT_EQ(Read("Win")["capture_window"], std::to_string(red));

    // The window closes: frames stop, the source stays.
    Close(red);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int frames = received.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(received.Frames(), frames);
    EXPECT_EQ(Entry<int (*)(const char*, const char*)>("HVP_GetSourceState")(kDevice, "Win"),
              kHVP_SourceDelivers);
    EXPECT_EQ(Read("Win")["Type"], "1");
}

TEST_F(GrabbetPlugin, UnknownWindowsAndSourcesAndBadSettingsChangeNothing) {
    Received& received = Receiver();
    Source("Lost", received);
    // A window number the server never gave: stored, and the capture goes on as it was.
    ASSERT_EQ(Set("Lost", Parameter("Type", "1") + Parameter("capture_window", "12345")), 0);
    ASSERT_TRUE(WaitFor([&] { return received.Frames() > 0; }));
    EXPECT_EQ(received.Width(), kScreenWidth);
    auto values = Read("Lost");
    EXPECT_EQ(values["capture_window"], "12345");
    EXPECT_EQ(values["Type"], "1");

    auto setSettings = Entry<int (*)(const char*, const char*, const char*, int)>("HVP_SetSourceSettings");
    const char* malformed[] = {"<settings><parameter name=\"Type\" value=\"0\"", "not xml at all", "",
                               "<<<>>>", "<settings><parameter name=\"cursor\" value=\"false\"/></settings"};
    for (const char* text : malformed) {
        EXPECT_EQ(setSettings(kDevice, "Lost", text, int(std::strlen(text))), 1) << text;
        EXPECT_EQ(Read("Lost"), values) << text;
    }
    EXPECT_EQ(setSettings(kDevice, "Lost", nullptr, 0), 1);
    // Names it does not know, and values that are not numbers, fall back.
    ASSERT_EQ(
        Set("Lost", Parameter("capture_game", "true") + Parameter("color", "7") + Parameter("Type", "zero")),
        0);
    values = Read("Lost");
    EXPECT_EQ(values["capture_game"], "false");
    EXPECT_EQ(values["Type"], "-1");

    // Regions no display could hold: refused with a log line and read back as given; the read then
    // starts the stopped source on the whole display, as for a new source.
    ASSERT_EQ(Set("Lost", Parameter("Type", "0")), 0);
    const char* huge[] = {"0,0,99999,99999", "-2147483648,0,2147483647,10",
                          "2147483000,2147483000,2147483010,2147483010"};
    for (const char* region : huge) {
        ASSERT_EQ(Set("Lost",
                      Parameter("capture_monitor_region", region) + Parameter("capture_monitor_state", "1")),
                  0);
        const int frames = received.Frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(received.Frames(), frames) << region;
        EXPECT_EQ(Read("Lost")["capture_monitor_region"], region);
        ASSERT_TRUE(WaitFor([&] { return received.Frames() > frames; })) << region;
        EXPECT_EQ(received.Width(), kScreenWidth);
    }
    {
        std::lock_guard<std::mutex> hold(gLogLock);
        EXPECT_TRUE(std::any_of(gLog.begin(), gLog.end(), [](const std::string& line) {
            return line.find("Capture Rectangle Too Large=100000x100000") != std::string::npos;
        }));
    }
    ASSERT_EQ(Set("Lost", Parameter("capture_monitor_region", "10,10,49,29") +
                              Parameter("capture_monitor_state", "1")),
              0);
    EXPECT_TRUE(WaitFor([&] { return received.Width() == 40 && received.Height() == 20; }));
    values = Read("Lost");

    // Sources that do not exist.
    EXPECT_EQ(setSettings(kDevice, "Nobody", "<settings/>", 11), 1);
    auto getSettings = Entry<void (*)(const char*, const char*, char*, int*)>("HVP_GetSourceSettings");
    int length = 99;
    getSettings(kDevice, "Nobody", nullptr, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Entry<int (*)(const char*, const char*, int, void*)>("HVP_ShowCustomConfigDialog")(
                  kDevice, "Nobody", 0, nullptr),
              0);
    library->RegisterVideoDataArrivedCallback(kDevice, "Nobody", Received::Video, &received);
    EXPECT_EQ(library->RemoveSource(kDevice, "Nobody"), 0);
}

TEST_F(GrabbetPlugin, WithoutACapturableSoundOutputAudioIsNeitherOfferedNorKept) {
    Received& received = Receiver();
    Source("Quiet", received);
    Source("Still quiet", Receiver());
    {
        // Said once, in the host's log.
        std::lock_guard<std::mutex> hold(gLogLock);
        EXPECT_EQ(std::count_if(gLog.begin(), gLog.end(),
                                [](const std::string& line) {
                                    return line.find("System Audio Capture Unavailable") != std::string::npos;
                                }),
                  1);
    }
    ASSERT_EQ(Set("Quiet", Parameter("capture_audio", "true")), 0);
    EXPECT_EQ(Read("Quiet")["capture_audio"], "false");
    zRecord valid;
    ASSERT_EQ(library->GetValidParameterValues(Uid("Quiet").c_str(), valid), 0);
    EXPECT_STREQ(valid.AsCString(zXML::kTagID, ""), "source");
    EXPECT_EQ(ParameterNames(valid), (std::vector<std::string>{"Type", "cursor", "inactive"}));
    const zRecord* type = valid.Child(0);
    ASSERT_EQ(type->ChildCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(type->Child(unsigned(i))->AsCString("value", "")), std::to_string(i));
    int length = 5;
    Entry<void (*)(const char*, const char*, const char*, char*, int*)>("HVP_QueryParameterOptions")(
        kDevice, "Quiet", "Type", nullptr, &length);
    EXPECT_EQ(length, 0);
}

namespace {

// The host's Qt application (the offscreen platform needs no display); true when made here.
bool MakeQtApplication() {
    if (QCoreApplication::instance()) return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "sourcesdk_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return true;
}

QWidget* WaitForWindow(const char* name, int milliseconds = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible()) return widget;
    } while (std::chrono::steady_clock::now() < until);
    return nullptr;
}

// Whether the window has gone within a generous time: a chooser fades out before it hides.
bool Gone(const char* name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        bool found = false;
        for (QWidget* widget : QApplication::topLevelWidgets())
            found = found || (widget->objectName() == name && widget->isVisible());
        if (!found) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

void Press(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

} // namespace

TEST_F(GrabbetPlugin, TheChoosersPickAWindowAndARegionOfAMonitor) {
    ownsQt = MakeQtApplication();
    const unsigned long chosen = Open(300, 40, 120, 70, kRed, "grabbet chosen");
    Open(20, 300, 50, 50, kGreen, "grabbet not chosen");
    Received& received = Receiver();
    Source("Pick", received);
    ASSERT_EQ(Set("Pick", Parameter("Type", "1") + Parameter("cursor", "false")), 0);

    // The window chooser lists this program and its windows; OK takes the chosen one.
    library->ShowCustomConfigDialog(Uid("Pick").c_str(), 0, nullptr, nullptr, nullptr);
    QWidget* chooser = WaitForWindow("GrabbetSelectWindow");
    ASSERT_NE(chooser, nullptr);
    auto* processes = chooser->findChild<QComboBox*>("processList");
    auto* windowList = chooser->findChild<QComboBox*>("windowList");
    ASSERT_TRUE(processes && windowList);
    const int program = processes->findText(QString(" (%1)").arg(getpid()), Qt::MatchEndsWith);
    ASSERT_GE(program, 0);
    Choose(processes, program);
    const int window = windowList->findText("grabbet chosen");
    ASSERT_GE(window, 0);
    EXPECT_GE(windowList->findText("grabbet not chosen"), 0);
    windowList->setCurrentIndex(window);
    chooser->findChild<QPushButton*>("selWinOKButton")->click();
    EXPECT_TRUE(Gone("GrabbetSelectWindow"));
    EXPECT_EQ(Read("Pick")["capture_window"], std::to_string(chosen));
    EXPECT_TRUE(WaitFor(
        [&] { return received.NextFrame(1) && received.Width() == 120 && received.Pixel(60, 35) == kRed; }));

    // The close box answers "cancel": nothing changes.
    library->ShowCustomConfigDialog(Uid("Pick").c_str(), 0, nullptr, nullptr, nullptr);
    chooser = WaitForWindow("GrabbetSelectWindow");
    ASSERT_NE(chooser, nullptr);
    chooser->close();
    EXPECT_TRUE(Gone("GrabbetSelectWindow"));
    EXPECT_EQ(Read("Pick")["capture_window"], std::to_string(chosen));

    // The monitor chooser: the region item opens the selector at once; Escape keeps no region and
    // gives the controls back, Return takes the selection.
    ASSERT_EQ(Set("Pick", Parameter("Type", "0")), 0);
    library->ShowCustomConfigDialog(Uid("Pick").c_str(), 0, nullptr, nullptr, nullptr);
    chooser = WaitForWindow("GrabbetSelectMonitor");
    ASSERT_NE(chooser, nullptr);
    auto* monitors = chooser->findChild<QComboBox*>("monitorList");
    auto* selection = chooser->findChild<QComboBox*>("selectionList");
    auto* regionButton = chooser->findChild<QPushButton*>("selRegionButton");
    ASSERT_TRUE(monitors && selection && regionButton);
    EXPECT_EQ(monitors->count(), 1);
    EXPECT_EQ(selection->currentIndex(), 0);
    EXPECT_FALSE(regionButton->isEnabled());
    Choose(selection, 1);
    QWidget* selector = WaitForWindow("GrabbetRegionSelector");
    ASSERT_NE(selector, nullptr);
    EXPECT_FALSE(monitors->isEnabled());
    Press(selector, Qt::Key_Escape);
    EXPECT_TRUE(Gone("GrabbetRegionSelector"));
    EXPECT_TRUE(monitors->isEnabled());
    EXPECT_TRUE(regionButton->isEnabled());
    regionButton->click();
    selector = WaitForWindow("GrabbetRegionSelector");
    ASSERT_NE(selector, nullptr);
    // 800 × 600 centred on a 640 × 480 screen: the whole screen.
    Press(selector, Qt::Key_Return);
    EXPECT_TRUE(Gone("GrabbetRegionSelector"));
    chooser->findChild<QPushButton*>("selMonOKButton")->click();
    EXPECT_TRUE(Gone("GrabbetSelectMonitor"));
    auto values = Read("Pick");
    EXPECT_EQ(values["capture_monitor_state"], "1");
    EXPECT_EQ(values["capture_monitor_region"], "0,0,639,479");
    EXPECT_TRUE(WaitFor([&] { return received.Width() == kScreenWidth && received.Pixel(360, 75) == kRed; }));
}

// ---- the sound output, fed from a file through ALSA ----

class GrabbetSound : public GrabbetPlugin {
protected:
    void SetUp() override {
        GrabbetScreen::SetUp();
        if (HasFatalFailure()) return;
        char dir[] = "/tmp/grabbet_sound_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        // Two seconds of a constant stereo signal at 48 kHz: left 0.25, right -0.5.
        std::ofstream raw(folder + "/in.raw", std::ios::binary);
        for (int i = 0; i < 96000; ++i) {
            const float frame[2] = {0.25f, -0.5f};
            raw.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
        raw.close();
        std::ofstream(folder + "/asound.conf")
            << "pcm.grabbet_capture {\n  type file\n  slave.pcm { type null }\n"
               "  file \"/dev/null\"\n  infile \""
            << folder << "/in.raw\"\n  format \"raw\"\n}\n";
        setenv("ALSA_CONFIG_PATH", (folder + "/asound.conf").c_str(), 1);
        setenv("HALVANE_SYSTEM_SOUND_PCM", "grabbet_capture", 1);
        Load();
    }
    void TearDown() override {
        GrabbetPlugin::TearDown();
        unsetenv("HALVANE_SYSTEM_SOUND_PCM");
        unsetenv("ALSA_CONFIG_PATH");
        if (folder.size() > 5) std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
};

TEST_F(GrabbetSound, EverySourceGetsTheSoundOrSilenceOfTheSameLength) {
    Received& loud = Receiver();
    Received& quiet = Receiver();
    Source("Loud", loud);
    Source("Quiet", quiet);
    zRecord valid;
    ASSERT_EQ(library->GetValidParameterValues(Uid("Loud").c_str(), valid), 0);
    EXPECT_EQ(ParameterNames(valid),
              (std::vector<std::string>{"Type", "cursor", "capture_audio", "inactive"}));
    ASSERT_EQ(Set("Loud", Parameter("capture_audio", "true")), 0);
    EXPECT_EQ(Read("Loud")["capture_audio"], "true");
    EXPECT_EQ(Read("Quiet")["capture_audio"], "false");
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> a(loud.lock);
        std::lock_guard<std::mutex> b(quiet.lock);
        return loud.sound.size() >= 3 && quiet.sound.size() >= 3;
    }));
    std::lock_guard<std::mutex> a(loud.lock);
    std::lock_guard<std::mutex> b(quiet.lock);
    for (const HVP_AudioBuffer& block : loud.sound) {
        EXPECT_EQ(block.sampleFormat, 0x6670636Du);
        EXPECT_EQ(block.sampleRate, 44100);
        EXPECT_EQ(block.channels, 2);
        EXPECT_EQ(block.bitsPerSample, 16);
        EXPECT_EQ(block.dataSize % 4, 0);
        EXPECT_GT(block.dataSize, 0);
    }
    // The converted signal: left about 0.25 of full scale, right about -0.5 (the rate converter's
    // filter keeps it within a few per cent).
    const auto* samples = reinterpret_cast<const int16_t*>(loud.soundData[2].data());
    const size_t count = loud.soundData[2].size() / 2;
    ASSERT_GT(count, 200u);
    EXPECT_NEAR(samples[100], 8192, 400);
    EXPECT_NEAR(samples[101], -16384, 800);
    // The other source hears silence of the same lengths.
    for (size_t i = 0; i < std::min(loud.soundData.size(), quiet.soundData.size()); ++i) {
        EXPECT_TRUE(std::all_of(quiet.soundData[i].begin(), quiet.soundData[i].end(),
                                [](unsigned char c) { return c == 0; }));
    }
    EXPECT_EQ(quiet.sound[0].dataSize, loud.sound[0].dataSize);
}

// ---- the manager, lists and throttle in this process ----

namespace {

// A chooser that shows nothing but keeps what it was asked.
struct FakeChooser : MC::GrabbetSelectionDialog {
    static FakeChooser* last;
    Callback callback = nullptr;
    void* userInfo = nullptr;
    int alerts = 0;
    int preselected = -1;
    FakeChooser() { last = this; }
    ~FakeChooser() override { last = nullptr; }
    bool showWindowSelection(int window, bool, Callback c, void* info) override {
        preselected = window;
        callback = c;
        userInfo = info;
        return true;
    }
    bool showMonitorSelection(int monitor, MC::eCaptureMode, const zRect*, Callback c, void* info) override {
        preselected = monitor;
        callback = c;
        userInfo = info;
        return true;
    }
    void closeSelectionWindow() override { Answer(kCancel, 0, nullptr); }
    void alert(const char*, const char*, const char*) override { ++alerts; }
    void Answer(eUserResponse response, int chosen, const zRect* region) {
        Callback c = callback;
        callback = nullptr;
        if (c) c(response, chosen, region, userInfo);
    }
};
FakeChooser* FakeChooser::last = nullptr;

struct Logged {
    std::vector<std::string> lines;
    static void Log(void* context, int, const char* format, ...) {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        static_cast<Logged*>(context)->lines.push_back(text);
    }
};

// Two displays side by side made of the one screen: "left" (primary) and "right".
class GrabbetLists : public GrabbetScreen {
protected:
    void SetUp() override {
        GrabbetScreen::SetUp();
        if (HasFatalFailure()) return;
        MC::GrabbetWindowManager::initializeGrabbetWindowMgr();
        MC::initializeGrabbetLogging();
    }
    void TearDown() override {
        SetMonitors({});
        MC::shutdownGrabbetLogging();
        MC::GrabbetWindowManager::shutdownGrabbetWindowMgr();
        GrabbetScreen::TearDown();
    }
    void SetMonitors(const std::vector<Drawing::Monitor>& wanted) {
        painter->SetMonitors(wanted);
        MC::GrabbetWindowManager::refreshLists();
    }
    MC::GrabbetWindow* Find(const std::string& title) {
        std::list<MC::GrabbetWindow*> all;
        MC::GrabbetWindowManager::getWindowList(all);
        for (MC::GrabbetWindow* w : all)
            if (w->name == title) return w;
        return nullptr;
    }
};

} // namespace

TEST_F(GrabbetLists, ListWindowsByProgramOnTheDisplayHoldingMostOfThem) {
    SetMonitors({{"grabbet-left", 0, 0, 400, 480, true}, {"grabbet-right", 400, 0, 240, 480, false}});
    std::list<MC::GrabbetDisplay*> displays;
    MC::GrabbetWindowManager::getDisplayList(displays);
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays.front()->name, "grabbet-left");
    EXPECT_EQ(displays.back()->name, "grabbet-right");
    EXPECT_EQ(displays.back()->width, 240);
    EXPECT_EQ(MC::GrabbetWindowManager::getDisplay(2), nullptr);
    EXPECT_EQ(MC::displayIDFromIndex(-1), 0u);
    EXPECT_EQ(MC::displayIDFromIndex(2), 0u);
    EXPECT_EQ(MC::indexFromDisplayID(0), -1);
    EXPECT_EQ(MC::indexFromDisplayID(displays.back()->displayID), 1);

    Open(20, 30, 100, 50, kRed, "grabbet one");
    Open(450, 40, 60, 60, kGreen, "grabbet right");
    Open(300, 200, 200, 40, kBlue, "grabbet straddling");  // 100 on the left, 100 on the right
    Open(250, 300, 200, 40, kBlue, "grabbet mostly left"); // 150 left, 50 right
    Open(10, 400, 30, 30, kBlue, nullptr);                 // no title: not listed
    MC::GrabbetWindowManager::refreshLists();

    struct Case {
        const char* title;
        const char* display;
        float x, y;
    } cases[] = {
        {"grabbet one", "grabbet-left", 20, 30},
        {"grabbet right", "grabbet-right", 50, 40},
        {"grabbet straddling", "grabbet-left", 300, 200},
        {"grabbet mostly left", "grabbet-left", 250, 300},
    };
    for (const Case& c : cases) {
        MC::GrabbetWindow* w = Find(c.title);
        ASSERT_NE(w, nullptr) << c.title;
        EXPECT_EQ(w->display->name, c.display) << c.title;
        EXPECT_EQ(w->x, c.x) << c.title;
        EXPECT_EQ(w->y, c.y) << c.title;
        ASSERT_NE(w->application, nullptr);
        EXPECT_EQ(w->application->pid, int(getpid()));
    }
    std::list<MC::GrabbetWindow*> all;
    MC::GrabbetWindowManager::getWindowList(all);
    EXPECT_EQ(all.size(), 4u);
    // One program, its windows in the server's order.
    MC::GrabbetApplication* program = MC::GrabbetWindowManager::getApplication(int(getpid()));
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->windows.size(), 4u);
    EXPECT_EQ(program->windows.front()->name, "grabbet one");
    EXPECT_EQ(program->windows.back()->name, "grabbet mostly left");
    EXPECT_EQ(MC::GrabbetWindowManager::getWindow(12345), nullptr);
}

TEST_F(GrabbetLists, ASourceWhoseDisplayWentAwayMovesToTheDisplayNowAtItsPlace) {
    SetMonitors({{"grabbet-left", 0, 0, 320, 480, true}, {"grabbet-right", 320, 0, 320, 480, false}});
    MC::GrabbetSelectionDialog::Factory = [] {
        return static_cast<MC::GrabbetSelectionDialog*>(new FakeChooser);
    };
    auto manager = std::make_unique<MC::GrabbetManager>();
    MC::GrabbetSelectionDialog::Factory = nullptr;
    std::string id;
    ASSERT_NE(manager->addSource(id), nullptr);
    // Without a host's tables the device name is the untranslated key.
    EXPECT_EQ(id, manager->getDeviceName() + " 0");
    EXPECT_EQ(manager->getCaptureDisplayIndex(id), -1); // no display yet
    manager->setCaptureDisplayIndex(id, 1);
    const uint32_t right = MC::displayIDFromIndex(1);
    EXPECT_EQ(manager->info(id)->displayID, right);
    EXPECT_EQ(manager->getCaptureDisplayIndex(id), 1);
    EXPECT_EQ(manager->getSource(id)->getCaptureFrame(), zRect(0, 0, 319, 479));

    // Another display takes index 1: the source follows the index.
    SetMonitors({{"grabbet-left", 0, 0, 320, 480, true}, {"grabbet-other", 320, 0, 320, 480, false}});
    EXPECT_EQ(manager->getCaptureDisplayIndex(id), 1);
    EXPECT_EQ(manager->info(id)->displayID, MC::displayIDFromIndex(1));
    EXPECT_NE(manager->info(id)->displayID, right);
    // Only the main display is left: the source moves to it.
    SetMonitors({{"grabbet-left", 0, 0, 640, 480, true}});
    EXPECT_EQ(manager->getCaptureDisplayIndex(id), 0);
    EXPECT_EQ(manager->info(id)->displayID, MC::displayIDFromIndex(0));
    // An index that names no display changes nothing.
    manager->setCaptureDisplayIndex(id, 5);
    EXPECT_EQ(manager->info(id)->displayIndex, 0);

    // A game source keeps the window's rectangle whatever region it is given.
    const unsigned long game = Open(60, 70, 200, 100, kRed, "grabbet game");
    MC::GrabbetWindowManager::refreshLists();
    manager->setCaptureType(id, MC::kCaptureGame, nullptr);
    manager->setCaptureWindow(id, int(game));
    EXPECT_EQ(manager->getSource(id)->getCaptureFrame(), zRect(60, 70, 259, 169));
    EXPECT_EQ(manager->getSource(id)->captureWindow(), 0) << "a game source captures the screen";
    const zRect region(5, 5, 50, 50);
    manager->setCaptureMode(id, MC::kCaptureRegion, &region);
    EXPECT_EQ(manager->getCaptureMode(id), MC::kCaptureRegion);
    EXPECT_EQ(manager->getSource(id)->getCaptureFrame(), zRect(60, 70, 259, 169));

    // The chooser: while it is open the type stays; a cancel changes nothing and starts nothing.
    manager->promptWindowMonitorSelection(id.c_str(), 1, nullptr);
    EXPECT_FALSE(manager->isChooserOpen()) << "only the first button opens a chooser";
    manager->promptWindowMonitorSelection(id.c_str(), 0, nullptr);
    ASSERT_TRUE(manager->isChooserOpen());
    FakeChooser* chooser = FakeChooser::last;
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->preselected, int(game));
    manager->setCaptureType(id, MC::kCaptureMonitor, nullptr);
    EXPECT_EQ(chooser->alerts, 1);
    EXPECT_EQ(manager->getCaptureType(id), MC::kCaptureGame);
    chooser->Answer(MC::GrabbetSelectionDialog::kCancel, 0, nullptr);
    EXPECT_FALSE(manager->isChooserOpen());
    EXPECT_FALSE(manager->getSource(id)->isRunng());
    EXPECT_EQ(manager->getCaptureWindow(id), int(game));

    // OK on an inactive source applies the choice without starting it.
    const unsigned long other = Open(400, 300, 80, 60, kGreen, "grabbet other");
    MC::GrabbetWindowManager::refreshLists();
    manager->setActive(id, false);
    manager->promptWindowMonitorSelection(id.c_str(), 0, nullptr);
    chooser->Answer(MC::GrabbetSelectionDialog::kOK, int(other), nullptr);
    EXPECT_EQ(manager->getCaptureWindow(id), int(other));
    EXPECT_EQ(manager->getSource(id)->getCaptureFrame(), zRect(400, 300, 479, 359));
    EXPECT_FALSE(manager->getSource(id)->isRunng());
    // Deleting the manager with a chooser open reports a cancel.
    manager->promptWindowMonitorSelection(id.c_str(), 0, nullptr);
    EXPECT_TRUE(manager->isChooserOpen());
    manager.reset();
    EXPECT_EQ(FakeChooser::last, nullptr);
}

// Sources stop and start while others start: a change reporter that is being stopped must not take
// the next one's stop flag or wake-up pipe (it then never ended, and the stop waited for ever).
TEST_F(GrabbetLists, ChangeReportsSurviveSourcesStoppingWhileOthersStart) {
    struct Counter {
        std::atomic<int> reports{0};
        static void Report(void* client, const scRect*, int) { ++static_cast<Counter*>(client)->reports; }
    } first, second;
    // The screen keeps changing meanwhile, so that the reporter is busy when it is told to stop.
    const unsigned long busy = Open(100, 100, 200, 200, kRed, "grabbet busy");
    std::atomic<bool> drawing{true};
    std::thread draw([&] {
        for (int n = 0; drawing.load(); ++n)
            painter->Fill(busy, 0, 0, 200, 200, n % 2 ? kRed : kBlue);
    });
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(scWatchChanges(Counter::Report, &first), 0);
        std::thread stopping([&] { scUnwatchChanges(Counter::Report, &first); });
        ASSERT_EQ(scWatchChanges(Counter::Report, &second), 0);
        stopping.join();
        scUnwatchChanges(Counter::Report, &second);
    }
    drawing.store(false);
    draw.join();
    // The reporter still reports after all that.
    ASSERT_EQ(scWatchChanges(Counter::Report, &second), 0);
    const int before = second.reports.load();
    painter->Fill(Open(10, 10, 50, 50, kBlue, "grabbet changes"), 0, 0, 50, 50, kGreen);
    EXPECT_TRUE(WaitFor([&] { return second.reports.load() > before; }));
    scUnwatchChanges(Counter::Report, &second);
}

TEST_F(GrabbetLists, SoundBlocksAreCheckedBeforeTheyReachTheSources) {
    Logged log;
    MC::setLog(Logged::Log, &log, 400, 100);
    Received loud, quiet;
    auto manager = std::make_unique<MC::GrabbetManager>();
    std::string loudId, quietId;
    manager->addSource(loudId);
    manager->addSource(quietId);
    manager->registerAudioCallback(loudId, Received::Audio, &loud);
    manager->registerAudioCallback(quietId, Received::Audio, &quiet);
    manager->info(loudId)->captureAudio = true;
    MC::SystemAudioDriver* driver = manager->audioDriver();
    ASSERT_FALSE(driver->isRunning());

    // 48 kHz stereo float as the capture delivers it (its usual rate before it has started).
    std::vector<float> block(1024, 0.5f);
    struct Case {
        uint32_t bytes;
        bool delivered;
        const char* logged;
    } cases[] = {
        {1004, false,
         "System Audio Data Size is Malformed=1004 Packet Size=8"}, // whole samples, not whole frames
        {1152000, false, "System Audio Data Size is Too Large=1152000, a 3 second buffer=1152000"},
        {4096, true, nullptr},
    };
    std::vector<unsigned char> big(1152000);
    for (const Case& c : cases) {
        const int before = loud.soundBlocks;
        const size_t lines = log.lines.size();
        driver->ProcessAudioData(0, 0, c.bytes > 4096 ? static_cast<const void*>(big.data()) : block.data(),
                                 c.bytes);
        EXPECT_EQ(loud.soundBlocks - before, c.delivered ? 1 : 0) << c.bytes;
        if (c.logged) {
            ASSERT_EQ(log.lines.size(), lines + 1) << c.bytes;
            EXPECT_NE(log.lines.back().find(c.logged), std::string::npos) << log.lines.back();
        }
    }
    ASSERT_EQ(loud.sound.size(), 1u);
    ASSERT_EQ(quiet.sound.size(), 1u);
    // 512 frames at 48 kHz become at most about 470 at 44.1 kHz, 16-bit stereo (the rate converter
    // holds some back at first).
    EXPECT_GT(loud.sound[0].dataSize, 0);
    EXPECT_LE(loud.sound[0].dataSize, 472 * 4);
    EXPECT_EQ(loud.sound[0].dataSize % 4, 0);
    EXPECT_EQ(quiet.sound[0].dataSize, loud.sound[0].dataSize);
    EXPECT_TRUE(
        std::any_of(loud.soundData[0].begin(), loud.soundData[0].end(), [](unsigned char c) { return c; }));
    EXPECT_TRUE(std::all_of(quiet.soundData[0].begin(), quiet.soundData[0].end(),
                            [](unsigned char c) { return !c; }));

    // A converted block whose length is no whole frame reaches the host as silence, cut to frames.
    const size_t lines = log.lines.size();
    std::vector<unsigned char> odd(10, 0x55);
    manager->info(loudId)->ProcessAudioData(odd.data(), 10);
    ASSERT_EQ(loud.sound.size(), 2u);
    EXPECT_EQ(loud.sound[1].dataSize, 8);
    EXPECT_TRUE(
        std::all_of(loud.soundData[1].begin(), loud.soundData[1].end(), [](unsigned char c) { return !c; }));
    ASSERT_EQ(log.lines.size(), lines + 1);
    EXPECT_NE(log.lines.back().find("Converted Audio Data Size is Malformed=8 Packet Size=4"),
              std::string::npos);

    // A removed source hears nothing more.
    EXPECT_TRUE(manager->removeSource(quietId));
    EXPECT_FALSE(manager->removeSource(quietId));
    driver->ProcessAudioData(0, 0, block.data(), 4096);
    EXPECT_EQ(quiet.sound.size(), 1u);
    EXPECT_EQ(loud.sound.size(), 3u);
    MC::setLog(nullptr, nullptr, 0, 0);
}

TEST(GrabbetLog, EachCallSiteLogsItsFirstHundredThenOneInEveryThreeHundredAndTwo) {
    MC::initializeGrabbetLogging();
    Logged log;
    MC::setLog(Logged::Log, &log, 400, 100);
    for (int i = 0; i < 1000; ++i)
        GRABBET_LOG(3, "message %d\n", i);
    std::vector<int> marked;
    int plain = 0;
    for (const std::string& line : log.lines) {
        int n = -1;
        const size_t at = line.find("message ");
        ASSERT_NE(at, std::string::npos) << line;
        n = std::atoi(line.c_str() + at + 8);
        if (line.find(" x 300    ") != std::string::npos)
            marked.push_back(n);
        else
            ++plain;
        EXPECT_EQ(line.rfind("Grabbet_test.cpp:", 0), 0u) << line;
    }
    EXPECT_EQ(plain, 100);
    // Messages 402 and 704 (counting from 1).
    EXPECT_EQ(marked, (std::vector<int>{401, 703}));
    // Logging switched off: nothing, and no crash.
    MC::setLog(nullptr, nullptr, 0, 0);
    const size_t before = log.lines.size();
    GRABBET_LOG(3, "unheard\n");
    EXPECT_EQ(log.lines.size(), before);
    MC::shutdownGrabbetLogging();
    GRABBET_LOG(3, "after shutdown\n");

    // More than five seconds of silence start the count over.
    MC::LogCount count;
    count.created = 1000;
    struct Step {
        double at;
        int expected;
    } steps[] = {{1000.5, 0}, {1001, 1}, {1005.9, 2}, {1012, 0}, {1013, 1}, {1017.9, 2}};
    for (const Step& s : steps)
        EXPECT_EQ(count.logCount(s.at), s.expected) << s.at;
}

TEST(GrabbetAudioConverter, FloatFramesBecomeSixteenBitStereoAtTheTargetRate) {
    std::vector<float> stereo(1024, 0.5f); // 512 frames, 4096 bytes
    std::vector<float> mono(1000, -0.25f);
    struct Case {
        const char* what;
        const float* data;
        int bytes, rate, channels;
        int minimum, maximum; // output bytes
        int16_t first;        // sample in the middle of the output
    } cases[] = {
        {"same rate", stereo.data(), 4096, 44100, 2, 2048, 2048, 16384},
        {"48 kHz", stereo.data(), 4096, 48000, 2, 1700, 2048, 16384},
        {"mono to stereo", mono.data(), 4000, 44100, 1, 4000, 4000, -8192},
    };
    CSDK::AudioConverter converter;
    for (const Case& c : cases) {
        unsigned char* out = nullptr;
        int length = -1;
        ASSERT_TRUE(converter.convert(c.data, c.bytes, c.rate, c.channels, &out, &length)) << c.what;
        EXPECT_GE(length, c.minimum) << c.what;
        EXPECT_LE(length, c.maximum) << c.what;
        EXPECT_EQ(length % 4, 0) << c.what;
        const auto* samples = reinterpret_cast<const int16_t*>(out);
        const int middle = (length / 4 / 2) * 2;
        EXPECT_NEAR(samples[middle], c.first, 200) << c.what;
        EXPECT_EQ(samples[middle], samples[middle + 1]) << c.what << ": both channels";
        std::free(out);
    }
    // Refusals leave the output alone.
    unsigned char* out = nullptr;
    int length = 7;
    EXPECT_FALSE(converter.convert(nullptr, 4096, 44100, 2, &out, &length));
    EXPECT_FALSE(converter.convert(stereo.data(), 0, 44100, 2, &out, &length));
    EXPECT_FALSE(converter.convert(stereo.data(), 4096, 0, 2, &out, &length));
    EXPECT_FALSE(converter.convert(stereo.data(), 4096, 44100, 0, &out, &length));
    EXPECT_FALSE(converter.convert(stereo.data(), 4, 44100, 2, &out, &length)); // less than a frame
    EXPECT_FALSE(converter.convert(stereo.data(), 4096, 44100, 2, nullptr, &length));
    EXPECT_EQ(out, nullptr);

    // The sound capture uses it when told to.
    MC::SystemAudioDriver driver;
    driver.setUseKIV(false);
    struct Receiver : MC::SystemAudioReceiver {
        std::vector<int> lengths;
        void ProcessAudioData(void*, int length) override { lengths.push_back(length); }
    } receiver;
    driver.registerAudioReceiver(&receiver);
    driver.registerAudioReceiver(&receiver); // once only
    driver.ProcessAudioData(0, 0, stereo.data(), 4096);
    ASSERT_EQ(receiver.lengths.size(), 1u);
    EXPECT_GT(receiver.lengths[0], 1700);
    EXPECT_LE(receiver.lengths[0], 2048);
    driver.unregisterAudioReceiver(&receiver);
    driver.ProcessAudioData(0, 0, stereo.data(), 4096);
    EXPECT_EQ(receiver.lengths.size(), 1u);
}
