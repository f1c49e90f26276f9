// Output Settings in the real program, driven as a producer drives it on a
// private display server with a window manager: the window is opened from
// the Outputs menu, a destination is chosen in its add dialog, the file or
// the server is typed into the destination's panel, and Start Recording or
// Start Broadcasting then writes what ffprobe (or nginx with its RTMP
// module, on loopback) reads back. The machine has no sound card (ALSA has
// no default device), so the programme sound in the files proves that the
// outputs' audio does not hang on one.
//
// Controls are found by asking the program where its views are (scripting:
// a view's "frame" setting), and every step waits for what it causes (a
// window, a setting, a file), so a busy machine only makes the test slower.
#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Linux" / "Halvane";
const std::string kSender = std::string(HALVANE_BINARY_DIR) + "/bin/ae_send";
constexpr int kToneHz = 1000;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Checks the condition every 100 ms until it holds or the seconds pass.
bool wait_until(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

struct Frame {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Empty() const { return right < left || bottom < top; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

// nginx with its RTMP module on a free loopback port, recording what is published.
class RtmpServer {
public:
    ~RtmpServer() { Stop(); }
    std::string Start(const fs::path& folder) {
        fFolder = folder;
        fs::create_directories(folder / "rec");
        if (!fs::exists("/usr/lib/nginx/modules/ngx_rtmp_module.so"))
            return "nginx's RTMP module is missing (package libnginx-mod-rtmp)";
        for (int attempt = 0; attempt < 5 && fPid <= 0; ++attempt) {
            fPort = halvane_test::FreeLoopbackPort();
            std::ofstream(folder / "nginx.conf")
                << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                << "error_log " << (folder / "error.log").string() << " info;\npid "
                << (folder / "nginx.pid").string() << ";\nevents { worker_connections 64; }\n"
                << "rtmp { server { listen 127.0.0.1:" << fPort << "; chunk_size 4096;\n"
                << "  application live { live on; record all; record_path " << (folder / "rec").string()
                << "; record_unique off; } } }\n";
            pid_t child = halvane_test::SpawnQuiet({"/usr/sbin/nginx", "-p", folder.string(), "-e",
                                                    (folder / "error.log").string(), "-c",
                                                    (folder / "nginx.conf").string()},
                                                   {{}, SIGKILL, -1, {}});
            if (child <= 0) return "nginx did not start";
            if (wait_until(
                    [&] {
                        return halvane_test::CanConnectLoopback(fPort) ||
                               waitpid(child, nullptr, WNOHANG) == child;
                    },
                    30) &&
                halvane_test::CanConnectLoopback(fPort))
                fPid = child;
            else
                halvane_test::StopChild(child, 1000); // the port was taken meanwhile: another one
        }
        return fPid > 0 ? "" : "nginx did not listen:\n" + read_text(folder / "error.log");
    }
    // Ends nginx the orderly way, so that its recordings are closed.
    void Stop() {
        if (fPid <= 0) return;
        kill(fPid, SIGQUIT);
        wait_until([&] { return waitpid(fPid, nullptr, WNOHANG) == fPid; }, 30)
            ? (void)(fPid = -1)
            : halvane_test::StopChild(fPid, 1);
        fPid = -1;
    }
    std::string URL() const { return "rtmp://127.0.0.1:" + std::to_string(fPort) + "/live"; }
    fs::path Recording(const std::string& stream) const { return fFolder / "rec" / (stream + ".flv"); }
    std::string Log() const { return read_text(fFolder / "error.log"); }

private:
    fs::path fFolder;
    int fPort = 0;
    pid_t fPid = -1;
};

class HalvaneOutputsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v xprop >/dev/null && "
                              "command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null && "
                              "command -v dbus-daemon >/dev/null && test -x /usr/sbin/nginx"),
                  0)
            << "xdotool, xprop, ffmpeg, ffprobe, dbus-daemon and nginx are needed";
        // One clip for every test: colour bars with a steady tone.
        char tmpl[] = "/tmp/halvane_outputs_clip_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        sClipDir = tmpl;
        const fs::path clip = sClipDir / "tone.mp4";
        ASSERT_EQ(
            std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=30 -f lavfi -i "
                         "sine=frequency=" +
                         std::to_string(kToneHz) +
                         ":sample_rate=48000 -t 60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                         "-c:a aac -b:a 128k " +
                         clip.string())
                            .c_str()),
            0);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(sClipDir, ignored);
    }
    static fs::path Clip() { return sClipDir / "tone.mp4"; }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << "the program is not built";
        ASSERT_TRUE(fs::exists(kSender)) << "the event sender is not built";
        char tmpl[] = "/tmp/halvane_outputs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "config");
        fs::create_directories(fDir / "Movies");
        ASSERT_EQ(fDisplay.Start({"1400x1000x24", true, SIGKILL, 10000}), "");
        fBus = "unix:path=" + (fDir / "bus").string();
        fBusDaemon = halvane_test::SpawnQuiet({"dbus-daemon", "--session", "--nofork", "--address=" + fBus},
                                              {{}, SIGKILL, -1, {}});
        ASSERT_TRUE(wait_until([&] { return fs::exists(fDir / "bus"); }, 30)) << "dbus-daemon did not start";
        // A machine without a sound card: ALSA knows no default device.
        std::ofstream(fDir / "asound.conf") << "# no devices\n";
        const std::string trace = Trace().string().substr(std::string("/tmp/").size());
        fProgram = halvane_test::SpawnQuiet({kProgram.string()},
                                            {{{"DISPLAY", fDisplay.Name()},
                                              {"QT_QPA_PLATFORM", "xcb"},
                                              {"DBUS_SESSION_BUS_ADDRESS", fBus},
                                              {"HOME", fDir.string()},
                                              {"XDG_CONFIG_HOME", (fDir / "config").string()},
                                              {"XDG_DATA_HOME", (fDir / "data").string()},
                                              {"XDG_RUNTIME_DIR", fDir.string()},
                                              {"ALSA_CONFIG_PATH", (fDir / "asound.conf").string()},
                                              {"HALVANE_TRACE_LOG_NAME", trace}},
                                             SIGKILL,
                                             -1,
                                             fDir.string()});
        ASSERT_GT(fProgram, 0);
        ASSERT_TRUE(wait_until(
            [&] { return TraceText().find("launch finished") != std::string::npos || !Running(); }, 180))
            << TraceText();
        ASSERT_TRUE(Running()) << TraceText();
        fMain = Window("^Untitled 1$");
        ASSERT_FALSE(fMain.empty()) << TraceText();
    }
    void TearDown() override {
        if (const char* keep = std::getenv("HALVANE_KEEP_SHOTS"))
            for (const auto& entry : fs::directory_iterator(fDir))
                if (entry.path().extension() == ".png")
                    fs::copy_file(entry.path(), fs::path(keep) / entry.path().filename(),
                                  fs::copy_options::overwrite_existing);
        halvane_test::StopChild(fProgram, 15000);
        halvane_test::StopChild(fBusDaemon, 5000);
        fDisplay.Stop();
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    fs::path Trace() const { return fDir / "trace.txt"; }
    std::string TraceText() const { return read_text(Trace()); }
    bool Running() { return fProgram > 0 && waitpid(fProgram, nullptr, WNOHANG) == 0; }

    // An X command on the test's display; every one has a time limit.
    std::string X(const std::string& command) const {
        return halvane_test::OutputOf("DISPLAY=" + fDisplay.Name() + " timeout 60 " + command +
                                      " 2>/dev/null");
    }
    // The first visible window whose title matches, waited for up to a minute.
    std::string Window(const std::string& pattern) const {
        return first_line(X("xdotool search --sync --onlyvisible --name " + quote(pattern)));
    }
    bool Shown(const std::string& pattern) const {
        return !X("xdotool search --onlyvisible --name " + quote(pattern)).empty();
    }

    // One event to the program: its answer as key=value pairs.
    std::map<std::string, std::string> Send(const std::string& args) const {
        const std::string out =
            halvane_test::OutputOf("DBUS_SESSION_BUS_ADDRESS=" + quote(fBus) + " timeout 60 " + kSender +
                                   " net.orvelle.halvane " + args + " 2>&1");
        std::map<std::string, std::string> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        return values;
    }
    // The scripting index of the program's window of that title (windows count
    // in the order they were made), or 0.
    int WindowIndex(const std::string& title) const {
        for (int i = 1; i <= 12; ++i) {
            auto answer = Send("core getd window:" + std::to_string(i) + "/prop:pnam");
            if (answer["status"] != "0") break;
            if (answer["result"] == title) return i;
        }
        return 0;
    }
    // A setting of a view of the window of that title ("frame", "alt", "text").
    std::string ViewSetting(const std::string& title, const std::string& view,
                            const std::string& setting) const {
        const int index = WindowIndex(title);
        if (index == 0) return "";
        auto answer = Send("core getd " + quote("window:" + std::to_string(index) + "/view:name=" + view +
                                                "/setting:" + setting));
        return answer["status"] == "0" ? answer["result"] : std::string();
    }
    // Where the view is in its window's content, once the window has laid it out.
    Frame ViewFrame(const std::string& title, const std::string& view) const {
        Frame f;
        wait_until(
            [&] {
                std::vector<int> v;
                const std::string text = ViewSetting(title, view, "frame");
                for (const char* p = text.c_str(); *p && v.size() < 4;) {
                    char* end = nullptr;
                    const long x = std::strtol(p, &end, 10);
                    if (end == p) {
                        ++p;
                        continue;
                    }
                    v.push_back(int(x));
                    p = end;
                }
                if (v.size() == 4) f = Frame{v[0], v[1], v[2], v[3]};
                return !f.Empty();
            },
            60);
        return f;
    }
    // How far the content starts below the window's top (a menu bar above the root view).
    int ContentTop(const std::string& window, const std::string& title, const std::string& root) const {
        const std::string geometry = X("xdotool getwindowgeometry " + window);
        const size_t at = geometry.find("Geometry: ");
        if (at == std::string::npos) return 0;
        const int height = std::atoi(geometry.c_str() + geometry.find('x', at) + 1);
        const Frame whole = ViewFrame(title, root);
        return whole.Empty() ? 0 : std::max(0, height - (whole.bottom - whole.top + 1));
    }
    void Click(const std::string& window, int x, int y) const {
        X("xdotool windowactivate --sync " + window + " mousemove --sync --window " + window + " " +
          std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    // A click in the middle of a view of the window (found by its title).
    void ClickView(const std::string& title, const std::string& root, const std::string& view) const {
        const std::string window = Window("^" + title + "$");
        ASSERT_FALSE(window.empty()) << "no window " << title;
        const Frame f = ViewFrame(title, view);
        ASSERT_FALSE(f.Empty()) << "the view " << view << " of " << title << " has no frame";
        Click(window, f.CentreX(), f.CentreY() + ContentTop(window, title, root));
    }
    void Keys(const std::string& window, const std::string& keys) const {
        X("xdotool windowactivate --sync " + window + " key --clearmodifiers --delay 80 " + keys);
    }
    // Replaces the text of a field of the window with TEXT and leaves it.
    void TypeInto(const std::string& title, const std::string& root, const std::string& field,
                  const std::string& text) const {
        ASSERT_NO_FATAL_FAILURE(ClickView(title, root, field));
        const std::string window = Window("^" + title + "$");
        Keys(window, "ctrl+a BackSpace");
        X("xdotool type --delay 30 " + quote(text));
        Keys(window, "Tab");
    }
    void Shot(const std::string& window, const std::string& name) const {
        X("import -window " + window + " " + quote((fDir / name).string()));
    }
    // Whether one of the program's menus is open.
    bool MenuOpen() const {
        std::istringstream ids(X("xdotool search --onlyvisible --class Halvane"));
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && halvane_test::OutputOf("xprop -display " + fDisplay.Name() + " -id " + id +
                                                      " _NET_WM_WINDOW_TYPE 2>/dev/null")
                                       .find("_MENU") != std::string::npos)
                return true;
        return false;
    }

    // A media shot of the tone clip on the first layer, put in preview by a
    // click on its cell and taken live with Go.
    void TakeToneLive() {
        const std::string doc = "obj:docu:indx:long:1";
        const std::string layer = doc + "/obj:hLay:indx:long:1";
        const auto count = [&] {
            return std::atoi(Send("core cnte " + layer + " --param kocl type hSht")["result"].c_str());
        };
        const int before = count();
        ASSERT_EQ(Send("Hlvd ShM+ " + layer + " --param Path utf8 " + quote(Clip().string()))["status"], "0");
        ASSERT_TRUE(wait_until([&] { return count() > before; }, 60)) << "the clip did not become a shot";
        const std::string shot = layer + "/obj:hSht:indx:long:" + std::to_string(count());
        const auto is = [&](const char* property) {
            return Send("core getd " + shot + "/prop:" + property)["result"] == "true";
        };
        // The new shot's cell is the last before the bin's "+" cell: the bin
        // is walked from the left until a click puts the shot in preview.
        const Frame bin = ViewFrame(kMainTitle, "gxm_gridflow_0");
        ASSERT_FALSE(bin.Empty()) << "the first layer's bin has no frame";
        const int top = ContentTop(fMain, kMainTitle, "main_gui");
        const int y = (bin.top + bin.bottom) / 2 + top;
        bool previewed = false;
        for (int x = bin.left + 20; x < bin.right && !previewed; x += 30) {
            Click(fMain, x, y);
            previewed = wait_until([&] { return is("prev"); }, 2);
            if (MenuOpen()) {
                Keys(fMain, "Escape");
                break;
            }
        }
        ASSERT_TRUE(previewed) << "no click on the bin put the clip's shot in preview";
        ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_go"));
        ASSERT_TRUE(wait_until([&] { return is("live"); }, 60)) << "the clip's shot did not go live\n"
                                                                << TraceText();
    }

    // Output Settings opened from the Outputs menu (File, Edit, Sources,
    // Layers, Switcher, Outputs: five titles right of File; Broadcast and
    // Record to Disk come before Output Settings).
    std::string OpenOutputSettings() {
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            Click(fMain, 18, 10);
            opened = wait_until([&] { return MenuOpen(); }, 10);
        }
        EXPECT_TRUE(opened) << "no menu opened";
        Keys(fMain, "Right Right Right Right Right Down Down Return");
        return Window("^Output Settings$");
    }

    // In the add dialog (window-modal on Output Settings): the destination
    // popup, the destination chosen by the first letters of its name, OK.
    void AddOutput(const std::string& destination) {
        ASSERT_FALSE(Window("^Add Output$").empty()) << "the add dialog did not open\n" << TraceText();
        ASSERT_NO_FATAL_FAILURE(ClickView("Add Output", "add_dialog_gui", "destination_popup"));
        X("xdotool type --delay 80 " + quote(destination));
        X("xdotool key Return");
        ASSERT_NO_FATAL_FAILURE(ClickView("Add Output", "add_dialog_gui", "add_dialog_ok"));
        ASSERT_TRUE(wait_until([&] { return !Shown("^Add Output$"); }, 60)) << "the add dialog stayed open";
    }

    // The start button is in its stop state (or not).
    bool ButtonOn(const std::string& button, bool on) {
        return wait_until([&] { return ViewSetting(kMainTitle, button, "alt") == (on ? "1" : "0"); }, 60);
    }

    // The program's visible windows.
    std::vector<std::string> Windows() const {
        std::vector<std::string> ids;
        std::istringstream lines(X("xdotool search --onlyvisible --class Halvane"));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.push_back(id);
        return ids;
    }
    // A visible window of the program that is not among BEFORE, waited for; empty when none came.
    std::string WaitForNewWindow(const std::vector<std::string>& before) const {
        std::string found;
        wait_until(
            [&] {
                for (const std::string& id : Windows())
                    if (std::find(before.begin(), before.end(), id) == before.end()) {
                        found = id;
                        return true;
                    }
                return false;
            },
            60);
        return found;
    }

    static constexpr const char* kMainTitle = "Untitled 1";
    static constexpr const char* kSettings = "Output Settings";
    static constexpr const char* kSettingsRoot = "output_settings_gui";
    static constexpr const char* kEditor = "Encoder Settings";
    static inline fs::path sClipDir;
    fs::path fDir;
    halvane_test::DisplayServer fDisplay;
    std::string fBus;
    pid_t fBusDaemon = -1;
    pid_t fProgram = -1;
    std::string fMain;
};

// ffprobe's answer on the streams and the duration of a file.
std::string probe(const fs::path& file) {
    return halvane_test::OutputOf(
        "timeout 120 ffprobe -v error -show_entries stream=codec_name,codec_type:format=duration "
        "-of compact " +
        quote(file.string()) + " 2>&1");
}

double probed_duration(const std::string& probed) {
    const size_t at = probed.find("duration=");
    return at == std::string::npos ? 0.0 : std::atof(probed.c_str() + at + 9);
}

// The strongest of a few candidate frequencies in the file's audio between
// two times, by the power each one has there (Goertzel): 0 when silent.
int loudest_tone(const fs::path& file, double from, double seconds) {
    const std::string raw = (file.parent_path() / "tone.raw").string();
    const std::string command = "timeout 120 ffmpeg -nostdin -v error -y -ss " + std::to_string(from) +
                                " -t " + std::to_string(seconds) + " -i " + quote(file.string()) +
                                " -vn -ac 1 -ar 8000 -f s16le " + quote(raw);
    if (std::system(command.c_str()) != 0) return -1;
    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);)
        samples.push_back(s);
    double total = 0;
    for (int16_t s : samples)
        total += double(s) * s;
    if (samples.empty() || std::sqrt(total / samples.size()) < 300) return 0;
    int best = 0;
    double bestPower = 0;
    for (int hz : {440, 660, kToneHz, 1500, 2000}) {
        const double k = 2 * std::cos(2 * M_PI * hz / 8000.0);
        double a = 0, b = 0;
        for (int16_t s : samples) {
            const double c = s + k * a - b;
            b = a;
            a = c;
        }
        const double power = a * a + b * b - k * a * b;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

TEST_F(HalvaneOutputsTest, RecordsAnMP4FileChosenInOutputSettingsWithTheProgrammeSound) {
    ASSERT_NO_FATAL_FAILURE(TakeToneLive());
    const std::string settings = OpenOutputSettings();
    ASSERT_FALSE(settings.empty()) << "Output Settings did not open from the Outputs menu\n" << TraceText();
    // A document without outputs opens the add dialog at once.
    ASSERT_NO_FATAL_FAILURE(AddOutput("MP4"));
    const fs::path movie = fDir / "Movies" / "take.mp4";
    ASSERT_NO_FATAL_FAILURE(TypeInto(kSettings, kSettingsRoot, "output_local_file", movie.string()));

    // The preset button's menu opens the preset editor on the output's
    // preset, its settings shown in the editor's panel.
    const std::vector<std::string> before = Windows();
    ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "encoding_action_button"));
    ASSERT_FALSE(WaitForNewWindow(before).empty()) << "the preset button showed no menu";
    X("xdotool key --delay 80 Down Return");
    const std::string editor = Window("^Encoder Settings$");
    ASSERT_FALSE(editor.empty()) << "the preset editor did not open\n" << TraceText();
    EXPECT_TRUE(wait_until([&] { return ViewSetting(kEditor, "enc_video_bit_rate", "text") == "2500"; }, 60))
        << "the editor does not show the preset's settings";
    EXPECT_EQ(ViewSetting(kEditor, "enc_video_width", "text"), "1280");
    EXPECT_EQ(ViewSetting(kEditor, "enc_audio_sample_rate", "text"), "48000");
    Shot(editor, "encoder_settings.png");
    ASSERT_NO_FATAL_FAILURE(ClickView(kEditor, "encoder_details_gui", "close"));
    ASSERT_TRUE(wait_until([&] { return !Shown("^Encoder Settings$"); }, 60)) << "the editor stayed open";
    EXPECT_EQ(ViewSetting(kSettings, "output_settings_bitrate", "title"), "2628 k");
    Shot(settings, "output_settings_file.png");
    ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_ok"));
    ASSERT_TRUE(wait_until([&] { return !Shown("^Output Settings$"); }, 60)) << "Output Settings stayed open";

    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", true)) << "Start Recording did not turn into Stop Recording\n"
                                                   << TraceText();
    // Automatic numbering keeps earlier takes: the file is take*.mp4 in that folder.
    fs::path written;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& entry : fs::directory_iterator(movie.parent_path()))
                if (entry.path().extension() == ".mp4" && fs::file_size(entry.path()) > 200000)
                    written = entry.path();
            return !written.empty();
        },
        120))
        << "no recording grew in " << movie.parent_path() << "\n"
        << TraceText();
    Shot(fMain, "document_recording.png");
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", false)) << "Stop Recording did not turn back\n" << TraceText();

    std::string probed;
    ASSERT_TRUE(wait_until([&] { return probed_duration(probed = probe(written)) > 0; }, 120))
        << "the recording was not closed: " << probed;
    EXPECT_NE(probed.find("codec_name=h264|codec_type=video"), std::string::npos) << probed;
    EXPECT_NE(probed.find("codec_name=aac|codec_type=audio"), std::string::npos) << probed;
    const double duration = probed_duration(probed);
    EXPECT_GE(duration, 1.0) << probed;
    // The programme sound is the clip's tone, without a sound card to play it.
    EXPECT_EQ(loudest_tone(written, duration / 4, duration / 2), kToneHz) << probed;
}

TEST_F(HalvaneOutputsTest, BroadcastsToAnRTMPServerTypedInOutputSettings) {
    RtmpServer server;
    ASSERT_EQ(server.Start(fDir / "nginx"), "");
    ASSERT_NO_FATAL_FAILURE(TakeToneLive());
    const std::string settings = OpenOutputSettings();
    ASSERT_FALSE(settings.empty()) << "Output Settings did not open from the Outputs menu\n" << TraceText();
    ASSERT_NO_FATAL_FAILURE(AddOutput("RTMP"));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kSettings, kSettingsRoot, "flash_server_address", server.URL()));
    ASSERT_NO_FATAL_FAILURE(TypeInto(kSettings, kSettingsRoot, "flash_stream_name", "halvane_check"));
    Shot(settings, "output_settings_rtmp.png");
    ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_ok"));
    ASSERT_TRUE(wait_until([&] { return !Shown("^Output Settings$"); }, 60)) << "Output Settings stayed open";

    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    ASSERT_TRUE(ButtonOn("wb_broadcast", true)) << "Start Broadcasting did not turn into its stop state\n"
                                                << TraceText();
    const fs::path received = server.Recording("halvane_check");
    ASSERT_TRUE(wait_until([&] { return fs::exists(received) && fs::file_size(received) > 200000; }, 120))
        << "nginx received no stream\n"
        << server.Log() << "\n"
        << TraceText();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    ASSERT_TRUE(ButtonOn("wb_broadcast", false)) << "Stop Broadcasting did not turn back\n" << TraceText();
    server.Stop();
    const std::string probed = probe(received);
    EXPECT_NE(probed.find("codec_name=h264|codec_type=video"), std::string::npos) << probed;
    EXPECT_NE(probed.find("codec_name=aac|codec_type=audio"), std::string::npos) << probed;
    const double duration = probed_duration(probed);
    EXPECT_GE(duration, 1.0) << probed;
    EXPECT_EQ(loudest_tone(received, duration / 4, duration / 2), kToneHz) << probed;
}

} // namespace
