// A screen capture source's sound in the real program, as a producer gets it:
// the computer's sound output is an ALSA capture PCM of the case's own
// configuration (a file of a known tone or of silence behind a null device,
// reached through ALSA's own conversions or through a PCM that offers only
// integer samples, or a null device), the source is made from the Screen
// button, its "Capture System Audio" box is ticked or left in the Sources
// window, its shot is added from the bin's "+" cell and taken live with Go,
// and an MP4 recording is made from Output Settings. ffmpeg then reads the
// recording's sound: the tone at its frequency and level where the capture
// carries one and the source takes it, silence everywhere else, never noise.
//
// A file behind a null device has no clock: all of it can be read at once,
// and the program must still take it at the pace it would play.
#include "FixtureFiles.h"
#include "HalvaneDriver.h"
#include "HalvaneProcess.h"
#include "ScreenPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using halvane_test::ShellQuote;
using halvane_test::ViewRect;
using halvane_test::WaitUntil;

constexpr double kToneHz = 1000;
// The tone's amplitude in the capture's file: -12 dBFS.
constexpr double kToneAmplitude = 0.25;
// The inner colour of the "+" cell's icon (bin_button_plus.png).
const char kPlusColour[] = "#69707D";
constexpr const char* kTitle = halvane_test::HalvaneDriver::kMainTitle;
constexpr const char* kSettings = "Output Settings";
constexpr const char* kSettingsRoot = "output_settings_gui";

// What ffmpeg hears in a stretch of the recording.
struct Heard {
    double peakDb = -200; // the loudest sample, dBFS
    double rmsDb = -200;  // dBFS
    double purity = 0;    // the share of the sound's power at the tone's frequency: 1 for a pure tone
    size_t samples = 0;
};

// The sound of the file's left channel from FROM for SECONDS, at 48 kHz.
Heard Listen(const fs::path& file, double from, double seconds) {
    Heard heard;
    const std::string raw = (file.parent_path() / "heard.raw").string();
    const std::string command = "timeout 120 ffmpeg -nostdin -v error -y -ss " + std::to_string(from) +
                                " -t " + std::to_string(seconds) + " -i " + ShellQuote(file.string()) +
                                " -vn -af 'pan=mono|c0=FL' -ar 48000 -f f32le " + ShellQuote(raw);
    if (std::system(command.c_str()) != 0) return heard;
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> s;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);)
        s.push_back(v);
    heard.samples = s.size();
    if (s.empty()) return heard;
    double energy = 0, peak = 0;
    for (float v : s) {
        energy += double(v) * v;
        peak = std::max(peak, std::fabs(double(v)));
    }
    const auto db = [](double x) { return x > 0 ? 20 * std::log10(x) : -200.0; };
    heard.peakDb = db(peak);
    heard.rmsDb = db(std::sqrt(energy / double(s.size())));
    // Goertzel at the tone's frequency: |X|^2 of a pure tone is N times half its energy.
    const double k = 2 * std::cos(2 * M_PI * kToneHz / 48000.0);
    double a = 0, b = 0;
    for (float v : s) {
        const double c = v + k * a - b;
        b = a;
        a = c;
    }
    const double power = a * a + b * b - k * a * b;
    heard.purity = energy > 0 ? 2 * power / (double(s.size()) * energy) : 0;
    return heard;
}

std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << "peak " << h.peakDb << " dBFS, RMS " << h.rmsDb << " dBFS, " << h.purity * 100
               << " % of the power at " << kToneHz << " Hz, " << h.samples << " samples";
}

// ffprobe's duration of the file so far; 0 while it cannot say.
double Duration(const fs::path& file) {
    const std::string out =
        halvane_test::OutputOf("timeout 120 ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                               ShellQuote(file.string()) + " 2>/dev/null");
    return std::atof(out.c_str());
}

// One producer's set-up of the computer's sound output.
struct SoundSetUp {
    const char* name;
    // ALSA's configuration; "$TONE" names the file of the tone, "$SILENCE" a file of silence.
    const char* configuration;
    // The PCM the program captures (HALVANE_SYSTEM_SOUND_PCM).
    const char* pcm;
    // Whether the computer's sound output can be captured, so that the "Capture System Audio" box
    // of the Sources window takes a tick.
    bool offered;
    // Whether the box is ticked.
    bool soundOn;
    // The tone is expected in the recording; otherwise silence.
    bool tone;
};

// The tone as 16-bit mono samples at 44.1 kHz behind ALSA's plug conversions, which hand the
// program what it asks for.
const char kPlugged[] =
    "pcm.tonefile { type file slave.pcm { type null } file \"/dev/null\" infile \"$TONE\" format raw }\n"
    "pcm.screen_sound { type plug slave { pcm \"tonefile\" format S16_LE rate 44100 channels 1 } }\n";
// The same samples at 48 kHz behind a PCM that gives integers only (no floats) and fills both
// channels from the one.
const char kIntegerOnly[] =
    "pcm.tonefile { type file slave.pcm { type null } file \"/dev/null\" infile \"$TONE48\" format raw }\n"
    "pcm.integers { type linear slave { pcm \"tonefile\" format S16_LE } }\n"
    "pcm.screen_sound { type route slave { pcm \"integers\" channels 1 } ttable.0.0 1 ttable.1.0 1 }\n";
const char kSilent[] = "pcm.screen_sound { type file slave.pcm { type null } file \"/dev/null\" infile "
                       "\"$SILENCE\" format raw }\n";
const char kNullDevice[] = "pcm.screen_sound { type null }\n";

class HalvaneScreenSoundTest : public testing::TestWithParam<SoundSetUp> {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v ffmpeg >/dev/null && "
                              "command -v ffprobe >/dev/null && command -v convert >/dev/null"),
                  0)
            << "xdotool, ffmpeg, ffprobe and ImageMagick are needed";
        // Four minutes: the capture reads its file in real time from when the box is ticked,
        // and a loaded machine may take that long to the end of the recording.
        std::string why;
        const std::string tone = "sine=frequency=" + std::to_string(int(kToneHz)) + ":sample_rate=";
        const std::string level = ",volume=" + std::to_string(kToneAmplitude * 8); // sine's own is 1/8
        sTone = halvane_test::FixtureFile("ffmpeg -nostdin -v error -y -f lavfi -i " + tone + "44100" +
                                              level + " -t 240 -f s16le -ac 1 \"$OUT\"",
                                          ".s16", &why);
        ASSERT_FALSE(sTone.empty()) << why;
        sTone48 = halvane_test::FixtureFile("ffmpeg -nostdin -v error -y -f lavfi -i " + tone + "48000" +
                                                level + " -t 240 -f s16le -ac 1 \"$OUT\"",
                                            ".s16", &why);
        ASSERT_FALSE(sTone48.empty()) << why;
    }

    void SetUp() override {
        char tmpl[] = "/tmp/halvane_screen_sound_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "Movies");
        std::string configuration = GetParam().configuration;
        const auto put = [&](const std::string& key, const std::string& value) {
            for (size_t at; (at = configuration.find(key)) != std::string::npos;)
                configuration.replace(at, key.size(), value);
        };
        put("$TONE48", sTone48);
        put("$TONE", sTone);
        put("$SILENCE", "/dev/zero");
        std::ofstream(fDir / "sound.conf") << configuration;
        fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
        ASSERT_EQ(fApp.Start(fDir, "1280x900x24",
                             {{"ALSA_CONFIG_PATH", (fDir / "sound.conf").string()},
                              {"HALVANE_SYSTEM_SOUND_PCM", GetParam().pcm}}),
                  "");
        fMain = fApp.MainWindow();
        ASSERT_TRUE(WaitUntil(
            [&] {
                fApp.X("xdotool windowsize --sync " + fMain + " 1200 820");
                return fApp.X("xdotool getwindowgeometry " + fMain).find("1200x820") != std::string::npos;
            },
            60))
            << "the window did not take its size";
        fApp.X("xdotool windowmove --sync " + fMain + " 0 0");
    }
    void TearDown() override {
        if (HasFailure()) fApp.Shot("root", "failed.png");
        halvane_test::KeepPictures(fDir);
        fApp.Stop();
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    std::string Trace() const { return fApp.TraceText(); }
    void ClickView(const std::string& title, const std::string& root, const std::string& view) const {
        ASSERT_TRUE(fApp.ClickView(title, root, view)) << "no view " << view << " in " << title;
    }
    // The shots of the first layer, by scripting.
    int LayerShots() const {
        return std::atoi(fApp.Send("core cnte " + kLayer + " --param kocl type hSht")["result"].c_str());
    }
    bool ShotIs(int index, const char* property) const {
        return fApp.Send("core getd " + kLayer + "/obj:hSht:indx:long:" + std::to_string(index) +
                         "/prop:" + property)["result"] == "true";
    }

    // The Screen button's first item makes a new screen capture source and opens the Sources
    // window on it; its box is ticked there when the set-up says so.
    void MakeSource(bool soundOn, bool offered) {
        const auto ticked = [&] { return fApp.ViewSetting("Sources", "capture_audio", "value"); };
        bool made = false;
        for (int attempt = 0; attempt < 3 && !made; ++attempt) {
            const std::vector<std::string> before = fApp.Windows();
            ASSERT_NO_FATAL_FAILURE(ClickView(kTitle, "main_gui", "main_window_hdr_btn_screen"));
            const std::string menu = fApp.WaitForNewWindow(before);
            if (menu.empty()) continue;
            EXPECT_TRUE(fApp.MenuKeys(menu, "Down Return")) << "the Screen popup took no keys";
            made = WaitUntil(
                [&] { return Trace().find("Screen Capture~Screen Capture 0 (0)") != std::string::npos; }, 60);
        }
        ASSERT_TRUE(made) << "no screen capture source was made\n" << Trace();
        const std::string sources = fApp.Window("^Sources$");
        ASSERT_FALSE(sources.empty()) << "the Sources window did not open";
        // The source's own settings come once the window shows the source.
        ASSERT_FALSE(fApp.ViewFrame("Sources", "capture_audio").Empty())
            << "the Sources window has no sound box";
        if (soundOn) {
            ASSERT_NO_FATAL_FAILURE(ClickView("Sources", "source_settings", "capture_audio"));
            // Without a sound output to capture the plug-in keeps the sound off; the recording tells.
            if (offered)
                EXPECT_TRUE(WaitUntil([&] { return ticked() == "1"; }, 30))
                    << "the box did not take the click: " << ticked();
        }
        fApp.Shot(sources, "sources.png");
        // Every text of the window and of the source's own settings is in the program's tables.
        EXPECT_EQ(Trace().find("missing resource: localisation key"), std::string::npos) << Trace();
        fApp.Keys(sources, "alt+F4");
        ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Sources$"); }, 60))
            << "the Sources window stayed open";
    }

    // The first bin's "+" cell adds the source's shot ("Add Screen Capture 0", next to last in
    // its popup), which is put in preview with a click and taken live with Go.
    void TakeSourceLive() {
        const int before = LayerShots();
        const ViewRect bin = fApp.ViewFrame(kTitle, "gxm_gridflow_0");
        ASSERT_FALSE(bin.Empty()) << "the first layer's bin has no frame";
        const int top = fApp.ContentTop(fMain, kTitle, "main_gui");
        // The "+" cell's icon, in a picture of the window, inside the first bin.
        halvane_test::PictureBox plus;
        ASSERT_TRUE(WaitUntil(
            [&] {
                fApp.Shot(fMain, "bins.png");
                const halvane_test::PictureBox part{bin.left, bin.top + top, bin.right - bin.left + 1,
                                                    bin.bottom - bin.top + 1};
                for (const halvane_test::PictureBox& p :
                     halvane_test::ColourPatches((fDir / "bins.png").string(), kPlusColour, "0", &part))
                    if (p.w >= 10 && p.h >= 10) plus = p;
                return plus.w > 0;
            },
            60))
            << "the first bin shows no \"+\" cell";
        const int x = plus.x + plus.w / 2, y = plus.y + plus.h / 2;
        bool added = false;
        for (int attempt = 0; attempt < 3 && !added; ++attempt) {
            const std::vector<std::string> windows = fApp.Windows();
            fApp.Click(fMain, x, y);
            const std::string menu = fApp.WaitForNewWindow(windows);
            if (menu.empty()) continue;
            EXPECT_TRUE(fApp.MenuKeys(menu, "Up Up Return")) << "the \"+\" popup took no keys";
            added = WaitUntil([&] { return LayerShots() > before; }, 60);
        }
        ASSERT_TRUE(added) << "the \"+\" cell added no shot\n" << Trace();
        const int shot = LayerShots();
        // The new shot took the "+" cell's place.
        for (int attempt = 0; attempt < 5 && !ShotIs(shot, "prev"); ++attempt) {
            fApp.Click(fMain, x, y);
            WaitUntil([&] { return ShotIs(shot, "prev"); }, 10);
        }
        ASSERT_TRUE(ShotIs(shot, "prev")) << "the screen capture shot did not come to preview";
        ASSERT_NO_FATAL_FAILURE(ClickView(kTitle, "main_gui", "gxm_go"));
        ASSERT_TRUE(WaitUntil([&] { return ShotIs(shot, "live"); }, 60)) << "the shot did not go live\n"
                                                                         << Trace();
    }

    // Output Settings, opened from the Outputs menu, given one MP4 recording to the file.
    void AddRecording(const fs::path& movie) {
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            fApp.Click(fMain, 18, 10);
            if (!WaitUntil([&] { return fApp.MenuOpen(); }, 45)) continue;
            // File, Edit, Sources, Layers, Switcher, Outputs; Broadcast and Record to Disk come first.
            fApp.Keys(fMain, "Right Right Right Right Right Down Down Return");
            opened = WaitUntil([&] { return fApp.Shown("^Output Settings$"); }, 30);
            if (!opened) fApp.X("xdotool key Escape sleep 0.5 key Escape");
        }
        ASSERT_TRUE(opened) << "Output Settings did not open\n" << Trace();
        ASSERT_EQ(fApp.AddOutput("MP4"), "") << Trace();
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_local_file"));
            const std::string window = fApp.Window("^Output Settings$");
            fApp.Keys(window, "ctrl+a BackSpace");
            fApp.Type(movie.string());
            fApp.Keys(window, "Tab");
            typed = WaitUntil(
                [&] { return fApp.ViewSetting(kSettings, "output_local_file", "text") == movie.string(); },
                20);
        }
        ASSERT_TRUE(typed) << "the file field holds "
                           << fApp.ViewSetting(kSettings, "output_local_file", "text");
        ASSERT_NO_FATAL_FAILURE(ClickView(kSettings, kSettingsRoot, "output_settings_ok"));
        ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Output Settings$"); }, 60))
            << "Output Settings stayed open";
    }
    bool RecordingButton(bool on) const {
        return WaitUntil(
            [&] { return fApp.ViewSetting(kTitle, "wb_save_to_disk", "alt") == (on ? "1" : "0"); }, 60);
    }

    // Records the programme until the file holds SECONDS: the closed recording.
    fs::path Record(double seconds) {
        const fs::path movie = fDir / "Movies" / "take.mp4";
        AddRecording(movie);
        if (HasFatalFailure()) return {};
        ClickView(kTitle, "main_gui", "wb_save_to_disk");
        EXPECT_TRUE(RecordingButton(true)) << "Start Recording did not turn into Stop Recording\n" << Trace();
        // Automatic numbering may add to the name: the recording is the folder's MP4 file.
        fs::path written;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const auto& entry : fs::directory_iterator(movie.parent_path()))
                    if (entry.path().extension() == ".mp4" && Duration(entry.path()) >= seconds)
                        written = entry.path();
                return !written.empty();
            },
            180))
            << "the recording did not grow to " << seconds << " s\n"
            << Trace();
        ClickView(kTitle, "main_gui", "wb_save_to_disk");
        EXPECT_TRUE(RecordingButton(false)) << "Stop Recording did not turn back\n" << Trace();
        return written;
    }

    static inline std::string sTone, sTone48;
    inline static const std::string kLayer = "obj:docu:indx:long:1/obj:hLay:indx:long:1";
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
    std::string fMain;
};

TEST_P(HalvaneScreenSoundTest, TheRecordingHasTheCapturedSoundOrSilenceAndNeverNoise) {
    const SoundSetUp& setUp = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeSource(setUp.soundOn, setUp.offered));
    ASSERT_NO_FATAL_FAILURE(TakeSourceLive());
    const fs::path movie = Record(6.0);
    ASSERT_FALSE(movie.empty());
    double duration = 0;
    ASSERT_TRUE(WaitUntil([&] { return (duration = Duration(movie)) >= 6.0; }, 120))
        << "the recording was not closed";
    // Past the first second, when the programme's sound has settled, to near the end.
    const Heard heard = Listen(movie, 1.0, duration - 1.5);
    ASSERT_GT(heard.samples, 48000u * 3) << heard;
    if (setUp.tone) {
        // The tone at the capture's level (AAC keeps it within a decibel or so), and little else.
        EXPECT_NEAR(heard.peakDb, 20 * std::log10(kToneAmplitude), 1.5) << heard;
        EXPECT_NEAR(heard.rmsDb, 20 * std::log10(kToneAmplitude / std::sqrt(2.0)), 1.5) << heard;
        EXPECT_GT(heard.purity, 0.9) << heard;
    } else {
        EXPECT_LT(heard.peakDb, -60) << heard;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SoundSetUps, HalvaneScreenSoundTest,
    testing::Values(SoundSetUp{"ToneThroughConversions", kPlugged, "screen_sound", true, true, true},
                    SoundSetUp{"ToneFromAnIntegerOnlyPCM", kIntegerOnly, "screen_sound", true, true, true},
                    SoundSetUp{"ToneWithTheBoxLeftOff", kPlugged, "screen_sound", true, false, false},
                    SoundSetUp{"SilentFile", kSilent, "screen_sound", true, true, false},
                    SoundSetUp{"NullDevice", kNullDevice, "screen_sound", true, true, false},
                    SoundSetUp{"NoCapturableOutput", kPlugged, "no_such_pcm", false, true, false}),
    [](const testing::TestParamInfo<SoundSetUp>& info) { return std::string(info.param.name); });

} // namespace
