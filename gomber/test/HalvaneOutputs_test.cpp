// The real program driven as a producer drives it, on a private display
// server with a window manager: Start Recording and Start Broadcasting open
// Output Settings when nothing is set up; the destination, the file, the
// server address and the stream name are chosen and typed there; then the
// same buttons start and stop the outputs. The file and the stream that
// nginx (with its RTMP module, on loopback) receives are checked with
// ffprobe. Clicks land at fixed offsets from the windows' corners: the
// output controls sit at the bottom left of the document window and the
// Output Settings layout is fixed by its description.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kAppContents = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool can_connect(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// nginx with the RTMP module on a free loopback port, recording every
// published stream into its folder.
class RtmpServer {
public:
    explicit RtmpServer(const fs::path& folder) : fDir(folder) {
        fs::create_directories(fDir / "rec");
        for (int attempt = 0; attempt < 5 && fPid <= 0; ++attempt) {
            fPort = free_port();
            std::ofstream conf(fDir / "nginx.conf");
            conf << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                 << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                 << "error_log " << (fDir / "error.log").string() << " info;\npid "
                 << (fDir / "nginx.pid").string() << ";\nevents { worker_connections 64; }\n"
                 << "rtmp { server { listen 127.0.0.1:" << fPort << "; chunk_size 4096;\n"
                 << "  application live { live on; record all; record_path " << (fDir / "rec").string()
                 << "; record_unique off; } } }\n";
            conf.close();
            const pid_t child = halvane_test::SpawnQuiet({"/usr/sbin/nginx", "-p", fDir.string(), "-e",
                                                          (fDir / "error.log").string(), "-c",
                                                          (fDir / "nginx.conf").string()},
                                                         {{}, SIGKILL});
            for (int i = 0; i < 400 && child > 0; ++i) {
                if (can_connect(fPort)) {
                    fPid = child;
                    break;
                }
                if (waitpid(child, nullptr, WNOHANG) == child) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (fPid <= 0 && child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    }
    ~RtmpServer() { Quit(); }
    bool Running() const { return fPid > 0; }
    // Stops nginx the orderly way, so that its recordings are closed.
    void Quit() {
        if (fPid <= 0) return;
        kill(fPid, SIGQUIT);
        for (int i = 0; i < 400 && waitpid(fPid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        halvane_test::StopChild(fPid, 1);
    }
    std::string URL() const { return "rtmp://127.0.0.1:" + std::to_string(fPort) + "/live"; }
    fs::path Recording(const std::string& stream) const { return fDir / "rec" / (stream + ".flv"); }
    std::string Log() const { return read_text(fDir / "error.log"); }

private:
    fs::path fDir;
    int fPort = 0;
    pid_t fPid = -1;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class HalvaneOutputsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null && "
                              "command -v ffprobe >/dev/null && test -x /usr/sbin/nginx"),
                  0)
            << "xdotool, ImageMagick, ffprobe and nginx with its RTMP module are needed";
        ASSERT_EQ(sServer.Start({"1280x900x24", true}), "");
        sDisplay = sServer.Name();
    }
    static void TearDownTestSuite() {
        sServer.Stop();
        sDisplay.clear();
    }
    static std::string Capture(const std::string& command) { return halvane_test::OutputOf(command); }
    static std::string Display() { return "DISPLAY=" + sDisplay + " "; }

    void SetUp() override {
        ASSERT_FALSE(sDisplay.empty());
        ASSERT_TRUE(fs::exists(kAppContents / "Linux" / "Halvane")) << "the program is not built";
        char tmpl[] = "/tmp/halvane_outputs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "home" / "Movies");
    }
    void TearDown() override {
        halvane_test::StopChild(fPid, 5000);
        if (const char* keep = std::getenv("HALVANE_KEEP_SHOTS"))
            for (const auto& entry : fs::directory_iterator(fDir))
                if (entry.path().extension() == ".png")
                    fs::copy_file(entry.path(), fs::path(keep) / entry.path().filename(),
                                  fs::copy_options::overwrite_existing);
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }
    fs::path Trace() const { return fDir / "trace.txt"; }

    // Starts the program and waits for its document window.
    void StartProgram() {
        const std::string trace = Trace().string().substr(std::string("/tmp/").size());
        fPid = halvane_test::SpawnQuiet({(kAppContents / "Linux" / "Halvane").string()},
                                        {{{"DISPLAY", sDisplay},
                                          {"QT_QPA_PLATFORM", "xcb"},
                                          {"HOME", (fDir / "home").string()},
                                          {"XDG_CONFIG_HOME", (fDir / "config").string()},
                                          {"XDG_DATA_HOME", (fDir / "data").string()},
                                          {"XDG_RUNTIME_DIR", fDir.string()},
                                          {"HALVANE_TRACE_LOG_NAME", trace}},
                                         SIGKILL});
        ASSERT_GT(fPid, 0);
        fMain = WaitForWindow("Untitled 1");
        ASSERT_FALSE(fMain.empty()) << read_text(Trace());
    }
    // The id of the visible window of that title, waiting up to a minute.
    std::string WaitForWindow(const std::string& title) {
        return trim(Capture(Display() + "timeout 60 xdotool search --sync --onlyvisible --name '^" + title +
                            "$' 2>/dev/null | head -1"));
    }
    bool WindowGone(const std::string& title) {
        for (int i = 0; i < 600; ++i) {
            if (trim(Capture(Display() + "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"))
                    .empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    Geometry GeometryOf(const std::string& window) {
        Geometry g;
        std::istringstream in(Capture(Display() + "xdotool getwindowgeometry --shell " + window));
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }
    // A click at a point of the window; negative offsets count from the right or bottom edge.
    void Click(const std::string& window, int x, int y) {
        const Geometry g = GeometryOf(window);
        const int px = x < 0 ? g.width + x : x, py = y < 0 ? g.height + y : y;
        ASSERT_EQ(std::system((Display() + "xdotool windowactivate --sync " + window +
                               " mousemove --sync --window " + window + " " + std::to_string(px) + " " +
                               std::to_string(py) + " click 1")
                                  .c_str()),
                  0);
    }
    void Keys(const std::string& window, const std::string& keys) {
        ASSERT_EQ(
            std::system(
                (Display() + "xdotool windowactivate --sync " + window + " key --delay 60 " + keys).c_str()),
            0);
    }
    // Replaces the text of the field under the point with TEXT, then leaves the field.
    void TypeInto(const std::string& window, int x, int y, const std::string& text) {
        Click(window, x, y);
        Keys(window, "ctrl+a BackSpace");
        ASSERT_EQ(std::system((Display() + "xdotool type --delay 20 '" + text + "'").c_str()), 0);
        Keys(window, "Tab");
    }
    void Shot(const std::string& window, const std::string& name) {
        ASSERT_EQ(
            std::system((Display() + "import -window " + window + " " + (fDir / name).string()).c_str()), 0);
    }
    // The pixels of a band of the document window around the output buttons, as text.
    std::string ButtonsBand() {
        const fs::path shot = fDir / "band.rgb";
        const Geometry g = GeometryOf(fMain);
        const std::string crop = "420x30+0+" + std::to_string(g.height - kButtonsFromBottom - 15);
        std::system(
            (Display() + "import -window " + fMain + " -crop " + crop + " -depth 8 rgb:" + shot.string())
                .c_str());
        return read_text(shot);
    }
    // Waits until the band looks other than (or, with same, like) the given pixels.
    bool WaitForBand(const std::string& pixels, bool same) {
        for (int i = 0; i < 300; ++i) {
            if ((ButtonsBand() == pixels) == same) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Starting with nothing set up opens Output Settings and its add dialog;
    // the dialog's destination popup is moved DOWN items and confirmed.
    std::string AddFirstOutput(int buttonX, int down) {
        Click(fMain, buttonX, -kButtonsFromBottom);
        const std::string settings = WaitForWindow("Output Settings");
        EXPECT_FALSE(settings.empty()) << "Output Settings did not open\n" << read_text(Trace());
        const std::string add = WaitForWindow("Add Output");
        EXPECT_FALSE(add.empty()) << "the add dialog did not open\n" << read_text(Trace());
        if (add.empty()) return settings;
        Click(add, 140, 50); // the destination popup
        std::string keys;
        for (int i = 0; i < down; ++i)
            keys += " Down";
        Keys(add, keys + " Return");
        Click(add, -40, -24); // OK
        EXPECT_TRUE(WindowGone("Add Output"));
        return settings;
    }
    // ffprobe's answer for the file: its streams' codec types and the duration.
    std::string Probe(const fs::path& file) {
        return Capture("ffprobe -v error -show_entries stream=codec_type:format=duration -of compact " +
                       file.string() + " 2>&1");
    }

    // From the window's bottom edge to the middle of the output buttons.
    static constexpr int kButtonsFromBottom = 83;
    // From the window's left edge to the middle of each button.
    static constexpr int kBroadcastX = 80, kRecordX = 230;
    // Points of the Output Settings window (its left panel edge is fixed).
    static constexpr int kFirstFieldX = 560, kFirstFieldY = 140, kSecondFieldY = 172;

    static inline halvane_test::DisplayServer sServer;
    static inline std::string sDisplay;
    fs::path fDir;
    pid_t fPid = -1;
    std::string fMain;
};

TEST_F(HalvaneOutputsTest, RecordingToAFileChosenInOutputSettings) {
    StartProgram();
    const std::string idle = ButtonsBand();
    ASSERT_FALSE(idle.empty());
    // RTMP Server, then the recordings: the first of them is the MP4 file.
    const std::string settings = AddFirstOutput(kRecordX, 1);
    ASSERT_FALSE(settings.empty());
    const fs::path movie = fDir / "home" / "Movies" / "take.mp4";
    TypeInto(settings, kFirstFieldX, kFirstFieldY, movie.string());
    Shot(settings, "output_settings_file.png");
    Click(settings, -40, -24); // OK
    ASSERT_TRUE(WindowGone("Output Settings"));

    Click(fMain, kRecordX, -kButtonsFromBottom);
    EXPECT_TRUE(WaitForBand(idle, false)) << "Start Recording did not turn into its stop state";
    Shot(fMain, "document_recording.png");
    // Automatic numbering keeps an earlier take: the file is take_<n>.mp4 or take.mp4.
    fs::path written;
    for (int i = 0; i < 600 && written.empty(); ++i) {
        for (const auto& entry : fs::directory_iterator(movie.parent_path()))
            if (entry.path().extension() == ".mp4" && fs::file_size(entry.path()) > 20000)
                written = entry.path();
        if (written.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(written.empty()) << "no recording grew in " << movie.parent_path() << "\n"
                                  << read_text(Trace());
    Click(fMain, kRecordX, -kButtonsFromBottom);
    EXPECT_TRUE(WaitForBand(idle, true)) << "Stop Recording did not turn back into Start Recording";
    std::string probe;
    for (int i = 0; i < 300; ++i) {
        probe = Probe(written);
        if (probe.find("codec_type=video") != std::string::npos &&
            probe.find("duration=") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
    EXPECT_EQ(probe.find("duration=N/A"), std::string::npos) << probe;
}

TEST_F(HalvaneOutputsTest, BroadcastingToAnRTMPServerTypedInOutputSettings) {
    RtmpServer server(fDir / "nginx");
    ASSERT_TRUE(server.Running()) << server.Log();
    StartProgram();
    const std::string idle = ButtonsBand();
    const std::string settings = AddFirstOutput(kBroadcastX, 0); // the RTMP server is the first destination
    ASSERT_FALSE(settings.empty());
    TypeInto(settings, kFirstFieldX, kFirstFieldY, server.URL());
    TypeInto(settings, kFirstFieldX, kSecondFieldY, "halvane_check");
    Shot(settings, "output_settings_rtmp.png");
    Click(settings, -40, -24); // OK
    ASSERT_TRUE(WindowGone("Output Settings"));

    Click(fMain, kBroadcastX, -kButtonsFromBottom);
    EXPECT_TRUE(WaitForBand(idle, false)) << "Start Broadcasting did not turn into its stop state";
    const fs::path received = server.Recording("halvane_check");
    bool grew = false;
    for (int i = 0; i < 600 && !grew; ++i) {
        grew = fs::exists(received) && fs::file_size(received) > 20000;
        if (!grew) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(grew) << "nginx received no stream\n" << server.Log() << "\n" << read_text(Trace());
    Shot(fMain, "document_broadcasting.png");
    Click(fMain, kBroadcastX, -kButtonsFromBottom);
    EXPECT_TRUE(WaitForBand(idle, true)) << "Stop Broadcasting did not turn back into Start Broadcasting";
    server.Quit();
    const std::string probe = Probe(received);
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
}

} // namespace
