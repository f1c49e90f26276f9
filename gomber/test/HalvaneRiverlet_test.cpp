// The Riverlet account in the real program on a private display server, with
// a stand-in of the service on loopback (HTTPS for the login, HTTP for the
// rest): the login dialog opened from the Outputs menu signs in with what is
// typed, offers the account's channel, asks for its server, and the window
// keeps the session until it closes, when the session is logged out. A
// broadcast the service records asks for the recording's title when it stops.
#include <gtest/gtest.h>

#include "HalvaneDriver.h"
#include "RtmpServer.h"
#include "social_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::WaitUntil;

constexpr const char* kLogin = "Sign In to Riverlet";
constexpr const char* kRoot = "gui_request";

class HalvaneRiverletTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string failed = fService.Start(HALVANE_TEST_DATA "/riverlet_service.py");
        ASSERT_TRUE(failed.empty()) << failed;
        char tmpl[] = "/tmp/halvane_riverlet_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        // The deployment's setting of the service's host, read at the program's start.
        setenv("HALVANE_RIVERLET_API_HOST", ("127.0.0.1:" + std::to_string(fService.Port())).c_str(), 1);
        setenv("SSL_CERT_FILE", fService.CA().c_str(), 1);
        setenv("BROWSER", "true", 1);
        // A light programme, and a user preset the service's outputs take (the application's
        // own presets are of other groups).
        fApp.SetDisplayRate(0);
        fs::create_directories(fDir / "config");
        std::ofstream(fDir / "config" / "net.orvelle.halvane.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences version=\"1\">\n"
               "<performance pref_video_display_rate=\"10\" />\n<encoder_presets_v2>\n"
               "<preset type=\"encoder\" name=\"Riverlet Small\" merge_version=\"5\" "
               "uuid=\"0D7E39A2-55C1-4F0B-9C1E-4B7C2A8E9001\" supported=\"1\" group=\"Riverlet\" "
               "isDefault=\"0\" "
               "show_in_gui=\"1\" save_to_disk=\"1\" isDefaultInGUI=\"1\">\n<movie format=\"Flash\" "
               "output_system=\"\">\n"
               "<track type=\"1986618479\" mo_enabled=\"1\" codecname=\"H.264\" mo_width=\"320\" "
               "mo_height=\"180\" "
               "fps=\"10\" target_bit_rate=\"300\" colourspace=\"2vuy\" profile=\"main\" "
               "limit_bit_rate=\"0\" "
               "compressed=\"1\" timescale=\"1000\" key_frame_rate=\"20\" codec_quality=\"veryfast\" />\n"
               "<track type=\"1635083375\" mo_enabled=\"1\" codecname=\"MPEG-4 Audio\" "
               "target_bit_rate=\"64\" "
               "bps=\"16\" samplerate=\"48000\" channels=\"2\" timescale=\"48000\" />\n</movie>\n</preset>\n"
               "</encoder_presets_v2>\n</preferences>\n";
        ASSERT_EQ(fApp.Start(fDir, "1400x1000x24"), "");
    }
    void TearDown() override {
        fApp.Stop();
        for (const char* name : {"HALVANE_RIVERLET_API_HOST", "SSL_CERT_FILE", "BROWSER"})
            unsetenv(name);
        halvane_test::KeepPictures(fDir);
        fs::remove_all(fDir);
    }

    // Chooses an item of the Outputs menu counted from its top (File, Edit,
    // Sources, Layers, Switcher, Outputs: five titles right of File; its
    // first item is marked when it opens that way). A click a busy program
    // lost is given again, and the keys go once the menu takes them.
    void OutputsMenuItem(const std::string& window, int down) {
        std::string keys = "Right Right Right Right Right";
        for (int i = 0; i < down; ++i)
            keys += " Down";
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
    // Signs in with the typed account and confirms its channel; record: the
    // service is asked to record the broadcast too.
    void SignIn(const std::string& window, bool record) {
        ASSERT_NO_FATAL_FAILURE(OutputsMenuItem(window, 4));
        ASSERT_FALSE(fApp.Window("^" + std::string(kLogin) + "$").empty())
            << "the login dialog did not open\n"
            << fApp.TraceText();
        ASSERT_TRUE(WaitUntil([&] { return ShownView("auth_user"); }, 60))
            << "the sign-in panel did not show";
        ASSERT_NO_FATAL_FAILURE(TypeInto("auth_user", "ann"));
        ASSERT_NO_FATAL_FAILURE(TypeInto("auth_pwd", "pw-secret"));
        ASSERT_TRUE(fApp.ClickView(kLogin, kRoot, "riverlet_login_button"));
        ASSERT_TRUE(WaitUntil([&] { return ShownView("riverlet_ok_button"); }, 60))
            << "the channel panel did not show\n"
            << fService.Log();
        if (record) {
            ASSERT_TRUE(fApp.ClickView(kLogin, kRoot, "record_to_riverlet"));
            ASSERT_TRUE(
                WaitUntil([&] { return fApp.ViewSetting(kLogin, "record_to_riverlet", "value") == "1"; }, 30))
                << "the box did not tick: " << fApp.ViewSetting(kLogin, "record_to_riverlet", "value");
        }
        ASSERT_TRUE(fApp.ClickView(kLogin, kRoot, "riverlet_ok_button"));
        ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^" + std::string(kLogin) + "$"); }, 60))
            << "the dialog stayed open\n"
            << fService.Log();
        ASSERT_TRUE(WaitUntil(
            [&] { return fApp.TraceText().find("riverlet: signed in, channel 'c1'") != std::string::npos; },
            60))
            << fApp.TraceText();
    }
    bool BroadcastOn(bool on) const {
        return WaitUntil(
            [&] { return fApp.ViewSetting("Untitled 1", "wb_broadcast", "alt") == (on ? "1" : "0"); }, 60);
    }
    bool Logged(const std::string& line) const { return fService.Log().find(line) != std::string::npos; }
    // The view is laid out and not hidden.
    bool ShownView(const std::string& view) const {
        const std::string visible = fApp.ViewSetting(kLogin, view, "visible");
        return !fApp.ViewFrameNow(kLogin, view).Empty() && visible != "0" && visible != "false";
    }
    void TypeInto(const std::string& view, const std::string& text) {
        ASSERT_TRUE(fApp.ClickView(kLogin, kRoot, view)) << view;
        fApp.Type(text);
    }

    social_test::StandIn fService;
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvaneRiverletTest, TheOutputsMenuSignsInChoosesTheChannelAndTheClosingWindowLogsOut) {
    const std::string first = fApp.MainWindow();
    // A second document keeps the program running once the first window closes.
    fApp.Keys(first, "ctrl+n");
    ASSERT_FALSE(fApp.Window("^Untitled 2$").empty()) << "no second document\n" << fApp.TraceText();

    // Outputs: Broadcast, Record, Output Settings, Encoder Presets, Riverlet Sign In.
    ASSERT_NO_FATAL_FAILURE(OutputsMenuItem(first, 4));
    const std::string dialog = fApp.Window("^" + std::string(kLogin) + "$");
    ASSERT_FALSE(dialog.empty()) << "the login dialog did not open\n" << fApp.TraceText();
    ASSERT_TRUE(WaitUntil([&] { return ShownView("auth_user"); }, 60)) << "the sign-in panel did not show";
    EXPECT_FALSE(ShownView("riverlet_ok_button")) << "the channel panel shows before a login";
    fApp.Shot(dialog, "riverlet_sign_in.png");

    ASSERT_NO_FATAL_FAILURE(TypeInto("auth_user", "ann"));
    ASSERT_NO_FATAL_FAILURE(TypeInto("auth_pwd", "pw-secret"));
    ASSERT_TRUE(fApp.ClickView(kLogin, kRoot, "riverlet_login_button"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Logged(
                "tls Broadcaster.getChannelsByLogin {\"brandId\": \"1\", \"password\": \"pw-secret\", "
                "\"userName\": \"ann\"}");
        },
        60))
        << "no login over HTTPS with what was typed\n"
        << fService.Log();
    ASSERT_TRUE(WaitUntil(
        [&] { return Logged("plain Broadcaster.getAvailableEventsOfUser {\"userId\": \"U7\"}"); }, 60))
        << fService.Log();
    // The channel panel with the account's only channel.
    ASSERT_TRUE(WaitUntil([&] { return ShownView("riverlet_ok_button"); }, 60))
        << "the channel panel did not show\n"
        << fApp.TraceText();
    EXPECT_FALSE(ShownView("rv_login_gui"))
        << "the sign-in panel is gone (visible: " << fApp.ViewSetting(kLogin, "rv_login_gui", "visible")
        << ")";
    fApp.Shot(dialog, "riverlet_channels.png");

    ASSERT_TRUE(fApp.ClickView(kLogin, kRoot, "riverlet_ok_button"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Logged("plain Broadcaster.getServer {\"brandId\": \"1\", \"channelCode\": \"c1\", "
                          "\"sessionId\": \"SESSION-77\"}");
        },
        60))
        << fService.Log();
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^" + std::string(kLogin) + "$"); }, 60))
        << "the dialog stayed open\n"
        << fService.Log();
    ASSERT_TRUE(WaitUntil(
        [&] { return fApp.TraceText().find("riverlet: signed in, channel 'c1'") != std::string::npos; }, 60))
        << fApp.TraceText();
    EXPECT_FALSE(Logged("Broadcaster.logout")) << "the window keeps its session";

    // The window closes: the document changed, so the program asks; the third
    // button closes without saving.
    const std::vector<std::string> before = fApp.Windows();
    fApp.Keys(first, "ctrl+w");
    const std::string question = fApp.WaitForNewWindow(before);
    ASSERT_FALSE(question.empty()) << "the save question did not come";
    fApp.Keys(question, "Tab Tab space");
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Untitled 1$"); }, 60)) << "the first window stayed open";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Logged("plain Broadcaster.logout {\"brandId\": \"1\", \"sessionId\": \"SESSION-77\"}");
        },
        60))
        << "the closing window did not log its session out\n"
        << fService.Log();
    EXPECT_EQ(fApp.TraceText().find("pw-secret"), std::string::npos) << "the password reached the trace";
}

TEST_F(HalvaneRiverletTest, ABroadcastTheServiceRecordedAsksForTheRecordingsTitleWhenItStops) {
    halvane_test::RtmpServer server;
    ASSERT_EQ(server.Start(fDir / "nginx"), "");
    fService.SetMode(server.ServerURL().c_str());
    const std::string main = fApp.MainWindow();
    ASSERT_NO_FATAL_FAILURE(SignIn(main, true));

    ASSERT_TRUE(fApp.ClickView("Untitled 1", "main_gui", "wb_broadcast"));
    ASSERT_TRUE(BroadcastOn(true)) << "the Riverlet broadcast did not start\n" << fApp.TraceText();
    EXPECT_FALSE(fApp.Shown("^Recording$")) << "asked while the broadcast runs";
    ASSERT_TRUE(fApp.ClickView("Untitled 1", "main_gui", "wb_broadcast"));
    ASSERT_TRUE(BroadcastOn(false)) << "the broadcast did not stop\n" << fApp.TraceText();
    const std::string dialog = fApp.Window("^Recording$");
    ASSERT_FALSE(dialog.empty()) << "no recording dialog after the broadcast\n" << fApp.TraceText();
    // The title comes filled with the channel's.
    EXPECT_TRUE(WaitUntil(
        [&] { return fApp.ViewSetting("Recording", "meta_data_title", "text") == "Main Stage"; }, 30))
        << fApp.ViewSetting("Recording", "meta_data_title", "text");
    fApp.Shot(dialog, "riverlet_recording.png");
    ASSERT_TRUE(fApp.ClickView("Recording", "gui_request", "meta_data_title"));
    fApp.Keys(dialog, "ctrl+a");
    fApp.Type("Tonight");
    // The box takes a click on its mark (its view is as wide as the dialog).
    const halvane_test::ViewRect box = fApp.ViewFrame("Recording", "meta_data_private");
    ASSERT_FALSE(box.Empty());
    fApp.Click(dialog, box.left + 8, box.CentreY() + fApp.ContentTop(dialog, "Recording", "gui_request"));
    ASSERT_TRUE(fApp.ClickView("Recording", "gui_request", "meta_data_ok"));
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Recording$"); }, 60))
        << "the recording dialog stayed open\n"
        << fApp.TraceText();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return fApp.TraceText().find("riverlet: recording 'Tonight' kept (private)") != std::string::npos;
        },
        60))
        << fApp.TraceText();
}

} // namespace
