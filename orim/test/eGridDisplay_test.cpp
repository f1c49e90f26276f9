// The grids on a real display server with a window manager: clicks, modifier
// clicks, arrow keys and a drag sent through the server (xdotool) to a small
// application (orim_grid_probe), and the screen's pixels read back.
#include "graphics/grImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kGridProbe = std::string(HALVANE_BINARY_DIR) + "/bin/orim_grid_probe";

pid_t start_program(const std::vector<std::string>& args, const char* display, int keepFD = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (display) setenv("DISPLAY", display, 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFD) close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void end_program(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string output_of(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
        out.append(buffer, n);
    const int s = pclose(p);
    if (status) *status = s;
    return out;
}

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
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fServer = start_program(
            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
            nullptr, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
            char buffer[16];
            ssize_t n = read(fds[0], buffer, sizeof(buffer));
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start (package xvfb)";
        fDisplay = ":" + number.substr(0, number.find('\n'));
        fManager = start_program({"openbox"}, fDisplay.c_str());
        bool up = false;
        for (int i = 0; i < 300 && !up; ++i) {
            up = output_of("xprop -display " + fDisplay + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                     .find("window id") != std::string::npos;
            if (!up) usleep(100000);
        }
        ASSERT_TRUE(up) << "openbox did not take the display (packages openbox, x11-utils)";
    }
    void TearDown() override {
        end_program(fManager);
        end_program(fServer);
        if (!fDir.empty()) {
            ASSERT_EQ(system(("rm -rf '" + fDir + "'").c_str()), 0);
        }
    }

    std::string fDir, fDisplay;
    pid_t fServer = -1, fManager = -1;
};

TEST_F(GridDisplayTest, RealClicksAndKeysSelectAndTheScreenShowsIt) {
    const std::string shot = fDir + "/grids.png";
    int status = -1;
    const std::string out =
        output_of("DISPLAY=" + fDisplay + " QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR='" + fDir +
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
