// The choice and text widget views (pop-ups, the bin button, radio groups,
// text and password fields, a combo box) on a real display server with a
// window manager, driven by real clicks and keys (xdotool) in choices_probe.
#include "graphics/grImage.h"

#include "wgDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

const std::string kChoicesResources = std::string(HALVANE_TEST_DATA) + "/choices/Resources";

class ChoiceWidgetsDisplayTest : public widgets_display::ProbeTest {
protected:
    ChoiceWidgetsDisplayTest() : ProbeTest("choices_probe", "choices_display") {}
};

TEST_F(ChoiceWidgetsDisplayTest, ChoicesAndTextsReachRecordGlassAndCommands) {
    const std::string shot = fDir + "/choices.png";
    int status = -1;
    const std::string out =
        RunProbe("'" + kChoicesResources + "' '" + shot + "' '" + TraceName() + "'", 240, &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> seen = widgets_display::ReportOf(out);
    const std::pair<const char*, std::string> expected[] = {
        {"plugins", "0"},
        {"kind_format", "ePopup"},
        {"kind_rate", "ePopup"},
        {"kind_bin", "eHalvaneBinButton"},
        {"kind_quality", "eRadioGroup"},
        {"kind_title_field", "eTextField"},
        {"kind_secret", "ePasswordField"},
        {"kind_server", "eComboBox"},
        // A pop-up's items from a menu of the description: localised, the
        // separator in its place (indexes stay those of the menu), the dimmed one off.
        {"format_items", "720p|1080p||4K"},
        {"format_separator", "1"},
        {"format_4k_enabled", "0"},
        {"format_shown", "720p"},
        // A click on an item: 'sele', the glass and the item's command.
        {"format_record", "1"},
        {"format_after_pick", "1080p"},
        {"format_sub_command", "cmd_fmt_1080"},
        // The glass reads the choice and selects by command and by title.
        {"format_cmd_read", "cmd_fmt_1080"},
        {"format_title_read", "fmt_1080"},
        {"format_unknown_command", "0"},
        {"title_search_localised", "0"},
        {"title_search_caseless", "0"},
        {"title_search_missing", "-1"},
        {"format_after_titles", "3"},
        // Items set from another thread reach the widget; the glass's own writes stay quiet.
        {"rate_init", "1"},
        {"rate_by_int", "0"},
        {"rate_int_read", "50"},
        {"rate_copy", "0/50"},
        {"sele_after_worker", seen["sele_before_worker"]},
        {"rate_fills_view", "1"},
        // Chosen by the keyboard; its item has no command, the pop-up's own ran.
        {"rate_record", "2"},
        // A menu popped up on the bin button by the glass: what it showed, the
        // chosen item's command sent, the button's own command kept.
        {"bin_icon", "1"},
        {"bin_menu_items", "Add video|---|Add picture|Add blank(off)"},
        {"bin_command_kept", "cmd_bin"},
        {"bin_record", "2"},
        {"bin_blank_commands", "0"},
        // Items sharing a command: the picked one stays shown after a quiet change.
        {"shared_after_title", "Swipe"},
        // Radio buttons: a click writes the index; a quiet change shows without a message.
        {"quality_radios", "Low|Medium*|High"},
        {"quality_record", "2"},
        {"valu_after_worker", seen["valu_before_worker"]},
        // Text fields: Return and leaving the field both write the text back.
        {"title_shown", "Studio"},
        {"title_record", "Studio A"},
        {"text_messages_return", "1"},
        {"title_record_left", "Studio AX"},
        {"secret_hidden", "1"},
        {"secret_record_ok", "1"},
        {"secret_widget_shows", "\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf"},
        {"count_record", "123"},
        // A continuous field: the record follows each typed character, its command runs with each,
        // and gaining and losing the keyboard are told without the command.
        {"live_focus_messages_in", "1"},
        {"live_record_typing", "ab"},
        {"live_commands_typing", "2"},
        {"live_focus_messages_out", "2"},
        {"live_commands_left", "2"},
        // The combo box: a suggestion picked, then a typed text, which adds no suggestion.
        {"server_shown", "alpha"},
        {"server_picked", "beta"},
        {"server_typed", "gamma"},
        {"server_items_after", "4"},
        {"screenshot", "1"},
        {"run", "0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(seen[key], value) << key << "\n" << out;
    EXPECT_NE(seen["sele_before_worker"], "");
    EXPECT_NE(seen["valu_before_worker"], "");

    // A direction the radio group does not know is traced; the typed secret never is.
    std::ifstream traceFile(fDir + "/trace.txt");
    const std::string trace((std::istreambuf_iterator<char>(traceFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("eRadioGroup \"odd_group\": unknown direction \"diagonal\""), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("hunter2xyz"), std::string::npos);
    // A menu that is not there leaves the pop-up empty and is traced; so is a name that would change the
    // path.
    EXPECT_NE(trace.find("ePopup \"lost_menu\": unknown menu_id \"no_such_menu\""), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("ePopup \"quoted_menu\": unknown menu_id"), std::string::npos) << trace;
    EXPECT_EQ(seen["quoted_menu_items"], "0");
    EXPECT_EQ(out.find("hunter2xyz"), std::string::npos);

    grImageRef image = grImageCreateFromFile(shot.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_GE(grImageGetWidth(image), 400);
    grImageRelease(image);
}

} // namespace
