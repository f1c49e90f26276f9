// The grids on a real display server with a window manager: clicks, modifier
// clicks, arrow keys and a drag sent through the server (xdotool) to a small
// application (orim_grid_probe), and the screen's pixels read back.
#include "graphics/grImage.h"

#include "HalvaneProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kGridProbe = std::string(HALVANE_BINARY_DIR) + "/bin/orim_grid_probe";

using halvane_test::OutputOf;

unsigned pixel(grImageRef image, int x, int y) {
    int rowBytes = 0;
    unsigned char* p = grImageGetPixels(image, &rowBytes);
    return *reinterpret_cast<unsigned*>(p + y * rowBytes + x * 4) | 0xFF000000u;
}

class GridDisplayTest : public testing::Test {
protected:
    void SetUp() override {
        struct stat st;
        ASSERT_EQ(stat(kGridProbe.c_str(), &st), 0) << kGridProbe << " is not built";
        ASSERT_EQ(system("command -v xdotool >/dev/null"), 0) << "xdotool is missing (package xdotool)";
        char tmpl[] = "/tmp/orim_grids_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        const std::string failure = fServer.Start({"1024x768x24", true});
        ASSERT_EQ(failure, "");
        fDisplay = fServer.Name();
    }
    void TearDown() override {
        fServer.Stop();
        if (!fDir.empty()) {
            ASSERT_EQ(system(("rm -rf '" + fDir + "'").c_str()), 0);
        }
    }

    std::string fDir, fDisplay;
    halvane_test::DisplayServer fServer;
};

TEST_F(GridDisplayTest, RealClicksAndKeysSelectAndTheScreenShowsIt) {
    const std::string shot = fDir + "/grids.png";
    int status = -1;
    const std::string out = OutputOf("DISPLAY=" + fDisplay + " QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR='" + fDir +
                                         "' timeout 180 '" + kGridProbe + "' '" + shot + "' 2>/dev/null",
                                     &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> seen;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    // Each step: the selected rows, then the focus.
    const std::pair<const char*, const char*> steps[] = {
        {"key_window", "1"},
        {"list_click_row3", "3;focus=3"},
        {"list_clicked_cell", "768"},
        {"list_click_check5", "5;focus=5"},
        {"list_check5", "1"},
        {"list_key_down", "6;focus=6"},
        {"list_key_down2", "7;focus=7"},
        {"flow_click4", "4;focus=4"},
        {"flow_shift6", "4,5,6;focus=6"},
        {"flow_ctrl1", "1,4,5,6;focus=1"},
        {"flow_key_right", "2;focus=2"},
        {"flow_key_down", "5;focus=5"},
        {"flow_click_empty", ";focus=5"},
        {"flow_click3", "3;focus=3"},
        // Item 0 dragged onto the front edge of item 5 lands before it.
        {"flow_drag", "Shot 2,Shot 3,Shot 4,Shot 5,Shot 1,Shot 6,Shot 7"},
        {"flow_drag_selection", "4;focus=4"},
        {"flow_drag_over_after", "0"},
        // Row 9's first cell has a menu: the click shows it and B is chosen there.
        {"list_menu_command", "cmd_tag_B"},
        {"list_menu_cell", "2304"},
    };
    for (const auto& [name, value] : steps)
        EXPECT_EQ(seen[name], value) << name << "\n" << out;

    // The window's content as the server shows it: list at (10, 10) with
    // 20-pixel rows, flow grid at (250, 10) with 72 x 65 cells.
    ASSERT_EQ(seen["screenshot"], "530x320") << out;
    grImageRef image = grImageCreateFromFile(shot.c_str());
    ASSERT_NE(image, nullptr);
    struct Probe {
        const char* what;
        int x, y;
        unsigned argb;
    };
    const Probe probes[] = {
        {"selected list row 7", 200, 10 + 7 * 20 + 10, 0xFF3C78DCu},
        {"plain list row 6", 200, 10 + 6 * 20 + 10, 0xFFFAFAFAu},
        {"selected flow item 4, its border", 250 + 72 + 1, 10 + 65 + 1, 0xFF3C78DCu},
        {"unselected flow item 3, its border", 251, 10 + 65 + 1, 0xFFEBEBF0u},
        {"unselected flow item 0, its border", 251, 11, 0xFFEBEBF0u},
        {"flow item 0's picture", 250 + 36, 10 + 20, 0xFFC0392Bu},
        {"flow item 4's picture", 250 + 72 + 36, 10 + 65 + 20, 0xFFD35400u},
        {"below the flow items", 400, 280, 0xFFEBEBF0u},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(image, p.x, p.y), p.argb) << p.what;
    grImageRelease(image);
}

} // namespace
