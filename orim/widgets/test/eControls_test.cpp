// The value, meter, range and container widget views on a real display
// server with a window manager: controls_probe opens a window of them from
// the widget plug-in module and drives it with real drags, wheel turns,
// clicks and keys (xdotool); this test checks what it reports.
#include "graphics/grImage.h"

#include "wgDisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

const std::string kResources = std::string(HALVANE_TEST_DATA) + "/controls/Resources";

class ControlsDisplayTest : public widgets_display::ProbeTest {
protected:
    ControlsDisplayTest() : ProbeTest("controls_probe", "controls_display") {}
};

TEST_F(ControlsDisplayTest, DragsWheelKeysAndCallersReachRecordsGlassAndWidgets) {
    const std::string shot = fDir + "/controls.png";
    int status = -1;
    const std::string out = RunProbe("'" + kResources + "' '" + shot + "'", 240, &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> seen = widgets_display::ReportOf(out);
    const std::pair<const char*, const char*> expected[] = {
        {"plugins", "0"},
        {"kind_level", "eSlider"},
        {"kind_volume", "ewTransport"},
        {"kind_meter", "ewAudioMeter"},
        {"kind_media", "ewRangeSlider"},
        {"kind_done", "eProgress"},
        {"kind_tabs", "eTabView"},
        {"kind_scroller", "eScrollView"},

        // Slider: 2 of 0..10 shows at 200 of 1000 steps; a drag past the end
        // gives the maximum with one track begin and end and its command.
        {"level_position", "200"},
        {"tall_vertical", "1"},
        {"level_after_drag", "10"},
        {"level_drag_messages", "1"},
        {"level_track", "1/1"},
        {"level_commands", "1"},
        {"level_after_home", "0"},
        {"level_wheel_up", "1"},
        // A value the glass sets quietly shows and does not come back.
        {"level_quiet_position", "750"},
        {"level_quiet_messages", "0"},
        // Written only on release, and on one of its five marks.
        {"stepped_during_drag", "0"},
        {"stepped_messages_during_drag", "0"},
        {"stepped_after_release", "0.5"},
        {"stepped_on_mark", "1"},
        // Vertical: up is more.
        {"tall_after_drag", "1"},

        // Volume slider on the caller's scale (-60..+6 dB linear): 0 dB sits at
        // 60/66 of the travel, the bottom is -60 dB; the slider holds the
        // converter while it uses it. The standard scale puts 0 dB at 0.88 and
        // the bottom at the floor.
        {"transport_interface", "0"},
        {"scale_refs_held", "2"},
        {"volume_position_0db", "909"},
        {"volume_after_drag", "-60"},
        {"volume_messages", "1"},
        {"volume_track", "1/1"},
        {"scale_refs_after", "1"},
        {"volume_position_0db_standard", "880"},
        {"volume_floor", "-120"},
        {"volume_position_5_4db", "987"},
        {"volume_top_is_6db", "1"},

        // Meter: a thread's flood repaints at most once a frame; the held
        // peak, the clip mark until a click, clamping, reset.
        {"meter_interface", "0"},
        {"meter_paints_within_frames", "1"},
        {"meter_peak", "0.99"},
        {"meter_clip_after_click", "0"},
        {"meter_high_clamped", "1"},
        {"meter_low_clamped", "1"},
        {"meter_reset", "1"},

        // Range slider: quiet sets tell nobody, a reported one does; marks and
        // head dragged, kept in the span, the lock and the head following.
        {"range_interface", "0"},
        {"range_quiet_messages", "0"},
        {"range_read", "0,1e+07,2e+06,8e+06,5e+06"},
        {"range_reported_messages", "1"},
        {"range_out_after_drag", "1e+07"},
        {"range_head_after_out_drag", "3e+06"},
        {"range_track", "1/1"},
        {"range_locked_head", "2e+06"},
        {"range_after_right_key", "2.1e+06"},
        {"range_in_near_4s", "1"},
        {"range_head_follows_in", "1"},
        {"range_in_messages", "1"},

        // The dynamic glass's slider follows the range and value it writes
        // (0..100 and 0.5), and a drag reaches the glass's read-back.
        {"gain_slider", "1"},
        {"gain_position", "500"},
        {"gain_read_back", "1"},

        // Progress: determinate, indeterminate, changed from a worker.
        {"done_value", "250/1000"},
        {"busy_indeterminate", "1"},
        {"busy_determinate_value", "500/1000"},
        {"queue_idle", "0"},
        {"queue_level_3", "600"},
        {"queue_idle_again", "0"},

        // Tabs: titles (localised), the content under the bar, a click, the
        // record driving the bar, a hidden tab.
        {"tab_count", "2"},
        {"tab_titles", "First,Second"},
        {"tab_a_shown", "1"},
        {"tab_b_shown", "0"},
        {"tab_content_below_bar", "1"},
        {"tab_messages", "1"},
        {"tab_b_shown_after_click", "1"},
        {"tab_a_shown_after_click", "0"},
        {"tab_bar_follows_record", "1"},
        {"tab_a_shown_after_set", "1"},
        {"tabs_after_hiding_first", "1:Second:1:0"},
        {"tabs_after_worker", "2:1"},

        // Scroll view: clipped rows, one wheel notch, the bar dragged to the
        // end, wheeled back to the top.
        {"row7_clipped", "1"},
        {"scroll_bar", "1"},
        {"wheel_scroll", "-40"},
        {"row_moved_with_scroll", "1"},
        {"bar_follows_wheel", "1"},
        {"scroll_end_meets_visible_end", "1"},
        {"row7_shown_at_end", "1"},
        {"wheel_back_to_top", "1"},
        {"row0_back", "1"},
        {"worker_scroll_rows_follow", "1"},
        // Sideways only: the wheel scrolls sideways, the bar reaches the end.
        {"wide_bar", "1"},
        {"wide_wheel_scroll", "-40"},
        {"wide_end_meets_visible_end", "1"},

        {"screenshot", "1"},
        {"run", "0"},
        // Interfaces held past their views do nothing; the converter is let go.
        {"late_range_value", "0"},
        {"scale_refs_at_end", "1"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(seen[key], value) << key << "\n" << out;

    grImageRef image = grImageCreateFromFile(shot.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_GE(grImageGetWidth(image), 400);
    grImageRelease(image);
    if (const char* keep = getenv("CONTROLS_SHOT")) {
        EXPECT_EQ(system(("cp '" + shot + "' '" + keep + "'").c_str()), 0);
    }
}

} // namespace
