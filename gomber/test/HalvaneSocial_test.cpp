// The social timeline in the real program on a private display server, with
// a stand-in of the service over HTTPS on loopback: the account is
// authorised in the account dialog by the PIN flow, the timeline window
// shows the posts, a post's live button puts it into the programme's titles
// and ticked posts rotate through them. The program traces what the
// programme's render engine holds for the social expressions ("social title
// on the programme: ..."), which is how the tests read the titles back.
#include <gtest/gtest.h>

#include "HalvaneDriver.h"
#include "social_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::WaitUntil;

constexpr const char* kMain = "Untitled 1";
constexpr const char* kTimeline = "Social Media Timeline";
constexpr const char* kAccount = "Twitter Account";
// The grid's band of column titles above its rows.
constexpr int kTitleBand = 20;
// The grid's columns outside rotation: live 40, time 130, author 110, message 455, delete 40.
constexpr int kAuthorTitleX = 40 + 130 + 50, kDeleteX = 40 + 130 + 110 + 455 + 20;
constexpr const char* kRequestToken = "POST /oauth/request_token  ok";

class HalvaneSocialTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string failed = fService.Start(HALVANE_TEST_DATA "/social_service.py");
        ASSERT_TRUE(failed.empty()) << failed;
        char tmpl[] = "/tmp/halvane_social_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        // The deployment's settings of the service, read at the program's start.
        setenv("HALVANE_TWITTER_API_BASE_URL", fService.Base().c_str(), 1);
        setenv("HALVANE_TWITTER_CONSUMER_KEY", social_test::kConsumerKey, 1);
        setenv("HALVANE_TWITTER_CONSUMER_SECRET", social_test::kConsumerSecret, 1);
        setenv("SSL_CERT_FILE", fService.CA().c_str(), 1);
        // Where the program would open the service's authorisation page.
        setenv("BROWSER", "true", 1);
        // The titles rotate by their own clock, not the programme's frames.
        fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
        ASSERT_EQ(fApp.Start(fDir, "1400x1000x24"), "");
    }
    void TearDown() override {
        fApp.Stop();
        for (const char* name : {"HALVANE_TWITTER_API_BASE_URL", "HALVANE_TWITTER_CONSUMER_KEY",
                                 "HALVANE_TWITTER_CONSUMER_SECRET", "SSL_CERT_FILE", "BROWSER"})
            unsetenv(name);
        halvane_test::KeepPictures(fDir);
        fs::remove_all(fDir);
    }

    // Chooses an item of the Window menu counted from its top: the Window
    // menu is two titles left of File, and its first item is chosen when it
    // opens that way. The account, the timeline and the social shot come first.
    // The menu is the program's new window after the click (a click a busy
    // program lost is given again), and the keys go once it takes them.
    void WindowMenuItem(int down) {
        const std::string window = fApp.MainWindow();
        std::string keys = "Left Left";
        for (int i = 0; i < down; ++i)
            keys += " Down";
        // Right after the launch a busy program takes more than a minute for its first menu, and a
        // second click on the title would close a menu that came late: each click is given two.
        std::string menu;
        for (int click = 0; click < 3 && menu.empty(); ++click) {
            const std::vector<std::string> before = fApp.Windows();
            fApp.Click(window, 18, 10);
            menu = fApp.WaitForNewWindow(before);
            if (menu.empty()) menu = fApp.WaitForNewWindow(before);
        }
        ASSERT_FALSE(menu.empty()) << "the menu bar opened no menu";
        ASSERT_TRUE(fApp.MenuKeys(menu, keys + " Return")) << "the menus took no keys: " << keys;
    }
    // The last line the program traced for the programme's social titles.
    std::string LastTitle() const {
        const std::string log = fApp.TraceText();
        const size_t at = log.rfind("social title on the programme:");
        return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
    }
    // Where the middle of a cell of the timeline grid is in its window (row height from the
    // program's grid, the rows below the band of column titles).
    halvane_test::PointerAt Cell(const std::string& window, int row, int x) {
        const halvane_test::ViewRect grid = fApp.ViewFrame(kTimeline, "sns_socialMedia_gridlist");
        EXPECT_FALSE(grid.Empty());
        const int top = fApp.ContentTop(window, kTimeline, "sns_socialMedia_gui");
        const int rowHeight =
            std::atoi(fApp.ViewSetting(kTimeline, "sns_socialMedia_gridlist", "row_height").c_str());
        const int h = rowHeight > 0 ? rowHeight : 26; // the description's row height
        return {window, grid.left + x, grid.top + top + kTitleBand + row * h + h / 2};
    }
    void ClickCell(const std::string& window, int row, int x) {
        const halvane_test::PointerAt at = Cell(window, row, x);
        fApp.Click(window, at.x, at.y);
    }
    // A click on a column's title.
    void ClickTitle(const std::string& window, int x) {
        const halvane_test::ViewRect grid = fApp.ViewFrame(kTimeline, "sns_socialMedia_gridlist");
        ASSERT_FALSE(grid.Empty());
        fApp.Click(window, grid.left + x,
                   grid.top + fApp.ContentTop(window, kTimeline, "sns_socialMedia_gui") + kTitleBand / 2);
    }
    std::string Count() const {
        return fApp.ViewSetting(kTimeline, "sns_socialMedia_postcount_field", "title");
    }
    // How often the service's log says this.
    int Logged(const std::string& line) const {
        const std::string log = fService.Log();
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }
    // The account dialog, opened from the Window menu.
    std::string OpenAccount() {
        WindowMenuItem(0);
        return fApp.Window("^" + std::string(kAccount) + "$");
    }
    // Types the PIN into its field and closes the dialog with OK.
    void EnterPIN() {
        ASSERT_TRUE(WaitUntil([&] { return !fApp.ViewFrameNow(kAccount, "PIN_field_col2").Empty(); }, 60))
            << "the PIN field did not show";
        ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "PIN_field_col2"));
        fApp.Type(social_test::kPin);
        ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "sns_twitter_settings_ok"));
        ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^" + std::string(kAccount) + "$"); }, 60))
            << "the dialog stayed open\n"
            << fService.Log();
    }

    social_test::StandIn fService;
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvaneSocialTest, AnAuthorisedTimelineShowsPostsAndPutsThemIntoTheProgrammesTitles) {
    // The account dialog (the Window menu's first item).
    ASSERT_NO_FATAL_FAILURE(WindowMenuItem(0));
    const std::string dialog = fApp.Window("^" + std::string(kAccount) + "$");
    ASSERT_FALSE(dialog.empty()) << "the account dialog did not open\n" << fApp.TraceText();
    ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "authentication_button_col2"));
    ASSERT_TRUE(WaitUntil(
        [&] { return fService.Log().find("POST /oauth/request_token  ok") != std::string::npos; }, 60))
        << "no signed request for a request token\n"
        << fService.Log();
    ASSERT_TRUE(WaitUntil([&] { return !fApp.ViewFrameNow(kAccount, "PIN_field_col2").Empty(); }, 60))
        << "the PIN field did not show";
    ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "PIN_field_col2"));
    fApp.Type(social_test::kPin);
    ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "sns_twitter_settings_ok"));
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^" + std::string(kAccount) + "$"); }, 60))
        << "the dialog stayed open\n"
        << fService.Log();
    EXPECT_NE(fService.Log().find("POST /oauth/access_token  ok"), std::string::npos) << fService.Log();

    // The timeline (the second item, enabled now that the account is authorised).
    ASSERT_NO_FATAL_FAILURE(WindowMenuItem(1));
    const std::string timeline = fApp.Window("^" + std::string(kTimeline) + "$");
    ASSERT_FALSE(timeline.empty()) << "the timeline window did not open\n" << fApp.TraceText();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return fApp.ViewSetting(kTimeline, "sns_socialMedia_postcount_field", "title") ==
                   "Total messages: 50";
        },
        90))
        << "the posts did not show: '"
        << fApp.ViewSetting(kTimeline, "sns_socialMedia_postcount_field", "title") << "'\n"
        << fService.Log();
    EXPECT_NE(fService.Log().find("GET /1.1/statuses/home_timeline.json count=50&include_entities=true ok"),
              std::string::npos)
        << fService.Log();
    fApp.Shot(timeline, "social_timeline.png");

    // The live button of the first row (column 1; the checkbox column is hidden).
    ClickCell(timeline, 0, 20);
    ASSERT_TRUE(
        WaitUntil([&] { return LastTitle().find("$social_name=[author4]") != std::string::npos; }, 60))
        << LastTitle();
    const std::string shown = LastTitle();
    EXPECT_NE(shown.find("$social_message=[Post 1119 with CAT emoji \xF0\x9F\x90\x88]"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("$social_origin=[twitter]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("$social_profile_img=[https://img.example/4.png]"), std::string::npos) << shown;
    fApp.Shot(timeline, "social_timeline_live.png");

    // Rotation: the ticked posts (the live one is ticked) take turns in the titles.
    ASSERT_TRUE(fApp.ClickView(kTimeline, "sns_socialMedia_gui", "sns_socialMedia_rotateSelected_checkBox"));
    ASSERT_TRUE(WaitUntil(
        [&] { return fApp.ViewSetting(kTimeline, "sns_socialMedia_postcount_field", "title") == "0 of 50"; },
        60))
        << fApp.ViewSetting(kTimeline, "sns_socialMedia_postcount_field", "title");
    ClickCell(timeline, 1, 17);
    ClickCell(timeline, 2, 17);
    ASSERT_TRUE(WaitUntil(
        [&] { return fApp.ViewSetting(kTimeline, "sns_socialMedia_postcount_field", "title") == "3 of 50"; },
        60))
        << fApp.ViewSetting(kTimeline, "sns_socialMedia_postcount_field", "title");
    std::vector<std::string> seen;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string now = LastTitle();
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            return seen.size() >= 5;
        },
        120))
        << "the titles did not rotate";
    // Rows 1 and 2 hold posts 1118 and 1117 (authors 3 and 2).
    for (const char* author : {"author4", "author3", "author2"}) {
        bool shownOnce = false;
        for (const std::string& title : seen)
            shownOnce =
                shownOnce || title.find(std::string("$social_name=[") + author + "]") != std::string::npos;
        EXPECT_TRUE(shownOnce) << author << " never came round; last: " << seen.back();
    }
    fApp.Shot(timeline, "social_timeline_rotation.png");

    // Neither the granted token nor the product's secret reaches the trace.
    const std::string issued = fService.Issued();
    const size_t blank = issued.find(' ');
    ASSERT_NE(blank, std::string::npos) << "no token was granted";
    const std::string token = issued.substr(0, blank);
    const std::string secret = issued.substr(blank + 1, issued.find('\n') - blank - 1);
    const std::string trace = fApp.TraceText();
    for (const std::string& hidden : {token, secret, std::string(social_test::kConsumerSecret)})
        EXPECT_EQ(trace.find(hidden), std::string::npos) << hidden;
}

TEST_F(HalvaneSocialTest, EveryAccountButtonClickAsksAndTheGridSortsByItsTitlesAndDeletesOnARelease) {
    // Authorise, then Cancel while the PIN is awaited: signed out again.
    std::string dialog = OpenAccount();
    ASSERT_FALSE(dialog.empty()) << "the account dialog did not open\n" << fApp.TraceText();
    ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "authentication_button_col2"));
    ASSERT_TRUE(WaitUntil([&] { return Logged(kRequestToken) == 1; }, 60)) << fService.Log();
    ASSERT_TRUE(WaitUntil([&] { return !fApp.ViewFrameNow(kAccount, "PIN_field_col2").Empty(); }, 60));
    ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "sns_twitter_settings_cancel"));
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^" + std::string(kAccount) + "$"); }, 60));

    // The next dialog's Authorise asks the service again, and the PIN signs in.
    dialog = OpenAccount();
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "authentication_button_col2"));
    ASSERT_TRUE(WaitUntil([&] { return Logged(kRequestToken) == 2; }, 60))
        << "the second Authorise asked nothing\n"
        << fService.Log();
    ASSERT_NO_FATAL_FAILURE(EnterPIN());

    // Reopened, the dialog shows the account; Change User asks for a new PIN.
    dialog = OpenAccount();
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitUntil(
        [&] { return fApp.ViewSetting(kAccount, "username_field_col2", "title") == "DaroVero"; }, 60))
        << fApp.ViewSetting(kAccount, "username_field_col2", "title");
    ASSERT_TRUE(fApp.ClickView(kAccount, "sns_twitter_settings_gui", "username_changeUser_button_col3"));
    ASSERT_TRUE(WaitUntil([&] { return Logged(kRequestToken) == 3; }, 60)) << fService.Log();
    ASSERT_NO_FATAL_FAILURE(EnterPIN());
    EXPECT_EQ(Logged("POST /oauth/access_token  ok"), 2) << fService.Log();

    WindowMenuItem(1);
    const std::string timeline = fApp.Window("^" + std::string(kTimeline) + "$");
    ASSERT_FALSE(timeline.empty()) << "the timeline window did not open\n" << fApp.TraceText();
    ASSERT_TRUE(WaitUntil([&] { return Count() == "Total messages: 50"; }, 90)) << Count() << "\n"
                                                                                << fService.Log();
    fApp.Shot(timeline, "social_titles.png");

    // The author's title: the first click sorts from Z to A, the second from A to Z. The
    // newest post (the first row until then) is author4's; after both, author0 leads.
    ClickTitle(timeline, kAuthorTitleX);
    ClickTitle(timeline, kAuthorTitleX);
    ClickCell(timeline, 0, 20);
    ASSERT_TRUE(WaitUntil([&] { return LastTitle().find("$social_name=[") != std::string::npos; }, 60));
    EXPECT_NE(LastTitle().find("$social_name=[author0]"), std::string::npos) << LastTitle();

    // Pressed on row 2's delete button, dragged to row 4 and let go there: nothing goes. The
    // live button switched off after it marks when the program has had the drag.
    const std::string before = LastTitle();
    ASSERT_TRUE(halvane_test::DragUntil([&](const std::string& c) { return fApp.X(c); },
                                        Cell(timeline, 2, kDeleteX), Cell(timeline, 4, kDeleteX),
                                        [] { return true; }));
    ClickCell(timeline, 0, 20);
    ASSERT_TRUE(WaitUntil([&] { return LastTitle() != before; }, 60)) << LastTitle();
    EXPECT_EQ(Count(), "Total messages: 50") << "a press dragged away deleted a post";

    // A press and a release on the same button delete its post.
    ClickCell(timeline, 2, kDeleteX);
    ASSERT_TRUE(WaitUntil([&] { return Count() != "Total messages: 50"; }, 60));
    EXPECT_EQ(Count(), "Total messages: 49");
    fApp.Shot(timeline, "social_deleted.png");
}

} // namespace
