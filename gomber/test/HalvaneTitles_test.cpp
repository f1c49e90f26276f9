// A title made as a producer makes one, in the real program on a private
// display server with a window manager: the title bin's "+" cell adds a title
// shot, a double click opens its editor, and the text tab's first line, typed
// into, shows on the editor's preview at each key; the line's colour, its
// justification and its size picked in their panels show there too. The
// editor's template chooser lists every shot template and virtual set the
// program ships and stays in front of the editor it belongs to.
#include "HalvaneDriver.h"
#include "ScreenPictures.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::ViewRect;
using halvane_test::WaitUntil;

const fs::path kResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
const std::string kLayer = "obj:docu:indx:long:1/obj:hLay:indx:long:1";
// The inner colour of the "+" cell's icon (bin_button_plus.png).
const char kPlusColour[] = "#69707D";
// The colour of the placeholder picture of place A (A.jpg), which every template's first place shows.
const char kPlaceA[] = "#2F6FB7";
const char kEditor[] = "Shot Editor: Lower Third";
const char kEditorRoot[] = "gxseWindow";
const char kChooser[] = "Templates";

// The templates of the shipped file: shot templates and virtual sets.
struct Shipped {
    int layouts = 0, sets = 0;
};
Shipped ShippedTemplates() {
    Shipped s;
    std::ifstream in(kResources / "shot_templates.xml");
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    for (size_t at = xml.find("<template "); at != std::string::npos; at = xml.find("<template ", at + 1)) {
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        (tag.find("virtual_set=\"1\"") != std::string::npos ? s.sets : s.layouts)++;
    }
    return s;
}

// The box round every patch of a colour in a part of a picture; empty when none shows.
ViewRect BoxOf(const fs::path& picture, const std::string& colour, const std::string& fuzz,
               const halvane_test::PictureBox& part) {
    ViewRect box{1 << 30, 1 << 30, -1, -1};
    for (const halvane_test::PictureBox& p :
         halvane_test::ColourPatches(picture.string(), colour, fuzz, &part)) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.Right());
        box.bottom = std::max(box.bottom, p.Bottom());
    }
    return box.right < 0 ? ViewRect{} : box;
}

int Width(const ViewRect& r) {
    return r.right - r.left + 1;
}
int Height(const ViewRect& r) {
    return r.bottom - r.top + 1;
}

class HalvaneTitlesTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_titles_XXXXXX";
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

    int Shots() const {
        const std::string n = fApp.Send("core cnte " + kLayer + " --param kocl type hSht")["result"];
        return n.empty() ? -1 : std::atoi(n.c_str());
    }
    std::string ShotName(int index) const {
        return fApp.Send("core getd " + kLayer + "/obj:hSht:indx:long:" + std::to_string(index) +
                         "/prop:pnam")["result"];
    }
    // A picture of a window, named, in the test's folder.
    fs::path Picture(const std::string& window, const std::string& name) const {
        fApp.Shot(window, name + ".png");
        return fDir / (name + ".png");
    }
    // The "+" cell of the first bin, in the document window; empty when it is not drawn.
    ViewRect PlusCell() const {
        const ViewRect grid = fApp.ViewFrame(halvane_test::HalvaneDriver::kMainTitle, "gxm_gridflow_0");
        const int top = fApp.ContentTop(fMain, halvane_test::HalvaneDriver::kMainTitle, "main_gui");
        if (grid.Empty()) return {};
        const halvane_test::PictureBox part{grid.left, grid.top + top, Width(grid), Height(grid)};
        return BoxOf(Picture(fMain, "bin"), kPlusColour, "0", part);
    }
    // The region of the editor's preview in a picture of the editor window.
    halvane_test::PictureBox Preview() const {
        const ViewRect view = fApp.ViewFrame(kEditor, "preview_video_view");
        const int top = fApp.ContentTop(fEditor, kEditor, kEditorRoot);
        // Inside the view's border.
        return {view.left + 2, view.top + top + 2, Width(view) - 4, Height(view) - 4};
    }
    // The band of the preview where the title's first line is (rows 566 to 625 of 720), with a margin;
    // the second line's lies in rows 630 to 673.
    static halvane_test::PictureBox FirstLine(const halvane_test::PictureBox& preview) {
        const int top = preview.y + preview.h * 556 / 720, bottom = preview.y + preview.h * 630 / 720;
        return {preview.x, top, preview.w, bottom - top + 1};
    }
    static halvane_test::PictureBox SecondLine(const halvane_test::PictureBox& preview) {
        const int top = preview.y + preview.h * 631 / 720, bottom = preview.y + preview.h * 680 / 720;
        return {preview.x, top, preview.w, bottom - top + 1};
    }
    // Waits until a line in the preview, in a colour, passes the check; the last box seen.
    ViewRect WaitForLine(const std::string& colour, const std::string& name,
                         const std::function<bool(const ViewRect&)>& wanted, bool second = false) {
        ViewRect box;
        WaitUntil(
            [&] {
                const halvane_test::PictureBox preview = Preview();
                box = BoxOf(Picture(fEditor, name), colour, "10%",
                            second ? SecondLine(preview) : FirstLine(preview));
                return wanted(box);
            },
            90);
        return box;
    }
    // Clicks a view of the editor until a window that was not there comes (a panel, a list).
    std::string OpenFromEditor(const std::string& view) const {
        std::string opened;
        for (int click = 0; click < 3 && opened.empty(); ++click) {
            const std::vector<std::string> before = fApp.Windows();
            if (!fApp.ClickView(kEditor, kEditorRoot, view)) return "";
            WaitUntil(
                [&] {
                    for (const std::string& id : fApp.Windows())
                        if (std::find(before.begin(), before.end(), id) == before.end()) opened = id;
                    return !opened.empty();
                },
                20);
        }
        return opened;
    }
    // The windows of the display from bottom to top, as the window manager stacks them.
    std::vector<std::string> Stacking() const {
        std::vector<std::string> ids;
        std::istringstream in(fApp.X("xprop -root _NET_CLIENT_LIST_STACKING"));
        std::string word;
        while (in >> word)
            if (word.rfind("0x", 0) == 0) ids.push_back(std::to_string(std::stoul(word, nullptr, 16)));
        return ids;
    }
    bool Above(const std::string& upper, const std::string& lower) const {
        const std::vector<std::string> order = Stacking();
        const auto u = std::find(order.begin(), order.end(), upper),
                   l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }
    // The patches of place A's colour in a grid of the chooser: one for each template it shows.
    size_t TemplatesShown(const std::string& chooser, const std::string& grid,
                          const std::string& name) const {
        const ViewRect frame = fApp.ViewFrame(kChooser, grid);
        const int top = fApp.ContentTop(chooser, kChooser, "templates_selector");
        const halvane_test::PictureBox part{frame.left, frame.top + top, Width(frame), Height(frame)};
        size_t tiles = 0;
        // Tiles of an icon too small to be a place are left out.
        for (const halvane_test::PictureBox& p :
             halvane_test::ColourPatches(Picture(chooser, name).string(), kPlaceA, "8%", &part))
            tiles += p.w >= 8 && p.h >= 6;
        return tiles;
    }

    // Clicks the close button of the window's title bar: openbox puts it at the right end of the bar
    // above the content. False when the window manager tells no frame.
    bool ClickCloseButton(const std::string& window) const {
        const std::string info = fApp.X("xwininfo -id " + window);
        const auto value = [&](const std::string& key) {
            const size_t at = info.find(key);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + key.size());
        };
        const int left = value("Absolute upper-left X:"), top = value("Absolute upper-left Y:");
        const int width = value("Width:");
        std::vector<int> extents;
        std::istringstream in(fApp.X("xprop -id " + window + " _NET_FRAME_EXTENTS"));
        for (std::string word; in >> word;)
            if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
                extents.push_back(std::atoi(word.c_str()));
        if (left < 0 || top < 0 || width <= 0 || extents.size() != 4 || extents[2] < 8) return false;
        fApp.X("xdotool mousemove --sync " + std::to_string(left + width - 11) + " " +
               std::to_string(top - extents[2] / 2) + " click 1");
        return true;
    }

    // Adds a title shot from the first bin's "+" cell and opens it in its editor.
    void AddTitleShotAndEdit() {
        const int before = Shots();
        ASSERT_GE(before, 0) << "the document answers no script";
        ViewRect plus;
        ASSERT_TRUE(WaitUntil([&] { return !(plus = PlusCell()).Empty(); }, 60))
            << "no \"+\" cell in the first bin";
        std::string menu;
        for (int click = 0; click < 3 && menu.empty(); ++click) {
            const std::vector<std::string> windows = fApp.Windows();
            fApp.Click(fMain, plus.CentreX(), plus.CentreY());
            menu = fApp.WaitForNewWindow(windows);
        }
        ASSERT_FALSE(menu.empty()) << "the \"+\" cell opened no popup";
        ASSERT_TRUE(fApp.MenuKeys(menu, "Down Return")) << "the popup took no keys"; // "Add New Title Shot"
        ASSERT_TRUE(WaitUntil([&] { return Shots() == before + 1; }, 60)) << Shots() << " shots";
        EXPECT_EQ(ShotName(before + 1), "Lower Third") << "named after the title template it starts from";
        // The new shot took the "+" cell's place. A double click a busy program took for two clicks is
        // given again.
        for (int attempt = 0; attempt < 3 && fEditor.empty(); ++attempt) {
            fApp.X("xdotool windowactivate --sync " + fMain + " mousemove --sync --window " + fMain + " " +
                   std::to_string(plus.CentreX()) + " " + std::to_string(plus.CentreY()) +
                   " click --repeat 2 --delay 90 1");
            WaitUntil([&] { return fApp.Shown(std::string("^") + kEditor + "$"); }, 30);
            fEditor = fApp.Shown(std::string("^") + kEditor + "$")
                          ? fApp.Window(std::string("^") + kEditor + "$")
                          : "";
        }
        ASSERT_FALSE(fEditor.empty()) << "the title shot's editor did not open";
        fApp.X("xdotool windowmove --sync " + fEditor + " 40 40");
    }

    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
    std::string fMain, fEditor;
};

TEST_F(HalvaneTitlesTest, TheFirstLineTypedShowsInThePreviewAndItsColourJustificationAndSizeAct) {
    ASSERT_NO_FATAL_FAILURE(AddTitleShotAndEdit());
    // The shot holds a title layer: its editor offers no template chooser and edits the title's text.
    EXPECT_FALSE(fApp.Shown(std::string("^") + kChooser + "$")) << "a shot with a layer needs no template";
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "header_btn_text")) << "no Text tab";
    ASSERT_TRUE(
        WaitUntil([&] { return fApp.ViewSetting(kEditor, "gxse_veil_text_1", "text") == "Name"; }, 60))
        << "the first line shows the template's text: \""
        << fApp.ViewSetting(kEditor, "gxse_veil_text_1", "text") << "\"";
    const ViewRect preview{Preview().x, Preview().y, Preview().Right(), Preview().Bottom()};
    ASSERT_GT(Width(preview), 200) << "the editor shows its preview";
    const int lineLeft = preview.left + Width(preview) * 60 / 1280,
              lineRight = preview.left + Width(preview) * 1220 / 1280;
    const ViewRect name =
        WaitForLine("#FFFFFF", "title_template", [](const ViewRect& b) { return !b.Empty(); });
    ASSERT_FALSE(name.Empty()) << "the preview shows the template's first line in white";
    EXPECT_LE(std::abs(name.left - lineLeft), 8) << "on the left of its box";

    // Typed, without leaving the line: each key reaches the preview.
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "gxse_veil_text_1"));
    fApp.Keys(fEditor, "ctrl+a");
    fApp.Type("Ada Lovelace");
    ASSERT_TRUE(WaitUntil(
        [&] { return fApp.ViewSetting(kEditor, "gxse_veil_text_1", "text") == "Ada Lovelace"; }, 60));
    const ViewRect typed =
        WaitForLine("#FFFFFF", "title_typed", [&](const ViewRect& b) { return Width(b) > 2 * Width(name); });
    EXPECT_GT(Width(typed), 2 * Width(name)) << "the typed line is three times as long as \"Name\"";
    EXPECT_LE(std::abs(typed.left - lineLeft), 8);
    fApp.X("import -window root '" + (fDir / "title_typed_in_editor.png").string() + "'");

    // The line's colour, picked in the colour panel by its value.
    const std::string colours = OpenFromEditor("gxse_veil_color_1");
    ASSERT_FALSE(colours.empty()) << "the colour panel did not open";
    fApp.Keys(colours, "alt+h ctrl+a");
    fApp.Type("#FF0000");
    fApp.Keys(colours, "Return");
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Select Color$"); }, 60)) << "the colour panel stayed";
    const ViewRect red = WaitForLine(
        "#FF0000", "title_red", [&](const ViewRect& b) { return std::abs(Width(b) - Width(typed)) <= 6; });
    EXPECT_LE(std::abs(Width(red) - Width(typed)), 6) << "the line is red";
    EXPECT_TRUE(BoxOf(fDir / "title_red.png", "#FFFFFF", "10%", FirstLine(Preview())).Empty())
        << "and no more white";

    // Right justified from the line's list: its right end moves to the right of its box.
    const std::string list = OpenFromEditor("veil_just_1");
    ASSERT_FALSE(list.empty()) << "the justification list did not open";
    fApp.X("xdotool key --delay 150 Down Down Return"); // Left, Centre, Right
    const ViewRect right = WaitForLine("#FF0000", "title_right", [&](const ViewRect& b) {
        return !b.Empty() && std::abs(b.right - lineRight) <= 10;
    });
    EXPECT_LE(std::abs(right.right - lineRight), 10)
        << right.left << ".." << right.right << ", box to " << lineRight;
    EXPECT_LE(std::abs(Width(right) - Width(red)), 6) << "of the same size";

    // A larger size from the font panel: the line grows as the size.
    const std::string fonts = OpenFromEditor("gxse_veil_Aa_1");
    ASSERT_FALSE(fonts.empty()) << "the font panel did not open";
    fApp.X("xdotool windowmove --sync " + fonts + " 900 600");
    // The family's field first; two fields on are the sizes, found by the digits typed.
    fApp.Keys(fonts, "Tab Tab ctrl+a");
    fApp.Type("48");
    const ViewRect large = WaitForLine("#FF0000", "title_large",
                                       [&](const ViewRect& b) { return Width(b) > Width(right) * 11 / 10; });
    EXPECT_NEAR(double(Width(large)) / Width(right), 48.0 / 40.0, 0.1) << "as wide as the size says";
    EXPECT_NEAR(double(Height(large)) / Height(right), 48.0 / 40.0, 0.15) << "as tall as the size says";
    EXPECT_LE(std::abs(large.right - lineRight), 10) << "still on the right";

    // With the panel open, a click into the second line hands the panel to that line, and the panel
    // stays while it is used: the sizes typed into its list are the second line's.
    const char kRole[] = "#B8C7D9";
    const ViewRect role = WaitForLine(
        kRole, "title_role", [](const ViewRect& b) { return !b.Empty(); }, true);
    ASSERT_FALSE(role.Empty()) << "the preview shows the second line";
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "gxse_veil_text_2"));
    fApp.Keys(fonts, "4 8");
    const ViewRect grown = WaitForLine(
        kRole, "title_role_large", [&](const ViewRect& b) { return Width(b) > Width(role) * 3 / 2; }, true);
    // The small line's faint letters measure short: only the growth is judged.
    EXPECT_GT(Width(grown), Width(role) * 3 / 2) << "the second line takes the size";
    EXPECT_TRUE(fApp.Shown("^Select Font$")) << "the font panel closed while it was used";
    const ViewRect first =
        WaitForLine("#FF0000", "title_first_kept", [](const ViewRect& b) { return !b.Empty(); });
    EXPECT_EQ(Width(first), Width(large)) << "the first line keeps its size";
}

TEST_F(HalvaneTitlesTest, TheTemplateChooserListsEveryTemplateAndStaysInFrontOfItsEditor) {
    const Shipped shipped = ShippedTemplates();
    ASSERT_GT(shipped.layouts, 1);
    ASSERT_GT(shipped.sets, 0) << "the program ships virtual sets";
    ASSERT_NO_FATAL_FAILURE(AddTitleShotAndEdit());
    const std::string chooser = OpenFromEditor("edit_gui_template_button");
    ASSERT_FALSE(chooser.empty()) << "Templates opened no window";
    ASSERT_EQ(fApp.WindowName(chooser), kChooser);
    // It belongs to the editor: the window manager keeps it above, also when the editor is clicked.
    EXPECT_NE(fApp.X("xprop -id " + chooser + " WM_TRANSIENT_FOR").find("window id"), std::string::npos)
        << "the chooser is a window of the editor's";
    EXPECT_TRUE(WaitUntil([&] { return Above(chooser, fEditor); }, 30))
        << "the chooser came up behind its editor";
    fApp.ClickView(kEditor, kEditorRoot, "preview_video_view");
    EXPECT_TRUE(WaitUntil([&] { return Above(chooser, fEditor); }, 10))
        << "a click on the editor hid the chooser";

    size_t layouts = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return (layouts = TemplatesShown(chooser, "template_gridflow", "chooser_layouts")) ==
                   size_t(shipped.layouts);
        },
        60))
        << layouts << " of " << shipped.layouts << " shot templates shown";
    // The second tab, a little past the first tab's title.
    const ViewRect tabs = fApp.ViewFrame(kChooser, "edit_tab");
    const int top = fApp.ContentTop(chooser, kChooser, "templates_selector");
    size_t sets = 0;
    for (int x : {150, 170, 190}) {
        fApp.Click(chooser, tabs.left + x, tabs.top + top + 12);
        if (WaitUntil(
                [&] {
                    return (sets = TemplatesShown(chooser, "virtual_set_gridflow", "chooser_sets")) ==
                           size_t(shipped.sets);
                },
                20))
            break;
    }
    EXPECT_EQ(sets, size_t(shipped.sets)) << "virtual sets shown";
    fApp.X("import -window root '" + (fDir / "template_chooser.png").string() + "'");

    // The editor's close button waits for the chooser, which stays in sight above it.
    ASSERT_TRUE(ClickCloseButton(fEditor)) << "the editor has no frame";
    EXPECT_TRUE(fApp.Shown(std::string("^") + kChooser + "$")) << "the chooser went";
    EXPECT_TRUE(Above(chooser, fEditor)) << "the chooser that holds the editor open is out of sight";

    // Cancel closes it; the editor's close button then closes the editor.
    ASSERT_TRUE(fApp.ClickView(kChooser, "templates_selector", "templates_cancel"));
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown(std::string("^") + kChooser + "$"); }, 60));
    ASSERT_TRUE(ClickCloseButton(fEditor));
    EXPECT_TRUE(WaitUntil([&] { return !fApp.Shown(std::string("^") + kEditor + "$"); }, 60))
        << "the editor did not close once the chooser was gone";
}

} // namespace
