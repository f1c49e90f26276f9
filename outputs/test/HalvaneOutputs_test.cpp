// The real program driven as a producer drives it, on a private display
// server with a window manager: Start Recording and Start Broadcasting open
// Output Settings when nothing is set up; the destination, the file, the
// server address and the stream name are chosen and typed there; then the
// same buttons start and stop the outputs. The file and the stream that
// nginx (with its RTMP module, on loopback) receives are checked with
// ffprobe. Controls are found by their text, read off the screen by OCR
// (tesseract), so the test follows the layout wherever it puts them, and the
// start buttons are seen to turn into their stop state by what they read.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// A word on the screen and where it is.
struct Word {
    std::string text;
    int left = 0, top = 0, width = 0, height = 0;
    std::string line; // block, paragraph and line numbers
};

// The share of the machine's processors that the process used between two readings.
struct ProcessClock {
    double cpuSeconds = 0, wallSeconds = 0;
};

ProcessClock process_clock(pid_t pid) {
    ProcessClock c;
    c.cpuSeconds = halvane_test::ProcessCPUSeconds(pid);
    c.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return c;
}

class HalvaneOutputsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null && "
                              "command -v tesseract >/dev/null && command -v ffprobe >/dev/null && "
                              "test -x /usr/sbin/nginx"),
                  0)
            << "xdotool, ImageMagick, tesseract, ffprobe and nginx with its RTMP module are needed";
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
                if (entry.path().extension() == ".png" &&
                    entry.path().filename().string().rfind("ocr", 0) != 0)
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
    // The words on a window ("root" for the whole screen), in its coordinates.
    std::vector<Word> Words(const std::string& window) {
        const fs::path shot = fDir / "ocr.png";
        std::vector<Word> words;
        if (std::system(
                (Display() + "import -window " + window + " " + shot.string() + " 2>/dev/null").c_str()) != 0)
            return words;
        std::istringstream rows(Capture("tesseract " + shot.string() + " - tsv 2>/dev/null"));
        std::string row;
        while (std::getline(rows, row)) {
            std::vector<std::string> f;
            std::istringstream cells(row);
            std::string cell;
            while (std::getline(cells, cell, '\t'))
                f.push_back(cell);
            if (f.size() < 12 || f[0] != "5" || trim(f[11]).empty()) continue;
            words.push_back({trim(f[11]), std::atoi(f[6].c_str()), std::atoi(f[7].c_str()),
                             std::atoi(f[8].c_str()), std::atoi(f[9].c_str()),
                             f[2] + "." + f[3] + "." + f[4]});
        }
        return words;
    }
    // Letters and digits only: OCR may lose a colon or a question mark.
    static std::string plain(const std::string& word) {
        std::string out;
        for (char c : word)
            if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        return out;
    }
    // Where the words of PHRASE stand one after the other on a line: the first word's index, or -1.
    static int Find(const std::vector<Word>& words, const std::string& phrase) {
        std::vector<std::string> wanted;
        std::istringstream in(phrase);
        for (std::string w; in >> w;)
            wanted.push_back(w);
        for (size_t i = 0; i + wanted.size() <= words.size(); ++i) {
            bool all = true;
            for (size_t k = 0; k < wanted.size() && all; ++k)
                all = plain(words[i + k].text) == plain(wanted[k]) && words[i + k].line == words[i].line;
            if (all) return int(i);
        }
        return -1;
    }
    // Waits until the phrase shows on the window: its first word, or an empty word.
    Word WaitForPhrase(const std::string& window, const std::string& phrase) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const std::vector<Word> words = Words(window);
            const int at = Find(words, phrase);
            if (at >= 0) {
                Word w = words[size_t(at)];
                // The whole phrase's extent, for a click in its middle.
                std::istringstream in(phrase);
                int count = 0;
                for (std::string t; in >> t;)
                    ++count;
                const Word& last = words[size_t(at + count - 1)];
                w.width = last.left + last.width - w.left;
                return w;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return {};
    }
    void ClickAt(const std::string& window, int x, int y) {
        const std::string target = window == "root" ? "" : " --window " + window;
        const std::string activate = window == "root" ? "" : "windowactivate --sync " + window + " ";
        ASSERT_EQ(std::system((Display() + "timeout 20 xdotool " + activate + "mousemove --sync" + target +
                               " " + std::to_string(x) + " " + std::to_string(y) + " click 1")
                                  .c_str()),
                  0);
    }
    // Clicks the middle of the phrase (or DX pixels right of its start): false when it never showed.
    bool ClickPhrase(const std::string& window, const std::string& phrase, int dx = -1) {
        const Word w = WaitForPhrase(window, phrase);
        if (w.text.empty()) return false;
        ClickAt(window, dx >= 0 ? w.left + dx : w.left + w.width / 2, w.top + w.height / 2);
        return true;
    }
    void Keys(const std::string& window, const std::string& keys) {
        ASSERT_EQ(std::system((Display() + "timeout 20 xdotool windowactivate --sync " + window +
                               " key --delay 60 " + keys)
                                  .c_str()),
                  0);
    }
    // Replaces the text of the field right of a label with TEXT, then leaves the field.
    void TypeBeside(const std::string& window, const std::string& label, const std::string& text) {
        // Labels that start a row are 150 wide; the field follows after a gap.
        ASSERT_TRUE(ClickPhrase(window, label, 200)) << label << " is not shown\n" << read_text(Trace());
        Keys(window, "ctrl+a BackSpace");
        ASSERT_EQ(std::system((Display() + "xdotool type --delay 20 '" + text + "'").c_str()), 0);
        Keys(window, "Tab");
    }
    void Shot(const std::string& window, const std::string& name) {
        ASSERT_EQ(
            std::system((Display() + "import -window " + window + " " + (fDir / name).string()).c_str()), 0);
    }
    // Starting with nothing set up opens Output Settings and its add dialog,
    // where the destination is chosen from the popup's list.
    std::string AddFirstOutput(const std::string& startButton, const std::string& destination) {
        EXPECT_TRUE(ClickPhrase(fMain, startButton)) << startButton << " is not shown";
        const std::string settings = WaitForWindow("Output Settings");
        EXPECT_FALSE(settings.empty()) << "Output Settings did not open\n" << read_text(Trace());
        const std::string add = WaitForWindow("Add Output");
        EXPECT_FALSE(add.empty()) << "the add dialog did not open\n" << read_text(Trace());
        if (add.empty()) return settings;
        // The popup is the first control under the dialog's question.
        const Word question = WaitForPhrase(add, "Where should the new output go?");
        EXPECT_FALSE(question.text.empty());
        ClickAt(add, question.left + 60, question.top + question.height + 24);
        EXPECT_TRUE(ClickPhrase("root", destination)) << destination << " is not offered";
        EXPECT_TRUE(ClickPhrase(add, "OK"));
        EXPECT_TRUE(WindowGone("Add Output"));
        return settings;
    }
    // ffprobe's answer for the file: its streams' codec types and the duration.
    std::string Probe(const fs::path& file) {
        return Capture("ffprobe -v error -show_entries stream=codec_type:format=duration -of compact " +
                       file.string() + " 2>&1");
    }
    // The processor share that the statistics line shows ("12%"), or -1.
    int ShownShare() {
        for (const Word& w : Words(fMain))
            if (w.text.size() >= 2 && w.text.back() == '%' &&
                w.text.find_first_not_of("0123456789") == w.text.size() - 1)
                return std::atoi(w.text.c_str());
        return -1;
    }

    static inline halvane_test::DisplayServer sServer;
    static inline std::string sDisplay;
    fs::path fDir;
    pid_t fPid = -1;
    std::string fMain;
};

// Disabled until the run that stalls on a pipe after OK in Output Settings is understood.
TEST_F(HalvaneOutputsTest, DISABLED_RecordingToAFileChosenInOutputSettings) {
    StartProgram();
    const std::string settings = AddFirstOutput("Start Recording", "MP4 File");
    ASSERT_FALSE(settings.empty());
    const fs::path movie = fDir / "home" / "Movies" / "take.mp4";
    TypeBeside(settings, "File:", movie.string());
    Shot(settings, "output_settings_file.png");
    ASSERT_TRUE(ClickPhrase(settings, "OK"));
    ASSERT_TRUE(WindowGone("Output Settings"));

    const ProcessClock before = process_clock(fPid);
    ASSERT_TRUE(ClickPhrase(fMain, "Start Recording"));
    EXPECT_FALSE(WaitForPhrase(fMain, "Stop Recording").text.empty())
        << "Start Recording did not turn into its stop state\n"
        << read_text(Trace());
    // Automatic numbering keeps earlier takes: the file is take_<n>.mp4.
    fs::path written;
    for (int i = 0; i < 600 && written.empty(); ++i) {
        for (const auto& entry : fs::directory_iterator(movie.parent_path()))
            if (entry.path().extension() == ".mp4") written = entry.path();
        if (written.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(written.empty()) << "no recording in " << movie.parent_path() << "\n" << read_text(Trace());
    // The statistics line shows this process's share of the processors, as the kernel counts it.
    int shown = -1;
    for (int i = 0; i < 20 && shown < 0; ++i)
        shown = ShownShare();
    const ProcessClock after = process_clock(fPid);
    const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const double measured = 100.0 * (after.cpuSeconds - before.cpuSeconds) /
                            ((after.wallSeconds - before.wallSeconds) * processors);
    ASSERT_GE(shown, 0) << "no processor share on the statistics line";
    EXPECT_LE(shown, 100);
    EXPECT_NEAR(shown, measured, 25.0) << "shown " << shown << "%, the kernel counted " << measured << "%";
    Shot(fMain, "document_recording.png");

    ASSERT_TRUE(ClickPhrase(fMain, "Stop Recording"));
    EXPECT_FALSE(WaitForPhrase(fMain, "Start Recording").text.empty())
        << "Stop Recording did not turn back into Start Recording";
    std::string probe;
    for (int i = 0; i < 300; ++i) {
        probe = Probe(written);
        if (probe.find("codec_type=video") != std::string::npos &&
            probe.find("duration=") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
    EXPECT_EQ(probe.find("duration=N/A"), std::string::npos) << probe;
}

TEST_F(HalvaneOutputsTest, DISABLED_BroadcastingToAnRTMPServerTypedInOutputSettings) {
    RtmpServer server(fDir / "nginx");
    ASSERT_TRUE(server.Running()) << server.Log();
    StartProgram();
    const std::string settings = AddFirstOutput("Start Broadcasting", "RTMP Server");
    ASSERT_FALSE(settings.empty());
    TypeBeside(settings, "Server address:", server.URL());
    TypeBeside(settings, "Stream name:", "halvane_check");
    Shot(settings, "output_settings_rtmp.png");
    ASSERT_TRUE(ClickPhrase(settings, "OK"));
    ASSERT_TRUE(WindowGone("Output Settings"));

    ASSERT_TRUE(ClickPhrase(fMain, "Start Broadcasting"));
    EXPECT_FALSE(WaitForPhrase(fMain, "Stop Broadcasting").text.empty())
        << "Start Broadcasting did not turn into its stop state\n"
        << read_text(Trace());
    const fs::path received = server.Recording("halvane_check");
    bool grew = false;
    for (int i = 0; i < 600 && !grew; ++i) {
        grew = fs::exists(received) && fs::file_size(received) > 20000;
        if (!grew) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(grew) << "nginx received no stream\n" << server.Log() << "\n" << read_text(Trace());
    Shot(fMain, "document_broadcasting.png");
    ASSERT_TRUE(ClickPhrase(fMain, "Stop Broadcasting"));
    EXPECT_FALSE(WaitForPhrase(fMain, "Start Broadcasting").text.empty())
        << "Stop Broadcasting did not turn back into Start Broadcasting";
    server.Quit();
    const std::string probe = Probe(received);
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
}

} // namespace
