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
#include "FixtureFiles.h"
#include "HalvaneDriver.h"
#include "HalvaneProcess.h"
#include "RtmpServer.h"
#include "vcfMediaRecords.h"
#include "vcfSharedMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kToneHz = 1000;

using halvane_test::ShellQuote;
using halvane_test::ViewRect;
using halvane_test::WaitUntil;

using halvane_test::RtmpServer;

// Takes the place of a server that went away: counts the connections made to
// its loopback port and closes each at once, as a server that is not ready.
class ConnectionCounter {
public:
    explicit ConnectionCounter(int port) {
        fSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(fSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fSocket, 8) != 0)
            return;
        fListening = true;
        fThread = std::thread([this] {
            while (!fStop) {
                pollfd p{fSocket, POLLIN, 0};
                if (poll(&p, 1, 100) != 1) continue;
                const int connection = accept(fSocket, nullptr, nullptr);
                if (connection < 0) continue;
                ++fCount;
                close(connection);
            }
        });
    }
    ~ConnectionCounter() {
        fStop = true;
        if (fThread.joinable()) fThread.join();
        if (fSocket >= 0) close(fSocket);
    }
    bool Listening() const { return fListening; }
    int Count() const { return fCount; }

private:
    int fSocket = -1;
    bool fListening = false;
    std::atomic<bool> fStop{false};
    std::atomic<int> fCount{0};
    std::thread fThread;
};

class HalvaneOutputsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v xprop >/dev/null && "
                              "command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null && "
                              "command -v dbus-daemon >/dev/null && test -x /usr/sbin/nginx"),
                  0)
            << "xdotool, xprop, ffmpeg, ffprobe, dbus-daemon and nginx are needed";
        // One clip for every test: colour bars with a steady tone, made once for the build tree, as
        // each case runs in a process of its own. Long enough to play on through the slowest case
        // on a loaded machine: a clip that ended would leave the programme on its last picture, as
        // a stalled recording would.
        std::string why;
        sClip =
            halvane_test::FixtureFile("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=30 "
                                      "-f lavfi -i sine=frequency=" +
                                          std::to_string(kToneHz) +
                                          ":sample_rate=48000 -t 300 -c:v libx264 -preset ultrafast "
                                          "-pix_fmt yuv420p -c:a aac -b:a 128k \"$OUT\"",
                                      ".mp4", &why);
        ASSERT_FALSE(sClip.empty()) << why;
    }
    static fs::path Clip() { return sClip; }

    void SetUp() override {
        char tmpl[] = "/tmp/halvane_outputs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "Movies");
        // Only the case that counts the recording's frames needs the programme's own rate. The lost
        // server's case encodes a recording and a stream for its whole length: five frames a second.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name == "ABroadcastThatLosesItsServerRetriesThenStopsWithItsAlert")
            fApp.SetDisplayRate(5);
        else if (name != "ARecordingBesideTheVirtualCameraKeepsEveryFrame")
            fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
        if (name == "WithoutSharedMemoryTheCameraButtonSaysTheCameraIsMissing") {
            // The program in a mount namespace of its own whose shared-memory folder takes nothing:
            // a machine without POSIX shared memory. Mounting needs root.
            ASSERT_EQ(geteuid(), 0u) << "this case mounts a read-only /dev/shm for the program: run it as root";
            const fs::path wrapper = fDir / "without-shm";
            std::ofstream(wrapper) << "#!/bin/sh\nexec unshare --mount -- sh -c "
                                      "'mount -t tmpfs -o ro,size=64k none /dev/shm && exec \"$0\" \"$@\"' "
                                   << halvane_test::ShellQuote(
                                          (fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Linux" /
                                           "Halvane")
                                              .string())
                                   << " \"$@\"\n";
            fs::permissions(wrapper, fs::perms::owner_all);
            fApp.SetProgram(wrapper);
        }
        ASSERT_EQ(fApp.Start(fDir, "1400x1000x24", {{"HALVANE_MEDIA_CHANNEL_SUFFIX", CameraSuffix()}}), "");
        fMain = fApp.MainWindow();
    }
    void TearDown() override {
        // What the screen showed when a case failed, kept with the others.
        if (HasFailure()) Shot("root", "failed_" + std::to_string(getpid()) + ".png");
        halvane_test::KeepPictures(fDir);
        fApp.Stop();
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    // The virtual camera's channels of this test's program, apart from any other's.
    static std::string CameraSuffix() { return "-outputs-" + std::to_string(getpid()); }
    std::string TraceText() const { return fApp.TraceText(); }
    bool Running() { return fApp.Running(); }
    std::string X(const std::string& command) const { return fApp.X(command); }
    std::string Window(const std::string& pattern) const { return fApp.Window(pattern); }
    bool Shown(const std::string& pattern) const { return fApp.Shown(pattern); }
    std::map<std::string, std::string> Send(const std::string& args) const { return fApp.Send(args); }
    std::string ViewSetting(const std::string& title, const std::string& view,
                            const std::string& setting) const {
        return fApp.ViewSetting(title, view, setting);
    }
    ViewRect ViewFrame(const std::string& title, const std::string& view) const {
        return fApp.ViewFrame(title, view);
    }
    void Click(const std::string& window, int x, int y) const { fApp.Click(window, x, y); }
    void Keys(const std::string& window, const std::string& keys) const { fApp.Keys(window, keys); }
    void Shot(const std::string& window, const std::string& name) const { fApp.Shot(window, name); }
    bool MenuOpen() const { return fApp.MenuOpen(); }
    std::vector<std::string> Windows() const { return fApp.Windows(); }
    std::string WaitForNewWindow(const std::vector<std::string>& before) const {
        return fApp.WaitForNewWindow(before);
    }
    // A click in the middle of a view of the window (found by its title).
    void ClickView(const std::string& title, const std::string& root, const std::string& view) const {
        const std::string window = Window("^" + title + "$");
        ASSERT_FALSE(window.empty()) << "no window " << title;
        const ViewRect f = ViewFrame(title, view);
        ASSERT_FALSE(f.Empty()) << "the view " << view << " of " << title << " has no frame";
        Click(window, f.CentreX(), f.CentreY() + fApp.ContentTop(window, title, root));
    }
    // Replaces the text of a field of the window with TEXT and leaves it.
    void TypeInto(const std::string& title, const std::string& root, const std::string& field,
                  const std::string& text) const {
        // A busy program may give the field its focus after the first keys
        // went elsewhere: the field is read back and typed again until it
        // holds the text.
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(ClickView(title, root, field));
            const std::string window = Window("^" + title + "$");
            Keys(window, "ctrl+a BackSpace");
            X("xdotool type --delay 30 " + ShellQuote(text));
            Keys(window, "Tab");
            if (WaitUntil([&] { return ViewSetting(title, field, "text") == text; }, 20)) return;
        }
        ADD_FAILURE() << "the field " << field << " of " << title << " holds \""
                      << ViewSetting(title, field, "text") << "\" instead of \"" << text << "\"";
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
        ASSERT_EQ(Send("Hlvd ShM+ " + layer + " --param Path utf8 " + ShellQuote(Clip().string()))["status"],
                  "0");
        ASSERT_TRUE(WaitUntil([&] { return count() > before; }, 60)) << "the clip did not become a shot";
        const std::string shot = layer + "/obj:hSht:indx:long:" + std::to_string(count());
        const auto is = [&](const char* property) {
            return Send("core getd " + shot + "/prop:" + property)["result"] == "true";
        };
        // The new shot's cell is the last before the bin's "+" cell: the bin
        // is walked from the left until a click puts the shot in preview.
        const ViewRect bin = ViewFrame(kMainTitle, "gxm_gridflow_0");
        ASSERT_FALSE(bin.Empty()) << "the first layer's bin has no frame";
        const int top = fApp.ContentTop(fMain, kMainTitle, "main_gui");
        const int y = (bin.top + bin.bottom) / 2 + top;
        bool previewed = false;
        for (int x = bin.left + 20; x < bin.right && !previewed; x += 30) {
            Click(fMain, x, y);
            previewed = WaitUntil([&] { return is("prev"); }, 2);
            if (MenuOpen()) {
                Keys(fMain, "Escape");
                break;
            }
        }
        ASSERT_TRUE(previewed) << "no click on the bin put the clip's shot in preview";
        ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_go"));
        ASSERT_TRUE(WaitUntil([&] { return is("live"); }, 60)) << "the clip's shot did not go live\n"
                                                               << TraceText();
    }

    // Output Settings opened from the Outputs menu (File, Edit, Sources,
    // Layers, Switcher, Outputs: five titles right of File; Broadcast and
    // Record to Disk come before Output Settings).
    std::string OpenOutputSettings() {
        // A busy program can show the menu before it takes the keys: a menu that missed them is
        // closed and asked again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool opened = false;
            // A click on the title closes a menu that came late: each click gets long enough.
            for (int click = 0; click < 3 && !opened; ++click) {
                Click(fMain, 18, 10);
                opened = WaitUntil([&] { return MenuOpen(); }, 45);
            }
            EXPECT_TRUE(opened) << "no menu opened";
            Keys(fMain, "Right Right Right Right Right Down Down Return");
            if (WaitUntil([&] { return Shown("^Output Settings$"); }, attempt < 2 ? 30 : 60))
                return Window("^Output Settings$");
            X("xdotool key Escape sleep 0.5 key Escape");
        }
        return "";
    }

    // In the add dialog (window-modal on Output Settings): the destination chosen, OK.
    void AddOutput(const std::string& destination) {
        const std::string failed = fApp.AddOutput(destination);
        ASSERT_EQ(failed, "") << TraceText();
    }

    // Output Settings given one recording to the file, closed with OK.
    void AddRecordingOutput(const fs::path& movie) {
        const std::string settings = OpenOutputSettings();
        ASSERT_FALSE(settings.empty()) << "Output Settings did not open from the Outputs menu\n"
                                       << TraceText();
        ASSERT_NO_FATAL_FAILURE(AddOutput("MP4"));
        ASSERT_NO_FATAL_FAILURE(TypeInto(kSettings, kSettingsRoot, "output_local_file", movie.string()));
        ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_ok"));
        ASSERT_TRUE(WaitUntil([&] { return !Shown("^Output Settings$"); }, 60))
            << "Output Settings stayed open";
    }
    // Output Settings given one stream to the server, closed with OK; with
    // outputs there already, its "+" button opens the add dialog.
    void AddStreamOutput(const std::string& url, const std::string& stream, bool another = false) {
        const std::string settings = OpenOutputSettings();
        ASSERT_FALSE(settings.empty()) << "Output Settings did not open from the Outputs menu\n"
                                       << TraceText();
        // A click a busy program missed is given again.
        for (int click = 0; another && click < 3 && !Shown("^Add Output$"); ++click) {
            ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "btn_add_destination"));
            WaitUntil([&] { return Shown("^Add Output$"); }, 30);
        }
        ASSERT_NO_FATAL_FAILURE(AddOutput("RTMP"));
        ASSERT_NO_FATAL_FAILURE(TypeInto(kSettings, kSettingsRoot, "flash_server_address", url));
        ASSERT_NO_FATAL_FAILURE(TypeInto(kSettings, kSettingsRoot, "flash_stream_name", stream));
        Shot(settings, "output_settings_rtmp.png");
        ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_ok"));
        ASSERT_TRUE(WaitUntil([&] { return !Shown("^Output Settings$"); }, 60))
            << "Output Settings stayed open";
    }
    // The first recording in the folder that has grown past the size, waited for.
    fs::path GrownRecording(const fs::path& folder, uintmax_t size) {
        fs::path written;
        WaitUntil(
            [&] {
                std::error_code ignored;
                for (const auto& entry : fs::directory_iterator(folder, ignored))
                    if (entry.path().extension() == ".mp4" && fs::file_size(entry.path(), ignored) > size)
                        written = entry.path();
                return !written.empty();
            },
            120);
        return written;
    }
    // Whether one of the program's alerts (a dialog window) is on the screen.
    bool AlertShown() const {
        for (const std::string& id : Windows())
            if (X("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_DIALOG") != std::string::npos)
                return true;
        return false;
    }
    // How many pictures the program has written into the virtual camera's
    // video channel so far; -1 while there is no channel.
    static int CameraFrames() {
        vcf::ChannelNames::Instance().SetSuffix(CameraSuffix().c_str());
        const std::string name =
            std::string("/") + vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo);
        const int fd = shm_open(name.c_str(), O_RDONLY, 0);
        if (fd < 0) return -1;
        int frames = -1;
        struct stat st;
        constexpr size_t kControl = vcf::SharedMemoryServer::kDataStart;
        if (fstat(fd, &st) == 0 && size_t(st.st_size) >= kControl) {
            void* at = mmap(nullptr, kControl, PROT_READ, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) {
                frames = int32_t(
                    vcf::GetU32(static_cast<const uint8_t*>(at) + vcf::SharedMemoryServer::kSequence));
                munmap(at, kControl);
            }
        }
        close(fd);
        return frames;
    }

    // How long the recording has run by the clock under its button, in seconds.
    int RecordingSeconds() const {
        return RecordingSeconds(ViewSetting(kMainTitle, "gxm_record_timeclock", "title"));
    }
    static int RecordingSeconds(const std::string& clock) {
        int h = 0, m = 0, sec = 0;
        return std::sscanf(clock.c_str(), "%d:%d:%d", &h, &m, &sec) == 3 ? (h * 60 + m) * 60 + sec : 0;
    }

    // The start button is in its stop state (or not).
    bool ButtonOn(const std::string& button, bool on) {
        return WaitUntil([&] { return ViewSetting(kMainTitle, button, "alt") == (on ? "1" : "0"); }, 60);
    }

    // The program started again on the same folder (preferences, recovery
    // copies, crash marker), as a producer starts it after it ended.
    void StartAgain() {
        fApp.Stop();
        std::error_code ignored;
        fs::remove(fApp.Trace(), ignored);
        fs::remove(fDir / "bus", ignored);
        ASSERT_EQ(fApp.Start(fDir, "1400x1000x24", {{"HALVANE_MEDIA_CHANNEL_SUFFIX", CameraSuffix()}}), "");
        fMain = fApp.MainWindow();
    }
    // Whether the file reads whole: ffmpeg decodes every packet of it without a complaint.
    static std::string DecodeErrors(const fs::path& file) {
        return halvane_test::OutputOf("timeout 300 ffmpeg -nostdin -v error -xerror -i " +
                                      ShellQuote(file.string()) + " -f null - 2>&1");
    }

    static constexpr const char* kMainTitle = halvane_test::HalvaneDriver::kMainTitle;
    static constexpr const char* kSettings = "Output Settings";
    static constexpr const char* kSettingsRoot = "output_settings_gui";
    static constexpr const char* kEditor = "Encoder Settings";
    static inline fs::path sClip;
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
    std::string fMain;
};

// ffprobe's answer on the streams and the duration of a file.
std::string probe(const fs::path& file) {
    return halvane_test::OutputOf(
        "timeout 120 ffprobe -v error -show_entries stream=codec_name,codec_type:format=duration "
        "-of compact " +
        ShellQuote(file.string()) + " 2>&1");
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
                                " -t " + std::to_string(seconds) + " -i " + ShellQuote(file.string()) +
                                " -vn -ac 1 -ar 8000 -f s16le " + ShellQuote(raw);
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
    const std::string menu = WaitForNewWindow(before);
    ASSERT_FALSE(menu.empty()) << "the preset button showed no menu";
    ASSERT_TRUE(halvane_test::SendMenuKeys([this](const std::string& command) { return X(command); }, menu,
                                           "Down Return"))
        << "the preset menu took no keys";
    const std::string editor = Window("^Encoder Settings$");
    ASSERT_FALSE(editor.empty()) << "the preset editor did not open\n" << TraceText();
    EXPECT_TRUE(WaitUntil([&] { return ViewSetting(kEditor, "enc_video_bit_rate", "text") == "2500"; }, 60))
        << "the editor does not show the preset's settings";
    EXPECT_EQ(ViewSetting(kEditor, "enc_video_width", "text"), "1280");
    EXPECT_EQ(ViewSetting(kEditor, "enc_audio_sample_rate", "text"), "48000");
    Shot(editor, "encoder_settings.png");
    ASSERT_NO_FATAL_FAILURE(ClickView(kEditor, "encoder_details_gui", "close"));
    ASSERT_TRUE(WaitUntil([&] { return !Shown("^Encoder Settings$"); }, 60)) << "the editor stayed open";
    EXPECT_EQ(ViewSetting(kSettings, "output_settings_bitrate", "title"), "2628 k");
    Shot(settings, "output_settings_file.png");
    ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_ok"));
    ASSERT_TRUE(WaitUntil([&] { return !Shown("^Output Settings$"); }, 60)) << "Output Settings stayed open";

    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", true)) << "Start Recording did not turn into Stop Recording\n"
                                                   << TraceText();
    // Automatic numbering keeps earlier takes: the file is take*.mp4 in that
    // folder. A recording is readable while it runs (its movie box is kept up
    // to date), and its size says nothing (the box's room is set aside first):
    // it has run long enough once ffprobe reads two seconds of it.
    fs::path written;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& entry : fs::directory_iterator(movie.parent_path()))
                if (entry.path().extension() == ".mp4" && probed_duration(probe(entry.path())) >= 2.0)
                    written = entry.path();
            return !written.empty();
        },
        120))
        << "no recording grew in " << movie.parent_path() << "\n"
        << TraceText();
    Shot(fMain, "document_recording.png");
    // The statistics row's frame rate is that of the pictures the recording receives: the
    // programme's clock ticks ten times a second here, so the 30 frames a second of the file
    // repeat each picture, and no more than ten pictures a second are made.
    double fps = 0;
    std::string shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shown = ViewSetting(kMainTitle, "gxm_fps", "title");
            return (fps = std::atof(shown.c_str())) > 0;
        },
        60))
        << "the statistics row shows no frame rate: \"" << shown << "\"";
    std::printf("statistics row while recording at ten pictures a second: %s\n", shown.c_str());
    EXPECT_LE(fps, halvane_test::kLightDisplayRate + 0.5) << "the frame rate shown: " << shown;
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", false)) << "Stop Recording did not turn back\n" << TraceText();

    std::string probed;
    ASSERT_TRUE(WaitUntil([&] { return probed_duration(probed = probe(written)) > 0; }, 120))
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
    ASSERT_NO_FATAL_FAILURE(AddStreamOutput(server.URL(), "halvane_check"));

    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    ASSERT_TRUE(ButtonOn("wb_broadcast", true)) << "Start Broadcasting did not turn into its stop state\n"
                                                << TraceText();
    const fs::path received = server.Recording("halvane_check");
    // Two seconds as the server recorded them, whatever the pictures' size.
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(received) && probed_duration(probe(received)) >= 2.0; }, 120))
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

// A broadcast that joins a recording under way streams, and when its server
// goes away (nginx killed mid-stream) it notices the dropped connection, tries
// the server again as often as the preferences say (3 by default), then stays
// stopped and shows why; the programme and the recording run on.
TEST_F(HalvaneOutputsTest, ABroadcastThatLosesItsServerRetriesThenStopsWithItsAlert) {
    RtmpServer server;
    ASSERT_EQ(server.Start(fDir / "nginx"), "");
    ASSERT_NO_FATAL_FAILURE(TakeToneLive());
    ASSERT_NO_FATAL_FAILURE(AddRecordingOutput(fDir / "Movies" / "beside.mp4"));
    ASSERT_NO_FATAL_FAILURE(AddStreamOutput(server.URL(), "lost", true));
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", true)) << "Start Recording did not turn into Stop Recording\n"
                                                   << TraceText();
    // Longer than a stream's send queue may lag behind the pictures. The
    // clock is the program's own; on a loaded machine its statistics line and
    // the scripting calls that read it may be slow, so the wait is long.
    std::string clock;
    ASSERT_TRUE(WaitUntil(
        [&] {
            clock = ViewSetting(kMainTitle, "gxm_record_timeclock", "title");
            return RecordingSeconds(clock) >= 12;
        },
        300))
        << "the recording's clock stopped at \"" << clock << "\"\n"
        << TraceText();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    ASSERT_TRUE(ButtonOn("wb_broadcast", true)) << "Start Broadcasting did not turn into its stop state\n"
                                                << TraceText();
    // Streaming for real: pictures reach the server.
    ASSERT_TRUE(WaitUntil([&] { return server.Received("lost", 64 * 1024); }, 120))
        << "nginx received no pictures\n"
        << server.Log() << "\n"
        << TraceText();

    server.Kill();
    ConnectionCounter attempts(server.Port());
    ASSERT_TRUE(attempts.Listening()) << "the lost server's port could not be taken over";
    ASSERT_TRUE(WaitUntil([&] { return AlertShown(); }, 120))
        << "no alert for the dropped stream (" << attempts.Count() << " reconnect attempts)\n"
        << TraceText();
    Shot("root", "dropped_stream_alert.png");
    // Each attempt's connection was taken before the attempt failed, but the
    // stand-in's thread may count it late on a busy machine.
    EXPECT_TRUE(WaitUntil([&] { return attempts.Count() >= 3; }, 60))
        << "the reconnect attempts are not the preference's three: " << attempts.Count();
    EXPECT_EQ(attempts.Count(), 3) << "more reconnect attempts than the preference's three";
    EXPECT_NE(TraceText().find("stream error -1301"), std::string::npos)
        << "the drop was not reported as one";
    X("xdotool key Return");
    EXPECT_TRUE(WaitUntil([&] { return !AlertShown(); }, 60)) << "the alert stayed";
    EXPECT_TRUE(ButtonOn("wb_broadcast", false)) << "the lost broadcast does not show as stopped";
    EXPECT_EQ(attempts.Count(), 3) << "the broadcast was tried again after its alert";
    ASSERT_TRUE(Running()) << TraceText();
    EXPECT_EQ(Send("core doex obj:docu:indx:long:1")["result"], "true") << "the program no longer answers";
    EXPECT_TRUE(ButtonOn("wb_save_to_disk", true)) << "the recording stopped with the broadcast";
    const fs::path recording = GrownRecording(fDir / "Movies", 0);
    ASSERT_FALSE(recording.empty());
    const auto size = fs::file_size(recording);
    EXPECT_TRUE(WaitUntil([&] { return fs::file_size(recording) > size; }, 60))
        << "the recording stopped growing when the broadcast was lost";
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    EXPECT_TRUE(ButtonOn("wb_save_to_disk", false)) << "Stop Recording did not turn back";
}

// The Virtual Camera button is lit while the camera runs and only then, whatever a broadcast
// does; Output Settings warns that changes wait for the next start while the document broadcasts,
// not while only the camera runs.
TEST_F(HalvaneOutputsTest, TheCameraButtonShowsTheCameraAndOnlyABroadcastBringsTheSettingsWarning) {
    RtmpServer server;
    ASSERT_EQ(server.Start(fDir / "nginx"), "");
    ASSERT_NO_FATAL_FAILURE(AddStreamOutput(server.URL(), "camera_light"));
    const auto icon = [&] { return ViewSetting(kMainTitle, "gxm_k_button", "icon"); };
    EXPECT_EQ(icon(), "k_start");
    // Output Settings opened until it is known whether it warns: the program asks for its
    // warning as it shows the window, and the window's settings then answer a script only once
    // that is done.
    const auto openSettings = [&] {
        EXPECT_FALSE(OpenOutputSettings().empty()) << "Output Settings did not open from the Outputs menu";
        EXPECT_TRUE(
            WaitUntil([&] { return !ViewSetting(kSettings, "output_settings_name", "text").empty(); }, 60))
            << "Output Settings shows no output";
    };

    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_k_button"));
    ASSERT_TRUE(WaitUntil([&] { return CameraFrames() > 0; }, 60)) << "the virtual camera wrote no picture\n"
                                                                   << TraceText();
    EXPECT_TRUE(WaitUntil([&] { return icon() == "k_stop"; }, 60))
        << "the running camera's button shows " << icon();
    EXPECT_EQ(ViewSetting(kMainTitle, "wb_broadcast", "alt"), "0");
    openSettings();
    EXPECT_FALSE(AlertShown())
        << "Output Settings warned of a broadcast or recording with only the camera on";
    Shot("root", "settings_with_camera.png");
    if (AlertShown()) X("xdotool key Return");
    ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_cancel"));
    ASSERT_TRUE(WaitUntil([&] { return !Shown("^Output Settings$"); }, 60)) << "Output Settings stayed open";
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_k_button"));
    EXPECT_TRUE(WaitUntil([&] { return icon() == "k_start"; }, 60))
        << "the stopped camera's button shows " << icon();

    // A broadcast without the camera: the camera's button stays unlit while the broadcast's
    // own control blinks (twice a second) for two seconds of its clock.
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    ASSERT_TRUE(ButtonOn("wb_broadcast", true)) << "Start Broadcasting did not turn into its stop state\n"
                                                << TraceText();
    const auto clock = [&] {
        return RecordingSeconds(ViewSetting(kMainTitle, "gxm_stream_timeclock", "title"));
    };
    std::set<std::string> shown;
    const int from = clock();
    EXPECT_TRUE(WaitUntil(
        [&] {
            shown.insert(icon());
            return clock() >= from + 2;
        },
        120))
        << "the broadcast's clock stopped";
    EXPECT_EQ(shown, std::set<std::string>{"k_start"}) << "the camera's button during a broadcast without it";
    openSettings();
    EXPECT_TRUE(WaitUntil([&] { return AlertShown(); }, 60))
        << "Output Settings did not warn while the document broadcasts";
    Shot("root", "settings_while_broadcasting.png");
    X("xdotool key Return");
    EXPECT_TRUE(WaitUntil([&] { return !AlertShown(); }, 60)) << "the warning stayed";
    ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_cancel"));
    ASSERT_TRUE(WaitUntil([&] { return !Shown("^Output Settings$"); }, 60)) << "Output Settings stayed open";
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    EXPECT_TRUE(ButtonOn("wb_broadcast", false)) << "Stop Broadcasting did not turn back";
}

// With the virtual camera on, a recording still gets every frame, also while a
// reader of the camera holds its channel: about the frame rate times its
// length, with no step between timestamps over a few frame periods.
// A slower build (a sanitizer's) makes the programme itself stand still for
// seconds and drop frames now and then: the hold and the allowances for lost
// frames and gaps grow by the factor the waits do, and a stalled recording
// still stands still over the whole hold.
// The countdown of a live clip: the clock counts down what is left of it, and the button beside it
// offers the clip in a menu; choosing it keeps the clock on the clip.
TEST_F(HalvaneOutputsTest, TheCountdownButtonOffersTheLiveClipAndTheClockCountsIt) {
    ASSERT_NO_FATAL_FAILURE(TakeToneLive());
    const auto clock = [&] { return ViewSetting(kMainTitle, "gxm_countdown_clock", "title"); };
    const auto counting = [&](const std::string& text) {
        return text.size() == 8 && text[2] == ':' && text[5] == ':' && text != "--:--:--";
    };
    ASSERT_TRUE(WaitUntil([&] { return counting(clock()); }, 60))
        << "the clock shows no time left of the clip: \"" << clock() << "\"\n"
        << TraceText();
    const std::vector<std::string> before = Windows();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_countdown_popup"));
    const std::string menu = WaitForNewWindow(before);
    ASSERT_FALSE(menu.empty()) << "the countdown button showed no menu";
    Shot(menu, "countdown_menu.png");
    ASSERT_TRUE(halvane_test::SendMenuKeys([this](const std::string& command) { return X(command); }, menu,
                                           "Down Return"))
        << "the countdown menu took no keys";
    ASSERT_TRUE(WaitUntil([&] { return !MenuOpen(); }, 60)) << "the countdown menu stayed open";
    // The clip still plays on: the clock moves on from what it showed.
    const std::string shown = clock();
    EXPECT_TRUE(WaitUntil([&] { return counting(clock()) && clock() != shown; }, 60))
        << "the clock stopped at \"" << shown << "\"";
}

// Where the system's shared memory takes no channels the virtual camera is missing: its button
// says so in an alert and leaves the camera off.
TEST_F(HalvaneOutputsTest, WithoutSharedMemoryTheCameraButtonSaysTheCameraIsMissing) {
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_k_button"));
    ASSERT_TRUE(WaitUntil([&] { return AlertShown(); }, 60)) << "no alert for the missing camera\n" << TraceText();
    EXPECT_NE(TraceText().find("ALERT: The virtual camera is not installed. Install the virtual camera, then try "
                               "again."),
              std::string::npos)
        << TraceText();
    Shot("root", "virtual_camera_missing.png");
    X("xdotool key Return");
    ASSERT_TRUE(WaitUntil([&] { return !AlertShown(); }, 60)) << "the alert stayed";
    EXPECT_EQ(ViewSetting(kMainTitle, "gxm_k_button", "icon"), "k_start") << "the camera started";
}

TEST_F(HalvaneOutputsTest, ARecordingBesideTheVirtualCameraKeepsEveryFrame) {
    const int slower = halvane_test::WaitScale();
    ASSERT_NO_FATAL_FAILURE(TakeToneLive());
    const fs::path movie = fDir / "Movies" / "camera.mp4";
    ASSERT_NO_FATAL_FAILURE(AddRecordingOutput(movie));
    // The camera joins a recording under way, as a producer turns it on.
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", true)) << "Start Recording did not turn into Stop Recording\n"
                                                   << TraceText();
    const fs::path written = GrownRecording(movie.parent_path(), 0);
    ASSERT_FALSE(written.empty()) << "no recording began in " << movie.parent_path() << "\n" << TraceText();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_k_button"));
    ASSERT_TRUE(WaitUntil([&] { return CameraFrames() > 0; }, 60)) << "the virtual camera wrote no picture\n"
                                                                   << TraceText();
    // Three seconds of the camera's pictures beside the recording: a dropped or doubled frame shows
    // in a short recording as in a long one.
    const int first = CameraFrames();
    ASSERT_TRUE(WaitUntil([&] { return CameraFrames() >= first + 90; }, 180))
        << "the virtual camera stopped writing at picture " << CameraFrames();
    int held = 0; // the recording's second when the camera was held
    const int hold = 5 * slower;
    // Then a camera reader that holds the video channel, as a stuck one does,
    // for `hold` seconds of the recording's clock: the camera's pictures wait,
    // the recording's do not.
    {
        vcf::ChannelReadLock reading(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo));
        ASSERT_TRUE(reading.Held()) << "the camera's video channel is not there";
        held = RecordingSeconds();
        EXPECT_TRUE(WaitUntil([&] { return RecordingSeconds() >= held + hold; }, 120))
            << "the recording's clock stopped at " << RecordingSeconds() << " s while the camera was held";
    }
    const int released = CameraFrames();
    EXPECT_TRUE(WaitUntil([&] { return CameraFrames() > released; }, 60))
        << "the camera did not go on once its reader let go";
    Shot(fMain, "recording_with_camera.png");
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", false)) << "Stop Recording did not turn back\n" << TraceText();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_k_button"));
    std::string probed;
    ASSERT_TRUE(WaitUntil([&] { return probed_duration(probed = probe(written)) > 0; }, 120))
        << "the recording was not closed: " << probed;

    const std::string rate = halvane_test::OutputOf(
        "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 " +
        ShellQuote(written.string()) + " 2>/dev/null");
    const size_t slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    const double fps = std::atof(rate.c_str()) / std::max(1.0, std::atof(rate.c_str() + slash + 1));
    ASSERT_GT(fps, 0.0) << rate;
    std::vector<double> times;
    std::istringstream lines(halvane_test::OutputOf(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
        ShellQuote(written.string()) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::atof(line.c_str()));
    std::sort(times.begin(), times.end());
    ASSERT_GE(times.size(), 2u) << probed;
    double widest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        widest = std::max(widest, times[i] - times[i - 1]);
    const double span = times.back() - times.front() + 1 / fps;
    std::printf("recording beside the camera: %zu frames over %.2f s at %.2f fps, widest step %.0f ms\n",
                times.size(), span, fps, widest * 1000);
    EXPECT_GE(span, 7.0) << "the recording is shorter than the eight seconds it ran";
    // A machine loaded far past its cores may drop a few frames now and then
    // (10 of 923 seen at load 60, steps of 233 ms); a recording that loses
    // frames as the camera holds them loses far more (5 % and steps of 0.6 s).
    EXPECT_NEAR(double(times.size()), span * fps, std::max(3.0, 0.02 * slower * span * fps))
        << "frames lost (or doubled) in the recording";
    EXPECT_LE(widest, 0.5 * slower) << "a gap in the recording's timestamps";
    // The live clip moves all the time: a held camera that stalled the
    // recording's pictures would show one picture for the whole hold, covered
    // up by repeated frames. (A loaded machine makes the programme itself
    // stand still for seconds at any time, so shorter stills prove nothing.)
    const std::string frozen =
        halvane_test::OutputOf("ffmpeg -nostdin -hide_banner -i " + ShellQuote(written.string()) +
                               " -vf freezedetect=n=-50dB:d=2 -map 0:v:0 -f null - 2>&1");
    std::vector<std::pair<double, double>> stills; // from, to (seconds of the recording)
    for (size_t at = frozen.find("freeze_start: "); at != std::string::npos;
         at = frozen.find("freeze_start: ", at + 1)) {
        const size_t end = frozen.find("freeze_end: ", at);
        stills.emplace_back(std::atof(frozen.c_str() + at + 14),
                            end == std::string::npos ? span : std::atof(frozen.c_str() + end + 12));
    }
    for (const auto& [from, to] : stills)
        EXPECT_FALSE(from <= held + 1 && to >= held + hold - 1)
            << "the recording's picture stood still from " << from << " s to " << to
            << " s, over the camera's hold from " << held << " s:\n"
            << frozen;
}

// A folder nobody may write into: as root, whom no mode stops, it is made
// immutable too. True when it holds.
bool SetUnwritable(const fs::path& folder, bool unwritable) {
    const auto immutable = [&](bool on) {
        return geteuid() != 0 || std::system(("chattr " + std::string(on ? "+i " : "-i ") +
                                              ShellQuote(folder.string()) + " 2>/dev/null")
                                                 .c_str()) == 0;
    };
    std::error_code failed;
    if (!unwritable && !immutable(false)) return false;
    fs::permissions(folder, unwritable ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all,
                    failed);
    if (failed || (unwritable && !immutable(true))) return false;
    const fs::path probe = folder / ".probe";
    const bool writable = std::ofstream(probe).good();
    fs::remove(probe, failed);
    return writable != unwritable;
}

// Gives the folder back, whatever the case left it as, so that it can be removed.
struct WritableAgain {
    fs::path folder;
    ~WritableAgain() { SetUnwritable(folder, false); }
};

// A destination that failed is still there for the next try: after a folder
// that cannot be written and a server that refuses, the producer fixes the
// folder and starts the server, and the same buttons record and stream.
TEST_F(HalvaneOutputsTest, AFailedDestinationStartsAgainOnceItsFolderOrServerIsBack) {
    const fs::path locked = fDir / "Locked";
    fs::create_directories(locked);
    const int port = halvane_test::FreeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(AddRecordingOutput(locked / "take.mp4"));
    ASSERT_NO_FATAL_FAILURE(
        AddStreamOutput("rtmp://127.0.0.1:" + std::to_string(port) + "/live", "back", true));
    WritableAgain giveBack{locked};
    ASSERT_TRUE(SetUnwritable(locked, true)) << "the folder could not be made unwritable (chattr, e2fsprogs)";

    struct Failure {
        const char* button;
        const char* what;
    };
    for (const Failure& failure : {Failure{"wb_save_to_disk", "the unwritable folder"},
                                   Failure{"wb_broadcast", "the refusing server"}}) {
        ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", failure.button));
        ASSERT_TRUE(WaitUntil([&] { return AlertShown(); }, 120)) << "no alert for " << failure.what << "\n"
                                                                  << TraceText();
        Shot("root", std::string("failed_") + failure.button + ".png");
        X("xdotool key Return");
        ASSERT_TRUE(WaitUntil([&] { return !AlertShown(); }, 60)) << "the alert stayed";
        EXPECT_TRUE(ButtonOn(failure.button, false)) << failure.what << " left its output on";
        EXPECT_FALSE(Shown("^Output Settings$")) << "the failure's OK opened Output Settings";
    }

    ASSERT_TRUE(SetUnwritable(locked, false));
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    EXPECT_TRUE(ButtonOn("wb_save_to_disk", true)) << "Start Recording did not start the recording again\n"
                                                   << TraceText();
    EXPECT_FALSE(Shown("^Output Settings$")) << "Start Recording opened Output Settings instead";
    EXPECT_FALSE(GrownRecording(locked, 0).empty()) << "nothing was recorded into the folder\n"
                                                    << TraceText();

    RtmpServer server;
    ASSERT_EQ(server.Start(fDir / "nginx", port), "");
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    EXPECT_TRUE(ButtonOn("wb_broadcast", true)) << "Start Broadcasting did not start the stream again\n"
                                                << TraceText();
    EXPECT_TRUE(WaitUntil([&] { return server.Received("back", 64 * 1024); }, 120)) << server.Log();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    EXPECT_TRUE(ButtonOn("wb_save_to_disk", false));
}

// The system asks the program to end (a terminate signal: a shutdown, a
// service manager) while it records, streams and feeds the virtual camera:
// nobody is there to answer "Outputs are still running", so the program stops
// every output, finishes the files and ends, and the document's unsaved
// changes (the outputs just set up) come back at the next start.
TEST_F(HalvaneOutputsTest, ASignalFromTheSystemStopsEveryOutputAndKeepsTheUnsavedDocument) {
    RtmpServer server;
    ASSERT_EQ(server.Start(fDir / "nginx"), "");
    ASSERT_NO_FATAL_FAILURE(TakeToneLive());
    ASSERT_NO_FATAL_FAILURE(AddRecordingOutput(fDir / "Movies" / "ended.mp4"));
    ASSERT_NO_FATAL_FAILURE(AddStreamOutput(server.URL(), "ended", true));
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", true)) << TraceText();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_broadcast"));
    ASSERT_TRUE(ButtonOn("wb_broadcast", true)) << TraceText();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "gxm_k_button"));
    ASSERT_TRUE(WaitUntil([&] { return CameraFrames() > 0; }, 60)) << "the virtual camera wrote no picture";
    fs::path recording;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& entry : fs::directory_iterator(fDir / "Movies"))
                if (entry.path().extension() == ".mp4" && probed_duration(probe(entry.path())) >= 2.0)
                    recording = entry.path();
            return !recording.empty();
        },
        120))
        << TraceText();
    // Two seconds in the server's recording too: bytes alone can be fewer seconds on a loaded machine.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return server.Received("ended", 64 * 1024) &&
                   probed_duration(probe(server.Recording("ended"))) >= 2.0;
        },
        120))
        << server.Log();

    ASSERT_TRUE(fApp.Signal(SIGTERM));
    // Ended by itself, cleanly: not by the deadline that ends a quit stuck on a question.
    const int status = fApp.WaitForExit(120);
    if (status == -1) Shot("root", "signalled_" + std::to_string(getpid()) + ".png");
    ASSERT_NE(status, -1) << "the program still runs after the signal\n" << TraceText();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    const std::string trace = TraceText();
    EXPECT_NE(trace.find("quit without questions"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("quit held up"), std::string::npos) << "something held the quit up\n" << trace;
    EXPECT_NE(trace.find("shutdown step: framework"), std::string::npos) << "no clean shut-down\n" << trace;

    // Both files were finished: every packet decodes, sound and pictures.
    for (const fs::path& file : {recording, server.Recording("ended")}) {
        const std::string probed = probe(file);
        EXPECT_NE(probed.find("codec_name=h264|codec_type=video"), std::string::npos)
            << file << ": " << probed;
        EXPECT_NE(probed.find("codec_name=aac|codec_type=audio"), std::string::npos)
            << file << ": " << probed;
        EXPECT_GE(probed_duration(probed), 2.0) << file << ": " << probed;
        EXPECT_EQ(DecodeErrors(file), "") << file;
    }
    server.Stop();

    // The document was never saved: it opens again with its outputs, and records.
    ASSERT_NE(trace.find("recovery copy of \"Untitled 1\""), std::string::npos) << trace;
    ASSERT_NO_FATAL_FAILURE(StartAgain());
    EXPECT_NE(TraceText().find("recovered document opened"), std::string::npos) << TraceText();
    ASSERT_NO_FATAL_FAILURE(ClickView(kMainTitle, "main_gui", "wb_save_to_disk"));
    ASSERT_TRUE(ButtonOn("wb_save_to_disk", true)) << "the recovered document records nothing\n"
                                                   << TraceText();
    EXPECT_FALSE(Shown("^Output Settings$")) << "the recovered document lost its outputs";
    // Numbered beside the first take, which stays as it was.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const auto& entry : fs::directory_iterator(fDir / "Movies"))
                if (entry.path().extension() == ".mp4" && entry.path() != recording &&
                    probed_duration(probe(entry.path())) >= 1.0)
                    return true;
            return false;
        },
        120))
        << "the recovered document's recording did not grow\n"
        << TraceText();
}

} // namespace
