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
    // Clicks the middle of a cell of the timeline grid (row height from the program's grid).
    void ClickCell(const std::string& window, int row, int x) {
        const halvane_test::ViewRect grid = fApp.ViewFrame(kTimeline, "sns_socialMedia_gridlist");
        ASSERT_FALSE(grid.Empty());
        const int top = fApp.ContentTop(window, kTimeline, "sns_socialMedia_gui");
        const int rowHeight =
            std::atoi(fApp.ViewSetting(kTimeline, "sns_socialMedia_gridlist", "row_height").c_str());
        const int h = rowHeight > 0 ? rowHeight : 26; // the description's row height
        fApp.Click(window, grid.left + x, grid.top + top + row * h + h / 2);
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

} // namespace
