// Encoder presets made from Output Settings in the real program: the preset
// button's New Preset and the editor's Save As each ask for the new preset's
// name in a question window; the name typed there names a preset that is
// kept in the user's preferences, and a question cancelled makes none.
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::WaitUntil;

class HalvanePresetsTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_presets_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        // Nothing here depends on the programme's frame rate.
        fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
        ASSERT_EQ(fApp.Start(fDir), "");
    }
    void TearDown() override {
        fApp.Stop();
        halvane_test::KeepPictures(fDir);
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    // How many presets of that name the user's preferences hold.
    int PresetsNamed(const std::string& name) const {
        const std::string prefs = halvane_test::ReadText(fDir / "config" / "net.orvelle.halvane.xml");
        const std::string needle = "<preset type=\"encoder\" name=\"" + name + "\"";
        int count = 0;
        for (size_t at = prefs.find(needle); at != std::string::npos; at = prefs.find(needle, at + 1))
            ++count;
        return count;
    }

    // Output Settings from the Outputs menu (five titles right of File;
    // Broadcast and Record to Disk come first), with an MP4 output added in
    // the add dialog it opens for a document without outputs.
    void OpenOutputSettingsWithAnOutput() {
        bool opened = false;
        // A click on the title closes a menu that came late: each click gets long enough.
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            fApp.Click(fApp.MainWindow(), 18, 10);
            opened = WaitUntil([&] { return fApp.MenuOpen(); }, 45);
        }
        ASSERT_TRUE(opened) << "no menu opened";
        fApp.Keys(fApp.MainWindow(), "Right Right Right Right Right Down Down Return");
        ASSERT_FALSE(fApp.Window("^Output Settings$").empty()) << "Output Settings did not open\n"
                                                               << fApp.TraceText();
        ASSERT_EQ(fApp.AddOutput("MP4"), "") << fApp.TraceText();
    }

    // The name question, the program's newest window besides the editor:
    // its text field is laid out and offers the default name, which the test
    // replaces by NAME before leaving with KEY.
    void AnswerNameQuestion(const std::vector<std::string>& before, const std::string& name,
                            const std::string& key, const std::string& picture) {
        std::string question;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const std::string& id : fApp.Windows())
                    if (std::find(before.begin(), before.end(), id) == before.end() &&
                        fApp.WindowName(id) != "Encoder Settings")
                        question = id;
                return !question.empty();
            },
            60))
            << "no question for the preset's name";
        // Scripting knows the question by its own title, which is empty (the
        // window manager shows the program's name instead).
        const std::string shownName = fApp.WindowName(question);
        const std::string title = fApp.WindowIndex(shownName) > 0 ? shownName : "";
        const halvane_test::ViewRect field = fApp.ViewFrame(title, "dialog_text");
        ASSERT_FALSE(field.Empty()) << "the question has no name field";
        EXPECT_GE(field.bottom - field.top, 12) << "the name field is too small to show";
        EXPECT_EQ(fApp.ViewSetting(title, "dialog_text", "text"), "Untitled Preset");
        fApp.Shot(question, picture);
        fApp.Keys(question, "ctrl+a");
        fApp.Type(name);
        fApp.Keys(question, key);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::string> now = fApp.Windows();
                return std::find(now.begin(), now.end(), question) == now.end();
            },
            60))
            << "the question stayed open";
    }

    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvanePresetsTest, NewPresetAndSaveAsNameThePresetTypedInTheirQuestion) {
    ASSERT_NO_FATAL_FAILURE(OpenOutputSettingsWithAnOutput());
    ASSERT_EQ(PresetsNamed("Night Show"), 0);

    // The preset button's menu: View Preset, New Preset, Show or Hide Presets.
    const std::vector<std::string> before = fApp.Windows();
    ASSERT_TRUE(fApp.ClickView("Output Settings", "output_settings_gui", "encoding_action_button"));
    const std::string menu = fApp.WaitForNewWindow(before);
    ASSERT_FALSE(menu.empty()) << "the preset button showed no menu";
    std::vector<std::string> shown = fApp.Windows();
    ASSERT_TRUE(fApp.MenuKeys(menu, "Down Down Return")) << "the preset menu took no keys";
    const std::string editor = fApp.Window("^Encoder Settings$");
    ASSERT_FALSE(editor.empty()) << "New Preset opened no editor\n" << fApp.TraceText();
    ASSERT_NO_FATAL_FAILURE(AnswerNameQuestion(shown, "Night Show", "Return", "new_preset.png"));
    EXPECT_TRUE(WaitUntil([&] { return PresetsNamed("Night Show") == 1; }, 60))
        << "the preset typed is not in the preferences";

    // Save As from the editor asks again; a cancelled question keeps nothing.
    shown = fApp.Windows();
    ASSERT_TRUE(fApp.ClickView("Encoder Settings", "encoder_details_gui", "saveas"));
    ASSERT_NO_FATAL_FAILURE(AnswerNameQuestion(shown, "Never Kept", "Escape", "save_as_cancelled.png"));
    shown = fApp.Windows();
    ASSERT_TRUE(fApp.ClickView("Encoder Settings", "encoder_details_gui", "saveas"));
    ASSERT_NO_FATAL_FAILURE(AnswerNameQuestion(shown, "Late Edition", "Return", "save_as.png"));
    EXPECT_TRUE(WaitUntil([&] { return PresetsNamed("Late Edition") == 1; }, 60))
        << "Save As kept no preset of the name typed";
    EXPECT_EQ(PresetsNamed("Never Kept"), 0) << "a cancelled question made a preset";
    EXPECT_EQ(PresetsNamed("Night Show"), 1);
    fApp.Shot(editor, "encoder_settings_saved.png");
}

} // namespace
