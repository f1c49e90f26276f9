#include "HalvaneProcess.h"
#include "graphics/grImage.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roDataFlow.h"
#include "roRPC_Renderer.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

template <class F> bool WaitFor(F&& condition, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A JPEG of one colour (0xRRGGBB).
std::string SolidJPEG(int width, int height, uint32_t rgb) {
    grImageRef image = grImageCreate(width, height);
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(image, &rowBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + size_t(y) * rowBytes)[x] = 0xFF000000u | rgb;
    std::string out;
    grImageEncode(image, grImageFileJPEG, &out);
    grImageRelease(image);
    return out;
}

std::string HTTPReply(const std::string& type, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: Keep-Alive\r\n\r\n" + body;
}

// The sender's reply: its fields as a response element, then the tiles.
std::string SnapshotReply(const std::string& attributes, const std::vector<std::string>& tiles) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<response " + attributes + "/>\n";
    if (tiles.empty()) return HTTPReply("text/xml", xml);
    const std::string mark = "tile_boundary_17";
    std::string body = "--" + mark + "\r\nContent-Type: text/xml\r\n\r\n" + xml + "\r\n";
    for (size_t i = 0; i < tiles.size(); ++i)
        body += "--" + mark + "\r\nContent-Type: image/jpg\r\nContent-ID: <tile" + std::to_string(i) +
                ">\r\n\r\n" + tiles[i] + "\r\n";
    body += "--" + mark + "--\r\n";
    return HTTPReply("multipart/related;boundary=" + mark, body);
}

const std::string kCheckReply = HTTPReply(
    "text/xml", "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value><string>1.0.5</string>"
                "</value></param></params></methodResponse>\n");

// A companion sender on loopback whose answers the test writes: each
// request's method name goes to the answer function, which gives the bytes
// to send ("" closes the connection, "hang" keeps it open unanswered).
class FakeSender {
public:
    using Answer = std::function<std::string(const std::string& method)>;
    explicit FakeSender(Answer answer) : fAnswer(std::move(answer)) {
        fListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
        listen(fListener, 16);
        fThread = std::thread([this] { accept_loop(); });
    }
    ~FakeSender() {
        fStop = true;
        shutdown(fListener, SHUT_RDWR);
        close(fListener);
        fThread.join();
        // Joined without the lock: a connection's thread takes it to note its request.
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> hold(fLock);
            connections.swap(fConnections);
        }
        for (std::thread& t : connections)
            t.join();
    }
    int Port() const { return fPort; }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/"; }
    int Requests(const std::string& method) {
        std::lock_guard<std::mutex> hold(fLock);
        int n = 0;
        for (const std::string& m : fMethods)
            n += m == method;
        return n;
    }
    // The body of the n-th request (from 0), empty when there was none.
    std::string Body(size_t n) {
        std::lock_guard<std::mutex> hold(fLock);
        return n < fBodies.size() ? fBodies[n] : std::string();
    }

private:
    void accept_loop() {
        while (!fStop) {
            const int connection = accept(fListener, nullptr, nullptr);
            if (connection < 0) return;
            std::lock_guard<std::mutex> hold(fLock);
            fConnections.emplace_back([this, connection] { serve(connection); });
        }
    }
    void serve(int connection) {
        timeval tick{0, 100000};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        std::string pending;
        while (!fStop) {
            char chunk[4096];
            const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n == 0) break;
            if (n < 0) continue;
            pending.append(chunk, size_t(n));
            const size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            size_t length = 0;
            if (const size_t at = pending.find("Content-Length: "); at != std::string::npos && at < end)
                length = std::stoul(pending.substr(at + 16));
            if (pending.size() < end + 4 + length) continue;
            const std::string body = pending.substr(end + 4, length);
            pending.erase(0, end + 4 + length);
            std::string method;
            if (const size_t a = body.find("<methodName>"), b = body.find("</methodName>");
                a != std::string::npos && b != std::string::npos)
                method = body.substr(a + 12, b - a - 12);
            {
                std::lock_guard<std::mutex> hold(fLock);
                fMethods.push_back(method);
                fBodies.push_back(body);
            }
            const std::string answer = fAnswer(method);
            if (answer == "hang") {
                while (!fStop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                break;
            }
            if (answer.empty()) break;
            if (send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) break;
        }
        close(connection);
    }

    Answer fAnswer;
    int fListener = -1;
    int fPort = 0;
    std::atomic<bool> fStop{false};
    std::thread fThread;
    std::mutex fLock;
    std::vector<std::thread> fConnections;
    std::vector<std::string> fMethods;
    std::vector<std::string> fBodies;
};

class FlowLog : public roDataFlowFunctor {
public:
    FlowLog() : roDataFlowFunctor(7) {}
    void DataFlowStateChanged(unsigned, unsigned state) override { fState = int(state); }
    void DataFlowAspectRatioChanged(float aspect) override { fAspect = aspect; }
    void DataFlowSetSquarePixelWidthHeight(int, int, float) override {}
    std::atomic<int> fState{-1};
    std::atomic<float> fAspect{0};
};

zRecord Description(const std::string& url, int fps = 50) {
    zRecord d;
    d.SetCString(z4CC("type"), "rpc");
    d.SetCString("url", url.c_str());
    d.SetInt32("fps", fps);
    return d;
}

class RPCRendererTest : public ::testing::Test {
protected:
    ~RPCRendererTest() override {
        for (roRenderer* r : made)
            r->Release();
        mold->Release();
        group->Release();
    }
    roRPC_Renderer* Make(const std::string& url, int fps = 50) {
        zRecord result, extra;
        bool handled = false;
        const size_t before = made.Count();
        EXPECT_EQ(mold->CreateRenderer(Description(url, fps), made, group, nullptr, result, &handled, &extra),
                  0);
        EXPECT_TRUE(handled);
        EXPECT_EQ(extra.AsInt32(z4CC("mvid"), 0), 1);
        if (made.Count() != before + 1) return nullptr;
        return static_cast<roRPC_Renderer*>(made.Last());
    }
    // The newest frame as the render thread takes it: its format and pixels.
    bool Take(roRPC_Renderer& r, moMediaRecord& format, std::vector<unsigned char>& pixels, int& rowBytes) {
        if (r.OutputFormat(format, 0) != 0 || !r.CanOutputFormat(format)) return false;
        roBuffer* buffer = nullptr;
        if (r.AllocateBuffer(*group, format, 1, 0, group->AllocateBufferID(), &buffer) != 0 || !buffer)
            return false;
        ro_render_plug plug;
        plug.buffer = buffer;
        plug.format = &format;
        ro_render_settings settings{};
        EXPECT_EQ(r.Cue(&plug, 1, settings), 0);
        rowBytes = buffer->BytesPerRow();
        const unsigned char* data = buffer->LockForReading();
        pixels.assign(data, data + size_t(rowBytes) * size_t(format.Height()));
        buffer->UnlockForReading();
        EXPECT_TRUE(buffer->m_upsideDown) << "frames are stored top row first";
        return true;
    }

    roBufferGroup* group = new roBufferGroup;
    roXIFactoryMold* mold = roRPC_Renderer::FactoryMaker();
    zList<roRenderer*> made;
};

uint32_t Pixel(const std::vector<unsigned char>& p, int rowBytes, int x, int row) {
    uint32_t v;
    std::memcpy(&v, p.data() + size_t(row) * rowBytes + size_t(x) * 4, 4);
    return v & 0xFFFFFFu;
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
    return true;
}

TEST_F(RPCRendererTest, TilesLandWhereTheSenderPutsThemAndChangesPatchTheHeldPicture) {
    const std::string red = SolidJPEG(64, 32, 0xFF0000), blue = SolidJPEG(64, 32, 0x0000FF);
    const std::string green = SolidJPEG(16, 16, 0x00FF00);
    std::atomic<int> calls{0};
    FakeSender sender([&](const std::string& method) -> std::string {
        if (method == "CheckConnection") return kCheckReply;
        if (method != "SnapshotByDiffs") return "";
        // First the whole screen (bottom half red, top half blue: y runs
        // upward), then one green tile, then nothing new.
        const int n = calls++;
        if (n == 0)
            return SnapshotReply(
                "error=\"0\" rect=\"0,0,63,63\" next_sequence_id=\"5\" section_rect_1=\"0,0,63,31\" "
                "section_rect_2=\"0,32,63,63\" instance=\"9\"",
                {red, blue});
        if (n == 1)
            return SnapshotReply(
                "error=\"0\" rect=\"0,0,63,63\" next_sequence_id=\"6\" section_rect_1=\"0,48,15,63\"",
                {green});
        return SnapshotReply("error=\"0\" rect=\"0,0,63,63\" next_sequence_id=\"7\"", {});
    });
    FlowLog* flow = new FlowLog;
    roRPC_Renderer* r = Make(sender.URL());
    ASSERT_NE(r, nullptr);
    r->InstallDataFlowFunctor(flow);
    EXPECT_EQ(flow->fState, 1) << "the connection check answered";
    EXPECT_EQ(r->ClassID(), int(z4CC("Rrpc")));

    moMediaRecord before, placeholder;
    ASSERT_EQ(r->OutputFormat(before, 0), 0);
    static_cast<roRPC_RendererFactoryMaker*>(mold)->PendingData(placeholder, nullptr);
    if (placeholder.Width() == 0) {
        EXPECT_EQ(before.Width(), 1) << "no placeholder: one pixel until the first frame";
        EXPECT_EQ(uint32_t(before.ColourSpace()), uint32_t(z4CC("yuv2")));
    }

    r->Wake();
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 3; })) << "the renderer kept asking";
    ASSERT_TRUE(r->HasFrame());
    EXPECT_EQ(flow->fState, 0);
    EXPECT_FLOAT_EQ(flow->fAspect, 1.0f);
    // Request 0 is the connection check; each later one carries the id the previous reply gave.
    EXPECT_NE(sender.Body(1).find("<int>0</int>"), std::string::npos) << sender.Body(1);
    EXPECT_NE(sender.Body(2).find("<int>5</int>"), std::string::npos) << sender.Body(2);
    EXPECT_NE(sender.Body(3).find("<int>6</int>"), std::string::npos) << sender.Body(3);
    EXPECT_NE(sender.Body(2).find("normal"), std::string::npos) << "quality 1 asks for normal pictures";

    moMediaRecord format;
    std::vector<unsigned char> pixels;
    int rowBytes = 0;
    ASSERT_TRUE(Take(*r, format, pixels, rowBytes));
    EXPECT_EQ(format.Width(), 64);
    EXPECT_EQ(format.Height(), 64);
    EXPECT_EQ(uint32_t(format.ColourSpace()), uint32_t(z4CC("rgb ")));
    // Memory rows from the top of the sender's screen.
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 40, 2), 0x0000FF)) << std::hex << Pixel(pixels, rowBytes, 40, 2);
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 40, 60), 0xFF0000))
        << std::hex << Pixel(pixels, rowBytes, 40, 60);
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 4, 4), 0x00FF00)) << "the changed tile at the top left";
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 20, 4), 0x0000FF)) << "the rest of the held picture stays";
    r->Sleep();
}

// The cursor shape is asked for once per mouse id; a sender that reports a new
// instance has new ids, so the shapes held are dropped. An instance of 0 says nothing.
TEST_F(RPCRendererTest, ANewSenderInstanceDropsTheHeldCursorShapes) {
    const std::string grey = SolidJPEG(64, 64, 0x808080);
    const char* const instances[] = {"9", "9", "0", "10", "10"};
    std::atomic<int> calls{0};
    FakeSender sender([&](const std::string& method) -> std::string {
        if (method == "CheckConnection") return kCheckReply;
        if (method == "SnapshotMouse")
            return SnapshotReply("error=\"0\" width=\"2\" height=\"2\" rowbytes=\"8\" colorspace=\"0\"",
                                 {std::string(16, '\xff')});
        if (method != "SnapshotByDiffs") return "";
        const int n = calls++;
        const std::string instance = instances[std::min(n, 4)];
        return SnapshotReply("error=\"0\" rect=\"0,0,63,63\" next_sequence_id=\"" + std::to_string(n + 1) +
                                 "\" section_rect_1=\"0,0,63,63\" mouse_location=\"20,20\" mouse_id=\"3\" "
                                 "instance=\"" +
                                 instance + "\"",
                             {grey});
    });
    roRPC_Renderer* r = Make(sender.URL());
    ASSERT_NE(r, nullptr);
    r->Wake();
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
    EXPECT_EQ(sender.Requests("SnapshotMouse"), 1) << "one shape for the first instance and id";
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 5; }));
    EXPECT_EQ(sender.Requests("SnapshotMouse"), 2) << "asked again after the new instance, once";
    r->Sleep();
}

TEST_F(RPCRendererTest, AMutedSenderGivesFlatGreyAndAddressesDifferingInCaseShareARenderer) {
    const std::string red = SolidJPEG(32, 32, 0xFF0000);
    FakeSender sender([&](const std::string& method) -> std::string {
        if (method == "CheckConnection") return kCheckReply;
        return SnapshotReply("error=\"0\" rect=\"0,0,31,31\" muted=\"1\" section_rect_1=\"0,0,31,31\"",
                             {red});
    });
    roRPC_Renderer* r = Make(sender.URL());
    ASSERT_NE(r, nullptr);
    std::string upper = sender.URL();
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Make(upper), r) << "one renderer per sender";

    r->Wake();
    ASSERT_TRUE(WaitFor([&] { return r->HasFrame(); }));
    moMediaRecord format;
    std::vector<unsigned char> pixels;
    int rowBytes = 0;
    ASSERT_TRUE(Take(*r, format, pixels, rowBytes));
    for (int row = 0; row < format.Height(); ++row)
        for (int x = 0; x < format.Width() * 4; ++x)
            ASSERT_EQ(pixels[size_t(row) * rowBytes + x], 127) << row << "," << x;
    r->Sleep();
}

TEST_F(RPCRendererTest, TwoCreationsForOneSenderAtOnceShareOneRenderer) {
    // The sender answers the connection checks only once both creations are checking, so
    // both are being made at the same time.
    FakeSender* self = nullptr;
    FakeSender sender([&](const std::string& method) -> std::string {
        if (method != "CheckConnection") return "hang";
        WaitFor([&] { return self->Requests("CheckConnection") >= 2; }, 60);
        return kCheckReply;
    });
    self = &sender;
    roRenderer* made[2] = {};
    std::thread second([&] {
        zList<roRenderer*> out;
        zRecord result, extra;
        bool handled = false;
        if (mold->CreateRenderer(Description(sender.URL()), out, group, nullptr, result, &handled, &extra) ==
                0 &&
            out.Count() == 1)
            made[1] = out.Last();
    });
    made[0] = Make(sender.URL());
    second.join();
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    EXPECT_EQ(made[0], made[1]) << "one renderer per sender";
    EXPECT_EQ(sender.Requests("CheckConnection"), 2);
    mold->InitDescriptions();
    zRecord description;
    int described = 0;
    while (mold->GetNextDescription(description) == 0)
        ++described;
    EXPECT_EQ(described, 1);
    made[1]->Release();
}

TEST_F(RPCRendererTest, ARendererBeingReleasedIsNeverHandedOut) {
    FakeSender sender([&](const std::string& method) -> std::string {
        return method == "CheckConnection" ? kCheckReply : "hang";
    });
    // Each thread takes the sender's renderer and lets it go again, so the last release of one
    // meets the other's creation over and over; a renderer handed out while it is being deleted
    // is freed under its taker.
    std::atomic<int> failures{0};
    auto churn = [&] {
        for (int i = 0; i < 150; ++i) {
            zList<roRenderer*> out;
            zRecord result, extra;
            bool handled = false;
            if (mold->CreateRenderer(Description(sender.URL()), out, group, nullptr, result, &handled,
                                     &extra) != 0 ||
                out.Count() != 1) {
                ++failures;
                continue;
            }
            auto* renderer = static_cast<roRPC_Renderer*>(out.Last());
            if (renderer->RefCount() < 1 || renderer->URL() != zString(sender.URL().c_str())) ++failures;
            renderer->Release();
        }
    };
    std::thread other(churn);
    churn();
    other.join();
    EXPECT_EQ(failures.load(), 0);
    mold->InitDescriptions();
    zRecord description;
    EXPECT_NE(mold->GetNextDescription(description), 0) << "every renderer went with its last reference";
}

TEST_F(RPCRendererTest, APlaceholderShowsUntilTheFirstFrame) {
    void* iface = nullptr;
    ASSERT_EQ(mold->QueryInterface("roXIRPC_Factory", &iface), 0);
    std::vector<uint32_t> image(8 * 4, 0xFF336699u);
    static_cast<roXIPendingData*>(iface)->SetPendingDataImage(image.data(), 8, 4, 32);
    static_cast<roXIPendingData*>(iface)->Release();
    // The sender never answers: the placeholder is what there is.
    FakeSender sender([](const std::string&) -> std::string { return "hang"; });
    roRPC_Renderer* r = Make(sender.URL());
    ASSERT_NE(r, nullptr);
    r->Wake();
    moMediaRecord format;
    ASSERT_EQ(r->OutputFormat(format, 0), 0);
    EXPECT_EQ(format.Width(), 8);
    EXPECT_EQ(format.Height(), 4);
    roBuffer* buffer = nullptr;
    ASSERT_EQ(r->AllocateBuffer(*group, format, 1, 0, group->AllocateBufferID(), &buffer), 0);
    ASSERT_NE(buffer, nullptr);
    uint32_t first;
    std::memcpy(&first, buffer->LockForReading(), 4);
    buffer->UnlockForReading();
    EXPECT_EQ(first, 0xFF336699u);
    EXPECT_FALSE(r->HasFrame());
    r->Sleep();
}

// Senders that misbehave: the source goes offline, nothing is delivered,
// and the render side keeps answering at once.
struct BadSender {
    const char* name;
    std::function<std::string(int call)> answer;
};

TEST_F(RPCRendererTest, BrokenSendersLeaveTheSourceOfflineWithoutHoldingUpTheRenderThread) {
    const std::string tile = SolidJPEG(32, 32, 0xFF0000);
    const std::string good =
        SnapshotReply("error=\"0\" rect=\"0,0,31,31\" section_rect_1=\"0,0,31,31\"", {tile});
    const std::vector<BadSender> cases = {
        {"garbage",
         [](int) {
             return std::string("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n\x01\x02<<>&\xff\x00z", 48);
         }},
        {"not http", [](int) { return std::string(5000, '\x7f'); }},
        {"cut mid-frame", [good](int) { return good.substr(0, good.size() / 2); }},
        {"never answers", [](int) { return std::string("hang"); }},
        {"sender error", [](int) { return SnapshotReply("error=\"-50\" rect=\"0,0,31,31\"", {}); }},
        {"no error field", [](int) { return SnapshotReply("rect=\"0,0,31,31\"", {}); }},
        {"too narrow", [](int) { return SnapshotReply("error=\"0\" rect=\"0,0,0,31\"", {}); }},
        {"huge rectangle",
         [tile](int) {
             return SnapshotReply(
                 "error=\"0\" rect=\"0,0,2000000000,2000000000\" section_rect_1=\"0,0,31,31\"", {tile});
         }},
        {"parts outside the body",
         [](int) {
             return HTTPReply("multipart/related;boundary=zz",
                              "--zz\r\nContent-Type: text/xml\r\n\r\n<response error=\"0\" "
                              "rect=\"0,0,31,31\"/>\r\n--zz\r\n"
                              "Content-Type: image/jpg\r\n\r\nnot a jpeg at all");
         }},
        {"flood",
         [](int) {
             return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2000000000\r\n\r\n" +
                    std::string(4 << 20, '<');
         }},
    };
    for (const BadSender& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> snapshots{0};
        FakeSender sender([&](const std::string& method) -> std::string {
            if (method == "CheckConnection") return kCheckReply;
            return c.answer(snapshots++);
        });
        zList<roRenderer*> own;
        zRecord result;
        bool handled = false;
        ASSERT_EQ(mold->CreateRenderer(Description(sender.URL(), 30), own, group, nullptr, result, &handled,
                                       nullptr),
                  0);
        auto* r = static_cast<roRPC_Renderer*>(own.First());
        FlowLog* flow = new FlowLog;
        r->InstallDataFlowFunctor(flow);
        r->Wake();
        // Offline after a failed request, or still asking after a frame that
        // could not be used; the answers the render thread gets stay prompt.
        ASSERT_TRUE(WaitFor([&] { return flow->fState == 2 || snapshots >= 3; }, 60));
        EXPECT_FALSE(r->HasFrame());
        moMediaRecord format;
        EXPECT_EQ(r->OutputFormat(format, 0), 0);
        roBuffer* buffer = nullptr;
        // Nothing, or the placeholder when the application gave one.
        const int got = r->AllocateBuffer(*group, format, 1, 0, group->AllocateBufferID(), &buffer);
        EXPECT_TRUE(got == -2001 || (got == 0 && buffer && buffer->Width() == format.Width())) << got;
        r->Sleep();
        r->Release();
    }
}

} // namespace

// ---- against the companion program itself

namespace {

// The real sender on a display of its own showing a known picture: a cyan
// top half with a magenta square at its left, a magenta bottom half.
TEST_F(RPCRendererTest, TheCompanionProgramsScreenArrivesTheRightWayUp) {
    char folder[] = "/tmp/tisk_rpc_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    halvane_test::DisplayServer display;
    halvane_test::DisplayServer::Options options;
    options.screen = "640x360x24";
    ASSERT_EQ(display.Start(options), "");
    // A bitmap as large as the screen: set bits take the foreground colour.
    {
        std::ofstream xbm(dir + "/pattern.xbm");
        xbm << "#define p_width 640\n#define p_height 360\nstatic unsigned char p_bits[] = {\n";
        for (int y = 0; y < 360; ++y)
            for (int byte = 0; byte < 80; ++byte) {
                unsigned bits = 0;
                for (int b = 0; b < 8; ++b) {
                    const int x = byte * 8 + b;
                    if (y < 180 && !(x < 80 && y < 80)) bits |= 1u << b;
                }
                xbm << "0x" << std::hex << bits << std::dec << ",";
            }
        xbm << "};\n";
    }
    const int port = halvane_test::FreeLoopbackPort();
    pid_t sender = halvane_test::SpawnQuiet(
        {TISK_GLIMMERPOST, "--port", std::to_string(port), "--display", display.Name(), "--no-audio"},
        {{{"HOME", dir}, {"XDG_CONFIG_HOME", dir + "/config"}}});
    ASSERT_GT(sender, 0);
    ASSERT_TRUE(WaitFor([&] { return halvane_test::CanConnectLoopback(port); }, 60))
        << "the companion program did not listen on port " << port;

    // Painted once the sender holds its connection: the display server forgets
    // the root's picture when its last client leaves.
    int status = -1;
    halvane_test::OutputOf("DISPLAY=" + display.Name() +
                               " timeout 60 xsetroot -fg '#00ffff' -bg '#ff00ff' -bitmap '" + dir +
                               "/pattern.xbm' 2>&1",
                           &status);
    ASSERT_EQ(status, 0) << "xsetroot could not paint the root window";

    FlowLog* flow = new FlowLog;
    roRPC_Renderer* r = Make("http://127.0.0.1:" + std::to_string(port), 10);
    ASSERT_NE(r, nullptr);
    r->InstallDataFlowFunctor(flow);
    EXPECT_EQ(flow->fState, 1) << "the companion answered its connection check";
    r->Wake();
    moMediaRecord format;
    std::vector<unsigned char> pixels;
    int rowBytes = 0;
    // Frames until one shows the painted screen (the corner is the same in every flip).
    ASSERT_TRUE(WaitFor(
        [&] {
            return r->HasFrame() && Take(*r, format, pixels, rowBytes) && format.Width() == 640 &&
                   Near(Pixel(pixels, rowBytes, 620, 340), 0xFF00FF);
        },
        60))
        << "no frame of the painted screen from the companion; " << std::hex
        << Pixel(pixels, rowBytes, 620, 340);
    ASSERT_EQ(format.Width(), 640);
    ASSERT_EQ(format.Height(), 360);
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 20, 20), 0xFF00FF))
        << std::hex << Pixel(pixels, rowBytes, 20, 20);
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 600, 20), 0x00FFFF))
        << std::hex << Pixel(pixels, rowBytes, 600, 20);
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 20, 340), 0xFF00FF))
        << std::hex << Pixel(pixels, rowBytes, 20, 340);
    EXPECT_TRUE(Near(Pixel(pixels, rowBytes, 600, 340), 0xFF00FF))
        << std::hex << Pixel(pixels, rowBytes, 600, 340);
    EXPECT_EQ(flow->fState, 0);
    r->Sleep();

    halvane_test::StopChild(sender, 10000);
    display.Stop();
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
