#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <functional>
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

// Steps run on whatever pop-up menu is open, one per turn of the loop.
typedef std::function<void(QMenu*)> Step;

void run_in_open_menu(std::vector<Step> steps) {
    if (steps.empty()) return;
    QTimer::singleShot(20, [steps]() mutable {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) {
            run_in_open_menu(steps); // not open yet
            return;
        }
        Step step = steps.front();
        steps.erase(steps.begin());
        step(popup);
        run_in_open_menu(steps);
    });
}

Step key(int k) {
    return [k](QMenu* menu) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &press);
    };
}

Step highlight(int index) {
    return [index](QMenu* menu) { menu->setActiveAction(menu->actions().at(index)); };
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

TEST_F(MenuTest, APopUpReturnsTheChosenItemOfAnySubmenuAfterItsActionWasSent) {
    Target target;
    akMenu menu;
    akMenuItem* a = menu.AddItem("A");
    akMenuItem* sub = menu.AddItem("More");
    auto* submenu = new akMenu("More");
    submenu->AddItem("B1");
    akMenuItem* b2 = submenu->AddItem("B2");
    sub->SetSubmenu(submenu);
    a->SetTarget(&target);
    b2->SetTarget(&target);
    EXPECT_EQ(submenu->Supermenu(), &menu);

    // To "More", open it, to "B2", choose it.
    run_in_open_menu({highlight(1), key(Qt::Key_Right), highlight(1), key(Qt::Key_Return)});
    akMenuItem* chosen = menu.PopUp(nullptr, akPoint{50, 50});
    EXPECT_EQ(chosen, b2) << (chosen ? chosen->Title() : std::string("none"));
    ASSERT_EQ(target.chosen.size(), 1u);
    EXPECT_EQ(target.chosen[0], b2);
    EXPECT_EQ(target.chosen[0]->Menu(), submenu);

    // Escape chooses nothing.
    run_in_open_menu({key(Qt::Key_Escape)});
    EXPECT_EQ(menu.PopUp(a, akPoint{50, 50}), nullptr);
    EXPECT_EQ(target.chosen.size(), 1u);
}
