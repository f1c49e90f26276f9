// The "window" menu listing the open windows, the window commands bringing
// one to the front, and selecting a popup item by one of its variables.
#include <gtest/gtest.h>

#include "bApp.h"
#include "bOrimUtils.h"
#include "eMenuRecord.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Plain framework windows (no platform window); one of them is in front.
class FrontWindow : public eWindow {
public:
    FrontWindow(eWindowManager* manager, zRect& rect, const char* title, int* front)
        : eWindow(manager, zRecord(), rect, zString(title), 0, nullptr), fFront(front) {}
    int MakeWindowForemost() override {
        *fFront = WindowID();
        return 0;
    }
    bool IsWindowForemost() override { return *fFront == WindowID(); }

private:
    int* fFront;
};

class MenuApp : public bApp {
public:
    MenuApp() : fManager(new eWindowManager(this, Purse())) {}
    ~MenuApp() override {
        while (eWindow* w = fManager->WindowByIdx(0)) {
            fManager->prepare_close(w);
            delete w;
        }
    }
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "pro"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Halvane"); }
    void ShowHelpHTML(const char*, const char*) override {}
    int OpenWindowWithGlass(const char*, const char*, eGlass*, int) override { return -1; }

    void Open(int id, const char* title) {
        zRect rect{};
        auto* window = new FrontWindow(fManager.get(), rect, title, &front);
        window->SetWindowID(id);
        fManager->add_window(window);
    }
    int front = 0;

protected:
    eWindowManager* window_manager() const override { return fManager.get(); }

private:
    std::unique_ptr<eWindowManager> fManager;
};

// A "window" menu with its fixed items: a title, a command and whether checked or dimmed.
struct Item {
    std::string title;
    std::string command;
    bool checked;
};

zRecord WindowMenu() {
    zRecord menu;
    eMenuRecord m(menu);
    m.Item_Add("minimize", false, "cmd_minimize", nullptr);
    m.Item_Add("zoom", false, "cmd_zoom", nullptr);
    m.AddSeparatorItem();
    return menu;
}

std::vector<Item> Items(zRecord& menu) {
    eMenuRecord m(menu);
    std::vector<Item> out;
    for (int i = 0; i < m.ItemCount(); ++i)
        out.push_back({m.Item_Title(i), m.Item_Command(i), m.Item_Checked(i)});
    return out;
}

bool operator==(const Item& a, const Item& b) {
    return a.title == b.title && a.command == b.command && a.checked == b.checked;
}

void PrintTo(const Item& item, std::ostream* os) {
    *os << "{" << item.title << ", " << item.command << ", " << item.checked << "}";
}

const std::vector<Item> kFixed = {
    {"minimize", "cmd_minimize", false}, {"zoom", "cmd_zoom", false}, {"---", "", false}};

std::vector<Item> With(std::vector<Item> items) {
    std::vector<Item> all = kFixed;
    all.insert(all.end(), items.begin(), items.end());
    return all;
}

} // namespace

TEST(bAppWindowMenu, ListsTheOpenWindowsAfterTheFixedItemsOnEveryRebuild) {
    MenuApp app;
    zRecord menu = WindowMenu();
    app.Menu_RebuildItem(menu, "window", nullptr);
    EXPECT_EQ(Items(menu), kFixed); // no window: only the fixed items

    app.Open(7, "Studio A");
    app.front = 7;
    app.Menu_RebuildItem(menu, "window", nullptr);
    EXPECT_EQ(Items(menu), With({{"Studio A", "cmd_show_window_7", true}}));

    app.Open(12, "Program Out");
    app.Open(30, "Audio Mixer");
    app.front = 30;
    for (int pass = 0; pass < 2; ++pass) { // rebuilt again: the old window items give way
        SCOPED_TRACE(pass);
        app.Menu_RebuildItem(menu, "window", nullptr);
        EXPECT_EQ(Items(menu), With({{"Studio A", "cmd_show_window_7", false},
                                     {"Program Out", "cmd_show_window_12", false},
                                     {"Audio Mixer", "cmd_show_window_30", true}}));
    }

    // Another menu is left as it is.
    zRecord other = WindowMenu();
    app.Menu_RebuildItem(other, "file", nullptr);
    EXPECT_EQ(Items(other), kFixed);
}

TEST(bAppWindowMenu, WindowItemsAreEnabledAndTheirCommandsBringTheWindowToTheFront) {
    MenuApp app;
    app.Open(7, "Studio A");
    app.Open(12, "Program Out");
    app.front = 7;

    zRecord item;
    eMenuRecord(item).SetDimmed(true);
    app.Menu_RebuildItem(item, nullptr, "cmd_show_window_12");
    EXPECT_FALSE(eMenuRecord(item).IsDimmed(true));
    zRecord otherItem;
    eMenuRecord(otherItem).SetDimmed(true);
    app.Menu_RebuildItem(otherItem, nullptr, "cmd_zoom");
    EXPECT_TRUE(eMenuRecord(otherItem).IsDimmed(false));

    EXPECT_TRUE(app.HandleCommand("cmd_show_window_12"));
    EXPECT_EQ(app.front, 12);
    EXPECT_TRUE(app.HandleCommand("cmd_show_window_99")); // no such window: nothing changes
    EXPECT_TRUE(app.HandleCommand("cmd_show_window_x"));
    EXPECT_EQ(app.front, 12);
    EXPECT_FALSE(app.HandleCommand("cmd_zoom"));
}

namespace {

// What the framework does when it rebuilds a menu bar: every record, parents first.
bool RebuildEach(zRecord& record, void* app) {
    static_cast<MenuApp*>(app)->Menu_RebuildItem(record, record.AsCString("name", nullptr),
                                                 record.AsCString(z4CC("cmd."), nullptr));
    return true;
}

} // namespace

TEST(bAppWindowMenu, AMenuBarWalkReplacesStaleWindowItemsAndEnablesTheNewOnes) {
    MenuApp app;
    app.Open(4, "Studio A");
    zRecord bar;
    zRecord* window = new zRecord(WindowMenu());
    window->SetCString("name", "window");
    eMenuRecord(*window).Item_Add("Closed Window", false, "cmd_show_window_2", nullptr);
    eMenuRecord(*window).Item_SetDimmed(3, true);
    bar.AddChild(window);

    bar.DoForEach(RebuildEach, &app, zRecord::kPreOrder);
    EXPECT_EQ(Items(*window), With({{"Studio A", "cmd_show_window_4", false}}));
    eMenuRecord items(*window);
    EXPECT_FALSE(items.Item_Dimmed(3, true));
}

namespace {

constexpr unsigned kSourceVar = z4CC("srcN");

using SelectablePopup = orimapp_test::ItemsPopup;

} // namespace

TEST(bOrimUtilsPopup, SelectsTheItemWhoseVariableHoldsTheText) {
    MenuApp app;
    SelectablePopup popup(app.Purse(), zRecord());
    zRecord list;
    const char* sources[] = {"camera_1", "camera_2", nullptr, "camera_2"};
    for (const char* source : sources) {
        zRecord* item = eMenuRecord(list).Item_Add(source ? source : "none", false, "cmd_pick", nullptr);
        if (source) item->SetCString(kSourceVar, source);
    }
    popup.SetItems(list);

    bOrimUtils::View_SetSelectedMenuItemByStringVariable(&popup, kSourceVar, "camera_2");
    EXPECT_EQ(popup.Selected(), 1); // the first match
    EXPECT_EQ(popup.refs, 0);       // the interface is released

    const struct {
        unsigned variable;
        const char* text;
    } misses[] = {
        {kSourceVar, "camera_9"}, {kSourceVar, nullptr}, {kSourceVar, ""}, {z4CC("none"), "camera_1"}};
    for (const auto& miss : misses) {
        SCOPED_TRACE(miss.text ? miss.text : "(none)");
        bOrimUtils::View_SetSelectedMenuItemByStringVariable(&popup, miss.variable, miss.text);
        EXPECT_EQ(popup.Selected(), 1);
        EXPECT_EQ(popup.refs, 0);
    }

    bOrimUtils::View_SetSelectedMenuItemByStringVariable(&popup, kSourceVar, "camera_1");
    EXPECT_EQ(popup.Selected(), 0);

    // A plain view has no popup: nothing happens.
    eView plain(app.Purse(), zRecord());
    bOrimUtils::View_SetSelectedMenuItemByStringVariable(&plain, kSourceVar, "camera_1");
    bOrimUtils::View_SetSelectedMenuItemByStringVariable(nullptr, kSourceVar, "camera_1");
}
