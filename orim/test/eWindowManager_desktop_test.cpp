// The desktop half of the window manager: the main-thread pump, platform
// windows and their events, keys, timers and the release of disposed windows.
#include "eWindowManager_desktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "appkit/akApplication.h"
#include "appkit/akCarbon.h"
#include "appkit/akEvent.h"
#include "appkit/akNotificationCenter.h"
#include "appkit/akView.h"
#include "appkit/akScreen.h"
#include "appkit/akWindow.h"
#include "clFontManager.h"
#include "eApp.h"
#include "eChooseFont.h"
#include "eApp_TrackingState.h"
#include "eCocoa.h"
#include "eCocoaAppDelegate.h"
#include "eEventProtection.h"
#include "eMacUtils.h"
#include "eGlass.h"
#include "eOSMenuBar.h"
#include "eSash.h"
#include "eView.h"
#include "orimNSView.h"
#include "eSashData.h"
#include "eWindowMgrData.h"
#include "eWindow_desktop.h"
#include "foundation/fdRunLoop.h"
#include "orimObjectWrapper.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

class TestApp : public eApp {
public:
    std::vector<std::string> log;
    int Startup() override { return 0; }
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "test"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Halvane"); }
    int OpenDocument(const char* path, bool) override {
        log.push_back(std::string("open ") + path);
        return 0;
    }
    void Startup_OSDoneLoadingDocuments() override { log.push_back("done loading"); }
    bool HandleCommand(const char* command) override {
        log.push_back(std::string("command ") + command);
        return true;
    }
    void ModifierKeysModified(int bits) override { log.push_back("modifiers " + std::to_string(bits)); }
    void Quit_Request() override { log.push_back("quit request"); }
    void OneShot_Fire(int id) override { log.push_back("one-shot " + std::to_string(id)); }
    void NoVisibleWindows() override { log.push_back("no visible windows"); }
};

// Notes the messages it gets, with the thread they came on.
class Listener : public zObserver {
public:
    std::vector<int> values;
    std::vector<bool> onMain;
    std::function<void(int)> onMessage;
    void HandleMessage(unsigned, zRecord* message, zRecord*, zRecord*) override {
        int v = message->AsInt32("v", -1);
        values.push_back(v);
        onMain.push_back(fdRunLoop::Main()->IsCurrent());
        if (onMessage) onMessage(v);
    }
};

zRecord* message(int v) {
    auto* r = new zRecord;
    r->SetInt32("v", v);
    return r;
}

bool run_until(const std::function<bool()>& done, double seconds = 20.0) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) return false;
        fdRunLoop::Main()->RunFor(0.01, true);
    }
    return true;
}

// Lets what is queued on the main loop run (the posts of this test only).
void settle() {
    bool done = false;
    fdRunLoop::Main()->Post([&] { done = true; });
    run_until([&] { return done; });
}

uint32_t gTicks = 1000;

class PumpTest : public testing::Test {
protected:
    void SetUp() override {
        // Launching happens once per application object: a test after one that ran the loop
        // gets an application that has not launched yet, as a program starts with.
        if (akApplication::Shared() && akApplication::Shared()->IsFinishedLaunching()) {
            akApplication::Destroy();
            ASSERT_EQ(eCocoa::Initialize(), 0);
        }
        app = new TestApp;
        manager = static_cast<eWindowManager_cocoa*>(eWindowManager::Factory(app, *app->Purse()));
        app->TrackingState()->SetWindowManager(manager);
        zObserverHandler::SetMainThreadObseverHandler(manager->MainEventLoop_ObserverHandler());
        manager->MainEventLoop_ObserverHandler()->AddObserver(&listener);
        settle();
    }
    void TearDown() override {
        listener.RemoveFromOwner();
        if (!app) return;
        while (manager && manager->WindowCount() > 0)
            manager->CloseWindow(manager->FirstWindowID());
        app->TrackingState()->SetWindowManager(nullptr);
        delete manager;
        delete app;
        akSetTickCountSourceForTesting(nullptr);
    }
    eWindow_cocoa* open_window(int width = 200, int height = 100, const char* flag = nullptr,
                               int parent = 0) {
        zRecord description;
        if (flag) description.SetBool(flag, true);
        auto* rect = new zRecord("rect");
        rect->SetInt32("left", 40);
        rect->SetInt32("top", 60);
        rect->SetInt32("width", width);
        rect->SetInt32("height", height);
        description.AddChild(rect);
        zRecord menuBar;
        return dynamic_cast<eWindow_cocoa*>(manager->NewWindow(description, menuBar, parent));
    }
    TestApp* app = nullptr;
    eWindowManager_cocoa* manager = nullptr;
    Listener listener;
};

} // namespace

TEST_F(PumpTest, LaunchingOpensTheDocumentsThenFinishesLoadingOnce) {
    akApplication* shared = akApplication::Shared();
    ASSERT_NE(shared, nullptr);
    ASSERT_FALSE(shared->IsFinishedLaunching());
    shared->AddFileToOpenAtLaunch("/tmp/one.hvn");
    shared->AddFileToOpenAtLaunch("/tmp/two.hvn");
    fdRunLoop::Main()->Post([&] { manager->QuitEventLoop(); });
    EXPECT_EQ(manager->MessageLoop(), 0);
    std::vector<std::string> expect{"open /tmp/one.hvn", "open /tmp/two.hvn", "done loading"};
    EXPECT_EQ(app->log, expect);
    manager->call_os_done_loading_documents();
    EXPECT_EQ(app->log, expect);
    // The termination question starts the quit protocol and is answered with cancel.
    EXPECT_EQ(manager->AppDelegate()->ApplicationShouldTerminate(), akApplicationDelegate::kTerminateCancel);
    EXPECT_EQ(app->log.back(), "quit request");
}

TEST_F(PumpTest, TenPostsFromAWorkerQueueOneDrainAndArriveInOrderOnTheMainThread) {
    ASSERT_NE(open_window(), nullptr);
    settle();
    int before = manager->DrainBlocksQueued();
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(zObserverHandler::PostNotification(listener.ObserverID(), message(i), 0), 0);
    });
    worker.join();
    EXPECT_EQ(manager->DrainBlocksQueued() - before, 1);
    EXPECT_EQ(manager->KickFlag(), 1);
    ASSERT_TRUE(run_until([&] { return listener.values.size() == 10; }));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(listener.values[size_t(i)], i);
        EXPECT_TRUE(listener.onMain[size_t(i)]);
    }
    EXPECT_EQ(manager->KickFlag(), 0);
    EXPECT_EQ(manager->DrainBlocksQueued() - before, 1);
}

TEST_F(PumpTest, WithoutWindowsEveryPostQueuesADrain) {
    int before = manager->DrainBlocksQueued();
    for (int i = 0; i < 3; ++i)
        zObserverHandler::PostNotification(listener.ObserverID(), message(i), 0);
    EXPECT_EQ(manager->DrainBlocksQueued() - before, 3);
    ASSERT_TRUE(run_until([&] { return listener.values.size() == 3; }));
}

TEST_F(PumpTest, AMainThreadPostIsDeliveredByTheNextDrainNotInsideThePost) {
    ASSERT_NE(open_window(), nullptr);
    settle();
    zObserverHandler::PostNotification(listener.ObserverID(), message(1), 0);
    EXPECT_TRUE(listener.values.empty());
    // A kick on the main thread outside tracking delivers nothing either.
    manager->KickMainMessageLoop(false);
    EXPECT_TRUE(listener.values.empty());
    ASSERT_TRUE(run_until([&] { return listener.values.size() == 1; }));
}

TEST_F(PumpTest, WhileTrackingQueuedMessagesAreDeliveredAtOnceEvenInsideNestedHandling) {
    eTrackingState* tracking = app->TrackingState();
    tracking->Start();
    std::vector<std::string> order;
    listener.onMessage = [&](int v) {
        order.push_back("got " + std::to_string(v));
        if (v == 1) {
            // Inside the delivery of 1: the tracking loop delivers 2 now.
            zObserverHandler::PostNotification(listener.ObserverID(), message(2), 0);
            order.push_back("posted 2");
            tracking->RunTrackingMessageLoop();
            order.push_back("back in 1");
        }
    };
    zObserverHandler::PostNotification(listener.ObserverID(), message(1), 0);
    // Never inside the post itself, which holds the observer lookup.
    EXPECT_TRUE(listener.values.empty());
    tracking->RunTrackingMessageLoop();
    tracking->Stop();
    std::vector<std::string> expect{"got 1", "posted 2", "got 2", "back in 1"};
    EXPECT_EQ(order, expect);
    EXPECT_FALSE(tracking->IsTracking());
}

TEST_F(PumpTest, AHandlerMayRemoveObserversWhileTheTrackingLoopDelivers) {
    eTrackingState* tracking = app->TrackingState();
    Listener other;
    manager->MainEventLoop_ObserverHandler()->AddObserver(&other);
    listener.onMessage = [&](int) { other.RemoveFromOwner(); };
    tracking->Start();
    zObserverHandler::PostNotification(listener.ObserverID(), message(5), 0);
    tracking->RunTrackingMessageLoop();
    tracking->Stop();
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(zObserverHandler::PostNotification(other.ObserverID(), message(6), 0), -1);
}

TEST_F(PumpTest, ADrainInsideAProtectedStretchDeliversNothingUntilTheNextKick) {
    ASSERT_NE(open_window(), nullptr);
    settle();
    eEventProtection::Enter(); // as while a window is being closed
    zObserverHandler::PostNotification(listener.ObserverID(), message(1), 0);
    settle(); // the drain block ran, not outermost: nothing delivered
    EXPECT_TRUE(listener.values.empty());
    EXPECT_EQ(manager->KickFlag(), 0);
    eEventProtection::Exit();
    // The next post queues a block again and both arrive.
    zObserverHandler::PostNotification(listener.ObserverID(), message(2), 0);
    ASSERT_TRUE(run_until([&] { return listener.values.size() == 2; }));
    EXPECT_EQ(listener.values[0], 1);
    EXPECT_EQ(listener.values[1], 2);
}

TEST_F(PumpTest, TheCustomEventWakesTheLoopWithItsKind) {
    ASSERT_NE(open_window(), nullptr);
    settle();
    // Queued while a drain block is pending would not queue another: force the flag up.
    eEventProtection::Enter();
    zObserverHandler::PostNotification(listener.ObserverID(), message(3), 0);
    settle();
    eEventProtection::Exit();
    ASSERT_TRUE(listener.values.empty());
    // The custom event with the drain kind delivers what waits.
    akNotificationCenter::Default().Post("OrimCustomEvent", nullptr,
                                         {{"UserData", std::make_shared<orimObjectWrapper>(nullptr, 11)}});
    EXPECT_TRUE(listener.values.empty()); // on the main queue, not inside the post
    ASSERT_TRUE(run_until([&] { return listener.values.size() == 1; }));
    // A notification without the wrapper is ignored.
    akNotificationCenter::Default().Post("OrimCustomEvent", nullptr, {});
    settle();
}

TEST_F(PumpTest, DisposedWindowsAreReleasedAtTheFirstDrainAfterFiveSecondsOrWhenTheManagerGoes) {
    akSetTickCountSourceForTesting([] { return gTicks; });
    gTicks = 1000;
    static int released = 0;
    released = 0;
    struct Counted : akWindow {
        Counted() : akWindow(akRect{0, 0, 10, 10}, akWindow::kTitled) {}
        ~Counted() override { ++released; }
    };
    manager->Mac_AddWindowToRelease(new Counted);
    manager->Mac_AddWindowToRelease(new Counted);
    EXPECT_EQ(manager->ReleaseListCount(), 2);
    gTicks = 1300; // exactly five seconds: not yet
    manager->spin_observe(false);
    EXPECT_EQ(released, 0);
    gTicks = 1301;
    manager->spin_observe(false);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(manager->ReleaseListCount(), 0);

    manager->Mac_AddWindowToRelease(new Counted);
    delete manager;
    manager = nullptr;
    EXPECT_EQ(released, 3);
    // For TearDown.
    manager = static_cast<eWindowManager_cocoa*>(eWindowManager::Factory(app, *app->Purse()));
    app->TrackingState()->SetWindowManager(manager);
    manager->MainEventLoop_ObserverHandler()->AddObserver(&listener);
}

TEST_F(PumpTest, TheCloseButtonStartsACloseSessionAndTheWindowStays) {
    eWindow_cocoa* window = open_window();
    ASSERT_NE(window, nullptr);
    window->Show(true);
    akWindow* native = window->NativeWindow();
    ASSERT_TRUE(native->IsVisible());
    EXPECT_EQ(manager->CloseSessionCount(), 0);
    native->Widget()->close();
    EXPECT_TRUE(native->IsVisible());
    EXPECT_EQ(manager->CloseSessionCount(), 1);
    EXPECT_TRUE(manager->IsWindowOpen(window->WindowID()));
}

TEST_F(PumpTest, FunctionAndOptionDigitKeysLookUpTheFrameworkKeys) {
    eWindow_cocoa* window = open_window();
    ASSERT_NE(window, nullptr);
    zRecord keymap;
    keymap.SetCString("name", "test_map");
    struct Entry {
        const char* command;
        const char* hotkey;
    } entries[] = {{"cmd_f5", "-F5"}, {"cmd_one", "o-1"}, {"cmd_x", "a-x"}};
    for (const Entry& e : entries) {
        auto* child = new zRecord;
        child->SetCString(z4CC("cmd."), e.command);
        child->SetCString("mac", e.hotkey);
        keymap.AddChild(child);
    }
    window->Keymap_Set(keymap);

    struct Case {
        unsigned short keyCode;
        const char* characters;
        const char* ignoring;
        unsigned flags;
        int result;
        const char* command;
    } cases[] = {
        {akKeyF5, "", "", akModifierFunction, 0, "command cmd_f5"},
        {18, "\xC2\xA1", "1", akModifierOption, 0, "command cmd_one"}, // option-1 types ¡
        {18, "1", "1", akModifierOption, 0, "command cmd_one"},
        {7, "\x18", "x", akModifierCommand, 0, "command cmd_x"},
        {7, "x", "x", 0, -1, nullptr},
        {akKeyF6, "", "", akModifierFunction, -1, nullptr},
    };
    for (const Case& c : cases) {
        app->log.clear();
        akEvent e;
        e.type = akEvent::kKeyDown;
        e.keyCode = c.keyCode;
        e.characters = c.characters;
        e.charactersIgnoringModifiers = c.ignoring;
        e.modifierFlags = c.flags;
        EXPECT_EQ(eWindowManager_cocoa::doWindowTextInput(e, manager, window), c.result) << c.keyCode;
        if (!c.command) continue;
        // The command runs in the window, through the sash-table observer, on the main thread.
        ASSERT_TRUE(run_until([&] { return !app->log.empty(); })) << c.keyCode;
        EXPECT_EQ(app->log[0], c.command);
    }
    EXPECT_EQ(eWindowManager_cocoa::doWindowTextInput(akEvent{}, manager, nullptr), -1);

    // A modifier change is reported in the framework's bits (command 4, shift 2).
    app->log.clear();
    EXPECT_EQ(manager->doRawKeyModifiersChanged(akModifierCommand | akModifierShift), 0);
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0], "modifiers 6");
}

TEST_F(PumpTest, WindowTickersOneShotsAndApplicationOneShotsFireOnTheMainRunLoop) {
    eWindow_cocoa* window = open_window();
    ASSERT_NE(window, nullptr);
    int id = window->WindowID();
    manager->StartTickerForWindow(id, 5);
    manager->StartOneShotForWindow(id, 5);
    EXPECT_TRUE(window->HasTicker());
    EXPECT_TRUE(window->HasOneShot());
    manager->StopTickerForWindow(id);
    manager->StopOneShotForWindow(id);
    EXPECT_FALSE(window->HasTicker());
    EXPECT_FALSE(window->HasOneShot());
    // Ids that name no window do nothing.
    manager->StartTickerForWindow(id + 100, 5);
    manager->StopTickerForWindow(0);

    static int ticks = 0;
    static int shots = 0;
    ticks = shots = 0;
    window->Mac_StartTicker([](eWindow*) { ++ticks; }, 5);
    window->Mac_StartOneShot([](eWindow*) { ++shots; }, 5);
    ASSERT_TRUE(run_until([&] { return ticks >= 3 && shots == 1; }));
    window->Mac_StopTicker();
    int after = ticks;
    settle();
    EXPECT_EQ(ticks, after);
    EXPECT_EQ(shots, 1);

    // A second application one-shot does not cancel the first.
    // Far enough apart that a busy machine does not make both due in one turn
    // of the loop (the loop then fires them in the order they were started).
    manager->StartOneShotForApp(7, 400000);
    manager->StartOneShotForApp(8, 100000);
    EXPECT_EQ(manager->PendingAppOneShots(), 2);
    ASSERT_TRUE(run_until([&] { return manager->PendingAppOneShots() == 0; }));
    std::vector<std::string> shotsSeen;
    for (const std::string& s : app->log)
        if (s.rfind("one-shot", 0) == 0) shotsSeen.push_back(s);
    std::vector<std::string> expect{"one-shot 8", "one-shot 7"};
    EXPECT_EQ(shotsSeen, expect);
}

TEST_F(PumpTest, PlatformWindowsFollowTheFrameworkRectangles) {
    eWindow_cocoa* narrow = open_window(0, 100);
    ASSERT_NE(narrow, nullptr);
    // A content rectangle of width 0 gives a window two wide.
    EXPECT_EQ(narrow->CreationRect().right + 1 - narrow->CreationRect().left, 2);
    EXPECT_EQ(narrow->NativeWindow()->ContentView()->Frame().width, 2);

    eWindow_cocoa* window = open_window(200, 100);
    ASSERT_NE(window, nullptr);
    window->SetWindowMinMax(zRect(150, 80, 400, 300));
    struct Case {
        int width, height, wantWidth, wantHeight;
    } cases[] = {{100, 50, 150, 80}, {500, 400, 400, 300}, {250, 120, 250, 120}};
    for (const Case& c : cases) {
        window->ResizeWindow(zRect(40, 60, 40 + c.width - 1, 60 + c.height - 1));
        akView* content = window->NativeWindow()->ContentView();
        EXPECT_EQ(content->Frame().width, c.wantWidth) << c.width;
        EXPECT_EQ(content->Frame().height, c.wantHeight) << c.height;
    }
    // The platform's resize reaches the window as the framework's size (one more than the content).
    settle();
    EXPECT_EQ(window->ContentRect().right + 1 - window->ContentRect().left, 251);

    zRect screen;
    EXPECT_EQ(manager->GetScreenRectForWindow(screen, window->WindowID()), 0);
    EXPECT_GT(screen.right, screen.left);
    EXPECT_EQ(manager->GetScreenRectForWindow(screen, 999), -1);
    EXPECT_EQ(window->ConvertToScreen(nullptr, zRect()), -1);

    // Minimising every window tells the application that none is visible.
    window->Show(true);
    narrow->Show(true);
    app->log.clear();
    EXPECT_TRUE(window->HandleCommand("cmd_window_minimize"));
    EXPECT_TRUE(window->NativeWindow()->IsMiniaturized());
    EXPECT_TRUE(app->log.empty());
    narrow->NativeWindow()->Miniaturize();
    ASSERT_EQ(app->log.size(), 1u);
    EXPECT_EQ(app->log[0], "no visible windows");
    EXPECT_TRUE(window->HandleCommand("cmd_window_minimize"));
    EXPECT_FALSE(window->NativeWindow()->IsMiniaturized());

    // Hiding orders the window out; closing hands the platform window to the release list.
    EXPECT_EQ(window->Show(false), 0);
    EXPECT_FALSE(window->NativeWindow()->IsVisible());
    int releasing = manager->ReleaseListCount();
    EXPECT_EQ(manager->CloseWindow(window->WindowID()), 0);
    EXPECT_EQ(manager->ReleaseListCount(), releasing + 1);
}

TEST_F(PumpTest, ASheetIsWindowModalOnItsParentUntilItIsHidden) {
    eWindow_cocoa* parent = open_window(300, 200);
    ASSERT_NE(parent, nullptr);
    parent->Show(true);
    eWindow_cocoa* sheet = open_window(200, 100, "modal_to_window", parent->WindowID());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->IsSheet());
    EXPECT_EQ(sheet->Show(true), 0);
    EXPECT_EQ(sheet->NativeWindow()->SheetParent(), parent->NativeWindow());
    EXPECT_TRUE(sheet->NativeWindow()->IsVisible());
    EXPECT_EQ(sheet->NativeWindow()->Widget()->windowModality(), Qt::WindowModal);
    // Minimising is not a sheet's: the command goes on (to the sash; there is none).
    EXPECT_FALSE(sheet->HandleCommand("cmd_window_minimize"));
    EXPECT_FALSE(sheet->NativeWindow()->IsMiniaturized());
    // Hiding ends the sheet; the window is a window of its own again.
    EXPECT_EQ(sheet->Show(false), 0);
    EXPECT_EQ(sheet->NativeWindow()->SheetParent(), nullptr);
    EXPECT_FALSE(sheet->NativeWindow()->IsVisible());
    EXPECT_EQ(sheet->NativeWindow()->Widget()->parentWidget(), nullptr);
    // A window without the flag shows as a window.
    eWindow_cocoa* plain = open_window(100, 100, nullptr, parent->WindowID());
    EXPECT_FALSE(plain->IsSheet());
}

TEST_F(PumpTest, AClickInAnotherWindowClosesPopupsOutsideTheirSafeRegions) {
    eWindow_cocoa* main = open_window(400, 300);
    eWindow_cocoa* popup = open_window(80, 60, "popup_window");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetWindowStyle() & eWindow_cocoa::kStylePopupWindow);
    // The close request goes through the popup's sash, which has no glass to refuse it.
    auto* sash = new eSash(app->Purse(), manager->SashData(), manager->SashData()->AddSash());
    manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
    popup->InstallSash(sash);
    int popupID = popup->WindowID();
    main->Show(true);
    popup->Show(true);
    settle();
    QWidget* content = main->NativeWindow()->ContentView()->Widget();
    ASSERT_NE(content, nullptr);
    // Presses at a point of the screen (top-left coordinates of the first screen).
    auto press = [&](QWidget* target, int x, int y, Qt::MouseButton button) {
        QPointF global(x, y);
        QPointF local = target->mapFromGlobal(global);
        QMouseEvent event(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    };
    zRect safe(500, 500, 600, 600);
    popup->SetSafeClickRegion(safe);
    // Inside the safe region: the popup stays.
    press(content, 550, 550, Qt::LeftButton);
    settle();
    EXPECT_EQ(manager->WindowByID(popupID), popup);
    // A press in the popup itself closes nothing.
    press(popup->NativeWindow()->ContentView()->Widget(), 10, 10, Qt::LeftButton);
    settle();
    EXPECT_EQ(manager->WindowByID(popupID), popup);
    // Elsewhere, with either button: the popup closes, the window stays.
    press(content, 20, 700, Qt::RightButton);
    EXPECT_TRUE(run_until([&] { return manager->WindowByID(popupID) == nullptr; }));
    EXPECT_EQ(manager->WindowByID(main->WindowID()), main);
}

namespace {

// Dims the preferences item while told to.
class PrefsGlass : public eGlass {
public:
    void Menu_RebuildItem(zRecord& item, const char*, const char* command) override {
        if (command && std::string(command) == "cmd_orim_preferences") item.SetBool("dimmed", dim);
    }
    bool dim = false;
};

} // namespace

TEST_F(PumpTest, RebuildingMenusAsksThePreferencesItemAndActivationShowsTheWindowsMenuBar) {
    eWindow_cocoa* window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    window->Menu_Create();
    auto* sash = new eSash(app->Purse(), manager->SashData(), manager->SashData()->AddSash());
    manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
    window->InstallSash(sash);
    auto* glass = new PrefsGlass;
    window->EmbedGlass(glass);
    window->Menu_Rebuild(0);
    EXPECT_TRUE(window->PreferencesItemEnabled());
    glass->dim = true;
    window->Menu_Rebuild(0);
    EXPECT_FALSE(window->PreferencesItemEnabled());
    ASSERT_NE(window->MenuBar(), nullptr);
    int installs = window->MenuBar()->InstallCount();
    window->Activate(false);
    EXPECT_EQ(window->MenuBar()->InstallCount(), installs);
    window->Activate(true);
    EXPECT_EQ(window->MenuBar()->InstallCount(), installs + 1);
    EXPECT_TRUE(window->IsActive());
}

TEST_F(PumpTest, TheContentViewAsksTheWindowForTheTooltipUnderThePoint) {
    eWindow_cocoa* window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    auto* sash = new eSash(app->Purse(), manager->SashData(), manager->SashData()->AddSash());
    auto* top = new eView(app->Purse());
    top->SetCString(z4CC("ttip"), "tip_no_text");
    sash->CreateHierarchy(top);
    manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
    window->InstallSash(sash);
    window->Show(true);
    settle();
    auto* content = dynamic_cast<orimNSView*>(window->NativeWindow()->ContentView());
    ASSERT_NE(content, nullptr);
    // The key has no localised text: the key itself.
    EXPECT_EQ(content->ToolTipForPoint(akPoint{20, 20}), "tip_no_text");
    // The toolkit's tooltip question reaches it and shows the text.
    QWidget* widget = content->Widget();
    QHelpEvent help(QEvent::ToolTip, QPoint(20, 20), widget->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(widget, &help);
    EXPECT_TRUE(help.isAccepted());
    EXPECT_EQ(QToolTip::text().toStdString(), "tip_no_text");
    QToolTip::hideText();
    // Outside every view: nothing.
    EXPECT_EQ(content->ToolTipForPoint(akPoint{2000, 2000}), "");
}

TEST_F(PumpTest, TheFontPanelFollowsTheActiveWindowAndClosesWithIt) {
    eChooseFont::Startup();
    eWindow_cocoa* window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    window->Show(true);
    settle();
    zRecord request;
    request.SetCString(z4CC("FFam"), "DejaVu Sans");
    request.SetInt32(z4CC("FSiz"), 14);
    clFontManager fonts;
    EXPECT_EQ(eChooseFont::AskUser(fonts, window, request, listener.ObserverID()), -1);
    ASSERT_TRUE(eChooseFont::IsFontPanelVisible());
    // Away from the window the panel goes; back at it, it comes back.
    window->Activate(false);
    EXPECT_FALSE(eChooseFont::IsFontPanelVisible());
    window->Activate(true);
    EXPECT_TRUE(eChooseFont::IsFontPanelVisible());
    // The window closes: the panel with it.
    manager->CloseWindow(window->WindowID());
    settle();
    EXPECT_FALSE(eChooseFont::IsFontPanelVisible());
    eChooseFont::Shutdown();
}

TEST_F(PumpTest, APopupWindowHasThePopupLookAndOthersDoNot) {
    eWindow_cocoa* main = open_window(300, 200);
    eWindow_cocoa* popup = open_window(80, 60, "popup_window");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->NativeWindow()->IsPopupLook());
    EXPECT_FALSE(main->NativeWindow()->IsPopupLook());
    // Kept out of the desktop's window lists, without a frame, and with no menu bar of its own.
    const Qt::WindowFlags flags = popup->NativeWindow()->Widget()->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_EQ(main->NativeWindow()->Widget()->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_EQ(popup->MenuBar(), nullptr);
    popup->Show(true);
    settle();
    EXPECT_TRUE(popup->NativeWindow()->IsVisible());
    EXPECT_DOUBLE_EQ(popup->NativeWindow()->Widget()->windowOpacity(), 1.0);
}

TEST_F(PumpTest, TheManagersDataReachesAPlatformWindowWithoutProperties) {
    akWindow bare(akRect{0, 0, 50, 40}, akWindow::kTitled);
    ASSERT_EQ(bare.WindowProperties(), nullptr);
    eWindowMgrData data;
    eWindow_cocoa::SetWindowMgrData(&bare, &data);
    EXPECT_EQ(eWindow_cocoa::WindowMgrData(&bare), &data);
    EXPECT_EQ(eWindow_cocoa::ObserverID(&bare), 0);
    // A framework window keeps its own properties and gets the data there.
    eWindow_cocoa* window = open_window(100, 80);
    ASSERT_NE(window, nullptr);
    eWindowMgrData* managers = eWindow_cocoa::WindowMgrData(window->NativeWindow());
    eWindowMgrData other;
    eWindow_cocoa::SetWindowMgrData(window->NativeWindow(), &other);
    EXPECT_EQ(window->NativeWindow()->WindowProperties(), window->Properties());
    EXPECT_EQ(window->Properties()->mgrData, &other);
    // The manager's own record back, which it frees with the window.
    eWindow_cocoa::SetWindowMgrData(window->NativeWindow(), managers);
}

TEST_F(PumpTest, TheContentTakesTheKeysUnlessTheWindowShowsADefaultButton) {
    eWindow_cocoa* window = open_window(300, 200);
    ASSERT_NE(window, nullptr);
    auto* sash = new eSash(app->Purse(), manager->SashData(), manager->SashData()->AddSash());
    auto* top = new eView(app->Purse());
    auto* ok = new eView(app->Purse());
    top->AddChild(ok);
    sash->CreateHierarchy(top);
    manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
    window->InstallSash(sash);
    window->Show(true);
    settle();
    akView* content = window->NativeWindow()->ContentView();
    EXPECT_TRUE(content->AcceptsFirstResponder());
    sash->LockWrite();
    ok->SetBool(z4CC("dBtn"), true);
    sash->UnlockWrite();
    EXPECT_FALSE(content->AcceptsFirstResponder());
    // A hidden default button does not count.
    sash->LockWrite();
    ok->SetVisibility(false);
    sash->UnlockWrite();
    EXPECT_TRUE(content->AcceptsFirstResponder());
}
