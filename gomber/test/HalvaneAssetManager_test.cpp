// The real program's asset manager (File > Asset Manager...), opened from the
// menu as a user opens it: it lists the document's clip, stays above the
// document window it blocks, and closes by every way a user closes a window
// (Escape, the Close command's key, the window manager's close key and its
// close button), leaving the program and its document window running.
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::WaitUntil;

const std::string kDoc = "obj:docu:indx:long:1";
const std::string kLayer = kDoc + "/obj:hLay:indx:long:1";
const char kDialogTitle[] = "Media Manager";

// The numbers of a line of text, in order.
std::vector<int> numbers(const std::string& text) {
    std::vector<int> out;
    for (const char* p = text.c_str(); *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        out.push_back(int(n));
        p = end;
    }
    return out;
}

class HalvaneAssetManagerTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_assets_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
    }
    void TearDown() override {
        fApp.Stop();
        halvane_test::KeepPictures(fDir);
        if (HasFailure()) std::printf("%s\n", fApp.TraceText().c_str());
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    // File > Asset Manager..., the second item from the end of the File
    // menu; its window, or empty when none came.
    std::string OpenFromTheMenu(const std::string& picture) {
        std::string menu;
        for (int attempt = 0; attempt < 5 && menu.empty(); ++attempt) {
            const std::vector<std::string> before = fApp.Windows();
            fApp.Click(fApp.MainWindow(), 18, 10);
            WaitUntil([&] { return !(menu = NewWindow(before)).empty(); }, 10);
        }
        if (menu.empty()) {
            fApp.X("import -window root '" + (fDir / picture).string() + "'");
            ADD_FAILURE() << "the File menu did not open (" << picture << ")";
            return "";
        }
        EXPECT_TRUE(fApp.MenuKeys(menu, "Up Up Return")) << "the File menu took no keys";
        return fApp.Window(std::string("^") + kDialogTitle + "$");
    }
    // A window of the program that is not among BEFORE (the menu: once a
    // dialog has been up, the toolkit no longer marks its menus as menus).
    std::string NewWindow(const std::vector<std::string>& before) const {
        for (const std::string& id : fApp.Windows())
            if (std::find(before.begin(), before.end(), id) == before.end()) return id;
        return "";
    }
    bool Open() const { return fApp.Shown(std::string("^") + kDialogTitle + "$"); }
    // What the window manager set on the window.
    std::string Property(const std::string& window, const std::string& name) const {
        return fApp.X("xprop -id " + window + " " + name);
    }
    // The middle of the close button in the window's title bar: openbox puts
    // it at the right end of the bar above the content.
    bool CloseButton(const std::string& window, int& x, int& y) const {
        const std::string info = fApp.X("xwininfo -id " + window);
        const auto value = [&](const std::string& key) {
            const size_t at = info.find(key);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
        };
        const int left = value("Absolute upper-left X:"), top = value("Absolute upper-left Y:");
        const int width = value("Width:");
        const std::vector<int> extents = numbers(Property(window, "_NET_FRAME_EXTENTS"));
        if (left < 0 || top < 0 || width <= 0 || extents.size() != 4 || extents[2] < 8) return false;
        x = left + width - 11;
        y = top - extents[2] / 2;
        return true;
    }
    // Dark pixels (text) in the grid of the window's picture.
    int GridTextPixels(const std::string& window, const std::string& name) {
        const halvane_test::ViewRect grid = fApp.ViewFrame(kDialogTitle, "asset_manager_gridlist");
        if (grid.Empty()) return -1;
        fApp.Shot(window, name);
        std::ostringstream crop;
        crop << grid.right - grid.left + 1 << "x" << grid.bottom - grid.top + 1 << "+" << grid.left << "+"
             << grid.top + fApp.ContentTop(window, kDialogTitle, "asset_manager");
        const std::string count = halvane_test::OutputOf(
            "convert '" + (fDir / name).string() + "' -crop " + crop.str() +
            " +repage -colorspace gray -threshold 50% -negate -format '%[fx:int(mean*w*h+0.5)]' info: 2>&1");
        return count.empty() ? -1 : std::atoi(count.c_str());
    }

    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvaneAssetManagerTest, TheMenusAssetManagerListsTheClipAndClosesAsAnyWindowCloses) {
    const fs::path clip = fDir / "clip.mp4";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x180:rate=25 -t 5 "
                           "-pix_fmt yuv420p -y '" +
                           clip.string() + "'")
                              .c_str()),
              0)
        << "ffmpeg is missing";
    // The menus and the list do not depend on the programme's frame rate.
    fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
    ASSERT_EQ(fApp.Start(fDir), "");
    ASSERT_EQ(fApp.Send("Hlvd ShM+ " + kLayer + " --param Path utf8 '" + clip.string() + "'")["status"], "0");
    const std::string main = fApp.MainWindow();

    {
        SCOPED_TRACE("shown");
        const std::string dialog = OpenFromTheMenu("no_menu_first.png");
        ASSERT_FALSE(dialog.empty()) << "the asset manager did not open";
        // A window-modal dialog: the window manager keeps it above the
        // document window it blocks, so it cannot be lost behind it.
        std::ostringstream owner;
        owner << "0x" << std::hex << std::stoul(main) << "\n";
        EXPECT_NE(Property(dialog, "WM_TRANSIENT_FOR").find(owner.str()), std::string::npos)
            << Property(dialog, "WM_TRANSIENT_FOR") << " (the document window is " << owner.str() << ")";
        EXPECT_NE(Property(dialog, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL"), std::string::npos);
        // The clip's row is drawn (the grid had no column and drew nothing).
        int text = -1;
        EXPECT_TRUE(WaitUntil([&] { return (text = GridTextPixels(dialog, "asset_manager.png")) > 20; }, 60))
            << "the list shows no row for the clip: " << text << " dark pixels";
        fApp.Keys(dialog, "Escape");
        ASSERT_TRUE(WaitUntil([&] { return !Open(); }, 60)) << "Escape left it open";
    }

    struct Way {
        const char* name;
        std::function<void(const std::string&)> close;
    };
    const std::vector<Way> ways{
        {"Escape", [&](const std::string& dialog) { fApp.Keys(dialog, "Escape"); }},
        {"the Close command's key", [&](const std::string& dialog) { fApp.Keys(dialog, "ctrl+w"); }},
        {"the window manager's close key", [&](const std::string& dialog) { fApp.Keys(dialog, "alt+F4"); }},
        {"the window manager's close button",
         [&](const std::string& dialog) {
             int x = 0, y = 0;
             ASSERT_TRUE(CloseButton(dialog, x, y)) << "the window has no title bar";
             // Clicked while the document window was asked for the focus, as a
             // user who clicked the blocked window first would.
             fApp.X("xdotool windowactivate " + main);
             fApp.X("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
         }},
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        const Way& way = ways[i];
        SCOPED_TRACE(way.name);
        const std::string dialog = OpenFromTheMenu("no_menu_" + std::to_string(i) + ".png");
        ASSERT_FALSE(dialog.empty()) << "the asset manager did not open";
        way.close(dialog);
        EXPECT_TRUE(WaitUntil([&] { return !Open(); }, 60)) << way.name << " left it open";
        ASSERT_TRUE(fApp.Running()) << "the program ended";
        ASSERT_TRUE(fApp.Shown("^Untitled 1$")) << "the document window went with it";
        if (Open()) fApp.Keys(dialog, "Escape");
    }
}

} // namespace
