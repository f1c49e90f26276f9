// The shot editor's tabs used as a user uses them, in the running program on
// a private display server with a window manager and real input: the text
// tab's font panel sets the font of the title the shot shows and its
// selectors a line's justification (both read back from the title's text as
// the render engine draws it in the editor's preview), the time tab's speaker button chooses
// what the speakers play and its level meters follow the playing shot's
// sound, and the chroma tab keys a green screen with the colour it samples
// from the source and stops warning of video scaling once told not to.
#include <gtest/gtest.h>

#include "HalvaneProcess.h"
#include "ScreenPictures.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kProbe = fs::path(HALVANE_BINARY_DIR) / "bin" / "gomber_editor_probe";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

struct Rect {
    int left = 0, top = 0, right = -1, bottom = -1;
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

// One run of the editor probe on its own display server.
class EditorSession {
public:
    ~EditorSession() { Stop(); }

    void Start(const std::vector<std::pair<std::string, std::string>>& env) {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v import >/dev/null && "
                              "command -v convert >/dev/null && command -v ffmpeg >/dev/null"),
                  0)
            << "xdotool, ImageMagick and ffmpeg are needed";
        ASSERT_TRUE(fs::exists(kProbe)) << kProbe << " is not built";
        halvane_test::DisplayServer::Options screen;
        screen.screen = "1280x1024x24";
        screen.windowManager = true;
        ASSERT_EQ(fServer.Start(screen), "");
        char tmpl[] = "/tmp/gxse_tabs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fs::create_directories(fDir / "config");
        fs::create_directories(fDir / "Desktop");
        if (!fPrefs.empty()) std::ofstream(fDir / "config" / "net.orvelle.halvane.xml") << fPrefs;
        halvane_test::SpawnOptions options;
        options.env = {{"DISPLAY", fServer.Name()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"HOME", fDir.string()},
                       {"XDG_CONFIG_HOME", (fDir / "config").string()},
                       {"XDG_DATA_HOME", (fDir / "data").string()},
                       {"XDG_RUNTIME_DIR", fDir.string()},
                       {"HALVANE_TRACE_LOG_NAME", Trace().string().substr(std::string("/tmp/").size())}};
        for (const auto& [key, value] : env)
            options.env.emplace_back(key, value == "@dir" ? fDir.string() : value);
        options.deathSignal = SIGKILL;
        fPid = halvane_test::SpawnQuiet({kProbe.string()}, options);
        ASSERT_GT(fPid, 0);
        ASSERT_FALSE(WaitForTrace("shot editor open").empty()) << slurp(Trace());
    }
    // Ends the program at once: a changed document would hold a polite quit
    // at its save question.
    void Kill() {
        if (fPid > 0) kill(fPid, SIGKILL);
        Stop();
    }
    void Stop() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            int status = 0;
            waitpid(fPid, &status, 0);
            fPid = -1;
        }
        fServer.Stop();
        if (!fDir.empty() && !std::getenv("GXSE_KEEP_SCREENSHOT")) fs::remove_all(fDir);
    }
    // The user's preferences file the program starts with (before Start).
    void Prefs(const std::string& text) { fPrefs = text; }
    fs::path Dir() const { return fDir; }
    fs::path Trace() const { return fDir / "trace.txt"; }
    std::string Display() const { return "DISPLAY=" + fServer.Name() + " "; }

    // The last trace line holding the text, once `count` lines do; empty
    // after `seconds`.
    std::string WaitForTrace(const std::string& text, int count = 1, int seconds = 60) {
        for (int i = 0; i < seconds * 10 * halvane_test::WaitScale(); ++i) {
            const std::string log = slurp(Trace());
            int seen = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++seen;
            const size_t at = log.rfind(text);
            if (seen >= count) {
                const size_t begin = log.rfind('\n', at);
                const size_t end = log.find('\n', at);
                return log.substr(begin == std::string::npos ? 0 : begin + 1,
                                  end == std::string::npos ? std::string::npos : end - begin - 1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::string();
    }
    // A view's rectangle on the screen, as the probe traces it once laid out.
    Rect View(const std::string& name) {
        const std::string line = WaitForTrace("view " + name + " screen");
        Rect r;
        int visible = 0;
        if (line.empty() || std::sscanf(line.c_str() + line.find("screen"), "screen %d %d %d %d visible %d",
                                        &r.left, &r.top, &r.right, &r.bottom, &visible) != 5)
            ADD_FAILURE() << "no place traced for " << name << "\n" << slurp(Trace());
        return r;
    }
    void Click(int x, int y) {
        const std::string command = Display() + "xdotool mousemove --sync " + std::to_string(x) + " " +
                                    std::to_string(y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    void Click(const Rect& r) { Click(r.CentreX(), r.CentreY()); }
    // A picture of the whole screen; kept when GXSE_KEEP_SCREENSHOT names a folder.
    fs::path Screenshot(const std::string& name) {
        const fs::path shot = fDir / (name + ".png");
        EXPECT_EQ(std::system((Display() + "import -window root " + shot.string()).c_str()), 0);
        if (const char* keep = std::getenv("GXSE_KEEP_SCREENSHOT"); keep && *keep) {
            fs::create_directories(keep);
            fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
        }
        return shot;
    }
    // The first visible window whose name matches, once there is one.
    std::string WaitForWindow(const std::string& name, int seconds = 60) {
        return trimmed(halvane_test::OutputOf(Display() + "timeout " +
                                              std::to_string(seconds * halvane_test::WaitScale()) +
                                              " xdotool search --sync --onlyvisible --name '" + name +
                                              "' 2>/dev/null | head -1"));
    }

    // The number of windows the display shows (menus and lists included).
    int VisibleWindows() {
        return std::atoi(
            halvane_test::OutputOf(Display() + "xdotool search --onlyvisible --name '' 2>/dev/null | wc -l")
                .c_str());
    }
    // Clicks and waits until a window more shows (a list or a menu that
    // opened); false after a minute.
    bool ClickOpening(const Rect& r) {
        const int before = VisibleWindows();
        Click(r);
        for (int i = 0; i < 600; ++i) {
            if (VisibleWindows() > before) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    halvane_test::DisplayServer fServer;
    fs::path fDir;
    std::string fPrefs;
    pid_t fPid = -1;
};

// A region as ImageMagick crops it: "WxH+X+Y".
std::string crop_geometry(const Rect& r) {
    return std::to_string(r.right - r.left + 1) + "x" + std::to_string(r.bottom - r.top + 1) + "+" +
           std::to_string(r.left) + "+" + std::to_string(r.top);
}

// A file that ffmpeg writes from its inputs into a fresh folder; the folder
// is the caller's to remove.
fs::path ffmpeg_media(const std::string& name, const std::string& inputs) {
    char tmpl[] = "/tmp/gxse_media_XXXXXX";
    if (!mkdtemp(tmpl)) return fs::path();
    const fs::path file = fs::path(tmpl) / name;
    if (std::system(("ffmpeg -loglevel error -y " + inputs + " " + file.string()).c_str()) != 0)
        return fs::path();
    return file;
}

// Where the title's white text lies in the preview's part of a screen
// picture: the box round all of it, empty (right < left) when none shows.
Rect text_box(const fs::path& shot, const Rect& preview) {
    // Inside the view's border, and clear of the window's near-white
    // ground above and below, which the traced place may take in by a few
    // rows; the checks of the transparent title are grey.
    const halvane_test::PictureBox part{preview.left + 2, preview.top + 10, preview.right - preview.left - 3,
                                        preview.bottom - preview.top - 19};
    Rect box{1 << 30, 1 << 30, -1, -1};
    for (const halvane_test::PictureBox& p :
         halvane_test::ColourPatches(shot.string(), "#FFFFFF", "4%", &part)) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.Right());
        box.bottom = std::max(box.bottom, p.Bottom());
    }
    return box.right < 0 ? Rect{} : box;
}

// The text's box once the preview shows what the check wants (the engine
// draws an edit a few frames after the shot changed), or the last one seen
// after a minute and a half.
Rect wait_for_text(EditorSession& s, const Rect& preview, const std::string& name,
                   const std::function<bool(const Rect&)>& wanted) {
    Rect box;
    halvane_test::WaitUntil(
        [&] {
            box = text_box(s.Screenshot(name), preview);
            return box.right >= box.left && wanted(box);
        },
        90);
    return box;
}

int width_of(const Rect& r) {
    return r.right - r.left + 1;
}
int height_of(const Rect& r) {
    return r.bottom - r.top + 1;
}

TEST(gxseEditorTabsDisplay, TheFontPickedInThePanelBecomesTheTitlesFont) {
    EditorSession s;
    s.Start({{"GXSE_PROBE_TITLE", "1"},
             {"GXSE_PROBE_TAB", "3"},
             {"GXSE_PROBE_WATCH", "gxse_veil_Aa_1,preview_video_view"}});
    ASSERT_FALSE(s.WaitForTrace("title line 1 font DejaVu Sans style - size 24").empty()) << slurp(s.Trace());
    const Rect preview = s.View("preview_video_view");
    ASSERT_GT(preview.right - preview.left, 100);
    // The title as the render engine draws it in the preview: one centred line.
    const Rect small = wait_for_text(s, preview, "text_tab", [](const Rect&) { return true; });
    ASSERT_GT(width_of(small), 10) << "the preview shows the title's text";
    EXPECT_LE(std::abs(small.CentreX() - preview.CentreX()), 4) << "the line is centred";

    const Rect button = s.View("gxse_veil_Aa_1");
    ASSERT_GT(button.right, button.left);
    // A click a busy program lost is given again.
    std::string panel;
    for (int click = 0; click < 3 && panel.empty(); ++click) {
        s.Click(button);
        panel = s.WaitForWindow("Select Font", 20);
    }
    ASSERT_FALSE(panel.empty()) << "the font panel opened";
    s.Screenshot("font_panel_open");
    // Out of the preview's way, so that the title can be seen while picking.
    ASSERT_EQ(std::system((s.Display() + "xdotool windowmove --sync " + panel + " 760 560").c_str()), 0);
    // The panel opens with the family's name in its first field; two fields
    // on is the size, and each change is handed on at once.
    const std::string keys = s.Display() + "xdotool windowactivate --sync " + panel + " && " + s.Display() +
                             "xdotool key --delay 80 Tab Tab ctrl+a && " + s.Display() +
                             "xdotool type --delay 80 72";
    ASSERT_EQ(std::system(keys.c_str()), 0);
    const std::string line = s.WaitForTrace("title line 1 font DejaVu Sans style  size 72");
    EXPECT_FALSE(line.empty()) << "the size picked, in the line's plain style, is the title's\n"
                               << slurp(s.Trace());
    // Three times the size: three times as wide and as tall on the programme.
    const Rect large = wait_for_text(s, preview, "font_panel_picked",
                                     [&](const Rect& b) { return width_of(b) > 2 * width_of(small); });
    EXPECT_NEAR(double(width_of(large)) / width_of(small), 3.0, 0.5);
    EXPECT_NEAR(double(height_of(large)) / height_of(small), 3.0, 0.6);
    EXPECT_LE(std::abs(large.CentreX() - preview.CentreX()), 4) << "still centred";

    // Back to the family's field: another family draws other glyphs, wider
    // letters with serifs for this one.
    const std::string family = s.Display() + "xdotool windowactivate --sync " + panel + " && " + s.Display() +
                               "xdotool key --delay 80 shift+Tab shift+Tab ctrl+a && " + s.Display() +
                               "xdotool type --delay 80 'DejaVu Serif'";
    ASSERT_EQ(std::system(family.c_str()), 0);
    EXPECT_FALSE(s.WaitForTrace("title line 1 font DejaVu Serif style").empty()) << slurp(s.Trace());
    const Rect serif = wait_for_text(s, preview, "font_panel_serif", [&](const Rect& b) {
        return width_of(b) > width_of(large) + width_of(large) / 20;
    });
    EXPECT_GT(width_of(serif), width_of(large) + width_of(large) / 20)
        << "the serif family's line is wider: " << width_of(serif) << " against " << width_of(large);
    EXPECT_NEAR(double(height_of(serif)) / height_of(large), 1.0, 0.15) << "at the same size";
}

TEST(gxseEditorTabsDisplay, TheTagButtonOfALayerOffersItsMenuAndTagsTheLayer) {
    EditorSession s;
    s.Start({{"GXSE_PROBE_TITLE", "1"}, {"GXSE_PROBE_TAB", "0"}, {"GXSE_PROBE_WATCH", "gxse_layer_list"}});
    ASSERT_FALSE(s.WaitForTrace("layer row 0 tag 0").empty()) << slurp(s.Trace());
    const Rect list = s.View("gxse_layer_list");
    const std::string height = s.WaitForTrace("layer list row height");
    int rowHeight = 0;
    ASSERT_EQ(std::sscanf(height.c_str() + height.find("height"), "height %d", &rowHeight), 1) << height;
    ASSERT_GT(rowHeight, 0);
    const auto windows = [&] {
        return halvane_test::OutputOf(s.Display() + "xdotool search --onlyvisible --name '' 2>/dev/null");
    };
    // The tag button is the third column (after 22 and 44 pixels) of the top row.
    std::string menu;
    for (int click = 0; click < 3 && menu.empty(); ++click) {
        const std::string before = windows();
        s.Click(list.left + 22 + 44 + 11, list.top + rowHeight / 2);
        halvane_test::WaitUntil(
            [&] {
                std::istringstream ids(windows());
                for (std::string id; std::getline(ids, id);)
                    if (!id.empty() && ("\n" + before + "\n").find("\n" + id + "\n") == std::string::npos)
                        menu = id;
                return !menu.empty();
            },
            20);
    }
    ASSERT_FALSE(menu.empty()) << "the tag button's menu opened";
    // Four items of one height (A, B, C, none): B is the second.
    const std::string geometry =
        halvane_test::OutputOf(s.Display() + "xdotool getwindowgeometry --shell " + menu + " 2>/dev/null");
    int x = -1, y = -1, w = 0, h = 0;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "X=%d", &x);
        std::sscanf(line.c_str(), "Y=%d", &y);
        std::sscanf(line.c_str(), "WIDTH=%d", &w);
        std::sscanf(line.c_str(), "HEIGHT=%d", &h);
    }
    ASSERT_GT(h, 0) << geometry;
    s.Click(x + w / 2, y + h * 3 / 8);
    EXPECT_FALSE(s.WaitForTrace("layer row 0 tag 2").empty()) << "the layer took tag B\n" << slurp(s.Trace());
    s.Kill(); // the changed document would hold a polite quit at its save question
}

TEST(gxseEditorTabsDisplay, TheJustificationPickedForALineBecomesTheTitles) {
    EditorSession s;
    s.Start({{"GXSE_PROBE_TITLE", "1"},
             {"GXSE_PROBE_TAB", "3"},
             {"GXSE_PROBE_WATCH", "veil_just_1,preview_video_view"}});
    ASSERT_FALSE(s.WaitForTrace("title line 1 justification hv").empty()) << slurp(s.Trace());
    const Rect preview = s.View("preview_video_view");
    const int width = preview.right - preview.left + 1;
    ASSERT_GT(width, 100);
    // The line's box spans the title from 20 to 619 of its 640 columns, and
    // the title the whole programme: where its text goes in the preview.
    const int boxLeft = preview.left + width * 20 / 640;
    const int boxRight = preview.left + width * 620 / 640;
    const auto centred = [&](const Rect& b) { return std::abs(b.CentreX() - preview.CentreX()) <= 4; };
    const Rect centre = wait_for_text(s, preview, "justification_centre", centred);
    ASSERT_GT(width_of(centre), 10) << "the preview shows the title's text";
    EXPECT_TRUE(centred(centre)) << centre.left << ".." << centre.right << " in " << preview.left << ".."
                                 << preview.right;

    const Rect selector = s.View("veil_just_1");
    ASSERT_GT(selector.right, selector.left);
    // A click opens the line's list on the entry it shows (the line's own);
    // Escape closes it and leaves the selector with the keys, whose arrows
    // pick the next entry up or down.
    const int closed = s.VisibleWindows();
    ASSERT_TRUE(s.ClickOpening(selector)) << "the selector's list opened";
    s.Screenshot("justification_list");
    // A key typed before the list has gone goes to the list: a busy program
    // closes it late.
    ASSERT_EQ(std::system((s.Display() + "xdotool key Escape").c_str()), 0);
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return s.VisibleWindows() <= closed; }, 60))
        << "Escape did not close the list";
    const struct {
        const char* keys;
        const char* shown;
        int times; // how often the trace has shown it by then
        std::function<bool(const Rect&)> placed;
        const char* where;
    } picks[] = {
        // Within a few pixels: the edge found depends on the ground under the
        // glyphs' soft edges (the preview's checks or black).
        {"Down", "rv", 1, [&](const Rect& b) { return std::abs(b.right - boxRight) <= 10; }, "right"},
        {"Up", "hv", 2, centred, "centre"},
        {"Up", "lv", 1, [&](const Rect& b) { return std::abs(b.left - boxLeft) <= 10; }, "left"},
    };
    for (const auto& pick : picks) {
        ASSERT_EQ(std::system((s.Display() + "xdotool key --delay 150 " + pick.keys).c_str()), 0);
        const std::string want = std::string("title line 1 justification ") + pick.shown;
        EXPECT_FALSE(s.WaitForTrace(want, pick.times).empty()) << pick.keys << "\n" << slurp(s.Trace());
        // The line moves on the programme, keeping its size.
        const Rect moved = wait_for_text(s, preview, std::string("justification_") + pick.where, pick.placed);
        EXPECT_TRUE(pick.placed(moved)) << pick.where << ": " << moved.left << ".." << moved.right << ", box "
                                        << boxLeft << ".." << boxRight;
        EXPECT_LE(std::abs(width_of(moved) - width_of(centre)), 8) << pick.where;
    }
    // The tab shows the title's own lines only.
    EXPECT_EQ(slurp(s.Trace()).find("title line 2"), std::string::npos);
}

// Whether the bytes the sound card got since an offset hold any sound (the
// silence the programme plays is all zero bytes).
bool sound_after(const fs::path& played, size_t from) {
    const std::string bytes = slurp(played);
    for (size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] != 0) return true;
    return false;
}

// Whether the last `span` bytes the sound card got, past an offset, are all
// silence.
bool silent_tail(const fs::path& played, size_t from, size_t span) {
    const std::string bytes = slurp(played);
    if (bytes.size() < from + span) return false;
    for (size_t i = bytes.size() - span; i < bytes.size(); ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Waits until the sound card got that many more bytes; the size reached.
size_t wait_for_sound_bytes(const fs::path& played, size_t from, size_t more) {
    size_t size = 0;
    for (int i = 0; i < 600; ++i) {
        std::error_code error;
        size = static_cast<size_t>(fs::file_size(played, error));
        if (!error && size >= from + more) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return size;
}

TEST(gxseEditorTabsDisplay, TheSpeakerButtonSendsThePlayingShotsSoundToTheSpeakers) {
    EditorSession s;
    const fs::path tone = ffmpeg_media("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 60");
    ASSERT_FALSE(tone.empty()) << "ffmpeg wrote the tone";
    const fs::path dir = tone.parent_path();
    // The sound card is a file, as the program's default device.
    const fs::path played = dir / "played.raw";
    std::ofstream(dir / "asound.conf") << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                                       << played.string() << "\"\n  format \"raw\"\n}\n";
    s.Start({{"GXSE_PROBE_MEDIA", tone.string()},
             {"GXSE_PROBE_TAB", "6"},
             {"GXSE_PROBE_ROW", "2"},
             {"ALSA_CONFIG_PATH", (dir / "asound.conf").string()},
             {"GXSE_PROBE_WATCH", "gxse_time_play,gxse_audio_out_mute"}});
    const Rect play = s.View("gxse_time_play");
    ASSERT_FALSE(s.WaitForTrace("shot audio off").empty());
    // A second of sound at 48 kHz in stereo is at least this many bytes.
    constexpr size_t kSecond = 48000 * 2 * 2;
    s.Click(play);
    ASSERT_FALSE(s.WaitForTrace("shot audio on, to the speakers 0").empty())
        << "the shot plays, its sound kept from the speakers\n"
        << slurp(s.Trace());
    size_t mark = wait_for_sound_bytes(played, 0, kSecond);
    ASSERT_GE(mark, kSecond) << "the sound card is played to";
    mark = wait_for_sound_bytes(played, mark, kSecond);
    EXPECT_FALSE(sound_after(played, mark - kSecond / 2)) << "the speakers play the silent programme";

    // Clicked where the button is now (the window manager may have moved the
    // window since it was first placed); a click a busy program lost is given again.
    bool toSpeakers = false;
    for (int attempt = 0; attempt < 3 && !toSpeakers; ++attempt) {
        const Rect now = s.View("gxse_audio_out_mute");
        s.Click(now.left + 8, now.CentreY());
        toSpeakers = !s.WaitForTrace("shot audio on, to the speakers 1", 1, 20).empty();
    }
    ASSERT_TRUE(toSpeakers) << slurp(s.Trace());
    s.Screenshot("time_tab_speaker_on");
    // Until the click only silence went to the card; a busy program sends the
    // tone a while after it.
    EXPECT_TRUE(halvane_test::WaitUntil([&] { return sound_after(played, mark); }, 20))
        << "the speakers play the shot's tone";
    const size_t on = static_cast<size_t>(fs::file_size(played));

    const Rect speaker = s.View("gxse_audio_out_mute");
    s.Click(speaker.left + 8, speaker.CentreY());
    ASSERT_FALSE(s.WaitForTrace("shot audio on, to the speakers 0", 2).empty()) << slurp(s.Trace());
    // The tone still playing stops: half a second of silence comes, and stays.
    EXPECT_TRUE(halvane_test::WaitUntil([&] { return silent_tail(played, on, kSecond / 2); }, 20))
        << "the programme is heard again";
    const size_t off = wait_for_sound_bytes(played, static_cast<size_t>(fs::file_size(played)), kSecond);
    EXPECT_FALSE(sound_after(played, off - kSecond)) << "the programme is heard again";
    s.Stop();
    fs::remove_all(dir);
}

// The bounding box ("w h") of the pixels a meter bar lights, from green to
// red, in a region: the meters' ground, their unlit clip marks and the
// window around them are grey or dark.
std::pair<int, int> lit_box(const fs::path& picture, const Rect& r) {
    const std::string out =
        halvane_test::OutputOf("convert '" + picture.string() + "' -crop " + crop_geometry(r) +
                               " +repage -colorspace HSL -channel G -separate +channel -threshold 50% "
                               "-format '%@' info: 2>/dev/null");
    int w = 0, h = 0, x = 0, y = 0;
    if (std::sscanf(out.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4 || w >= r.right - r.left + 1)
        return {0, 0};
    return {w, h};
}

TEST(gxseEditorTabsDisplay, TheLevelMetersFollowThePlayingShotsSound) {
    EditorSession s;
    // A loud stereo tone, so that both meters rise well up their bars.
    const fs::path tone = ffmpeg_media(
        "tone.wav", "-f lavfi -i 'aevalsrc=0.7*sin(2*PI*440*t)|0.7*sin(2*PI*440*t):s=48000' -t 60");
    ASSERT_FALSE(tone.empty()) << "ffmpeg wrote the tone";
    const fs::path dir = tone.parent_path();
    std::ofstream(dir / "asound.conf") << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                                       << (dir / "played.raw").string() << "\"\n  format \"raw\"\n}\n";
    s.Start({{"GXSE_PROBE_MEDIA", tone.string()},
             {"GXSE_PROBE_TAB", "6"},
             {"GXSE_PROBE_ROW", "2"},
             {"ALSA_CONFIG_PATH", (dir / "asound.conf").string()},
             {"GXSE_PROBE_WATCH", "gxse_time_play,gxse_time_pause,gxse_audio_left,gxse_audio_right"}});
    const Rect left = s.View("gxse_audio_left");
    const Rect right = s.View("gxse_audio_right");
    ASSERT_GT(left.right - left.left, 40) << "the meters are laid out along the audio row";
    ASSERT_GT(right.top, left.top) << "the right meter under the left one";
    // Both bars with a margin, for the place traced may be off by a few
    // pixels; the clip marks at their ends are left out.
    Rect bars = left;
    bars.right -= 12;
    bars.top -= 8;
    bars.bottom = right.bottom + 8;
    ASSERT_FALSE(s.WaitForTrace("shot audio off").empty());
    // Waits until the lit box of the bars passes the test; that box.
    auto meters = [&](const std::string& name, const std::function<bool(std::pair<int, int>)>& wanted) {
        std::pair<int, int> box;
        for (int i = 0; i < 240; ++i) {
            box = lit_box(s.Screenshot(name), bars);
            if (wanted(box)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return box;
    };
    std::pair<int, int> box = lit_box(s.Screenshot("meters_before"), bars);
    EXPECT_EQ(box.first, 0) << "a shot that does not play shows no level";

    s.Click(s.View("gxse_time_play"));
    ASSERT_FALSE(s.WaitForTrace("shot audio on").empty()) << slurp(s.Trace());
    // The tone peaks at 0.7: about half of each bar is lit.
    const int length = bars.right - bars.left + 1;
    box = meters("meters_playing",
                 [&](std::pair<int, int> b) { return b.first > length / 4 && b.second >= 15; });
    EXPECT_GT(box.first, length / 4) << "the meters show the tone";
    EXPECT_GE(box.second, 15) << "both meters are lit, not one: " << box.first << "x" << box.second;

    s.Click(s.View("gxse_time_pause"));
    ASSERT_FALSE(s.WaitForTrace("shot audio off", 2).empty()) << slurp(s.Trace());
    box = meters("meters_paused", [](std::pair<int, int> b) { return b.first == 0; });
    EXPECT_EQ(box.first, 0) << "a paused shot's meters rest";
    s.Stop();
    fs::remove_all(dir);
}

// The share of a region of a picture in (about) the colour given: 0 to 1.
double colour_share(const fs::path& picture, const Rect& r, const std::string& colour) {
    const std::string geometry = crop_geometry(r);
    const std::string out = halvane_test::OutputOf(
        "convert '" + picture.string() + "' -crop " + geometry +
        " +repage -fuzz 20% -fill '#FF00FF' -opaque '" + colour +
        "' -fuzz 0 -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' -colorspace gray " +
        "-format '%[fx:mean]' info:");
    return std::atof(out.c_str());
}

TEST(gxseEditorTabsDisplay, SwitchingTheChromaKeyOnSamplesTheGreenAndKeysItOut) {
    EditorSession s;
    // A green screen with a red box in front of it.
    const fs::path clip =
        ffmpeg_media("green.mov", "-f lavfi -i color=c=0x008000:size=320x240:rate=30 -f lavfi "
                                  "-i color=c=0xFF0000:size=80x60:rate=30 -filter_complex "
                                  "'[0][1]overlay=120:90' -t 60 -pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty()) << "ffmpeg wrote the clip";
    const fs::path dir = clip.parent_path();
    s.Start({{"GXSE_PROBE_MEDIA", clip.string()},
             {"GXSE_PROBE_TAB", "4"},
             {"GXSE_PROBE_ROW", "2"},
             {"GXSE_PROBE_WATCH", "chroma_key_active,preview_video_view"}});
    const Rect preview = s.View("preview_video_view");
    ASSERT_GT(preview.right, preview.left);
    ASSERT_FALSE(s.WaitForTrace("configured 0").empty()) << "the source's configuration\n"
                                                         << slurp(s.Trace());

    // The preview shows the clip unkeyed first.
    double green = 0.0;
    for (int i = 0; i < 120 && green < 0.5; ++i) {
        green = colour_share(s.Screenshot("chroma_off"), preview, "#008000");
        if (green < 0.5) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_GE(green, 0.5) << "the preview shows the green screen before the key is on";

    // The box is clicked where it is now: the tab's layout can still move it
    // while the editor starts. A click that brought no "configured 1" (it
    // missed the box) is given again, where the box is then.
    std::string line;
    for (int click = 0; click < 3 && line.empty(); ++click) {
        const Rect box = s.View("chroma_key_active");
        s.Click(box.left + 8, box.CentreY());
        line = s.WaitForTrace("configured 1");
    }
    ASSERT_FALSE(line.empty()) << "the keyer answered the frame request\n" << slurp(s.Trace());
    float cb = 0.0f, cr = 0.0f;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("cb"), "cb %f cr %f", &cb, &cr), 2) << line;
    // Green (0, 128, 0) in studio-range BT.601 is Cb 90.7, Cr 80.9; the
    // defaults (98.9, 91.2) would be a frame never sampled.
    EXPECT_NEAR(cb, 90.7f, 3.0f) << line;
    EXPECT_NEAR(cr, 80.9f, 3.0f) << line;

    // The programme of the editor's preview loses the green, keeps the box.
    fs::path shot;
    for (int i = 0; i < 120; ++i) {
        shot = s.Screenshot("chroma_on");
        green = colour_share(shot, preview, "#008000");
        if (green < 0.01) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_LT(green, 0.01) << "the green is keyed out of the preview";
    EXPECT_GT(colour_share(shot, preview, "#FF0000"), 0.02) << "the red box stays";
    s.Kill();
    fs::remove_all(dir);
}

TEST(gxseEditorTabsDisplay, TheScalingWarningStopsOnceToldNotToWarnAgain) {
    EditorSession s;
    const fs::path clip = ffmpeg_media("green.mov", "-f lavfi -i color=c=0x008000:size=320x240:rate=30 -t 60 "
                                                    "-pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty()) << "ffmpeg wrote the clip";
    const fs::path dir = clip.parent_path();
    // The user turned video scaling off in the advanced preferences.
    s.Prefs("<preferences version=\"1\">\n\t<advanced performance_scale_video=\"0\" />\n</preferences>\n");
    s.Start({{"GXSE_PROBE_MEDIA", clip.string()},
             {"GXSE_PROBE_TAB", "4"},
             {"GXSE_PROBE_ROW", "2"},
             {"GXSE_PROBE_WATCH", "chroma_key_active"}});
    ASSERT_FALSE(s.WaitForTrace("chroma key on 0 windows 2 told not to warn 0").empty()) << slurp(s.Trace());
    // The key's box, clicked where it is now, again when a click brought
    // no change (the layout can still move it while the editor starts).
    auto switch_key = [&](const std::string& wanted, int times) {
        std::string line;
        for (int click = 0; click < 3 && line.empty(); ++click) {
            const Rect box = s.View("chroma_key_active");
            s.Click(box.left + 8, box.CentreY());
            line = s.WaitForTrace(wanted, times);
        }
        return line;
    };
    ASSERT_FALSE(switch_key("chroma key on 1", 1).empty()) << slurp(s.Trace());
    const std::string warning = s.WaitForWindow("Chroma Key");
    ASSERT_FALSE(warning.empty()) << "switching the key on with scaling off warns";
    s.Screenshot("scaling_warning");
    // The warning's box and button where its description lays them out:
    // a border of 12, the two texts (20 and 36 high) and gaps of 8 above
    // the box (22 high); the OK button ends the 30 high bottom row.
    const auto click_in = [&](int x, int y) {
        const std::string command = s.Display() + "xdotool mousemove --sync --window " + warning + " " +
                                    std::to_string(x) + " " + std::to_string(y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    click_in(20, 12 + 20 + 8 + 36 + 8 + 11);
    s.Screenshot("scaling_warning_ticked");
    click_in(420 - 12 - 20, 170 - 12 - 15);
    EXPECT_FALSE(s.WaitForTrace("chroma key on 1 windows 2 told not to warn 1").empty())
        << "the warning closed with its box ticked\n"
        << slurp(s.Trace());
    EXPECT_NE(slurp(s.Dir() / "config" / "net.orvelle.halvane.xml").find("WarnWhenChromaButNoHQ=\"1\""),
              std::string::npos)
        << "the answer is kept with the user's preferences";

    // Off and on again: the key goes on with no warning over the editor.
    ASSERT_FALSE(switch_key("chroma key on 0 windows 2 told not to warn 1", 1).empty()) << slurp(s.Trace());
    EXPECT_FALSE(switch_key("chroma key on 1 windows 2 told not to warn 1", 2).empty()) << slurp(s.Trace());
    EXPECT_EQ(slurp(s.Trace()).find("chroma key on 1 windows 3 told not to warn 1"), std::string::npos)
        << "no warning came again";
    s.Screenshot("scaling_not_warned");
    s.Kill();
    fs::remove_all(dir);
}

// The media tab of a shot of files: the add button pops up the file segment's menu, and its first
// item opens the open panel for videos.
TEST(gxseEditorTabsDisplay, TheMediaTabsAddButtonOffersTheFilePanels) {
    EditorSession s;
    const fs::path clip =
        ffmpeg_media("blue.mov", "-f lavfi -i color=c=0x0000FF:size=320x240:rate=30 -t 5 -pix_fmt yuv420p");
    ASSERT_FALSE(clip.empty()) << "ffmpeg wrote the clip";
    s.Start({{"GXSE_PROBE_MEDIA", clip.string()},
             {"GXSE_PROBE_TAB", "0"},
             {"GXSE_PROBE_ROW", "2"},
             {"GXSE_PROBE_WATCH", "gxse_media_add"}});
    const Rect add = s.View("gxse_media_add");
    ASSERT_GT(add.right, add.left);
    const int closed = s.VisibleWindows();
    // A click a busy program lost is given again.
    bool opened = false;
    for (int click = 0; click < 3 && !opened; ++click)
        opened = s.ClickOpening(add);
    ASSERT_TRUE(opened) << "the add button popped up no menu";
    s.Screenshot("media_add_menu");
    ASSERT_EQ(std::system((s.Display() + "xdotool key --delay 150 Down Return").c_str()), 0);
    // The menu goes and the panel comes: a window more than before the click.
    ASSERT_TRUE(halvane_test::WaitUntil([&] { return s.VisibleWindows() > closed; }, 60))
        << "the menu's first item opened no panel\n"
        << slurp(s.Trace());
    s.Screenshot("media_add_panel");
    ASSERT_EQ(std::system((s.Display() + "xdotool key Escape").c_str()), 0);
    s.Kill();
    fs::remove_all(clip.parent_path());
}

} // namespace
