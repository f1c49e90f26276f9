// The companion receiver's snapshot client against a real Glimmerpost serving
// a private X server on loopback, and against a loopback server that answers
// badly on purpose (faults, replies cut short, wrong sizes).
#include "ruvurer_test_support.h"

#include "HalvaneProcess.h"
#include "cXMLRPC.h"
#include "moMediaIDs.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "mySystemClock.h"
#include "roPresenter.h"
#include "roPresenterRPCRenderer.h"
#include "roPresenterRenderers.h"
#include "roRenderManager.h"
#include "roRPC_Decoder.h"
#include "zBuffer.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr unsigned long kGreen = 0x00FF00, kBlue = 0x0000FF, kRed = 0xFF0000;

// A 'rgb ' video buffer of that size.
struct VideoBuffer {
    roBuffer2* buffer = new roBuffer2;
    VideoBuffer(int width, int height) {
        buffer->SetInt32(z4CC("type"), int(kMoVideo));
        buffer->SetInt32(kMoWidth, width);
        buffer->SetInt32(kMoHeight, height);
        buffer->SetInt32(kMoColourSpace, int(z4CC("rgb ")));
        buffer->SetInt32(kMoBytesPerRow, width * 4);
        buffer->AllocateStorage(width * 4 * height);
        std::memset(buffer->GetStorage(), 0, size_t(width) * 4 * size_t(height));
    }
    ~VideoBuffer() { buffer->Release(); }
    // The colour (0xRRGGBB) at screen point x, y of a bottom-up picture.
    unsigned long At(int x, int y) const {
        const int width = buffer->AsInt32(kMoWidth, 0), height = buffer->AsInt32(kMoHeight, 0);
        const unsigned char* p =
            buffer->GetStorage() + size_t(height - 1 - y) * size_t(width) * 4 + size_t(x) * 4;
        return (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0]; // native 0xAARRGGBB
    }
};

bool Near(unsigned long a, unsigned long b, int tolerance = 24) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

std::string Hex(unsigned long c) {
    char text[16];
    std::snprintf(text, sizeof text, "%06lx", c);
    return text;
}

// Draws windows of known colours on a display.
class Painter {
public:
    explicit Painter(const std::string& display) : fDisplay(XOpenDisplay(display.c_str())) {}
    ~Painter() {
        if (fDisplay) XCloseDisplay(fDisplay);
    }
    bool Ok() const { return fDisplay != nullptr; }
    Window Open(int x, int y, int w, int h, unsigned long rgb) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = rgb;
        Window win = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), x, y, unsigned(w), unsigned(h), 0,
                                   CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel, &attributes);
        XSelectInput(fDisplay, win, ExposureMask);
        XMapRaised(fDisplay, win);
        // Drawing before the first exposure would be cleared by it.
        XEvent event;
        XWindowEvent(fDisplay, win, ExposureMask, &event);
        Fill(win, 0, 0, w, h, rgb);
        return win;
    }
    void Fill(Window win, int x, int y, int w, int h, unsigned long rgb) {
        GC gc = XCreateGC(fDisplay, win, 0, nullptr);
        XSetForeground(fDisplay, gc, rgb);
        XFillRectangle(fDisplay, win, gc, x, y, unsigned(w), unsigned(h));
        XFreeGC(fDisplay, gc);
        XSync(fDisplay, False);
    }

private:
    Display* fDisplay;
};

// Glimmerpost on a display, on the port asked for (0: one it picks).
class Sender {
public:
    bool Start(const std::string& display, int port = 0) {
        int out[2];
        if (pipe(out) != 0) return false;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            const std::string p = std::to_string(port);
            execl(RUVURER_GLIMMERPOST, "Glimmerpost", "--port", p.c_str(), "--display", display.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[128] = {};
        const bool ok =
            in && fgets(line, sizeof line, in) && std::sscanf(line, "listening on port %d", &fPort) == 1;
        if (in) fclose(in);
        return ok;
    }
    void Stop() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        fPid = -1;
    }
    ~Sender() { Stop(); }
    int Port() const { return fPort; }

private:
    pid_t fPid = -1;
    int fPort = 0;
};

// One receiver: the client with its connection, decoder and response buffer.
struct Receiver {
    std::unique_ptr<roPresenterRPCRenderer> client;
    std::unique_ptr<cXMLRPC> rpc;
    std::unique_ptr<roRPC_Decoder> decoder{roRPC_Decoder::Factory()};
    zBuffer response;
    explicit Receiver(int port, const char* method = "SnapshotByDiffs", const char* host = "127.0.0.1") {
        const std::string url = "http://" + std::string(host) + ":" + std::to_string(port) + "/RPC2";
        client = std::make_unique<roPresenterRPCRenderer>(url.c_str(), 10, 30, method, 1);
        client->InitResources(0);
        client->convert_url_host_to_numeric();
        rpc = std::make_unique<cXMLRPC>(client->URL(), 3.0);
        decoder->InitializeOnThread();
    }
    int Tick(roBuffer2* video, int* width, int* height, long long* stamp = nullptr,
             roBuffer2* sound = nullptr) {
        long long ignored = 0;
        return client->RPC_Tick(rpc.get(), &response, decoder.get(), video, sound, width, height, 0, 0,
                                stamp ? stamp : &ignored, nullptr);
    }
};

class ParavelSnapshot : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sDisplay = new halvane_test::DisplayServer;
        halvane_test::DisplayServer::Options options;
        options.screen = "640x480x24";
        sError = sDisplay->Start(options);
    }
    static void TearDownTestSuite() {
        delete sDisplay;
        sDisplay = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(sError, "");
        ASSERT_TRUE(fSender.Start(sDisplay->Name())) << "Glimmerpost did not start";
    }

    // Ticks until the picture holds colour at x, y (the sender grabs on its own time).
    static bool TickUntil(Receiver& r, VideoBuffer& v, int x, int y, unsigned long colour) {
        for (int i = 0; i < 100; ++i) {
            int w = 0, h = 0;
            if (r.Tick(v.buffer, &w, &h) == 0 && Near(v.At(x, y), colour)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }

    static halvane_test::DisplayServer* sDisplay;
    static std::string sError;
    Sender fSender;
};
halvane_test::DisplayServer* ParavelSnapshot::sDisplay = nullptr;
std::string ParavelSnapshot::sError;

TEST_F(ParavelSnapshot, TheScreenAndItsChangesReachTheVideoBuffer) {
    Painter painter(sDisplay->Name());
    ASSERT_TRUE(painter.Ok());
    Window back = painter.Open(0, 0, 640, 480, kGreen);
    painter.Fill(back, 100, 50, 40, 30, kBlue); // screen 100,50 to 139,79

    Receiver r(fSender.Port(), "SnapshotByDiffs", "localhost");
    EXPECT_EQ(std::string(r.client->URL()).find("localhost"), std::string::npos)
        << "the host is resolved once";
    // Without a buffer of the right size the tick tells the size and asks for one.
    VideoBuffer small(16, 16);
    int w = 0, h = 0;
    ASSERT_EQ(r.Tick(small.buffer, &w, &h), -1);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);

    VideoBuffer v(640, 480);
    ASSERT_TRUE(TickUntil(r, v, 120, 60, kBlue)) << Hex(v.At(120, 60));
    EXPECT_TRUE(Near(v.At(10, 10), kGreen)) << Hex(v.At(10, 10));
    EXPECT_TRUE(Near(v.At(639, 479), kGreen)) << Hex(v.At(639, 479));
    EXPECT_TRUE(Near(v.At(94, 60), kGreen)) << Hex(v.At(94, 60));
    EXPECT_TRUE(Near(v.At(145, 84), kGreen)) << Hex(v.At(145, 84));
    EXPECT_GT(r.client->SequenceID(), 0);

    // A change travels as a tile; what did not change stays from earlier replies.
    painter.Fill(back, 400, 300, 32, 32, kRed); // screen 400,300 to 431,331
    ASSERT_TRUE(TickUntil(r, v, 415, 315, kRed)) << Hex(v.At(415, 315));
    EXPECT_TRUE(Near(v.At(120, 60), kBlue)) << Hex(v.At(120, 60));
    EXPECT_TRUE(Near(v.At(394, 315), kGreen)) << Hex(v.At(394, 315));
    EXPECT_TRUE(Near(v.At(10, 470), kGreen)) << Hex(v.At(10, 470));
    EXPECT_EQ(r.client->BackingCount(), 1u);
}

// A screen that stays still: the replies that came while the buffer had
// another size drew nothing, so the first call with the right buffer still
// gets the whole screen, however long the sender has had nothing new.
TEST_F(ParavelSnapshot, AStillScreenComesOnceTheBufferHasItsSize) {
    Painter painter(sDisplay->Name());
    ASSERT_TRUE(painter.Ok());
    Window back = painter.Open(0, 0, 640, 480, kBlue);
    painter.Fill(back, 200, 100, 40, 30, kRed); // screen 200,100 to 239,129
    Receiver r(fSender.Port());
    VideoBuffer small(16, 16);
    for (int i = 0; i < 20; ++i) {
        int w = 0, h = 0;
        ASSERT_EQ(r.Tick(small.buffer, &w, &h), -1);
        ASSERT_EQ(w, 640);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    VideoBuffer v(640, 480);
    int w = 0, h = 0;
    ASSERT_EQ(r.Tick(v.buffer, &w, &h), 0);
    EXPECT_TRUE(Near(v.At(220, 115), kRed)) << Hex(v.At(220, 115));
    EXPECT_TRUE(Near(v.At(10, 10), kBlue)) << Hex(v.At(10, 10));
}

TEST_F(ParavelSnapshot, TheSenderGoingAwayAndComingBack) {
    Painter painter(sDisplay->Name());
    ASSERT_TRUE(painter.Ok());
    Window back = painter.Open(0, 0, 640, 480, kBlue);
    Receiver r(fSender.Port());
    VideoBuffer v(640, 480);
    ASSERT_TRUE(TickUntil(r, v, 300, 200, kBlue));

    const int port = fSender.Port();
    fSender.Stop();
    // No answer: no picture, the sizes and the buffer left alone.
    int w = -5, h = -5;
    long long stamp = 77;
    EXPECT_EQ(r.Tick(v.buffer, &w, &h, &stamp), 0);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -5);
    EXPECT_EQ(stamp, 77);
    EXPECT_TRUE(Near(v.At(300, 200), kBlue));

    painter.Fill(back, 0, 0, 640, 480, kGreen);
    Sender again;
    ASSERT_TRUE(again.Start(sDisplay->Name(), port)) << "the port could not be taken again";
    ASSERT_TRUE(TickUntil(r, v, 300, 200, kGreen)) << "the next ticks reconnect";
    EXPECT_GT(r.client->Instance(), 0u);
}

// The colour at screen point x, y of a bottom-up 'rgb ' buffer.
unsigned long PixelAt(roBuffer2* b, int x, int y) {
    const int width = b->AsInt32(kMoWidth, 0), height = b->AsInt32(kMoHeight, 0);
    const int rowBytes = b->AsInt32(kMoBytesPerRow, width * 4);
    const unsigned char* p = b->GetStorage() + size_t(height - 1 - y) * size_t(rowBytes) + size_t(x) * 4;
    return (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0];
}

TEST_F(ParavelSnapshot, TheVideoRendererShowsTheSendersScreenThroughABufferGroup) {
    Painter painter(sDisplay->Name());
    ASSERT_TRUE(painter.Ok());
    Window back = painter.Open(0, 0, 640, 480, kGreen);
    painter.Fill(back, 200, 100, 40, 40, kRed); // screen 200,100 to 239,139

    RecordingMethods host;
    auto* group = new roBufferGroup2;
    auto* renderer = new roPresenterVideoRenderer(*group, &host, "source-1");
    std::vector<int> glass;
    renderer->SetGlassDimsListener([&](int w, int h) { glass.assign({w, h}); });
    roRenderManager manager;
    renderer->SetRenderManagerRef(&manager);

    // Before any address: a 320 × 240 frame of 0x80000000.
    roBuffer2* frame = nullptr;
    ASSERT_EQ(renderer->Cue(&frame, ro_renderer_params{1000}), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->AsInt32(kMoWidth, 0), 320);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(frame->GetStorage())[100], 0x80000000u);
    frame->Release();

    EXPECT_FALSE(renderer->CreateRPCRenderer("", "SnapshotByDiffs"));
    const std::string address = "127.0.0.1:" + std::to_string(fSender.Port());
    ASSERT_TRUE(renderer->CreateRPCRenderer(address.c_str(), "SnapshotByDiffs"));
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        frame = nullptr;
        ASSERT_EQ(renderer->Cue(&frame, ro_renderer_params{2000 + i}), 0) << "the cues switch decoding on";
        shown = frame->AsInt32(kMoWidth, 0) == 640 && Near(PixelAt(frame, 220, 120), kRed);
        if (shown) {
            EXPECT_TRUE(frame->BufferIsUpsideDown());
            EXPECT_EQ(frame->AsInt32(z4CC("moSQ"), 0), 640);
            EXPECT_EQ(frame->DirtiedTime(), 2000 + i);
            EXPECT_TRUE(Near(PixelAt(frame, 20, 20), kGreen)) << Hex(PixelAt(frame, 20, 20));
            EXPECT_TRUE(Near(PixelAt(frame, 220, 150), kGreen)) << Hex(PixelAt(frame, 220, 150));
        }
        frame->Release();
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(renderer->OutputWidth(), 640);
    EXPECT_EQ(glass, (std::vector<int>{640, 480})) << "the new size reaches the glass";
    {
        std::lock_guard<std::mutex> hold(host.lock);
        EXPECT_FALSE(host.calls.empty()) << "a thumbnail is asked for after the first frame";
    }

    // The sender goes away: the last picture stays on screen.
    fSender.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    frame = nullptr;
    ASSERT_EQ(renderer->Cue(&frame, ro_renderer_params{9000}), 0);
    EXPECT_TRUE(Near(PixelAt(frame, 220, 120), kRed));
    frame->Release();

    renderer->Shutdown();
    renderer->Release();
    group->Release();
}

// The render engine reads a picture's tags on its own threads while the next
// cues go on: a picture still held from an earlier cue keeps the render time
// it was handed out with, and the newest picture is handed to every cue.
TEST(ParavelPresenter, APictureStillHeldKeepsItsCueTimeWhileLaterCuesGoOn) {
    RecordingMethods host;
    auto* group = new roBufferGroup2;
    auto* renderer = new roPresenterVideoRenderer(*group, &host, "source-1");
    // Nobody listens there: no reply replaces the picture given below.
    ASSERT_TRUE(renderer->CreateRPCRenderer("127.0.0.1:1", "SnapshotByDiffs"));
    VideoBuffer picture(64, 48);
    for (int i = 0; i < 64 * 48; ++i)
        reinterpret_cast<uint32_t*>(picture.buffer->GetStorage())[i] = 0xFF000000u | uint32_t(i);
    picture.buffer->AddRef();
    renderer->SetBuffer(picture.buffer);

    roBuffer2* first = nullptr;
    roBuffer2* second = nullptr;
    ASSERT_EQ(renderer->Cue(&first, ro_renderer_params{1000}), 0);
    ASSERT_EQ(renderer->Cue(&second, ro_renderer_params{1001}), 0);
    EXPECT_EQ(first->DirtiedTime(), 1000) << "the second cue re-stamped the first cue's picture";
    EXPECT_EQ(second->DirtiedTime(), 1001);
    for (roBuffer2* frame : {first, second}) {
        EXPECT_EQ(frame->AsInt32(z4CC("moSQ"), 0), 64);
        EXPECT_EQ(frame->AsInt32(z4CC("moSH"), 0), 48);
        ASSERT_GE(frame->StorageSize(), 64 * 48 * 4);
        EXPECT_EQ(std::memcmp(frame->GetStorage(), picture.buffer->GetStorage(), 64 * 48 * 4), 0);
    }
    first->Release();
    second->Release();

    // A reader thread takes each cue's picture the way the render engine does.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<roBuffer2*, long long>> handed;
    bool done = false;
    int wrong = 0, read = 0;
    std::thread reader([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return done || !handed.empty(); });
            if (handed.empty()) return;
            const auto [frame, time] = handed.front();
            handed.pop_front();
            hold.unlock();
            if (frame->DirtiedTime() != time || frame->AsInt32(z4CC("moSQ"), 0) != 64 ||
                reinterpret_cast<const uint32_t*>(frame->GetStorage())[100] != (0xFF000000u | 100u))
                ++wrong;
            ++read;
            frame->Release();
            hold.lock();
        }
    });
    constexpr int kCues = 300;
    for (int i = 0; i < kCues; ++i) {
        roBuffer2* frame = nullptr;
        ASSERT_EQ(renderer->Cue(&frame, ro_renderer_params{2000 + i}), 0);
        std::lock_guard<std::mutex> hold(lock);
        handed.emplace_back(frame, 2000 + i);
        changed.notify_one();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        changed.notify_one();
    }
    reader.join();
    EXPECT_EQ(read, kCues);
    EXPECT_EQ(wrong, 0);

    renderer->Shutdown();
    renderer->Release();
    group->Release();
}

TEST(ParavelPresenter, MethodAndAddressChoices) {
    roPresenter p;
    EXPECT_STREQ(p.Method().Str(), "SnapshotByDiffsWithAudio");
    zRecord config;
    config.SetBool("use_audio", true);
    // A sender of version 1 is asked without sound, whatever the settings say.
    EXPECT_EQ(p.Open(config), -1) << "no address anywhere";
    EXPECT_TRUE(p.AddressMissing());
    EXPECT_FALSE(p.IsConnected());
    EXPECT_STREQ(p.Method().Str(), "SnapshotByDiffs");
    bool with = true, valid = false;
    EXPECT_TRUE(p.GetPresenterMethodWithAudio(&with, &valid));
    EXPECT_FALSE(with);

    p.SetProtocolVersion(2);
    config.SetBool("use_video", false);
    p.Open(config);
    EXPECT_STREQ(p.Method().Str(), "SnapshotByDiffs") << "use_video false leaves the method";
    config.SetBool("use_video", true);
    p.Open(config);
    EXPECT_STREQ(p.Method().Str(), "SnapshotByDiffsWithAudio");

    zRecord stored, given, out;
    stored.SetCString("name", "Desk");
    stored.SetCString("ip", "10.0.0.5");
    stored.SetCString("unique_id", "desk");
    p.SetConfiguration(stored);
    given.Copy(stored, true, true);
    EXPECT_TRUE(p.CheckConfigValidity(given, out));
    EXPECT_TRUE(out.AsBool("autoDiscovered", false));
    given.SetCString("ip", "10.0.0.9");
    EXPECT_FALSE(p.CheckConfigValidity(given, out));
    EXPECT_STREQ(out.AsCString("ip", ""), "10.0.0.5");
}

TEST_F(ParavelSnapshot, APresenterConnectsQueuesFramesAndRestartsItsClock) {
    Painter painter(sDisplay->Name());
    ASSERT_TRUE(painter.Ok());
    painter.Open(0, 0, 640, 480, kBlue);
    RecordingMethods host;
    auto* group = new roBufferGroup2;
    {
        roPresenter p;
        p.SetProtocolVersion(2);
        const std::string address = "127.0.0.1:" + std::to_string(fSender.Port());
        p.SetAddress(address.c_str());
        roPresenterVideoRenderer* video = p.CreateVideoRenderer(*group, &host, "desk");
        roPresenterAudioRenderer* audio = p.CreateAudioRenderer(*group);
        roPresenterAudioRenderer* again = p.CreateAudioRenderer(*group);
        EXPECT_EQ(again, audio) << "made once";
        again->Release();
        audio->Release();
        zRecord config;
        config.SetCString("ip", address.c_str());
        ASSERT_EQ(p.Open(config), 0);
        EXPECT_TRUE(p.IsConnected());
        mySystemClock* clock = p.CueingClock();
        ASSERT_NE(clock, nullptr);
        EXPECT_TRUE(clock->IsTicking());
        EXPECT_EQ(clock->GetIntTickRate(), 30);

        // Pictures with the sender's time stamps go into the render manager's queue.
        roBuffer2* frame = nullptr;
        ASSERT_EQ(video->Cue(&frame, ro_renderer_params{1}), 0);
        frame->Release();
        bool queued = false;
        for (int i = 0; i < 150 && !queued; ++i) {
            queued = p.RenderManager()->Calibrated() || p.RenderManager()->FrameCount() >= 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(queued);
        zRecord out;
        EXPECT_FALSE(p.CheckConfigValidity(config, out)) << "connected: always asks for a check";

        p.Close();
        EXPECT_FALSE(clock->IsTicking());
        ASSERT_EQ(p.Open(config), 0);
        EXPECT_EQ(p.CueingClock(), clock) << "the same clock runs again";
        EXPECT_TRUE(clock->IsTicking());
        video->Release();
    }
    group->Release();
}

// ---- a server that answers badly on purpose ----

// Serves each request on loopback with the next canned reply (headers and
// body as given), then closes the connection.
class CannedServer {
public:
    CannedServer() {
        fListen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fListen, 4);
        socklen_t length = sizeof address;
        getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] { Serve(); });
    }
    ~CannedServer() {
        fStop = true;
        shutdown(fListen, SHUT_RDWR);
        close(fListen);
        fThread.join();
    }
    void Push(std::string reply) {
        std::lock_guard<std::mutex> hold(fLock);
        fReplies.push_back(std::move(reply));
    }
    int Port() const { return fPort; }
    std::string LastRequest() {
        std::lock_guard<std::mutex> hold(fLock);
        return fLast;
    }

    static std::string HTTP(const std::string& type, const std::string& body, long length = -1) {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(length < 0 ? long(body.size()) : length) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void Serve() {
        while (!fStop) {
            const int c = accept(fListen, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buffer[4096];
            size_t need = std::string::npos;
            while (request.size() < need) {
                const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
                const size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    long body = 0;
                    const char* cl = strcasestr(request.c_str(), "Content-Length:");
                    if (cl) body = std::atol(cl + 15);
                    need = end + 4 + size_t(body);
                }
            }
            std::string reply;
            {
                std::lock_guard<std::mutex> hold(fLock);
                fLast = request;
                if (!fReplies.empty()) {
                    reply = fReplies.front();
                    fReplies.erase(fReplies.begin());
                }
            }
            if (!reply.empty()) send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    int fListen = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::thread fThread;
    std::mutex fLock;
    std::vector<std::string> fReplies;
    std::string fLast;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A JPEG of one colour written by ImageMagick.
std::string SolidJPEG(int w, int h, const char* colour) {
    char path[] = "/tmp/paravel_tile_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    const std::string file = std::string(path) + ".jpg";
    const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " 'xc:" + colour + "' -quality 95 " + file + " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::string data = status == 0 ? ReadFile(file) : std::string();
    unlink(path);
    unlink(file.c_str());
    return data;
}

const char kBoundary[] = "XbOuNdArYx";

struct Part {
    std::string headers;
    std::string data;
};

std::string Multipart(const std::string& xml, const std::vector<Part>& parts) {
    std::string body = std::string("--") + kBoundary + "\r\nContent-Type: text/xml\r\n\r\n" + xml + "\r\n";
    for (const Part& p : parts)
        body += std::string("--") + kBoundary + "\r\n" + p.headers + "\r\n\r\n" + p.data + "\r\n";
    body += std::string("--") + kBoundary + "--";
    return body;
}

std::string MultipartType() {
    return std::string("multipart/related;boundary=") + kBoundary;
}

class ParavelBadAnswers : public testing::Test {
protected:
    void SetUp() override {
        fRed = SolidJPEG(16, 16, "#FF0000");
        fBlue = SolidJPEG(16, 16, "#0000FF");
        ASSERT_FALSE(fRed.empty()) << "ImageMagick wrote no JPEG";
    }
    std::string fRed, fBlue;
    CannedServer fServer;
};

TEST_F(ParavelBadAnswers, TilesPatchThePictureAndStrayOnesAreSkipped) {
    Receiver r(fServer.Port());
    r.client->SetQuality(5);
    const std::string xml =
        R"(<response error="0" rect="0,0,63,47" next_sequence_id="9" timestamp="123456" )"
        R"(section_rect_1="16,16,31,31" section_rect_2="56,40,71,55" section_rect_3="0,0,15,15"/>)";
    fServer.Push(CannedServer::HTTP(MultipartType(), Multipart(xml, {{"Content-Type: image/jpg", fRed},
                                                                     {"Content-Type: image/jpg", fBlue},
                                                                     {"Content-Type: image/jpg", fBlue}})));
    VideoBuffer v(64, 48);
    int w = 0, h = 0;
    long long stamp = 0;
    ASSERT_EQ(r.Tick(v.buffer, &w, &h, &stamp), 0);
    EXPECT_NE(fServer.LastRequest().find("normal"), std::string::npos)
        << "an unknown quality asks for normal";
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(stamp, 123456);
    EXPECT_EQ(r.client->SequenceID(), 9);
    EXPECT_TRUE(Near(v.At(20, 20), kRed)) << Hex(v.At(20, 20));
    EXPECT_TRUE(Near(v.At(5, 5), kBlue)) << Hex(v.At(5, 5));
    // The tile reaching past the frame is not drawn at all.
    EXPECT_EQ(v.At(60, 44), 0u) << Hex(v.At(60, 44));
    EXPECT_EQ(v.At(40, 40), 0u);

    // A plain XML reply: no tiles, yet the stamp, size and sequence move on;
    // the backing picture still holds the earlier tiles.
    fServer.Push(CannedServer::HTTP("text/xml",
                                    R"(<response error="0" rect="0,0,63,47" next_sequence_id="11" )"
                                    R"(timestamp="999"/>)"));
    ASSERT_EQ(r.Tick(v.buffer, &w, &h, &stamp), 0);
    EXPECT_EQ(stamp, 999);
    EXPECT_EQ(r.client->SequenceID(), 11);
    EXPECT_NE(fServer.LastRequest().find("<int>9</int>"), std::string::npos) << fServer.LastRequest();
    EXPECT_TRUE(Near(v.At(20, 20), kRed));

    // Muted: the whole frame is mid grey.
    fServer.Push(CannedServer::HTTP("text/xml", R"(<response error="0" rect="0,0,63,47" muted="1"/>)"));
    ASSERT_EQ(r.Tick(v.buffer, &w, &h, &stamp), 0);
    for (int i = 0; i < 64 * 48 * 4; ++i)
        ASSERT_EQ(v.buffer->GetStorage()[i], 127) << i;
}

TEST_F(ParavelBadAnswers, FaultsCutRepliesAndWrongSizesGiveNoPicture) {
    const std::string good = R"(<response error="0" rect="0,0,63,47" section_rect_1="0,0,15,15"/>)";
    const std::string full = Multipart(good, {{"Content-Type: image/jpg", fRed}});
    struct Case {
        const char* what;
        std::string reply;
    } cases[] = {
        {"fault",
         CannedServer::HTTP("text/xml", "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                                        "<member><name>faultCode</name><value><int>-1</int></value>"
                                        "</member></struct></value></fault></methodResponse>")},
        {"error", CannedServer::HTTP("text/xml", R"(<response error="-5" rect="0,0,63,47"/>)")},
        {"cut short",
         CannedServer::HTTP(MultipartType(), full.substr(0, full.size() / 2), long(full.size()))},
        {"no closing boundary", CannedServer::HTTP(MultipartType(), full.substr(0, full.size() - 14))},
        {"not XML", CannedServer::HTTP("text/xml", "<<<garbage")},
        {"HTTP error", "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"nothing", "x"},
    };
    for (const Case& c : cases) {
        Receiver r(fServer.Port());
        fServer.Push(c.reply);
        VideoBuffer v(64, 48);
        int w = -5, h = -5;
        const int result = r.Tick(v.buffer, &w, &h);
        EXPECT_TRUE(result == 0 || result == -1) << c.what;
        EXPECT_EQ(v.At(5, 5), 0u) << c.what << ": no picture from a bad reply";
    }

    // A frame larger than the receiver takes: the size is told, nothing decoded.
    {
        Receiver r(fServer.Port());
        fServer.Push(CannedServer::HTTP(
            MultipartType(),
            Multipart(R"(<response error="0" rect="0,0,4999,47" section_rect_1="0,0,15,15"/>)",
                      {{"Content-Type: image/jpg", fRed}})));
        int w = 0, h = 0;
        EXPECT_EQ(r.Tick(nullptr, &w, &h), 0);
        EXPECT_EQ(w, 5000);
        EXPECT_EQ(r.client->BackingCount(), 0u);
    }
    // A tile whose JPEG is not the size its rectangle says stops decoding there.
    {
        Receiver r(fServer.Port());
        fServer.Push(CannedServer::HTTP(
            MultipartType(),
            Multipart(
                R"(<response error="0" rect="0,0,63,47" section_rect_1="0,0,31,31" section_rect_2="32,32,47,47"/>)",
                {{"Content-Type: image/jpg", fRed}, {"Content-Type: image/jpg", fBlue}})));
        VideoBuffer v(64, 48);
        int w = 0, h = 0;
        EXPECT_EQ(r.Tick(v.buffer, &w, &h), 0);
        EXPECT_EQ(v.At(5, 5), 0u);
        EXPECT_EQ(v.At(40, 40), 0u) << "tiles after a failed one are not decoded";
    }
}

TEST_F(ParavelBadAnswers, SoundPartsReachTheSoundBuffer) {
    Receiver r(fServer.Port(), "SnapshotByDiffsWithAudio");
    std::string pcm(400, '\0');
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i * 7);
    const std::string xml = R"(<response error="0" rect="0,0,63,47" timestamp="5" audiotimestamp="77" )"
                            R"(section_rect_1="0,0,15,15" section_channels_2="2" section_rate_2="44100"/>)";
    fServer.Push(CannedServer::HTTP(
        MultipartType(), Multipart(xml, {{"Content-Type: image/jpg", fRed},
                                         {"Content-Type: audio/raw\r\nAudio-Content-ID: <a>", pcm}})));
    roBuffer2* sound = new roBuffer2;
    sound->AllocateStorage(256); // smaller than the part: only what fits is copied
    VideoBuffer v(64, 48);
    int w = 0, h = 0;
    long long stamp = 0;
    ASSERT_EQ(r.Tick(v.buffer, &w, &h, &stamp, sound), 0);
    EXPECT_EQ(stamp, 77) << "the sound's stamp when sound came";
    EXPECT_EQ(sound->AsInt32("audioFrameSize", -1), 256);
    EXPECT_EQ(sound->AsInt32("audioChannels", 0), 2);
    EXPECT_EQ(sound->AsInt32("audioSampleRate", 0), 44100);
    EXPECT_EQ(std::memcmp(sound->GetStorage(), pcm.data(), 256), 0);
    EXPECT_TRUE(Near(v.At(5, 5), kRed));

    // A tick without sound leaves the size at 0.
    fServer.Push(CannedServer::HTTP("text/xml", R"(<response error="0" rect="0,0,63,47"/>)"));
    ASSERT_EQ(r.Tick(v.buffer, &w, &h, &stamp, sound), 0);
    EXPECT_EQ(sound->AsInt32("audioFrameSize", -1), 0);
    sound->Release();
}

TEST_F(ParavelBadAnswers, ThePointerIsFetchedOncePerSenderAndDrawnInside) {
    Receiver r(fServer.Port());
    const std::string red = SolidJPEG(64, 48, "#FF0000");
    auto snapshot = [&](const char* extra) {
        return CannedServer::HTTP(
            MultipartType(),
            Multipart(std::string(R"(<response error="0" rect="0,0,63,47" section_rect_1="0,0,63,47" )") +
                          extra + "/>",
                      {{"Content-Type: image/jpg", red}}));
    };
    // A 2 × 2 pointer, top row first: opaque blue over opaque green, BGRA bytes.
    auto pointer = [&](const std::string& space, const std::string& pixels) {
        return CannedServer::HTTP(
            MultipartType(),
            Multipart(R"(<response error="0" width="2" height="2" rowbytes="8" colorspace=")" + space +
                          R"("/>)",
                      {{"Content-Type: application/octet-stream", pixels}}));
    };
    const std::string blueOverGreen = std::string("\xff\x00\x00\xff\xff\x00\x00\xff", 8) +
                                      std::string("\x00\xff\x00\xff\x00\xff\x00\xff", 8);
    // A, R, G, B bytes of opaque green: read unturned they would be see-through.
    const std::string greenARGB = std::string("\xff\x00\xff\x00", 4) + std::string("\xff\x00\xff\x00", 4) +
                                  std::string("\xff\x00\xff\x00", 4) + std::string("\xff\x00\xff\x00", 4);
    const std::string bgra = std::to_string(z4CC("BGRA"));
    VideoBuffer v(64, 48);
    int w = 0, h = 0;

    fServer.Push(snapshot(R"(mouse_location="10,5" mouse_id="3" instance="7")"));
    fServer.Push(pointer(bgra, blueOverGreen));
    ASSERT_EQ(r.Tick(v.buffer, &w, &h), 0);
    EXPECT_NE(fServer.LastRequest().find("SnapshotMouse"), std::string::npos);
    EXPECT_TRUE(Near(v.At(10, 5), kBlue)) << Hex(v.At(10, 5));
    EXPECT_TRUE(Near(v.At(11, 5), kBlue)) << Hex(v.At(11, 5));
    EXPECT_TRUE(Near(v.At(10, 6), kGreen)) << Hex(v.At(10, 6));
    EXPECT_TRUE(Near(v.At(12, 5), kRed)) << Hex(v.At(12, 5));
    EXPECT_TRUE(Near(v.At(10, 7), kRed)) << Hex(v.At(10, 7));
    EXPECT_EQ(r.client->CursorCount(), 1u);

    // Same pointer, same sender: no second request; at the right edge it is not drawn.
    fServer.Push(snapshot(R"(mouse_location="63,20" mouse_id="3" instance="7")"));
    ASSERT_EQ(r.Tick(v.buffer, &w, &h), 0);
    EXPECT_EQ(fServer.LastRequest().find("SnapshotMouse"), std::string::npos);
    EXPECT_TRUE(Near(v.At(63, 20), kRed)) << Hex(v.At(63, 20));
    EXPECT_TRUE(Near(v.At(10, 5), kRed)) << "the picture carries no old pointer";

    // A new sender process: the pointer image is asked for again; its words
    // come in the other byte order and are turned round.
    fServer.Push(snapshot(R"(mouse_location="30,30" mouse_id="3" instance="8")"));
    fServer.Push(pointer(std::to_string(z4CC("ARGB")), greenARGB));
    ASSERT_EQ(r.Tick(v.buffer, &w, &h), 0);
    EXPECT_NE(fServer.LastRequest().find("SnapshotMouse"), std::string::npos);
    EXPECT_EQ(r.client->Instance(), 8u);
    EXPECT_EQ(r.client->CursorCount(), 1u);
    EXPECT_TRUE(Near(v.At(30, 30), kGreen)) << Hex(v.At(30, 30));
    EXPECT_TRUE(Near(v.At(31, 31), kGreen)) << Hex(v.At(31, 31));

    // A pointer reply without pixels or with zero sizes draws nothing.
    fServer.Push(snapshot(R"(mouse_location="20,20" mouse_id="4" instance="8")"));
    fServer.Push(
        CannedServer::HTTP("text/xml", R"(<response error="0" width="0" height="2" rowbytes="8"/>)"));
    ASSERT_EQ(r.Tick(v.buffer, &w, &h), 0);
    EXPECT_TRUE(Near(v.At(20, 20), kRed));
    EXPECT_EQ(r.client->CursorCount(), 1u);
}

TEST_F(ParavelBadAnswers, PointersWiderThanTheirRowsAreRefused) {
    Receiver r(fServer.Port());
    const std::string red = SolidJPEG(64, 48, "#FF0000");
    const std::string snapshot = CannedServer::HTTP(
        MultipartType(), Multipart(R"(<response error="0" rect="0,0,63,47" section_rect_1="0,0,63,47" )"
                                   R"(mouse_location="10,5" mouse_id="3" instance="7"/>)",
                                   {{"Content-Type: image/jpg", red}}));
    const struct {
        const char* name;
        const char* width; // of a one-row pointer with 4-byte rows
    } cases[] = {
        {"three pixels", "3"},
        {"four bytes a pixel past the largest int", "1073741825"},
    };
    for (const auto& c : cases) {
        VideoBuffer v(64, 48);
        int w = 0, h = 0;
        fServer.Push(snapshot);
        fServer.Push(CannedServer::HTTP(
            MultipartType(),
            Multipart(std::string(R"(<response error="0" height="1" rowbytes="4" width=")") + c.width +
                          R"(" colorspace=")" + std::to_string(z4CC("BGRA")) + R"("/>)",
                      {{"Content-Type: application/octet-stream", std::string(4, '\xff')}})));
        ASSERT_EQ(r.Tick(v.buffer, &w, &h), 0) << c.name;
        EXPECT_EQ(r.client->CursorCount(), 0u) << c.name;
        EXPECT_TRUE(Near(v.At(10, 5), kRed)) << c.name << " " << Hex(v.At(10, 5));
    }
}

} // namespace
