// The transition window of the running program, driven as a user drives it,
// changes what the programme shows while a shot is taken: with the Swipe on
// the main window's transition button, a take swipes the incoming picture in
// from the left; the window opened from the Switcher menu plays its sample
// with the angle set on its slider, and after OK the same take swipes the
// picture in from the right. The button's own editor item opens the window
// on the button's transition and leaves the button on it. The programme is read from the render engine
// (the program's snapshot of the picture it drew) while the take runs.
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::WaitUntil;

const std::string kDoc = "obj:docu:indx:long:1";
const std::string kLayer = kDoc + "/obj:hLay:indx:long:1";
constexpr const char* kTitle = halvane_test::HalvaneDriver::kMainTitle;
constexpr const char* kEditor = "Transition";
constexpr const char* kEditorRoot = "b_transition_view";
// Where the Switcher menu's title is in the main window (its menu bar).
constexpr int kSwitcherMenu[2] = {224, 10};

// Which of the two pictures a point shows.
enum Colour { kOther, kRed, kBlue };

Colour colour_of(int r, int b) {
    if (r > 200 && b < 60) return kRed;
    if (b > 200 && r < 60) return kBlue;
    return kOther;
}

// Where the incoming picture stands in a picture taken during a swipe.
enum Side { kNowhere, kLeft, kRight, kEverywhere };

const char* side_name(Side side) {
    switch (side) {
    case kLeft:
        return "left";
    case kRight:
        return "right";
    case kEverywhere:
        return "everywhere";
    default:
        return "nowhere";
    }
}

class HalvaneTransitionsTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_transitions_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        for (const auto& [name, colour] : {std::pair<const char*, const char*>{"red.png", "0xff0000"},
                                           std::pair<const char*, const char*>{"blue.png", "0x0000ff"}})
            ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=" + std::string(colour) +
                                   ":size=640x360 -frames:v 1 '" + (fDir / name).string() + "'")
                                      .c_str()),
                      0)
                << "ffmpeg is missing";
    }
    void TearDown() override {
        fApp.Stop();
        halvane_test::KeepPictures(fDir);
        if (HasFailure()) std::printf("%s\n", fApp.TraceText().c_str());
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    std::map<std::string, std::string> Send(const std::string& args) { return fApp.Send(args); }
    std::string Shot(const std::string& name) { return kLayer + "/obj:hSht:name:utf8:" + name; }

    // A menu of the main window's menu bar opened with a click, then the keys.
    bool SwitcherMenu(const std::string& keys) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::vector<std::string> before = fApp.Windows();
            fApp.Click(fApp.MainWindow(), kSwitcherMenu[0], kSwitcherMenu[1]);
            const std::string menu = fApp.WaitForNewWindow(before);
            if (!menu.empty() && fApp.MenuKeys(menu, keys)) return true;
            fApp.X("xdotool key Escape");
            WaitUntil([&] { return !fApp.MenuOpen(); }, 30);
        }
        return false;
    }
    // Picks the item of that title in a pop-up of a window, typing its name
    // into the list the click opens.
    bool PickInPopup(const std::string& title, const std::string& root, const std::string& popup,
                     const std::string& item) {
        const std::vector<std::string> before = fApp.Windows();
        if (!fApp.ClickView(title, root, popup)) return false;
        const std::string list = fApp.WaitForNewWindow(before);
        if (list.empty()) return false;
        // The list as drawn, once two pictures of it agree.
        std::string last;
        WaitUntil(
            [&] {
                const std::string now = fApp.X("import -window " + list + " rgb:- | md5sum");
                return std::exchange(last, now) == now;
            },
            10);
        fApp.X("xdotool type --delay 40 " + halvane_test::ShellQuote(item));
        fApp.X("xdotool key Return");
        return true;
    }

    // The colours at the left and right of the programme the engine drew.
    bool Programme(const std::string& name, Colour& left, Colour& right) {
        const fs::path picture = fDir / name;
        std::error_code ignored;
        fs::remove(picture, ignored);
        if (Send("Hlvd SSnp " + kDoc + " --param Toto utf8 '" + picture.string() + "'")["status"] != "0")
            return false;
        std::istringstream values(halvane_test::OutputOf(
            "convert '" + picture.string() +
            "' -format '%[fx:int(255*p{w*0.1,h*0.5}.r)] %[fx:int(255*p{w*0.1,h*0.5}.b)] "
            "%[fx:int(255*p{w*0.9,h*0.5}.r)] %[fx:int(255*p{w*0.9,h*0.5}.b)]' info: 2>/dev/null"));
        int lr = -1, lb = -1, rr = -1, rb = -1;
        if (!(values >> lr >> lb >> rr >> rb)) return false;
        left = colour_of(lr, lb);
        right = colour_of(rr, rb);
        return true;
    }
    // Waits until the programme shows that picture everywhere.
    bool ProgrammeShows(Colour colour) {
        return WaitUntil(
            [&] {
                Colour left = kOther, right = kOther;
                return Programme("programme.png", left, right) && left == colour && right == colour;
            },
            120);
    }

    // The shot into preview and live with the Go button; while the take
    // runs, where the incoming picture is first seen beside the outgoing one
    // (the picture kept as `keep`): kEverywhere when the take showed no such
    // picture, kNowhere when it never came.
    Side Take(const std::string& shot, Colour incoming, const std::string& keep) {
        const Colour outgoing = incoming == kRed ? kBlue : kRed;
        if (Send("core setd " + kLayer + "/prop:pSht --param data path '" + Shot(shot) + "'")["status"] !=
            "0")
            return kNowhere;
        if (!WaitUntil([&] { return Send("core getd '" + Shot(shot) + "/prop:prev'")["result"] == "true"; },
                       60))
            return kNowhere;
        if (!fApp.ClickView(kTitle, "main_gui", "gxm_go")) return kNowhere;
        Side seen = kNowhere;
        WaitUntil(
            [&] {
                Colour left = kOther, right = kOther;
                if (!Programme("during.png", left, right)) return false;
                if (left == incoming && right == outgoing) seen = kLeft;
                if (left == outgoing && right == incoming) seen = kRight;
                if (seen != kNowhere) {
                    std::error_code ignored;
                    fs::copy_file(fDir / "during.png", fDir / keep, fs::copy_options::overwrite_existing,
                                  ignored);
                    return true;
                }
                if (left == incoming && right == incoming) seen = kEverywhere;
                return seen == kEverywhere;
            },
            120);
        if (seen == kEverywhere || seen == kNowhere) ProgrammeShows(incoming);
        return seen;
    }
    // Takes the shots in turn until a take is seen as it runs; the side of
    // the incoming picture then, and which picture came in. A busy machine
    // takes few snapshots of a four-second take, and may see none halfway.
    Side TakeSeen(const std::string& keep, Colour& incoming) {
        Side side = kNowhere;
        for (int attempt = 0; attempt < 10; ++attempt) {
            incoming = fLive == kRed ? kBlue : kRed;
            side = Take(incoming == kRed ? "red.png" : "blue.png", incoming, keep);
            if (side == kNowhere) return side;
            fLive = incoming;
            if (side != kEverywhere) {
                EXPECT_TRUE(ProgrammeShows(incoming)) << "the take did not end on its picture";
                return side;
            }
        }
        return side;
    }

    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
    Colour fLive = kOther;
};

TEST_F(HalvaneTransitionsTest, TheAngleSetInTheTransitionWindowIsTheOneTheProgrammeSwipesWith) {
    // A four-second swipe shows its side in its twenty frames at five a second as well as in many.
    fApp.SetDisplayRate(5);
    ASSERT_EQ(fApp.Start(fDir), "");
    for (const char* name : {"red.png", "blue.png"})
        ASSERT_EQ(
            Send("Hlvd ShM+ " + kLayer + " --param Path utf8 '" + (fDir / name).string() + "'")["status"],
            "0");
    for (const char* name : {"red.png", "blue.png"})
        ASSERT_TRUE(
            WaitUntil([&] { return Send("core getd '" + Shot(name) + "/prop:pnam'")["status"] == "0"; }, 60))
            << name << " made no shot";

    // Switcher > Transition Speed > Slowest: four seconds a take.
    ASSERT_TRUE(SwitcherMenu("Down Down Down Down Down Down Right Return"))
        << "the Switcher menu took no keys";
    // The Swipe on the second transition button, which Go uses.
    bool swipe = false;
    for (int attempt = 0; attempt < 3 && !swipe; ++attempt) {
        PickInPopup(kTitle, "main_gui", "trans_pop_1", "Swipe");
        swipe = WaitUntil([&] { return fApp.ViewSetting(kTitle, "trans_pop_1", "title") == "Swipe"; }, 10);
    }
    ASSERT_TRUE(swipe) << "the transition button did not take the Swipe: "
                       << fApp.ViewSetting(kTitle, "trans_pop_1", "title");
    fApp.Shot(fApp.MainWindow(), "main_window.png");

    // The red picture live, then the blue one taken with the default angle:
    // it comes in from the left.
    ASSERT_NE(Take("red.png", kRed, "first.png"), kNowhere) << "the red picture did not go live";
    fLive = kRed;
    ASSERT_TRUE(ProgrammeShows(kRed)) << "the programme does not show the red picture";
    Colour incoming = kOther;
    const Side before = TakeSeen("default_swipe.png", incoming);
    EXPECT_EQ(before, kLeft) << "with the default angle the picture came in " << side_name(before);

    // Switcher > Edit Transitions...: the window on the Swipe, its angle
    // slider sent to its end (half a turn) with the keyboard.
    const size_t traced = fApp.TraceText().size();
    ASSERT_TRUE(SwitcherMenu("Down Down Down Down Down Down Down Return"))
        << "the Switcher menu took no keys";
    const std::string editor = fApp.Window("^Transition$");
    ASSERT_FALSE(editor.empty()) << "the transition window did not open";
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
        PickInPopup(kEditor, kEditorRoot, "b_transition_popup", "Swipe");
        chosen = WaitUntil(
            [&] { return fApp.TraceText().find("ran CISwipeTransition", traced) != std::string::npos; }, 20);
    }
    ASSERT_TRUE(chosen) << "the window never ran the Swipe's sample";
    const halvane_test::ViewRect angle = fApp.ViewFrame(kEditor, "inputAngle");
    ASSERT_FALSE(angle.Empty()) << "the Swipe has no angle slider";
    const int top = fApp.ContentTop(editor, kEditor, kEditorRoot);
    // A click or a key that a busy program lost is given again.
    bool angled = false;
    for (int attempt = 0; attempt < 3 && !angled; ++attempt) {
        fApp.Click(editor, angle.CentreX(), angle.CentreY() + top);
        fApp.Keys(editor, "End");
        angled = WaitUntil(
            [&] {
                const std::string trace = fApp.TraceText();
                return trace.find("CISwipeTransition: inputAngle=3.14", traced) != std::string::npos;
            },
            60);
    }
    ASSERT_TRUE(angled) << "the sample never ran with the angle set";

    // The sample plays with it: its second picture comes in from the right
    // of the window's view. A press of Run while it runs does nothing, so
    // Run is pressed again until a picture of it running is taken. Each run
    // pressed for is watched once the program has begun it (it traces each
    // run): a busy program begins late, and until its first picture the view
    // still shows where the last run ended.
    const fs::path sample = fDir / "sample.png";
    const halvane_test::ViewRect view = fApp.ViewFrame(kEditor, "b_transition_3dview");
    ASSERT_FALSE(view.Empty()) << "the window has no sample view";
    const int y = view.CentreY() + top;
    const int left = view.left + (view.right - view.left) / 10,
              right = view.right - (view.right - view.left) / 10;
    // The window's picture is taken and read in one go: a two-second swipe
    // leaves a busy machine time for few pictures.
    const auto sides = [&](int& atLeft, int& atRight) {
        const auto fx = [](int x, int y, char c) {
            return "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}." + c + ")]";
        };
        std::istringstream values(fApp.X("import -window " + editor + " png:- | convert - -write '" +
                                         sample.string() + "' -format '" + fx(left, y, 'r') + " " +
                                         fx(left, y, 'b') + " " + fx(right, y, 'r') + " " +
                                         fx(right, y, 'b') + "' info:"));
        int lr = -1, lb = -1, rr = -1, rb = -1;
        values >> lr >> lb >> rr >> rb;
        // 1 for the first sample picture (blue leads red), 2 for the second (red leads blue), 0 for neither.
        const auto which = [](int r, int b) {
            return r < 0 || b < 0 ? 0 : b > r + 50 ? 1 : r > b + 50 ? 2 : 0;
        };
        atLeft = which(lr, lb);
        atRight = which(rr, rb);
    };
    const auto runs = [&] {
        const std::string trace = fApp.TraceText();
        int count = 0;
        for (size_t at = trace.find(" ran CISwipeTransition", traced); at != std::string::npos;
             at = trace.find(" ran CISwipeTransition", at + 1))
            ++count;
        return count;
    };
    bool sampleSeen = false;
    for (int run = 0; run < 12 && !sampleSeen; ++run) {
        const int begun = runs();
        fApp.ClickView(kEditor, kEditorRoot, "b_transition_run");
        if (!WaitUntil([&] { return runs() > begun; }, 30)) continue;
        bool started = false; // its first picture was seen
        WaitUntil(
            [&] {
                int atLeft = 0, atRight = 0;
                sides(atLeft, atRight);
                sampleSeen = atLeft == 1 && atRight == 2;
                started = started || atLeft == 1;
                return sampleSeen || (started && atLeft == 2);
            },
            30);
    }
    EXPECT_TRUE(sampleSeen) << "the sample was never seen coming in from the right";
    if (sampleSeen) {
        std::error_code ignored;
        fs::copy_file(sample, fDir / "sample_swipe.png", fs::copy_options::overwrite_existing, ignored);
    }

    // OK keeps it in the document; the next take uses it.
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "okay"));
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Transition$"); }, 60)) << "OK did not close the window";

    // The button's own Edit Transitions... opens the window on the button's
    // transition, and the button keeps it; Cancel leaves the angle kept.
    bool reopened = false;
    for (int attempt = 0; attempt < 3 && !reopened; ++attempt) {
        PickInPopup(kTitle, "main_gui", "trans_pop_1", "Edit");
        reopened = WaitUntil([&] { return fApp.Shown("^Transition$"); }, 20);
    }
    ASSERT_TRUE(reopened) << "the button's editor item opened no window";
    EXPECT_FALSE(fApp.ViewFrame(kEditor, "inputAngle").Empty()) << "the window is not on the Swipe";
    // A busy program may not answer the first ask.
    EXPECT_TRUE(WaitUntil([&] { return fApp.ViewSetting(kTitle, "trans_pop_1", "title") == "Swipe"; }, 20))
        << "the button left the Swipe: " << fApp.ViewSetting(kTitle, "trans_pop_1", "title");
    fApp.Shot(fApp.Window("^Transition$"), "editor_from_button.png");
    ASSERT_TRUE(fApp.ClickView(kEditor, kEditorRoot, "cancel"));
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Transition$"); }, 60))
        << "Cancel did not close the window";
    const Side after = TakeSeen("changed_swipe.png", incoming);
    EXPECT_EQ(after, kRight) << "with the angle set the picture came in " << side_name(after);
    EXPECT_NE(after, before);
}

} // namespace
