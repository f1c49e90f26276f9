// Menus as records, their platform menus and menu bars, command ids and shortcuts.
#include "clFontManager.h"
#include "eCmd16ID.h"
#include "eCocoa.h"
#include "eMenuItemInfo.h"
#include "eMenuRecord.h"
#include "eOSMenu_desktop.h"
#include "ePurse.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>

#include <memory>
#include <string>
#include <vector>

#include "appkit/akApplication.h"
#include "appkit/akMenu.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// The application and the record names, started once for the program's run.
class MenuTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool booted = false;
        if (booted) return;
        booted = true;
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
};
class eMenuRecordTest : public MenuTest {};
class eCmd16IDTest : public MenuTest {};
class eOSMenuCocoaTest : public MenuTest {};
class eOSMenuBarCocoaTest : public MenuTest {};

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kDimmed = z4CC("dim.");

zRecord Parse(const char* xml) {
    zRecord r;
    EXPECT_EQ(zXML::ParseBuffer(1, &r, xml), 0) << xml;
    return r;
}

// Commands chosen in a menu, as a bar's proxy would route them.
class RecordingProxy : public eMenuItemActionProxy, public akMenuDelegate {
public:
    std::vector<std::string> commands;
    std::vector<akMenu*> opened;
    void HandleCommand(const char* command) override { commands.push_back(command ? command : ""); }
    void MenuNeedsUpdate(akMenu* menu) override { opened.push_back(menu); }
};

const char* const kFileMenu =
    "<menu name='file' title='&amp;File' menu_id='7'>"
    "<item name='new' title='&amp;New' command='cmd_new' />"
    "<item name='open' title='Open' command='cmd_open' dimmed='1' />"
    "<item title='---' />"
    "<item name='live' title='Live' command='cmd_live' checked='1' font_style='bi' />"
    "<item name='recent' title='Recent' command='cmd_recent_menu'>"
    "<item title='One' command='cmd_one' /><item title='Two' /></item>"
    "</menu>";

const eMenuItemInfo* info(akMenu* menu, int index) {
    akMenuItem* item = menu ? menu->ItemAt(index) : nullptr;
    return item ? dynamic_cast<eMenuItemInfo*>(item->RepresentedObject()) : nullptr;
}

} // namespace

TEST_F(eMenuRecordTest, ReadsAndEditsItemsWithDefaultsForWhatIsMissing) {
    zRecord menu = Parse(kFileMenu);
    eMenuRecord m(menu);
    EXPECT_STREQ(m.Title(), "&File");
    EXPECT_STREQ(m.Name(), "file");
    EXPECT_EQ(m.ItemCount(), 5);
    EXPECT_STREQ(m.Item_Command(0), "cmd_new");
    EXPECT_STREQ(m.Item_Command(9, "none"), "none");
    EXPECT_TRUE(m.Item_Dimmed(1));
    EXPECT_FALSE(m.Item_Dimmed(0));
    EXPECT_TRUE(m.Item_Checked(3));
    EXPECT_TRUE(m.Item_Bold(3));
    EXPECT_FALSE(m.Item_Bold(0, true)); // no style: not bold, whatever the default
    EXPECT_TRUE(m.Item_Bold(42, true)); // no item: the default
    m.Item_SetBold(0, true);
    EXPECT_STREQ(menu.Child(0)->AsCString(z4CC("FSty"), ""), "b");
    m.Item_SetBold(0, false);
    EXPECT_FALSE(menu.Child(0)->ExistsID(z4CC("FSty")));
    m.Item_SetChecked(42, true); // a missing item is left alone
    m.Item_SetDimmed(0, true);
    EXPECT_TRUE(m.Item_Dimmed(0));
    m.Item_SetName(1, "opened");
    EXPECT_STREQ(m.Item_Name(1), "opened");

    zRecord templ;
    templ.SetCString("name", "from_template");
    zRecord* added = m.Item_Add("Close", true, "cmd_close", &templ, 1);
    EXPECT_EQ(menu.Child(1), added);
    EXPECT_STREQ(added->AsCString("name", ""), "from_template");
    EXPECT_TRUE(added->AsBool(kChecked, false));
    EXPECT_EQ(m.Item_Add("Last", false, "cmd_last", nullptr)->Parent(), &menu);
    EXPECT_STREQ(m.Item_Command(m.ItemCount() - 1), "cmd_last");
}

TEST_F(eMenuRecordTest, RemoveIconTakesOnlyTheMenusOwnIcon) {
    zRecord menu = Parse("<menu title='View' icon='eye.png' alt_icon='eye_off.png'>"
                         "<item title='Zoom' icon='zoom.png' /></menu>");
    eMenuRecord m(menu);
    ASSERT_TRUE(menu.ExistsID(z4CC("icon")));
    m.RemoveIcon();
    EXPECT_FALSE(menu.ExistsID(z4CC("icon")));
    EXPECT_STREQ(m.Title(), "View");
    EXPECT_TRUE(menu.ExistsID(z4CC("aicn")));
    EXPECT_STREQ(menu.Child(0)->AsCString(z4CC("icon"), ""), "zoom.png");
    m.RemoveIcon(); // nothing left to take
    EXPECT_FALSE(menu.ExistsID(z4CC("icon")));
    EXPECT_EQ(m.ItemCount(), 1);
}

TEST_F(eMenuRecordTest, SeparatorsAreAddedOnlyAfterAnItemAndNeverTwice) {
    zRecord menu;
    eMenuRecord m(menu);
    m.AddSeparatorItem();
    EXPECT_EQ(m.ItemCount(), 0);
    m.Item_Add("One", false, "cmd_one", nullptr);
    m.AddSeparatorItem();
    m.AddSeparatorItem();
    ASSERT_EQ(m.ItemCount(), 2);
    EXPECT_STREQ(m.Item_Title(1), "---");
    zRecord other = Parse("<menu><item title='A' command='cmd_a'/><item title='B' command='cmd_b'/></menu>");
    m.AppendItems(other);
    EXPECT_EQ(m.ItemCount(), 4);
    EXPECT_STREQ(m.Item_Command(3), "cmd_b");
    EXPECT_EQ(other.ChildCount(), 2);
}

TEST_F(eCmd16IDTest, IdsAreHandedOutInOrderOfFirstUseAndKept) {
    eCmd16ID ids;
    EXPECT_EQ(ids.ID("cmd_new"), 1);
    EXPECT_EQ(ids.ID("cmd_open"), 2);
    EXPECT_EQ(ids.ID("cmd_new"), 1);
    EXPECT_STREQ(ids.String(2), "cmd_open");
    EXPECT_EQ(ids.String(3), nullptr);
    EXPECT_EQ(ids.ID(""), 0);
}

TEST_F(eOSMenuCocoaTest, BuildsItemsWithTitlesStatesAndSubmenus) {
    eCmd16ID ids;
    RecordingProxy proxy;
    eOSMenu_cocoa menu;
    zRecord record = Parse(kFileMenu);
    ASSERT_EQ(menu.FromRecord(record, &ids, 0, 0), 0);
    menu.setMenuResponder(&proxy);
    akMenu* m = menu.MacMenuRef();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Title(), "File"); // the ampersand goes, the letters stay
    ASSERT_EQ(m->ItemCount(), 5);
    EXPECT_EQ(m->ItemAt(0)->Title(), "New");
    EXPECT_TRUE(m->ItemAt(0)->IsEnabled());
    EXPECT_FALSE(m->ItemAt(1)->IsEnabled());
    EXPECT_TRUE(m->ItemAt(2)->IsSeparator());
    EXPECT_TRUE(m->ItemAt(3)->State());
    EXPECT_TRUE(m->ItemAt(3)->IsBold());
    EXPECT_FALSE(m->ItemAt(0)->IsBold());
    ASSERT_NE(info(m, 0), nullptr);
    EXPECT_EQ(info(m, 0)->CommandID(), ids.ID("cmd_new"));
    EXPECT_EQ(info(m, 0)->MenuID(), 7);
    // The submenu hangs on its item and reaches the same responder.
    akMenu* sub = m->ItemAt(4)->Submenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub, static_cast<eOSMenu_cocoa*>(menu.Submenu(4))->MacMenuRef());
    EXPECT_EQ(menu.Submenu(0), nullptr);
    sub->ItemAt(0)->PerformAction();
    m->ItemAt(0)->PerformAction();
    EXPECT_EQ(proxy.commands, (std::vector<std::string>{"cmd_one", "cmd_new"}));
    EXPECT_EQ(menu.FindByMenuID(7), &menu);
    EXPECT_STREQ(menu.GetItemCommand(4), "cmd_recent_menu");
    EXPECT_EQ(menu.GetItemCommand(2), nullptr);
    zString command;
    EXPECT_EQ(eOSMenu_cocoa::GetOrimCommand(m, 0, command), 0);
    EXPECT_STREQ(command.Str(), "cmd_new");
    EXPECT_EQ(eOSMenu_cocoa::GetOrimCommand(m, 2, command), -1); // a separator carries nothing
    EXPECT_EQ(eOSMenu_cocoa::GetOrimCommand(m, 99, command), -1);
    EXPECT_EQ(eOSMenu_cocoa::findMenuItemForSubMenu(sub), m->ItemAt(4));
}

TEST_F(eOSMenuCocoaTest, NumberedItemsTakeTheirIndexUnderTheParentsId) {
    // Without a command table every id is 0, so numbering gives each its place.
    eOSMenu_cocoa menu;
    zRecord record = Parse(kFileMenu);
    menu.FromRecord(record, nullptr, eOSMenu::kNumberItems, 0);
    akMenu* m = menu.MacMenuRef();
    EXPECT_EQ(info(m, 0)->CommandID(), 1);
    EXPECT_EQ(info(m, 4)->CommandID(), 5);
    akMenu* sub = m->ItemAt(4)->Submenu();
    EXPECT_EQ(info(sub, 0)->CommandID(), (5 << 8) | 1);
    EXPECT_EQ(info(sub, 1)->CommandID(), (5 << 8) | 2);
    // Without numbering the ids stay 0.
    eOSMenu_cocoa plain;
    plain.FromRecord(record, nullptr, 0, 0);
    EXPECT_EQ(info(plain.MacMenuRef()->ItemAt(4)->Submenu(), 1)->CommandID(), 0);
}

TEST_F(eOSMenuCocoaTest, RebuildUpdatesInPlaceUntilTheStructureChanges) {
    RecordingProxy proxy;
    eOSMenu_cocoa menu;
    zRecord record = Parse(kFileMenu);
    menu.FromRecord(record, nullptr, 0, 0);
    menu.setMenuResponder(&proxy);
    akMenu* m = menu.MacMenuRef();
    akMenuItem* first = m->ItemAt(0);

    zRecord changed(record);
    changed.Child(0)->SetCString(kTitle, "Brand new");
    changed.Child(1)->SetBool(kDimmed, false);
    changed.Child(3)->SetBool(kChecked, false);
    changed.Child(4)->Child(0)->SetCString(kTitle, "Uno");
    EXPECT_EQ(menu.Rebuild(changed), 0);
    EXPECT_EQ(m->ItemAt(0), first); // the same item, updated
    EXPECT_EQ(first->Title(), "Brand new");
    EXPECT_TRUE(m->ItemAt(1)->IsEnabled());
    EXPECT_FALSE(m->ItemAt(3)->State());
    EXPECT_EQ(m->ItemAt(4)->Submenu()->ItemAt(0)->Title(), "Uno");

    zRecord other(record);
    other.Child(1)->SetCString(kCommand, "cmd_other");
    EXPECT_EQ(menu.Rebuild(other), -1);
    zRecord inserted(record);
    inserted.AddChild(new zRecord(*record.Child(0)), 0);
    EXPECT_EQ(menu.Rebuild(inserted), -1);
    zRecord grown(record);
    grown.Child(0)->AddChild(new zRecord(*record.Child(1)));
    EXPECT_EQ(menu.Rebuild(grown), -1);
}

TEST_F(eOSMenuCocoaTest, UndoGoesToTheFocusedFieldWhenTheFrameworkHasNothingToUndo) {
    RecordingProxy proxy;
    eOSMenu_cocoa menu;
    zRecord record = Parse("<menu title='Edit' menu_id='3'>"
                           "<item title='Undo' command='cmd_undo' />"
                           "<item title='Copy' selector='copy:' />"
                           "</menu>");
    menu.FromRecord(record, nullptr, 0, 0);
    menu.setMenuResponder(&proxy);
    akMenu* m = menu.MacMenuRef();
    menu.SetItemData(0, false, false);
    m->ItemAt(0)->PerformAction();
    EXPECT_EQ(proxy.commands, (std::vector<std::string>{"cmd_undo"}));
    menu.SetItemData(0, true, false);
    m->ItemAt(0)->PerformAction();
    EXPECT_EQ(proxy.commands.size(), 1u); // to the first responder, not the framework
    EXPECT_NE(m->ItemAt(0)->Target(), &proxy);
    // A standard action is never disabled by the framework and never reaches it.
    menu.SetItemData(1, true, true);
    EXPECT_TRUE(m->ItemAt(1)->IsEnabled());
    EXPECT_TRUE(m->ItemAt(1)->State());
    m->ItemAt(1)->PerformAction();
    EXPECT_EQ(proxy.commands.size(), 1u);
}

namespace {

const char* const kBar =
    "<bar>"
    "<menu title='File' menu_id='21'>"
    "<item title='New' command='cmd_new' />"
    "<item title='Quit' command='cmd_quit' />"
    "<item title='Plain' command='cmd_plain' />"
    "<item title='Tools' command='cmd_tools'><item title='Zoom' command='cmd_zoom'/></item>"
    "</menu>"
    "<menu title='menu_Window' menu_id='22'><item title='Mixer' command='cmd_mixer' /></menu>"
    "</bar>";

const char* const kKeymap = "<keymap name='map_test'>"
                            "<key mac='a-n' command='cmd_new' />"
                            "<key mac='c-Q' command='cmd_quit' />"
                            "<key mac='--x' command='cmd_plain' />"
                            "<key mac='as-z' command='cmd_zoom' />"
                            "<key mac='a-k' command='cmd_not_in_menu' />"
                            "<key mac='a-k' command='CMD_NOT_IN_MENU' />"
                            "<key mac='x' command='cmd_broken' />"
                            "<key mac='a-F5' command='cmd_quit' />"
                            "</keymap>";

std::string shortcut(akMenu* menu, int index) {
    return menu->ItemAt(index)->Action()->shortcut().toString().toStdString();
}

} // namespace

TEST_F(eOSMenuBarCocoaTest, KeyMapsGiveMenuItemsTheirShortcuts) {
    eCmd16ID ids;
    std::unique_ptr<eOSMenuBar> bar(eOSMenuBar::Factory(nullptr));
    zRecord barRecord = Parse(kBar);
    ASSERT_EQ(bar->FromRecord(barRecord, ids), 0);
    ASSERT_EQ(bar->MenuCount(), 2);
    zRecord unassigned;
    zRecord keymap = Parse(kKeymap);
    ASSERT_EQ(bar->Hotkey_Assign(keymap, ids, &unassigned), 0);
    akMenu* file = static_cast<eOSMenu_cocoa*>(bar->Menu(0))->MacMenuRef();
    // Command is Ctrl here; the framework's control key is the logo key.
    EXPECT_EQ(shortcut(file, 0), "Ctrl+N");
    EXPECT_EQ(bar->ShortcutText("cmd_new"), "menu_key_altn");
    // An upper-case letter with control becomes the lower-case key.
    // The function key that follows for the same command has no one-character equivalent.
    EXPECT_EQ(shortcut(file, 1), "");
    // A plain typing key gives no shortcut in the application's own bar.
    EXPECT_EQ(shortcut(file, 2), "");
    EXPECT_EQ(bar->ShortcutText("cmd_plain"), "");
    // A submenu's item is found below its menu.
    EXPECT_EQ(shortcut(file->ItemAt(3)->Submenu(), 0), "Ctrl+Shift+Z");
    // The command no item carries comes back once, case ignored.
    ASSERT_EQ(unassigned.ChildCount(), 1);
    EXPECT_STREQ(unassigned.Child(0)->AsCString(kCommand, ""), "cmd_not_in_menu");

    // The same key map again (same name, same entries, no output) changes nothing.
    file->ItemAt(0)->SetKeyEquivalent("", 0);
    bar->Hotkey_Assign(keymap, ids, nullptr);
    EXPECT_EQ(shortcut(file, 0), "");
    // Another one is assigned.
    zRecord other = Parse("<keymap name='map_other'><key mac='c-Q' command='cmd_quit' /></keymap>");
    bar->Hotkey_Assign(other, ids, nullptr);
    EXPECT_EQ(shortcut(file, 1), "Meta+Q");
    EXPECT_EQ(shortcut(file, 0), ""); // no entry of the new map names it
}

TEST_F(eOSMenuBarCocoaTest, RebuildingAMenuWhoseStructureChangedBuildsItAgainWithItsShortcuts) {
    eCmd16ID ids;
    std::unique_ptr<eOSMenuBar> bar(eOSMenuBar::Factory(nullptr));
    zRecord barRecord = Parse(kBar);
    bar->FromRecord(barRecord, ids);
    bar->Hotkey_Assign(Parse(kKeymap), ids, nullptr);
    akMenu* file = static_cast<eOSMenu_cocoa*>(bar->Menu(0))->MacMenuRef();
    zRecord menu(*barRecord.Child(0));
    menu.AddChild(new zRecord(*menu.Child(0)), 0);
    menu.Child(0)->SetCString(kCommand, "cmd_inserted");
    EXPECT_EQ(bar->RebuildMenu(21, menu, ids), 0);
    // The same platform menu, filled again.
    EXPECT_EQ(static_cast<eOSMenu_cocoa*>(bar->Menu(0))->MacMenuRef(), file);
    ASSERT_EQ(file->ItemCount(), 5);
    EXPECT_EQ(info(file, 0)->CommandID(), ids.ID("cmd_inserted"));
    EXPECT_EQ(shortcut(file, 1), "Ctrl+N");
    EXPECT_EQ(bar->RebuildMenu(999, menu, ids), 0); // no such menu: nothing
    EXPECT_EQ(bar->FindByMenuID(22), bar->Menu(1));
}

TEST_F(eOSMenuBarCocoaTest, InstallingBuildsTheMainMenuOnceAndFillsTheWindowsMenu) {
    eCmd16ID ids;
    auto* bar = static_cast<eOSMenuBar_cocoa*>(eOSMenuBar::Factory(nullptr));
    bar->FromRecord(Parse(kBar), ids);
    akMenu windows("Window");
    akApplication::Shared()->SetWindowsMenu(&windows);
    bar->Install(nullptr);
    akMenu* main = bar->AppleMenuRef();
    ASSERT_NE(main, nullptr);
    // The application menu, then the bar's menus.
    ASSERT_EQ(main->ItemCount(), 3);
    akMenu* app = main->ItemAt(0)->Submenu();
    ASSERT_NE(app, nullptr);
    bool preferences = false;
    for (int i = 0; i < app->ItemCount(); ++i) {
        auto* data = dynamic_cast<eMenuItemInfo*>(app->ItemAt(i)->RepresentedObject());
        preferences = preferences || (data && std::string(data->Command()) == "cmd_orim_preferences");
    }
    EXPECT_TRUE(preferences);
    EXPECT_EQ(main->ItemAt(1)->Submenu(), static_cast<eOSMenu_cocoa*>(bar->Menu(0))->MacMenuRef());
    ASSERT_EQ(windows.ItemCount(), 1);
    EXPECT_EQ(windows.ItemAt(0)->Title(), "Mixer");
    bar->Install(nullptr);
    EXPECT_EQ(bar->AppleMenuRef(), main);
    EXPECT_EQ(main->ItemCount(), 3);
    EXPECT_EQ(bar->InstallCount(), 2);
    delete bar;
    akApplication::Shared()->SetWindowsMenu(nullptr);
}

TEST_F(eOSMenuCocoaTest, AFontIdGivesTheMenuItsFontAndAnUnknownOneChangesNothing) {
    clFontManager fonts;
    fonts.AddTable(Parse("<fonts><font font_id='menu_font'><platform name='mac'>"
                         "<variant font_family='DejaVu Serif' font_size='17' font_style='b' />"
                         "</platform></font></fonts>"));
    ePurse purse;
    purse.fontManager = &fonts;
    eOSMenu_cocoa menu;
    menu.FromRecord(Parse(kFileMenu), nullptr, 0, 0);
    std::string before = menu.MacMenuRef()->FontFamily();
    menu.ApplyFontID(purse, "no_such_font");
    EXPECT_EQ(menu.MacMenuRef()->FontFamily(), before);
    menu.ApplyFontID(purse, "menu_font");
    EXPECT_EQ(menu.MacMenuRef()->FontFamily(), "DejaVu Serif");
    EXPECT_EQ(menu.MacMenuRef()->FontSize(), 17);
    ePurse none;
    menu.ApplyFontID(none, "menu_font"); // no font manager: nothing
    EXPECT_EQ(menu.MacMenuRef()->FontSize(), 17);
}
