// The control window's menu bar: every menu and titled item takes the text
// of the key of its place, each item does its own action, and the texts
// the program ships give every one of those keys a text.
// The toolkit's headers before the X headers the test support brings.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "gnController.h"
#include "gnMainMenu.h"
#include "gnPatois.h"
#include "pellow_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// A namespace of its own keeps this file out of the test batches, whose
// other files include the X headers first.
namespace pellowmenutest {

struct Place {
    int menu, item;
    const char* key;
};
const Place kPlaces[] = {
    {0, -1, "gn_menu_gwt"},
    {0, 0, "gn_menu_about"},
    {0, 4, "gn_menu_services"},
    {0, 6, "gn_menu_hide_glimmerpost"},
    {0, 7, "gn_menu_hide_others"},
    {0, 8, "gn_menu_show_all"},
    {0, 10, "gn_menu_quit_glimmerpost"},
    {1, -1, "gn_menu_file"},
    {1, 0, "gn_menu_close"},
    {2, -1, "gn_window"},
    {2, 0, "gn_menu_minimize"},
    {2, 1, "gn_menu_zoom"},
    {2, 3, "gn_menu_to_front"},
    {3, -1, "gn_menu_help"},
    {3, 0, "gn_menu_glimmerpost_help"},
};

std::vector<QMenu*> menus_of(QMenuBar& bar) {
    std::vector<QMenu*> menus;
    for (QAction* a : bar.actions())
        if (a->menu()) menus.push_back(a->menu());
    return menus;
}

// A toolkit application without a screen, for this case only.
struct OffscreenApp {
    OffscreenApp() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = new QApplication(argc, argv);
    }
    ~OffscreenApp() { delete app; }
    int argc = 1;
    char name[12] = "pellowtest";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

TEST(PellowMainMenu, TitlesByPlaceAndItemsDoTheirActions) {
    OffscreenApp qt;
    std::vector<std::string> done;
    const auto note = [&](const char* what) { return [&done, what] { done.push_back(what); }; };
    gnMainMenuActions actions;
    actions.about = note("about");
    actions.hide = note("hide");
    actions.showAll = note("show all");
    actions.quit = note("quit");
    actions.close = note("close");
    actions.minimize = note("minimize");
    actions.zoom = note("zoom");
    actions.toFront = note("to front");
    actions.help = note("help");
    QWidget window;
    QMenuBar* bar = gnMainMenu::Build(&window, actions);
    ASSERT_NE(bar, nullptr);
    // Each key's text marked, so a title in the wrong place shows whose it is.
    gnMainMenu::SetTitles(*bar, [](const char* key) { return QString("<%1>").arg(key); });
    const std::vector<QMenu*> menus = menus_of(*bar);
    ASSERT_EQ(menus.size(), 4u);
    for (const Place& p : kPlaces) {
        const QString expected = QString("<%1>").arg(p.key);
        if (p.item < 0) {
            EXPECT_EQ(menus[size_t(p.menu)]->title(), expected) << p.key;
        } else {
            const QList<QAction*> items = menus[size_t(p.menu)]->actions();
            ASSERT_LT(p.item, items.size()) << p.key;
            EXPECT_EQ(items[p.item]->text(), expected) << p.key;
        }
    }

    const struct {
        int menu, item;
        const char* action; // null: dimmed, nothing to do on this desktop
    } items[] = {{0, 0, "about"},    {0, 4, nullptr},    {0, 6, "hide"},  {0, 7, nullptr},
                 {0, 8, "show all"}, {0, 10, "quit"},    {1, 0, "close"}, {2, 0, "minimize"},
                 {2, 1, "zoom"},     {2, 3, "to front"}, {3, 0, "help"}};
    for (const auto& c : items) {
        QAction* a = menus[size_t(c.menu)]->actions()[c.item];
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_EQ(a->isEnabled(), c.action != nullptr);
        done.clear();
        a->trigger();
        EXPECT_EQ(done, c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{});
    }
    // The other places are separators, kept where the titles expect them.
    for (const auto& [menu, item] : std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {0, 5}, {0, 9}, {2, 2}})
        EXPECT_TRUE(menus[size_t(menu)]->actions()[item]->isSeparator()) << menu << " " << item;
}

TEST(PellowMainMenu, TheSoundDriverItemIsTitledAndEnabledFromTheDriverEachTimeTheHelpMenuOpens) {
    OffscreenApp qt;
    // What the controller answers, as the state of the driver changes.
    bool installed = false, installerPresent = true;
    int installs = 0;
    gnMainMenuActions actions;
    actions.installDriver = [&] { ++installs; };
    actions.driverState = [&](bool* enabled) {
        return QString::fromUtf8(gnController::DriverMenuState(installed, true, installerPresent, enabled));
    };
    QWidget window;
    QMenuBar* bar = gnMainMenu::Build(&window, actions);
    const std::vector<QMenu*> menus = menus_of(*bar);
    ASSERT_EQ(menus.size(), 4u);
    QMenu* help = menus[3];
    QAction* driver = nullptr;
    for (QAction* a : help->actions())
        if (a->data().toInt() == gnMainMenu::kDriverItemTag) driver = a;
    ASSERT_NE(driver, nullptr) << "no item of tag 12345 in the Help menu";
    EXPECT_EQ(help->actions().indexOf(driver), 2) << "below the help item and a separator";
    const struct {
        bool installed, installer;
        const char* title;
        bool enabled;
    } states[] = {{false, true, "gn_audio_state_4", true},
                  {false, false, "gn_audio_state_3", false},
                  {true, false, "gn_audio_state_2", false}};
    for (const auto& c : states) {
        installed = c.installed;
        installerPresent = c.installer;
        emit help->aboutToShow();
        EXPECT_EQ(driver->text().toStdString(), c.title);
        EXPECT_EQ(driver->isEnabled(), c.enabled) << c.title;
    }
    installed = false;
    installerPresent = true;
    emit help->aboutToShow();
    driver->trigger();
    EXPECT_EQ(installs, 1);
}

TEST(PellowMainMenu, TheShippedTextsTitleEveryPlace) {
    pellowtest::BootCore();
    gnPatois patois;
    patois.SetBasePath(PELLOW_SOURCE_DIR "/Resources/patois_pellow_en.xml");
    patois.LoadLanguage("en");
    for (const Place& p : kPlaces) {
        const char* text = patois.Lookup(p.key);
        ASSERT_NE(text, nullptr) << p.key;
        EXPECT_STRNE(text, p.key) << "no text for " << p.key;
    }
    EXPECT_STREQ(patois.Lookup("gn_menu_quit_glimmerpost"), "Quit Glimmerpost");
}

} // namespace pellowmenutest
