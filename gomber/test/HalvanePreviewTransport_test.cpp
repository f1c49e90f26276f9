// The transport under the preview of the real program's document window, on a
// private display server with a window manager: a clip in preview plays from
// the play button and the slider's head moves with it; the shot's editor,
// opened with a double click on the shot, seeks the clip and sets its in and
// out points, and the preview's slider follows each of them.
#include "HalvaneDriver.h"
#include "ScreenPictures.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::ViewRect;
using halvane_test::WaitUntil;

const std::string kLayer = "obj:docu:indx:long:1/obj:hLay:indx:long:1";
// The inner colour of the "+" cell's icon (bin_button_plus.png).
const char kPlusColour[] = "#69707D";
const char kMain[] = "Untitled 1";
const char kMainRoot[] = "main_gui";
const char kEditor[] = "Shot Editor: clip.mp4";
const char kEditorRoot[] = "gxseWindow";
const char kSlider[] = "gxm_preview_media_slider";
constexpr double kSecond = 1000000.0;

// The box round every patch of a colour in a part of a picture; empty when none shows.
ViewRect BoxOf(const fs::path& picture, const std::string& colour, const halvane_test::PictureBox& part) {
    ViewRect box{1 << 30, 1 << 30, -1, -1};
    for (const halvane_test::PictureBox& p :
         halvane_test::ColourPatches(picture.string(), colour, "0", &part)) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.Right());
        box.bottom = std::max(box.bottom, p.Bottom());
    }
    return box.right < 0 ? ViewRect{} : box;
}

class HalvanePreviewTransportTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_transport_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
        ASSERT_EQ(fApp.Start(fDir, "1400x1000x24"), "");
        fMain = fApp.MainWindow();
        fApp.X("xdotool windowmove --sync " + fMain + " 0 0");
    }
    void TearDown() override {
        fApp.Stop();
        halvane_test::KeepPictures(fDir);
        if (HasFailure()) std::printf("%s\n", fApp.TraceText().c_str());
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    // A setting of the preview's slider as a number; NaN while it cannot be read.
    double Slider(const char* setting) const {
        const std::string text = fApp.ViewSetting(kMain, kSlider, setting);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        return end == text.c_str() ? std::nan("") : value;
    }
    // Waits until the slider's setting is within a tenth of a second of the value.
    bool SliderNear(const char* setting, double value) const {
        return WaitUntil([&] { return std::fabs(Slider(setting) - value) < 0.1 * kSecond; }, 60);
    }
    // The "+" cell of the first bin; empty when it is not drawn.
    ViewRect PlusCell() const {
        const ViewRect grid = fApp.ViewFrame(kMain, "gxm_gridflow_0");
        const int top = fApp.ContentTop(fMain, kMain, kMainRoot);
        if (grid.Empty()) return {};
        fApp.Shot(fMain, "bin.png");
        return BoxOf(fDir / "bin.png", kPlusColour,
                     {grid.left, grid.top + top, grid.right - grid.left + 1, grid.bottom - grid.top + 1});
    }
    // Clicks the editor's transport at that part of its width; the position it then shows (0 to 1).
    double SeekInEditor(double part) const {
        const std::string editor = fApp.Window(std::string("^") + kEditor + "$");
        const ViewRect transport = fApp.ViewFrame(kEditor, "gxse_time_transport");
        const int top = fApp.ContentTop(editor, kEditor, kEditorRoot);
        const int x = transport.left + int((transport.right - transport.left) * part);
        double shown = -1;
        WaitUntil(
            [&] {
                fApp.Click(editor, x, transport.CentreY() + top);
                shown =
                    std::strtod(fApp.ViewSetting(kEditor, "gxse_time_transport", "value").c_str(), nullptr);
                return std::fabs(shown - part) < 0.1;
            },
            60);
        return shown;
    }

    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
    std::string fMain;
};

TEST_F(HalvanePreviewTransportTest, TheSliderFollowsPlaybackAndTheMarksSetInTheShotEditor) {
    const fs::path clip = fDir / "clip.mp4";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i testsrc=size=320x180:rate=25 -t 20 "
                           "-pix_fmt yuv420p -y '" +
                           clip.string() + "'")
                              .c_str()),
              0)
        << "ffmpeg is missing";
    ViewRect plus;
    ASSERT_TRUE(WaitUntil([&] { return !(plus = PlusCell()).Empty(); }, 60))
        << "no \"+\" cell in the first bin";
    // The clip's shot takes the "+" cell's place in the first bin.
    ASSERT_EQ(fApp.Send("Hlvd ShM+ " + kLayer + " --param Path utf8 '" + clip.string() + "'")["status"], "0");
    const std::string shot = kLayer + "/obj:hSht:name:utf8:clip.mp4";
    ASSERT_TRUE(
        WaitUntil([&] { return fApp.Send("core getd '" + shot + "/prop:pnam'")["status"] == "0"; }, 60))
        << "the clip made no shot";
    ASSERT_EQ(fApp.Send("core setd " + kLayer + "/prop:pSht --param data path '" + shot + "'")["status"],
              "0");
    ASSERT_TRUE(
        WaitUntil([&] { return fApp.ViewSetting(kMain, "gxm_preview_control_group", "visible") == "1"; }, 60))
        << "the preview's transport did not show";
    ASSERT_TRUE(SliderNear("max_value", 20 * kSecond))
        << "the slider does not span the clip: " << Slider("max_value");
    const double length = Slider("max_value");

    // Played from the play button, the head moves on while the clip plays.
    ASSERT_TRUE(fApp.ClickView(kMain, kMainRoot, "gxm_preview_media_play_btn"));
    ASSERT_TRUE(
        WaitUntil([&] { return fApp.ViewSetting(kMain, "gxm_preview_media_play_btn", "alt") == "1"; }, 60))
        << "the play button does not show the clip playing";
    double first = 0;
    ASSERT_TRUE(WaitUntil([&] { return (first = Slider("value")) > 0.2 * kSecond; }, 60))
        << "the head stood still at " << Slider("value");
    EXPECT_TRUE(WaitUntil([&] { return Slider("value") > first + 0.5 * kSecond; }, 60))
        << "the head stopped at " << Slider("value");
    ASSERT_TRUE(fApp.ClickView(kMain, kMainRoot, "gxm_preview_media_play_btn"));
    ASSERT_TRUE(
        WaitUntil([&] { return fApp.ViewSetting(kMain, "gxm_preview_media_play_btn", "alt") == "0"; }, 60))
        << "the clip did not pause";

    // The shot's editor, opened with a double click on its cell; its Time tab
    // holds the transport and the in and out buttons.
    std::string editor;
    for (int attempt = 0; attempt < 3 && editor.empty(); ++attempt) {
        fApp.X("xdotool windowactivate --sync " + fMain + " mousemove --sync --window " + fMain + " " +
               std::to_string(plus.CentreX()) + " " + std::to_string(plus.CentreY()) +
               " click --repeat 2 --delay 90 1");
        WaitUntil([&] { return fApp.Shown(std::string("^") + kEditor + "$"); }, 30);
        editor =
            fApp.Shown(std::string("^") + kEditor + "$") ? fApp.Window(std::string("^") + kEditor + "$") : "";
    }
    ASSERT_FALSE(editor.empty()) << "the clip's editor did not open";
    fApp.X("xdotool windowmove --sync " + editor + " 60 60");
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "header_btn_audio")) << "no Time tab";
    ASSERT_TRUE(WaitUntil([&] { return fApp.ViewSetting(kEditor, "gxse_tab_time", "visible") == "1"; }, 60))
        << "the Time tab did not show";

    // A seek in the editor moves the preview's head while the clip stands.
    const double seek = SeekInEditor(0.5);
    EXPECT_TRUE(SliderNear("value", seek * length))
        << "the head stayed at " << Slider("value") << ", the editor at " << seek * length;

    // The in point set there is the slider's in mark; the out point its out mark.
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "gxse_time_set_in_button"));
    EXPECT_TRUE(SliderNear("selected_min_value", seek * length))
        << "the in mark stayed at " << Slider("selected_min_value");
    const double later = SeekInEditor(0.8);
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "gxse_time_set_out_button"));
    EXPECT_TRUE(SliderNear("selected_max_value", later * length))
        << "the out mark stayed at " << Slider("selected_max_value");
    // The marked length reads out - in, in whole seconds (rounded either way; a length of whole
    // seconds on the slider may read a second less, the readout counting whole frames of it).
    const double marked = (Slider("selected_max_value") - Slider("selected_min_value")) / kSecond;
    std::vector<std::string> readings;
    for (double seconds : {std::floor(marked - 0.05), std::floor(marked), std::ceil(marked)}) {
        char text[16];
        std::snprintf(text, sizeof text, "00:%02d", int(seconds));
        readings.push_back(text);
    }
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string shown = fApp.ViewSetting(kMain, "gxm_preview_media_position", "title");
            return std::find(readings.begin(), readings.end(), shown) != readings.end();
        },
        60))
        << "the marked length reads " << fApp.ViewSetting(kMain, "gxm_preview_media_position", "title")
        << " between " << Slider("selected_min_value") << " and " << Slider("selected_max_value");
}

} // namespace
