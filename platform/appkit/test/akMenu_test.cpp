#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <string>
#include <vector>

#include "akTestApp.h"
#include "appkit/akMenu.h"

namespace {

class Target : public akMenuTarget {
public:
    std::vector<akMenuItem*> chosen;
    void PerformAction(akMenuItem* item) override { chosen.push_back(item); }
};

// Presses keys in whatever pop-up menu is open, one step per turn of the loop.
void press_in_open_menu(std::vector<int> keys) {
    if (keys.empty()) return;
    QTimer::singleShot(20, [keys]() mutable {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) {
            press_in_open_menu(keys); // not open yet
            return;
        }
        int key = keys.front();
        keys.erase(keys.begin());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(popup, &press);
        press_in_open_menu(keys);
    });
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override { akTestApp::Get(); }
};

} // namespace

TEST_F(MenuTest, ItemsKeepTheirOrderTitlesAndStates) {
    akMenu menu("File");
    akMenuItem* open = menu.AddItem("Open & Close");
    menu.InsertSeparator(1);
    akMenuItem* first = menu.InsertItem(0, "First");
    akMenuItem* beyond = menu.InsertItem(99, "Last");
    ASSERT_EQ(menu.ItemCount(), 4);
    EXPECT_EQ(menu.ItemAt(0), first);
    EXPECT_EQ(menu.ItemAt(1), open);
    EXPECT_TRUE(menu.ItemAt(2)->IsSeparator());
    EXPECT_EQ(menu.ItemAt(3), beyond);
    EXPECT_EQ(menu.ItemAt(4), nullptr);
    EXPECT_EQ(menu.ItemAt(-1), nullptr);
    // An ampersand is shown, not taken for a mnemonic.
    EXPECT_EQ(open->Title(), "Open & Close");
    EXPECT_EQ(open->Action()->text(), QString("Open && Close"));
    open->SetState(true);
    open->SetEnabled(false);
    EXPECT_TRUE(open->State());
    EXPECT_FALSE(open->IsEnabled());
    menu.RemoveItemAt(0);
    EXPECT_EQ(menu.IndexOfItem(open), 0);
    EXPECT_EQ(menu.NativeMenu()->actions().size(), 3);
}

TEST_F(MenuTest, ATestResponderStandsInForTheUser) {
    Target target;
    akMenu menu;
    akMenuItem* a = menu.AddItem("A");
    akMenuItem* b = menu.AddItem("B");
    a->SetTarget(&target);
    b->SetTarget(&target);
    b->SetEnabled(false);
    akMenu::SetPopUpResponderForTesting([](akMenu& m, const akPoint&) { return m.ItemAt(0); });
    EXPECT_EQ(menu.PopUp(nullptr, akPoint{}), a);
    // A disabled item cannot be chosen.
    akMenu::SetPopUpResponderForTesting([](akMenu& m, const akPoint&) { return m.ItemAt(1); });
    EXPECT_EQ(menu.PopUp(nullptr, akPoint{}), nullptr);
    akMenu::SetPopUpResponderForTesting(nullptr);
    ASSERT_EQ(target.chosen.size(), 1u);
    EXPECT_EQ(target.chosen[0], a);
}
