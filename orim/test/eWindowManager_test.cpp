// The window registry: ids, styles, lookups, the command route, window-class
// information, deferred deletion and the close protocol through the sash table.
#include "eWindowManager.h"

#include "eApp.h"
#include "eOSMenuBar.h"
#include "eSashData.h"
#include "eWinMgrObserver.h"
#include "orimapp_test_support.h"
#include "zBoot.h"
#include "zTable.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orimapp_test;

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

class eWindowManagerTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        app.reset(new TestApp);
        wm.reset(new TestWindowManager(app.get(), app->Purse()));
    }
    void TearDown() override {
        // Windows still open go with the test.
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
    }
    zRecord Parse(const char* xml) {
        zRecord r;
        EXPECT_EQ(zXML::ParseBuffer(1, &r, xml), 0);
        return r;
    }
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
};

} // namespace

TEST_F(eWindowManagerTest, StyleFollowsTheDescription) {
    const struct {
        const char* xml;
        int style;
    } cases[] = {
        {"<w/>", 0x103},
        {"<w modal_to_window='1'/>", 0x203},
        {"<w floating='1' metal='1'/>", 0x15},
        {"<w animate='1' app_window='1'/>", 0x923},
        {"<w no_resize='1'/>", 0x101},
        {"<w popup_window='1'/>", 0x1000},
        {"<w modal_to_window='1' popup_window='1'/>", 0x1200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(eWindowManager::StyleForDescription(Parse(c.xml)), c.style);
    }
}

TEST_F(eWindowManagerTest, WindowIdsCountUpAndAreNeverReused) {
    eWindow* first = wm->Open("<window/>");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->WindowID(), 1);
    EXPECT_EQ(wm->CloseWindow(1), 0);
    EXPECT_FALSE(wm->IsWindowOpen(1));
    eWindow* second = wm->Open("<window/>");
    EXPECT_EQ(second->WindowID(), 2);
    EXPECT_EQ(wm->LastWindowID(), 2);
}

TEST_F(eWindowManagerTest, NewWindowTakesRectTitleParentAndMenuBar) {
    eWindow* parent = wm->Open("<window><rect left='10' top='20' width='300' height='200'/></window>");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->ContentRect(), zRect(10, 20, 309, 219));

    zRecord menuBar = Parse("<bar><menu title='File'><item command='cmd_open'/></menu></bar>");
    zRecord child = Parse("<window title='a_title_key'/>");
    TestWindow* made = static_cast<TestWindow*>(wm->NewWindow(child, menuBar, parent->WindowID()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), parent);
    EXPECT_EQ(made->ContentRect(), zRect(0, 0, 100, 100));
    zString title;
    made->WindowTitle(&title);
    EXPECT_STREQ(title, "a_title_key"); // a key without a text shows itself
    ASSERT_NE(made->MenuBar(), nullptr);
    EXPECT_EQ(made->MenuBar()->MenuBarRecord().ChildCount(), 1);
    EXPECT_EQ(made->MenuBar()->InstallCount(), 1);
    // The sash-table observer came with the first window.
    EXPECT_NE(wm->SashTableObserver(), nullptr);
}

TEST_F(eWindowManagerTest, LookupsByIndexAndId) {
    eWindow* a = wm->Open("<window/>");
    eWindow* b = wm->Open("<window/>");
    EXPECT_EQ(wm->WindowCount(), 2);
    EXPECT_EQ(wm->WindowByIdx(1), b);
    EXPECT_EQ(wm->WindowByIdx(2), nullptr);
    EXPECT_EQ(wm->FirstWindowID(), 1);
    EXPECT_EQ(wm->NextWindowID(1), 2);
    EXPECT_EQ(wm->NextWindowID(2), 0);
    EXPECT_EQ(wm->NextWindowID(0), 0);
    int index = -1;
    EXPECT_EQ(wm->Riroz_IndexForWindow(*a, index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(wm->Riroz_IndexForWindow(*b, index), 0);
    EXPECT_EQ(index, 1);
    eWindow* found = nullptr;
    EXPECT_EQ(wm->Riroz_WindowByIndex(&found, 5), -1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(wm->ForemostWindowID(), 0);
    EXPECT_EQ(wm->MakeWindowForemost(2), 0);
    EXPECT_EQ(wm->ForemostWindowID(), 2);

    // A window taken out of the list has no position any more.
    wm->prepare_close(b);
    index = 7;
    EXPECT_EQ(wm->Riroz_IndexForWindow(*b, index), -1);
    EXPECT_EQ(index, 0);
    delete b;
}

TEST_F(eWindowManagerTest, OperationsOnNoWindowGiveTheirFailureValues) {
    wm->Open("<window/>");
    for (int id : {0, 99}) {
        SCOPED_TRACE(id);
        zRecord out;
        zString path;
        EXPECT_EQ(wm->MakeWindowForemost(id), -1);
        EXPECT_FALSE(wm->IsWindowForemost(id));
        EXPECT_EQ(wm->TriggerCloseWindow(id), -1);
        EXPECT_EQ(wm->Keymap_GetForWindowID(id, out), -1);
        EXPECT_EQ(wm->Menu_CopyForWindowID(id, out), -1);
        EXPECT_EQ(wm->WindowContentRect(id), zRect(0, 0, 0, 0));
        EXPECT_EQ(wm->WindowRect(id), zRect(0, 0, 0, 0));
        EXPECT_EQ(wm->GetWindowCurrentDocumentLocation(id, path), 0);
        EXPECT_EQ(wm->GetSafeClickRegion(id), nullptr);
        EXPECT_EQ(wm->GetWindowStyle(id), 0);
        zRect r;
        EXPECT_EQ(wm->Snapshot(id, r, "x", false), -1);
        EXPECT_EQ(wm->CloseWindow(id), 0);
        wm->SetWindowTitle(id, zString("ignored"));
    }
    EXPECT_EQ(wm->WinClose_StartSession(99, false), -1);
    EXPECT_EQ(wm->WindowCount(), 1);
    EXPECT_EQ(wm->CloseSessionCount(), 0);
}

TEST_F(eWindowManagerTest, CommandsClimbFromWindowThroughParentsToTheApplication) {
    TestWindow* top = wm->Open("<window/>");
    TestWindow* mid = wm->Open("<window/>", top->WindowID());
    TestWindow* leaf = wm->Open("<window/>", mid->WindowID());
    top->handled = "cmd_top";
    EXPECT_TRUE(wm->Cmd_Execute(leaf->WindowID(), "cmd_top"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"win3:cmd_top", "win2:cmd_top", "win1:cmd_top"}));

    Log().clear();
    app->handled = "cmd_app";
    EXPECT_TRUE(wm->Cmd_Execute(leaf, "cmd_app"));
    EXPECT_EQ(Log().back(), "app:cmd_app");

    // Nothing takes it: the application's own fallback is not applied here.
    Log().clear();
    EXPECT_FALSE(wm->Cmd_Execute(nullptr, "cmd_quit"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"app:cmd_quit"}));
    EXPECT_FALSE(app->IsQuitting());

    // Nothing to do is done.
    EXPECT_TRUE(wm->Cmd_Execute(leaf, ""));
    EXPECT_TRUE(wm->Cmd_Execute(leaf, nullptr));
}

TEST_F(eWindowManagerTest, WindowInformationListsParentsBeforeChildren) {
    TestWindow* a = wm->Open("<window/>");
    TestWindow* b = wm->Open("<window/>");
    TestWindow* a1 = wm->Open("<window/>", a->WindowID());
    TestWindow* a1x = wm->Open("<window/>", a1->WindowID());
    for (TestWindow* w : {a, b, a1, a1x})
        w->info.SetInt32("tag", w->WindowID());
    zRecord all;
    wm->GetWindowInformation(all, 0);
    std::vector<int> order;
    for (int i = 0; i < all.ChildCount(); ++i)
        order.push_back(all.Child(i)->AsInt32("tag", 0));
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 2}));

    zRecord one;
    wm->GetWindowInformation(one, a1->WindowID());
    ASSERT_EQ(one.ChildCount(), 2);
    EXPECT_EQ(one.Child(0)->AsInt32("tag", 0), 3);
    EXPECT_TRUE(one.Child(0)->ExistsID(z4CC("fram")));
}

TEST_F(eWindowManagerTest, ClassInformationIsKeptWhenAWindowClosesAndGivenToTheNextOne) {
    TestWindow* prefs = wm->Open("<window/>");
    prefs->info.Set4CCCC(z4CC("winC"), z4CC("pref"));
    prefs->info.SetCString(z4CC("wUid"), "one");
    prefs->info.SetInt32("column", 7);
    EXPECT_EQ(wm->CloseWindow(prefs), 0);

    zRecord stored;
    ASSERT_EQ(wm->wclass_get_info(stored, z4CC("pref"), "one"), 0);
    EXPECT_EQ(stored.AsInt32("column", 0), 7);
    EXPECT_STREQ(stored.AsCString(zRecord::kXMLTagID, ""), "window");
    EXPECT_EQ(wm->wclass_get_info(stored, z4CC("pref"), "two"), -1);

    TestWindow* next = wm->Open("<window/>");
    next->info.SetCString(z4CC("wUid"), "one");
    wm->SetWindowInfoForClass(next, z4CC("pref"));
    EXPECT_EQ(next->restored.AsInt32("column", 0), 7);

    // A second store of the same class and unique id replaces the first.
    zRecord again;
    again.SetInt32("column", 9);
    wm->wclass_set_info(again, z4CC("pref"), "one");
    zList<int> classes;
    classes.Append(static_cast<int>(z4CC("pref")));
    zRecord listed;
    wm->GetWindowClassInfo(listed, classes);
    ASSERT_EQ(listed.ChildCount(), 1);
    EXPECT_EQ(listed.Child(0)->AsInt32("column", 0), 9);
}

TEST_F(eWindowManagerTest, ClassInformationWithNoClassesGivesOnlyTheStoredVariables) {
    zRecord loaded = Parse("<info version='3'><window window_class='pref'/></info>");
    wm->AppendWindowClassInfo(loaded);
    zRecord out;
    wm->GetWindowClassInfo(out, zList<int>());
    EXPECT_EQ(out.ChildCount(), 0);
    zRecord stored;
    EXPECT_EQ(wm->wclass_get_info(stored, z4CC("pref"), nullptr), 0);
}

TEST_F(eWindowManagerTest, FindWindowByMatchingInformation) {
    TestWindow* a = wm->Open("<window/>");
    TestWindow* b = wm->Open("<window/>");
    a->info.SetInt32("doc", 1);
    b->info.SetInt32("doc", 2);
    b->info.SetCString("kind", "bin");
    zRecord pattern;
    pattern.SetCString("kind", "bin");
    EXPECT_EQ(wm->FindWindowByMatchingInformation(pattern), b->WindowID()); // a lacks "kind"
    pattern.SetInt32("doc", 1);
    EXPECT_EQ(wm->FindWindowByMatchingInformation(pattern), 0);
    zRecord empty;
    EXPECT_EQ(wm->FindWindowByMatchingInformation(empty), a->WindowID());
}

TEST_F(eWindowManagerTest, AWindowThatCannotGoYetWaitsAndIsDeletedLater) {
    TestWindow* w = wm->Open("<window/>");
    w->holdOff = 1;
    EXPECT_EQ(wm->CloseWindow(w), -1);
    EXPECT_FALSE(wm->IsWindowOpen(1));
    EXPECT_EQ(wm->WaitingWindowCount(), 1);
    EXPECT_FALSE(wm->remove_deleted_windows());
    wm->Drain();
    EXPECT_TRUE(app->closedIDs.empty()); // nothing posted while it waits

    w->holdOff = 0;
    EXPECT_TRUE(wm->remove_deleted_windows());
    EXPECT_EQ(wm->WaitingWindowCount(), 0);
    EXPECT_EQ(Log().back(), "deleted:1");
    wm->Drain();
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_EQ(app->messages[0], eApp::kWindowClosed);
    EXPECT_EQ(app->closedIDs[0], 1);
}

TEST_F(eWindowManagerTest, AQuitWithNoWindowAgreesAtOnce) {
    EXPECT_EQ(wm->Quit_Request(), 0);
    wm->Drain();
    ASSERT_EQ(app->messages.size(), 1u);
    EXPECT_EQ(app->messages[0], eApp::kQuitAgreed);
    EXPECT_FALSE(app->IsRunning());
}

TEST_F(eWindowManagerTest, AQuitAsksChildrenFirstAndLaterWindowsBeforeEarlierOnes) {
    TestWindow* a = wm->Open("<window/>", 0, new TestGlass(true));
    wm->Open("<window/>", a->WindowID(), new TestGlass(true));
    wm->Open("<window/>", 0, new TestGlass(true));
    EXPECT_EQ(wm->Quit_Request(), 0);
    for (int i = 0; i < 10 && wm->WindowCount(); ++i)
        wm->Drain();
    std::vector<std::string> asked;
    for (const std::string& line : Log())
        if (line.rfind("asked:", 0) == 0) asked.push_back(line);
    EXPECT_EQ(asked, (std::vector<std::string>{"asked:3", "asked:2", "asked:1"}));
    EXPECT_EQ(wm->WindowCount(), 0);
    wm->Drain();
    EXPECT_EQ(app->messages.back(), eApp::kQuitAgreed);
    EXPECT_EQ(wm->CloseSessionCount(), 0);
}

TEST_F(eWindowManagerTest, ARefusingChildCancelsTheQuitWithoutAskingItsParent) {
    TestWindow* parent = wm->Open("<window/>", 0, new TestGlass(true));
    wm->Open("<window/>", parent->WindowID(), new TestGlass(false));
    wm->Quit_Request();
    for (int i = 0; i < 5; ++i)
        wm->Drain();
    EXPECT_EQ(Log(), (std::vector<std::string>{"asked:2"}));
    EXPECT_EQ(wm->WindowCount(), 2);
    EXPECT_EQ(parent->RunState(), eWindow::kRunning);
    EXPECT_EQ(wm->CloseSessionCount(), 0);
    EXPECT_TRUE(app->IsRunning());
    for (unsigned what : app->messages)
        EXPECT_NE(what, eApp::kQuitAgreed);
}

TEST_F(eWindowManagerTest, ADeferredDeletionHoldsTheQuitAnswerBack) {
    TestWindow* a = wm->Open("<window/>", 0, new TestGlass(true));
    TestWindow* b = wm->Open("<window/>", 0, new TestGlass(true));
    b->holdOff = 1; // asked first, deleted last
    wm->Quit_Request();
    for (int i = 0; i < 5; ++i)
        wm->Drain();
    EXPECT_TRUE(wm->IsQuitPending());
    EXPECT_EQ(wm->WaitingWindowCount(), 2); // a waits behind b, in answer order
    for (unsigned what : app->messages)
        EXPECT_NE(what, eApp::kQuitAgreed);
    (void)a;

    b->holdOff = 0;
    wm->Drain();
    wm->Drain();
    EXPECT_EQ(wm->WaitingWindowCount(), 0);
    EXPECT_FALSE(wm->IsQuitPending());
    std::vector<std::string> deleted;
    for (const std::string& line : Log())
        if (line.rfind("deleted:", 0) == 0) deleted.push_back(line);
    EXPECT_EQ(deleted, (std::vector<std::string>{"deleted:2", "deleted:1"}));
    EXPECT_EQ(app->messages.back(), eApp::kQuitAgreed);
}

TEST_F(eWindowManagerTest, AWindowClosedBeforeItsTurnIsSkipped) {
    TestWindow* a = wm->Open("<window/>", 0, new TestGlass(true));
    TestWindow* b = wm->Open("<window/>", 0, new TestGlass(true));
    // b is asked first; a goes away meanwhile through its sash ('clos').
    a->Sash()->Close();
    wm->Quit_Request();
    for (int i = 0; i < 5; ++i)
        wm->Drain();
    (void)b;
    EXPECT_EQ(wm->WindowCount(), 0);
    EXPECT_EQ(app->messages.back(), eApp::kQuitAgreed);
}

TEST_F(eWindowManagerTest, SashChangesBecomeWindowOperations) {
    TestWindow* w = wm->Open("<window/>");
    eSashData* data = wm->SashData();
    int sash = w->Sash()->SashID();
    zRecord* record = data->Table()->GetRecord(sash);
    ASSERT_NE(record, nullptr);
    // Title and size limits in one change.
    data->Table()->LockWrite();
    record->SuspendNotifications();
    record->SetCString(eSashData::kTitle, "Mixer");
    record->SetRect(eSashData::kMinMax, zRect(50, 40, 500, 400));
    record->ResumeNotifications();
    data->Table()->UnlockWrite();
    wm->Drain();
    zString title;
    w->WindowTitle(&title);
    EXPECT_STREQ(title, "Mixer");
    zRect minMax;
    w->GetWindowMinMax(&minMax);
    EXPECT_EQ(minMax, zRect(50, 40, 500, 400));

    // A command written into the sash record runs in its window.
    w->handled = "cmd_mix";
    data->TriggerCommand(sash, "cmd_mix");
    wm->Drain();
    EXPECT_EQ(Log().back(), "win1:cmd_mix");

    // 'tgCl' false does nothing.
    data->CanClose(sash, true);
    wm->Drain();
    EXPECT_EQ(wm->WindowCount(), 1);

    // A command posted to the observer by the key handling.
    Log().clear();
    zRecord* key = new zRecord;
    key->SetCString(z4CC("cmd."), "cmd_key");
    key->SetInt32(z4CC("wnID"), 1);
    zObserverHandler::PostNotification(wm->SashTableObserver()->ObserverID(), key, 0);
    wm->Drain();
    EXPECT_EQ(Log().front(), "win1:cmd_key");
}

TEST_F(eWindowManagerTest, TheApplicationRunsCommandsPostedToIt) {
    zRecord* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(eApp::kCommandMessage));
    message->SetCString(z4CC("cmd."), "cmd_posted");
    ASSERT_EQ(zObserverHandler::PostNotification(app->ObserverID(), message, 0), 0);
    EXPECT_TRUE(Log().empty()); // delivered by the pump, not by the post
    wm->Drain();
    EXPECT_EQ(Log(), (std::vector<std::string>{"app:cmd_posted"}));
}
