// The application's menus rebuilt before they show, the help addresses, the
// presenter settings, the special keys and the placeholder picture, on the
// application object in this process without a display.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "eCmd16ID.h"
#include "eKeyBoard.h"
#include "eMenuRecord.h"
#include "eOSMenuBar.h"
#include "eOrim.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zXML.h"
#include "zXPath.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kMenuResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

class MenuApp : public gxApp {
public:
    using gxApp::set_replay_missing_picture;
    bool LoadPhoenixXML() override { return true; }
    int OpenDocumentWindow(gxBasket* basket) override {
        basket->SetWindowID(++fNextWindow);
        return 0;
    }
    void new_source_entries(std::vector<NewSourceEntry>& out) override { out = sources; }
    eWindowManager* window_manager() const override { return windows; }
    eGlass* make_prefs_glass() override { return new orimapp_test::TestGlass(true); }
    orimapp_test::TestWindowManager* windows = nullptr;
    bool support_assistant_can_run() override { return assistant; }
    std::vector<NewSourceEntry> sources;
    bool assistant = false;

private:
    int fNextWindow = 100;
};

class gxAppMenuTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxappmenu_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        ASSERT_TRUE(fs::exists(kMenuResources / "halvane.xml"))
            << "the application's resources are not built";
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        setenv("XDG_DATA_HOME", (fDir / "data").c_str(), 1); // the desktop's recent list
        unsetenv("HalvaneLoadTickmere");
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(kMenuResources.c_str(), (fDir / "PlugIns").c_str());
        app = std::make_unique<MenuApp>();
    }
    void TearDown() override {
        app.reset();
        unsetenv("HalvaneLoadTickmere");
        fs::remove_all(fDir);
    }
    // A menu of items given as (title, command) pairs.
    static zRecord menu(const std::vector<std::pair<std::string, std::string>>& items) {
        zRecord m;
        eMenuRecord r(m);
        for (const auto& [title, command] : items)
            r.Item_Add(title.c_str(), false, command.c_str(), nullptr);
        return m;
    }
    static std::vector<std::string> commands(zRecord& m) {
        eMenuRecord r(m);
        std::vector<std::string> out;
        for (int i = 0; i < r.ItemCount(); ++i)
            out.push_back(r.Item_Command(i));
        return out;
    }
    static std::vector<std::string> titles(zRecord& m) {
        eMenuRecord r(m);
        std::vector<std::string> out;
        for (int i = 0; i < r.ItemCount(); ++i)
            out.push_back(r.Item_Title(i));
        return out;
    }
    fs::path fDir;
    std::unique_ptr<MenuApp> app;
};

TEST_F(gxAppMenuTest, RecentDocumentsNewestFirstAndDimmedWhenNone) {
    zRecord recent = menu({{"stale", "cmd_recent_file_9"}});
    app->Menu_RebuildItem(recent, "recent", nullptr);
    EXPECT_TRUE(commands(recent).empty());
    EXPECT_TRUE(eMenuRecord(recent).IsDimmed());

    const std::string a = (fDir / "a.hlvd").string(), b = (fDir / "b.hlvd").string(),
                      c = (fDir / "c.hlvd").string();
    for (const std::string& path : {a, b, c})
        app->MRU_AddDocument(path.c_str());
    app->Menu_RebuildItem(recent, "recent", nullptr);
    EXPECT_EQ(commands(recent),
              (std::vector<std::string>{"cmd_recent_file_0", "cmd_recent_file_1", "cmd_recent_file_2"}));
    EXPECT_EQ(titles(recent), (std::vector<std::string>{c, b, a}));
    EXPECT_FALSE(eMenuRecord(recent).IsDimmed());
    // The items open what they name.
    app->Menu_RebuildItem(recent, "recent", nullptr);
    EXPECT_EQ(commands(recent).size(), 3u);
}

TEST_F(gxAppMenuTest, NewSourcesAboveTheTwoFixedItemsRebuiltTheSameEachTime) {
    app->sources = {{"cam", "Camera", true}, {"hidden", "Hidden", false}, {"shot", "Screen", true}};
    zRecord sources =
        menu({{"old", "cmd_menu_add_src_old"}, {"Fixed 1", "cmd_fixed_1"}, {"Fixed 2", "cmd_fixed_2"}});
    eMenuRecord(sources).SetDimmed(true);
    const std::vector<std::string> expected{"cmd_menu_add_src_shot", "cmd_menu_add_src_cam", "",
                                            "cmd_fixed_1", "cmd_fixed_2"};
    app->Menu_RebuildItem(sources, "menu_sources", nullptr);
    EXPECT_EQ(commands(sources), expected);
    EXPECT_EQ(titles(sources).at(2), "---");
    EXPECT_NE(titles(sources).at(0).find("Screen"), std::string::npos) << titles(sources).at(0);
    EXPECT_FALSE(eMenuRecord(sources).IsDimmed());
    app->Menu_RebuildItem(sources, "menu_sources", nullptr);
    EXPECT_EQ(commands(sources), expected);

    // Unlisted factories leave the separator and the menu dimmed; no factory, no separator.
    app->sources = {{"hidden", "Hidden", false}};
    eMenuRecord(sources).SetDimmed(true);
    app->Menu_RebuildItem(sources, "menu_sources", nullptr);
    EXPECT_EQ(commands(sources), (std::vector<std::string>{"", "cmd_fixed_1", "cmd_fixed_2"}));
    EXPECT_TRUE(eMenuRecord(sources).IsDimmed());
    app->sources.clear();
    app->Menu_RebuildItem(sources, "menu_sources", nullptr);
    EXPECT_EQ(commands(sources), (std::vector<std::string>{"cmd_fixed_1", "cmd_fixed_2"}));
}

TEST_F(gxAppMenuTest, ItemsThatDoNotApplyAreTakenOut) {
    // The support item follows whether the assistant can run, and is never doubled.
    zRecord help = menu({{"Help", "cmd_open_help"}});
    app->assistant = true;
    app->Menu_RebuildItem(help, "help", nullptr);
    app->Menu_RebuildItem(help, "help", nullptr);
    EXPECT_EQ(commands(help), (std::vector<std::string>{"cmd_open_help", "cmd_send_support_info"}));
    EXPECT_STREQ(eMenuRecord(help).Item_Name(1), "menu_SendSupportInfo");
    app->assistant = false;
    app->Menu_RebuildItem(help, "help", nullptr);
    EXPECT_EQ(commands(help), (std::vector<std::string>{"cmd_open_help"}));

    // The synchronisation window only with its environment variable.
    zRecord window = menu({{"Minimize", "cmd_minimize"}, {"Sync", "cmd_open_sync_window"}});
    setenv("HalvaneLoadTickmere", "1", 1);
    app->Menu_RebuildItem(window, "window", nullptr);
    EXPECT_EQ(commands(window), (std::vector<std::string>{"cmd_minimize", "cmd_open_sync_window"}));
    unsetenv("HalvaneLoadTickmere");
    app->Menu_RebuildItem(window, "window", nullptr);
    EXPECT_EQ(commands(window), (std::vector<std::string>{"cmd_minimize"}));

    // The virtual camera only when the application information allows it.
    zRecord broadcast = menu({{"Go", "cmd_broadcast_toggle"}, {"Camera", "cmd_virtual_camera"}});
    eMenuRecord(broadcast).Item_SetName(1, "menu_VirtualCamera");
    app->Menu_RebuildItem(broadcast, "menu_broadcast", nullptr);
    EXPECT_EQ(commands(broadcast).size(), 2u);
    app->ApplicationInfo()->SetBool("disableVirtualCamera", true);
    app->Menu_RebuildItem(broadcast, "menu_broadcast", nullptr);
    EXPECT_EQ(commands(broadcast), (std::vector<std::string>{"cmd_broadcast_toggle"}));
}

TEST_F(gxAppMenuTest, ApplicationCommandsEnabledOrDimmed) {
    struct Case {
        const char* command;
        bool startsDimmed;
        bool dimmed;
        const char* title; // null: unchanged
    } cases[] = {
        {"cmd_new", true, false, nullptr},
        {"cmd_quit", true, false, nullptr},
        {"cmd_open_broadcast_settings", true, false, nullptr},
        {"cmd_menu_add_src_cam", true, false, nullptr},
        {"cmd_recent_file_4", true, false, nullptr},
        {"cmd_close", false, true, nullptr}, // no window at all
        {"cmd_broadcast_toggle", false, true, "menu_ToggleBroadcast"},
        {"cmd_save_to_disk_toggle", false, true, "menu_ToggleRecording"},
        {"cmd_cut", false, true, nullptr}, // nobody enables it here
        {"cmd_show_window_12", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        zRecord item;
        eMenuRecord r(item);
        item.SetCString("cmd.", c.command);
        r.SetTitle("as given");
        r.SetDimmed(c.startsDimmed);
        app->Menu_RebuildItem(item, nullptr, c.command);
        EXPECT_EQ(r.IsDimmed(), c.dimmed);
        EXPECT_STREQ(r.Title(), c.title ? c.title : "as given");
    }
}

// The document windows' menu bar as the resources describe it: every hot key
// lands on an item, every title has its text, and the menus that the
// application and the window fill in have the names and fixed items they look for.
TEST_F(gxAppMenuTest, TheDocumentMenuBarOfTheResources) {
    // The framework's attribute names ("command" for 'cmd.', ...), as its boot gives them.
    eOrim::string_defines();
    ePhoenix phoenix;
    ASSERT_EQ(phoenix.Load((kMenuResources / "halvane_menus.xml").c_str(), nullptr), 0);
    zString barName, keymapName;
    ASSERT_TRUE(phoenix.GetAppInfo(&barName, &keymapName));
    EXPECT_STREQ(barName.Str(), "main_menubar");
    zRecord bar, keymap;
    ASSERT_EQ(phoenix.GetDNA("/app/menus/*[@name='main_menubar']", bar), 0);
    ASSERT_EQ(phoenix.GetDNA("/app/keymaps/*[@name='map_main']", keymap), 0);
    EXPECT_STREQ(keymapName.Str(), "map_main");

    std::vector<std::string> names;
    for (int i = 0; i < static_cast<int>(bar.ChildCount()); ++i)
        names.push_back(bar.Child(static_cast<unsigned>(i))->AsCString("name", ""));
    EXPECT_EQ(names, (std::vector<std::string>{"file", "edit", "menu_sources", "layers", "switch",
                                               "menu_broadcast", "window", "help"}));

    // Every key-map entry parses and finds its item.
    std::unique_ptr<eOSMenuBar> menus(eOSMenuBar::Factory(nullptr));
    eCmd16ID ids;
    ASSERT_EQ(menus->FromRecord(bar, ids), 0);
    zRecord unassigned;
    EXPECT_EQ(menus->Hotkey_Assign(keymap, ids, &unassigned), 0);
    for (int i = 0; i < static_cast<int>(unassigned.ChildCount()); ++i)
        ADD_FAILURE() << "no item for the hot key of "
                      << unassigned.Child(static_cast<unsigned>(i))->AsCString(z4CC("cmd."), "");
    for (int i = 0; i < static_cast<int>(keymap.ChildCount()); ++i) {
        const zRecord& entry = *keymap.Child(static_cast<unsigned>(i));
        int key = 0, modifiers = 0;
        EXPECT_EQ(eKeyBoard::ParseHotkeyString(entry.AsCString("mac", ""), &key, &modifiers), 0)
            << entry.AsCString("mac", "");
        EXPECT_STRNE(entry.AsCString(z4CC("cmd."), ""), "");
    }

    // Every title key has its English text.
    std::set<std::string> texts;
    for (const auto& file : fs::directory_iterator(kMenuResources)) {
        const std::string name = file.path().filename().string();
        if (name.rfind("patois_", 0) != 0) continue;
        zRecord patois;
        ASSERT_EQ(zXML::ParseFile(1, &patois, file.path().c_str()), 0) << name;
        if (const zRecord* english =
                zXPath::Exact(static_cast<const zRecord&>(patois), "/patois/language[@id='en']"))
            for (int i = 0; i < static_cast<int>(english->ChildCount()); ++i)
                texts.insert(english->Child(static_cast<unsigned>(i))->AsCString(zRecord::kXMLTagID, ""));
    }
    std::vector<const zRecord*> pending{&bar};
    while (!pending.empty()) {
        const zRecord* record = pending.back();
        pending.pop_back();
        for (int i = 0; i < static_cast<int>(record->ChildCount()); ++i) {
            const zRecord* child = record->Child(static_cast<unsigned>(i));
            const std::string title = child->AsCString("title", "");
            if (title != "---" && title.find(' ') == std::string::npos)
                EXPECT_TRUE(texts.count(title)) << "no text for " << title;
            pending.push_back(child);
        }
    }

    // The fixed items the rebuilds keep: the sources menu's last two, the
    // switcher's transition items at 2 and 3.
    zRecord sources = *bar.Child(2);
    const std::vector<std::string> fixed = commands(sources);
    app->sources = {{"cam", "Camera", true}};
    app->Menu_RebuildItem(sources, "menu_sources", nullptr);
    EXPECT_EQ(commands(sources), (std::vector<std::string>{"cmd_menu_add_src_cam", "", fixed[0], fixed[1]}));
    zRecord switcher = *bar.Child(4);
    EXPECT_EQ(commands(switcher).at(2), "cmd_switch_1");
    EXPECT_EQ(commands(switcher).at(3), "cmd_switch_2");
}

// The replay settings go to the preference file whole; with none stored the
// caller's record keeps its defaults.
TEST_F(gxAppMenuTest, ReplaySettingsKeptWholeInThePreferenceFile) {
    zRecord defaults;
    defaults.SetInt32("replay_seconds", 30);
    app->GetReplayPreferences(defaults);
    EXPECT_EQ(defaults.AsInt32("replay_seconds", 0), 30) << "nothing stored yet";

    zRecord chosen;
    chosen.SetInt32("replay_seconds", 12);
    chosen.SetCString("replay_folder", "/media/replays");
    app->SetReplayPreferences(chosen);
    app.reset();
    app = std::make_unique<MenuApp>();
    zRecord read;
    read.SetBool("stale", true);
    app->GetReplayPreferences(read);
    EXPECT_FALSE(read.ExistsName("stale"));
    EXPECT_EQ(read.AsInt32("replay_seconds", 0), 12);
    EXPECT_STREQ(read.AsCString("replay_folder", ""), "/media/replays");
}

TEST_F(gxAppMenuTest, PresenterSettingsFromThePreferenceFile) {
    int quality = -1, fps = -1;
    app->GetPresenterSettings(quality, fps);
    EXPECT_EQ(quality, 1);
    EXPECT_EQ(fps, 30);
    struct Case {
        unsigned quality;
        int fps;
        int wantQuality, wantFPS;
    } cases[] = {{z4CC("low."), 15, 0, 15},
                 {z4CC("high"), 60, 2, 60},
                 {z4CC("norm"), 25, 1, 25},
                 {z4CC("auto"), static_cast<int>(z4CC("auto")), 1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        bPrefs::Performance performance;
        bPrefs prefs(app->prefs_load());
        prefs.GetPerformance(performance);
        performance.SetPresenterQuality(static_cast<int>(c.quality));
        performance.SetPresenterFPS(c.fps);
        ASSERT_EQ(app->prefs_save(), 0);
        app->GetPresenterSettings(quality, fps);
        EXPECT_EQ(quality, c.wantQuality);
        EXPECT_EQ(fps, c.wantFPS);
    }
}

TEST_F(gxAppMenuTest, ControlAndCommandTogetherReachEveryDocumentOncePerChange) {
    ASSERT_EQ(app->OpenEmptyDocument(false), 0);
    ASSERT_EQ(app->OpenEmptyDocument(false), 0);
    gxBasket* first = nullptr;
    gxBasket* second = nullptr;
    ASSERT_EQ(app->BasketByIndex(0, &first), 0);
    ASSERT_EQ(app->BasketByIndex(1, &second), 0);
    struct Step {
        int modifiers;
        bool down;
    } steps[] = {{1, false}, {1 | 4, true}, {1 | 4 | 2, true}, {4, false}, {8 | 4 | 1, true}, {0, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.modifiers);
        // A document told out of turn shows whether the application tells it again.
        first->AutoLive_UserPressedSpecialKey(!app->SpecialKeysDown());
        const bool before = first->AutoLive_SpecialKeyDown();
        const bool changed = s.down != app->SpecialKeysDown();
        app->ModifierKeysModified(s.modifiers);
        EXPECT_EQ(app->SpecialKeysDown(), s.down);
        EXPECT_EQ(first->AutoLive_SpecialKeyDown(), changed ? s.down : before);
        if (changed) {
            EXPECT_EQ(second->AutoLive_SpecialKeyDown(), s.down);
        }
    }
}

TEST(gxAppHelp, AddressesUnderTheHelpBase) {
    const std::string base = "https://help.example.org/halvane";
    struct Case {
        const char* topic;
        std::string address;
    } cases[] = {
        {"index.html", base + "/6-0/mac/index.html"},
        {"tutorials", base + "/6-0/mac/tutorials.htm"},
        {"audio", base + "/6-0/mac/index.html#Halvane_Users_Guide/audio/audio.htm"},
        {"Acknowledgements",
         base + "/6-0/mac/index.html#Halvane_Users_Guide/Acknowledgements/Acknowledgements.htm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gxApp::HelpAddress(base.c_str(), c.topic), c.address) << c.topic;
    EXPECT_EQ(gxApp::HelpAddress("", "audio"), "");
    EXPECT_EQ(gxApp::HelpAddress(base.c_str(), nullptr), "");
    // A topic too long for the address is cut, never written past it.
    const std::string huge(4000, 'x');
    EXPECT_LT(gxApp::HelpAddress(base.c_str(), huge.c_str()).size(), 1024u);
}

TEST(gxAppWindowRules, EncoderPresetKindsAndShotEditorPlacement) {
    struct Kind {
        bool destination;
        const char* brand;
        int format, type, mask;
    } kinds[] = {
        {false, "Record To Disk MOV Brand", 12, 1, 6},
        {true, "Record To Disk MOV Brand", 12, 1, 32},
        {true, "Record To Disk MP4 Brand", 0, 2, 16},
        {true, "Stream", 12, 1, 192},
        {true, "Stream", 0, 1, 2},
        {true, nullptr, 0, 2, 4},
        {true, "Stream", 0, 7, 6},
    };
    for (const Kind& k : kinds)
        EXPECT_EQ(gxApp::EncoderPresetKindMask(k.destination, k.brand, k.format, k.type), k.mask)
            << (k.brand ? k.brand : "(none)") << " " << k.format << " " << k.type;

    struct Place {
        zRect parent, window, want;
    } places[] = {
        {zRect(100, 50, 1380, 850), zRect(0, 0, 640, 480), zRect(420, 156, 1060, 636)},
        // Larger than the document window: moved up and left, size kept; divisions toward zero.
        {zRect(0, 0, 300, 200), zRect(10, 10, 411, 312), zRect(-50, -34, 351, 268)},
    };
    for (const Place& p : places) {
        zRect got = gxApp::ShotEditorPlacement(p.parent, p.window);
        EXPECT_EQ(got.left, p.want.left);
        EXPECT_EQ(got.top, p.want.top);
        EXPECT_EQ(got.right, p.want.right);
        EXPECT_EQ(got.bottom, p.want.bottom);
    }
}

TEST_F(gxAppMenuTest, PlaceholderCentredInLargeFramesAndScaledIntoSmallOnes) {
    // A picture of its own: luma rising left to right, chroma rising top to bottom.
    const int pw = 854, ph = 480;
    std::vector<unsigned char> picture(static_cast<size_t>(pw) * ph * 2);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            unsigned char* px = &picture[(static_cast<size_t>(y) * pw + x) * 2];
            px[0] = static_cast<unsigned char>(64 + y * 128 / ph);
            px[1] = static_cast<unsigned char>(32 + x * 192 / pw);
        }
    ASSERT_FALSE(app->set_replay_missing_picture(std::vector<unsigned char>(100)));
    ASSERT_TRUE(app->set_replay_missing_picture(picture));
    long long lumaSum = 0;
    for (size_t i = 1; i < picture.size(); i += 2)
        lumaSum += picture[i];

    // 1920 x 1080 with padded rows: black around, the picture at (533, 300).
    const int w = 1920, h = 1080, row = w * 2 + 64;
    std::vector<unsigned char> big(static_cast<size_t>(row) * h, 0x55);
    ASSERT_EQ(app->DrawPlimResourceImage(1, big.data(), unsigned(big.size()), w, h, row), 0);
    auto at = [&](int x, int y) { return &big[static_cast<size_t>(y) * row + static_cast<size_t>(x) * 2]; };
    for (int y = 0; y < ph; ++y)
        ASSERT_EQ(std::memcmp(at(533, 300 + y), &picture[static_cast<size_t>(y) * pw * 2], pw * 2), 0) << y;
    const int black[][2] = {{0, 0}, {532, 300}, {533 + pw, 300}, {600, 299}, {600, 300 + ph}, {w - 2, h - 1}};
    for (const auto& p : black) {
        const unsigned char* px = at(p[0], p[1]);
        EXPECT_EQ(px[0], 0x80);
        EXPECT_EQ(px[1], 0x10) << p[0] << "," << p[1];
    }

    // 640 x 360: the whole frame is the scaled picture, about as bright on average.
    const int sw = 640, sh = 360;
    std::vector<unsigned char> small(static_cast<size_t>(sw) * sh * 2 + 8, 0x55);
    ASSERT_EQ(app->DrawPlimResourceImage(1, small.data(), unsigned(small.size() - 8), sw, sh, sw * 2), 0);
    long long smallSum = 0;
    for (size_t i = 1; i + 8 < small.size(); i += 2)
        smallSum += small[i];
    const double meanPicture = double(lumaSum) / (pw * ph), meanSmall = double(smallSum) / (sw * sh);
    EXPECT_NEAR(meanSmall, meanPicture, 3.0);
    // The gradient survives scaling: dark at the left edge, bright at the right, on every row.
    for (int y = 0; y < sh; y += 37) {
        EXPECT_LT(small[static_cast<size_t>(y) * sw * 2 + 1], 80) << y;
        EXPECT_GT(small[static_cast<size_t>(y) * sw * 2 + (sw - 1) * 2 + 1], 176) << y;
    }
    EXPECT_EQ(small[small.size() - 1], 0x55); // nothing past the given length
    // Any other picture kind leaves the frame alone.
    std::vector<unsigned char> other(64, 0x55);
    EXPECT_EQ(app->DrawPlimResourceImage(2, other.data(), 64, 8, 4, 16), -22);
    EXPECT_EQ(other[0], 0x55);
}

TEST_F(gxAppMenuTest, WindowsComeToTheFrontOrAreMadeOnce) {
    orimapp_test::TestWindowManager windows(nullptr, app->Purse());
    app->windows = &windows;
    orimapp_test::TestWindow* first =
        windows.Open("<window name='a'><rect left='0' top='0' width='20' height='10'/></window>");
    orimapp_test::TestWindow* second =
        windows.Open("<window name='b'><rect left='0' top='0' width='20' height='10'/></window>");
    ASSERT_TRUE(first && second);
    second->MakeWindowForemost();

    int id = first->WindowID();
    EXPECT_TRUE(app->bringWindowToFrontMost(id));
    EXPECT_TRUE(first->IsWindowForemost());
    EXPECT_EQ(id, first->WindowID());
    EXPECT_TRUE(app->bringWindowToFrontMost(id)); // already foremost
    int gone = 9999;
    EXPECT_FALSE(app->bringWindowToFrontMost(gone));
    EXPECT_EQ(gone, -1);
    EXPECT_FALSE(app->bringWindowToFrontMost(gone));

    // An open stored window is fronted and the glass offered with it is let go;
    // a stale one makes a new window, and when none can be made the id stays.
    int stored = second->WindowID();
    EXPECT_EQ(app->open_single_window(stored, "prefs_window", "prefs", z4CC("pref"), 0, false,
                                      new orimapp_test::TestGlass(true), true),
              0);
    EXPECT_TRUE(second->IsWindowForemost());
    EXPECT_EQ(stored, second->WindowID());
    int stale = 4242;
    EXPECT_EQ(app->open_single_window(stale, "no_such_window", "none", 0, 0, false,
                                      new orimapp_test::TestGlass(true), false),
              -1);
    EXPECT_EQ(stale, 4242);
    // A document's main window, once open, is only brought forward.
    gxBasket document;
    document.SetWindowID(first->WindowID());
    EXPECT_EQ(app->gxApp::OpenDocumentWindow(&document), 0);
    EXPECT_TRUE(first->IsWindowForemost());
    EXPECT_EQ(windows.WindowCount(), 2);
    // Without its description the preferences window does not open, and a later call tries again.
    EXPECT_EQ(app->OpenPreferences("cmd_prefs_update"), -1);
    EXPECT_EQ(app->PreferencesWindowID(), 0);
    EXPECT_EQ(app->OpenPreferences(nullptr), -1);

    while (eWindow* w = windows.WindowByIdx(0)) {
        windows.prepare_close(w);
        delete w;
    }
    app->windows = nullptr;
}

} // namespace
