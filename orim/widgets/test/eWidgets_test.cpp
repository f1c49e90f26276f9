// The widget views on a real display server with a window manager: a window
// built from a GUI description whose views come from the widget plug-in
// module, driven by real clicks and keys (xdotool) in widgets_probe.
#include "graphics/grImage.h"

#include "wgDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

const std::string kResources = std::string(HALVANE_TEST_DATA) + "/widgets/Resources";

class WidgetsDisplayTest : public widgets_display::ProbeTest {
protected:
    WidgetsDisplayTest() : ProbeTest("widgets_probe", "widgets_display") {}
};

TEST_F(WidgetsDisplayTest, ClicksKeysAndWorkerChangesReachRecordGlassAndWidget) {
    const std::string shot = fDir + "/widgets.png";
    int status = -1;
    const std::string out =
        RunProbe("'" + kResources + "' '" + shot + "' '" + TraceName() + "'", 180, &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> seen = widgets_display::ReportOf(out);
    const std::pair<const char*, const char*> expected[] = {
        // The kinds came from the module, registered with the description store.
        {"plugins", "0"},
        {"kind_heading", "eStaticText"},
        {"kind_line", "eDivider"},
        {"kind_live", "eCheckBox"},
        {"kind_take", "eButton"},
        {"take_icon", "1"},
        {"take_min_is_hint", "1"},
        {"heading_font", "DejaVu Sans/13"},
        {"heading_centred", "1"},
        // The wrapping sentence fitted in its narrow column.
        {"fit", "0"},
        {"sentence_width", "132"},
        {"sentence_wraps", "1"},
        {"sentence_holds", "1"},
        {"under_below", "1"},
        {"record_hidden", "1"},
        // A click flipped 'valu', the glass heard it and the box's command ran.
        {"live_record", "1"},
        {"live_glass", "1"},
        // The worker's quiet change showed without a message or command coming back.
        {"messages_after", seen["messages_before"].c_str()},
        {"live_commands", "1"},
        // The ghosted button neither ran its command nor took the click.
        {"cut_commands", "0"},
        {"cut_enabled", "0"},
        // A start button turns into its stop state and back.
        {"toggle_off_title", "Start Recording"},
        {"toggle_on_title", "Stop Recording"},
        {"toggle_on_icon", "1"},
        {"toggle_icon_back", "1"},
        // A toggle button stays down from one click to the next, its state written back before its
        // command runs.
        {"mute_value", "1"},
        {"mute_value_at_command", "1"},
        {"mute_checked", "1"},
        {"mute_value_again", "0"},
        {"mute_checked_again", "0"},
        {"screenshot", "1"},
        {"run", "0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(seen[key], value) << key << "\n" << out;
    EXPECT_NE(seen["messages_before"], "");

    // A value the view does not know is traced, and the window still came up.
    std::ifstream traceFile(fDir + "/trace.txt");
    const std::string trace((std::istreambuf_iterator<char>(traceFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("eStaticText \"odd\": unknown justification \"sideways\""), std::string::npos)
        << trace;

    grImageRef image = grImageCreateFromFile(shot.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_GE(grImageGetWidth(image), 340);
    grImageRelease(image);
    if (const char* keep = getenv("WIDGETS_SHOT")) {
        EXPECT_EQ(system(("cp '" + shot + "' '" + keep + "'").c_str()), 0);
    }
}

} // namespace
