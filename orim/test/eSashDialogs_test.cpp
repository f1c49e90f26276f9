// The window's queues of window-modal dialogs and popup windows: one on
// screen at a time, answers routed back to the glass that asked, and the
// close protocol refusing while a dialog that keeps the window open waits.
#include "eCocoa.h"
#include "eDialog.h"
#include "eOSData.h"
#include "ePopupWindow.h"
#include "orimapp_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "appkit/akAlert.h"
#include "appkit/akApplication.h"
#include "appkit/akWindow.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"

#include <QApplication>
#include <QFileDialog>
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zPoint.h"
#include "zRecord.h"

using namespace orimapp_test;

namespace {

class SashDialogsBoot : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gSashDialogsBoot = testing::AddGlobalTestEnvironment(new SashDialogsBoot);

// Alerts that could not open a window of their own fall back to the
// platform alert: the test sees its message and presses the button at gPress.
int gPress = 0;
int shown_alert(const akAlert& alert) {
    Log().push_back("shown:" + alert.MessageText());
    return akAlert::kFirstButtonReturn + gPress;
}

// A window with platform data, which dialogs need to be queued on.
class PlatformWindow : public TestWindow {
public:
    using TestWindow::TestWindow;
    eOSData* OSData() override { return &fOS; }

private:
    eOSData fOS;
};

// A window with a platform window of its own, on which a file panel is a sheet.
class SheetWindow : public TestWindow {
public:
    using TestWindow::TestWindow;
    eOSData* OSData() override {
        fOS.window = &fPlatform;
        return &fOS;
    }
    akWindow& Platform() { return fPlatform; }

private:
    akWindow fPlatform{akRect{100, 100, 400, 300}, akWindow::kTitled | akWindow::kClosable};
    eOSData fOS;
};

class PlatformWindowManager : public TestWindowManager {
public:
    using TestWindowManager::TestWindowManager;
    eWindow* NewWindow(const zRecord&, zRect& rect, const zString& title, int style,
                       eWindow* parent) override {
        eWindow* window =
            sheets ? static_cast<eWindow*>(new SheetWindow(this, zRecord(), rect, title, style, parent))
                   : new PlatformWindow(this, zRecord(), rect, title, style, parent);
        add_window(window);
        return window;
    }
    // The next windows carry platform windows.
    bool sheets = false;
};

// Logs the commands and menu items it is offered.
class CommandGlass : public eGlass {
public:
    bool HandleCommand(const char* command) override {
        Log().push_back(std::string("command:") + (command ? command : ""));
        return false;
    }
    void Menu_RebuildItem(zRecord&, const char*, const char* command) override {
        Log().push_back(std::string("item:") + (command ? command : ""));
    }
};

// Asks for dialogs and logs the answers it gets.
class AskingGlass : public eGlass {
public:
    explicit AskingGlass(const char* name) : fName(name) {}
    void WindowModalAlert_Response(int what, int button, bool box) override {
        Log().push_back(fName + ":alert:" + std::to_string(what) + "," + std::to_string(button) + "," +
                        (box ? "box" : "nobox"));
    }
    void WindowModalRequest_Response(int what, int button, const char* text) override {
        Log().push_back(fName + ":request:" + std::to_string(what) + "," + std::to_string(button) + "," +
                        text);
    }
    void WindowModalCustom_Response(int what, const zRecord& result) override {
        Log().push_back(fName + ":custom:" + std::to_string(what) + "," +
                        std::to_string(result.AsInt32(z4CC("bttn"), -1)));
    }
    void PopupWindowCustom_Response(int what, const zRecord& result) override {
        Log().push_back(fName + ":popup:" + std::to_string(what) + "," + result.AsCString("zoom", "-"));
    }
    void State_CloseRequest() override {
        Log().push_back(fName + ":asked");
        State_CloseResponse(true);
    }

private:
    std::string fName;
};

// A custom dialog's glass in a window of its own: it learns its dialog id
// when the dialog starts and answers with the button it closes its window
// with (the cancel value 2 when the window is told to cancel).
class CustomGlass : public eDialogGlass {
public:
    CustomGlass(ePurse& purse, int reply, bool stopsClose, int* deleted)
        : eDialogGlass(purse, reply), fStops(stopsClose), fDeleted(deleted) {}
    ~CustomGlass() override { ++*fDeleted; }
    // Asked each time its dialog starts.
    bool DialogStopsApplicationClose() override {
        ++starts;
        return fStops;
    }
    bool HandleCommand(const char* command) override {
        if (command && std::string(command) == "cmd_cancel") {
            CloseWith(2);
            return true;
        }
        return false;
    }
    zRecord* BuildResultRecord() override {
        return eDialog::BuildRecord(DialogID(), What(), fButton, nullptr, false);
    }
    // The person's answer: the window closes.
    void CloseWith(int button) {
        fButton = button;
        TriggerCloseWindow();
    }
    int starts = 0;

private:
    bool fStops;
    int* fDeleted;
    int fButton = 0;
};

class eSashDialogsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool initialised = false;
        if (initialised) return;
        initialised = true;
        ASSERT_EQ(eCocoa::Initialize(), 0);
    }
    void SetUp() override {
        Log().clear();
        gPress = 0;
        // No application opens dialog windows here: alerts fall back to the platform alert.
        eDialog::SetWindowManagerForDialogs(nullptr, nullptr);
        ePopupWindow::SetWindowManagerForPopupWindow(nullptr, nullptr);
        akAlert::SetResponderForTesting(shown_alert);
        app.reset(new TestApp);
        // The manager makes itself the one dialogs open their windows with.
        wm.reset(new PlatformWindowManager(app.get(), app->Purse()));
        // Custom dialogs open real framework windows of this manager (no
        // platform window): "custom_window" with "custom_gui" and no other.
        eDialog::SetWindowOpener(
            [this](const char* name, const char* gui, int owner, const zRecord*) -> eWindow* {
                if (std::string(name) != "custom_window" || std::string(gui) != "custom_gui") return nullptr;
                return wm->Open(
                    "<window name='custom_window'><rect left='0' top='0' width='160' height='90'/></window>",
                    owner);
            });
        window = wm->Open("<window name='w'><rect left='0' top='0' width='200' height='100'/></window>");
        ASSERT_NE(window, nullptr);
        // Kept apart: a test may close the window, which deletes it.
        windowID = window->WindowID();
        sash = window->Sash();
        a = new AskingGlass("a");
        b = new AskingGlass("b");
        window->EmbedGlass(a);
        window->EmbedGlass(b);
    }
    void TearDown() override {
        akAlert::SetResponderForTesting(nullptr);
        eDialog::SetWindowOpener(nullptr);
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
    }
    // Delivers everything, including what windows deleted meanwhile post.
    void Settle() {
        while (wm->Drain() > 0) {
        }
    }
    // What the glasses heard, without the windows' own notes (commands seen, deletions).
    static std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        for (const std::string& line : Log())
            if (line.rfind("deleted:", 0) != 0 && line.rfind("win", 0) != 0) heard.push_back(line);
        return heard;
    }
    bool IsOpen(int id) const { return wm->WindowByID(id) != nullptr; }
    // The open dialog window, or 0.
    int DialogWindow(size_t index) const {
        eWindow* w = sash->DialogQueue().at(index).dialog->Window();
        return w ? w->WindowID() : 0;
    }
    // The answer a dialog window posts when it closes.
    void Answer(int id, int what, int button, const char* text, bool box) {
        zObserverHandler::PostNotification(sash->ObserverID(),
                                           eDialog::BuildRecord(id, what, button, text, box), 0);
        wm->Drain();
    }
    void AnswerPopup(int id, int what, const char* zoom) {
        zRecord* r = ePopupWindow::BuildRecord(id, what);
        r->SetCString("zoom", zoom);
        zObserverHandler::PostNotification(sash->ObserverID(), r, 0);
        wm->Drain();
    }
    int DialogID(size_t index) const { return sash->DialogQueue().at(index).dialog->DialogID(); }

    std::unique_ptr<TestApp> app;
    std::unique_ptr<PlatformWindowManager> wm;
    TestWindow* window = nullptr;
    int windowID = 0;
    eSash* sash = nullptr;
    AskingGlass* a = nullptr;
    AskingGlass* b = nullptr;
};

} // namespace

TEST_F(eSashDialogsTest, AnAlertWithoutAWindowAnswersItsRequesterAndTheNextDialogShows) {
    const struct {
        int press;
        const char* alertAnswer;
        const char* requestAnswer;
    } cases[] = {
        {0, "a:alert:7,1,nobox", "b:request:8,1,"},
        {1, "a:alert:7,2,nobox", "b:request:8,2,"},
    };
    for (const auto& c : cases) {
        gPress = c.press;
        Log().clear();
        eDialogOptions alert(7, "first_alert", "", true);
        eDialogOptions request(8, "second_request", "", true);
        alert.button2 = request.button2 = "dialog_cancel";
        ASSERT_EQ(a->WindowModalAlert(alert), 0);
        ASSERT_EQ(b->WindowModalRequest(request), 0);
        // Only the first is on screen; both are queued until its answer is handled.
        EXPECT_EQ(Log(), (std::vector<std::string>{"shown:first_alert"}));
        ASSERT_EQ(sash->DialogQueue().size(), 2u);
        EXPECT_EQ(sash->find_sash_dlg(DialogID(1))->requester, b);

        wm->Drain();
        EXPECT_EQ(Log(), (std::vector<std::string>{"shown:first_alert", c.alertAnswer, "shown:second_request",
                                                   c.requestAnswer}));
        EXPECT_TRUE(sash->DialogQueue().empty());
        EXPECT_FALSE(sash->AnyWindowDialogsActive());
        EXPECT_FALSE(wm->AnyWindowDialogsStopQuit());
    }
    // Nothing is left in the way of the window's close.
    Log().clear();
    wm->AttemptCloseWindow(windowID);
    wm->Drain();
    EXPECT_EQ(Log().at(0), "a:asked");
    EXPECT_EQ(wm->WindowCount(), 0);
}

TEST_F(eSashDialogsTest, AnswersReachTheRequesterThatAskedWithTheirButtonTextAndBox) {
    int deleted = 0;
    // A custom dialog's window holds the queue while the alert and request wait behind it.
    auto* front = new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted);
    ASSERT_EQ(a->WindowModalCustom_Request(1, "custom_window", "custom_gui", front, nullptr), 0);
    eDialogOptions alert(7, "queued_alert", "", true);
    eDialogOptions request(8, "queued_request", "", true);
    ASSERT_EQ(b->WindowModalAlert(alert), 0);
    ASSERT_EQ(a->WindowModalRequest(request), 0);
    ASSERT_EQ(sash->DialogQueue().size(), 3u);
    const int frontWindow = DialogWindow(0);
    ASSERT_NE(frontWindow, 0) << "the custom dialog's window did not open";
    int alertID = DialogID(1), requestID = DialogID(2);
    // Answers as the dialog windows would post them, before either was shown.
    Answer(requestID, 8, eDialog::kButton1, "take two", false);
    Answer(alertID, 7, eDialog::kButton2, nullptr, true);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"a:request:8,1,take two", "b:alert:7,2,box"}));
    EXPECT_EQ(sash->DialogQueue().size(), 1u);
    // The dialog on screen was not started a second time by answers to those waiting behind it.
    EXPECT_EQ(front->starts, 1);
    EXPECT_TRUE(IsOpen(frontWindow));
    // Closing the dialogs cancels the one on screen: its window closes with its glass.
    sash->CloseDialogs();
    EXPECT_FALSE(sash->AnyWindowDialogsActive());
    Settle();
    EXPECT_FALSE(IsOpen(frontWindow));
    EXPECT_EQ(deleted, 1);
}

TEST_F(eSashDialogsTest, CustomDialogsStartInTurnAndAnswerWithTheWholeRecord) {
    int deleted = 0;
    auto* first = new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted);
    auto* second = new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted);
    ASSERT_EQ(a->WindowModalCustom_Request(3, "custom_window", "custom_gui", first, nullptr), 0);
    ASSERT_EQ(b->WindowModalCustom_Request(4, "custom_window", "custom_gui", second, nullptr), 0);
    // Starting gives the glass its dialog id and tag and a window; the second has not started.
    EXPECT_NE(first->DialogID(), 0);
    EXPECT_EQ(first->What(), 3);
    EXPECT_NE(DialogWindow(0), 0);
    EXPECT_EQ(second->DialogID(), 0);
    EXPECT_EQ(DialogWindow(1), 0);
    first->CloseWith(4);
    Settle();
    EXPECT_EQ(deleted, 1); // went with its window
    ASSERT_EQ(sash->DialogQueue().size(), 1u);
    EXPECT_EQ(second->DialogID(), DialogID(0));
    EXPECT_NE(DialogWindow(0), 0);
    second->CloseWith(1);
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"a:custom:3,4", "b:custom:4,1"}));
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(sash->DialogQueue().empty());
}

TEST_F(eSashDialogsTest, ACustomDialogWhoseWindowCannotOpenAnswersNoButtonAndLetsTheNextShow) {
    int deleted = 0;
    const struct {
        const char* windowName;
        const char* guiName;
        bool glass;
    } cases[] = {
        {"no_such_window", "custom_gui", true},
        {"custom_window", "no_such_gui", true},
        {"custom_window", "custom_gui", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.windowName) + "/" + c.guiName);
        Log().clear();
        const int before = deleted;
        CustomGlass* failing =
            c.glass ? new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted) : nullptr;
        ASSERT_EQ(a->WindowModalCustom_Request(5, c.windowName, c.guiName, failing, nullptr), 0);
        auto* next = new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted);
        ASSERT_EQ(b->WindowModalCustom_Request(6, "custom_window", "custom_gui", next, nullptr), 0);
        // Nothing on screen keeps the window from closing meanwhile.
        EXPECT_FALSE(sash->DialogQueue().front().dialog->StopsClose());
        Settle();
        // The requester hears "no button"; the unopened dialog's glass went with it; the next one opened.
        EXPECT_EQ(Heard(), std::vector<std::string>{"a:custom:5,0"});
        EXPECT_EQ(deleted, before + (c.glass ? 1 : 0));
        ASSERT_EQ(sash->DialogQueue().size(), 1u);
        EXPECT_NE(DialogWindow(0), 0);
        next->CloseWith(1);
        Settle();
        EXPECT_EQ(Heard().back(), "b:custom:6,1");
        EXPECT_TRUE(sash->DialogQueue().empty());
    }
    // Nothing is left in the way of the window's close.
    Log().clear();
    wm->AttemptCloseWindow(windowID);
    Settle();
    EXPECT_EQ(Heard().at(0), "a:asked");
    EXPECT_FALSE(IsOpen(windowID));
}

TEST_F(eSashDialogsTest, AnAnswerForNoQueuedDialogChangesNothing) {
    int deleted = 0;
    ASSERT_EQ(a->WindowModalCustom_Request(7, "custom_window", "custom_gui",
                                           new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted),
                                           nullptr),
              0);
    Log().clear();
    Answer(DialogID(0) + 1000, 7, 1, nullptr, false);
    AnswerPopup(DialogID(0), 7, "1.5"); // a dialog id is no popup
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(sash->DialogQueue().size(), 1u);
    sash->CloseDialogs();
    Settle();
    EXPECT_EQ(deleted, 1);
}

TEST_F(eSashDialogsTest, ARequesterThatLeftGetsNoAnswerButTheNextDialogStillShows) {
    eDialogOptions alert(1, "from_a", "", true);
    eDialogOptions other(2, "from_b", "", true);
    ASSERT_EQ(a->WindowModalAlert(alert), 0);
    ASSERT_EQ(b->WindowModalAlert(other), 0);
    ASSERT_EQ(window->Sash()->RemoveGlass(a), a);
    delete a;
    Log().clear();
    wm->Drain();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"shown:from_b", "b:alert:2,1,nobox"}));
    EXPECT_TRUE(sash->DialogQueue().empty());
}

TEST_F(eSashDialogsTest, ClosingTheDialogsReleasesEveryOne) {
    int deleted = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(a->WindowModalCustom_Request(
                      i, "custom_window", "custom_gui",
                      new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted), nullptr),
                  0);
    int first = DialogID(0);
    const int firstWindow = DialogWindow(0);
    ASSERT_NE(firstWindow, 0);
    sash->CloseDialogs();
    EXPECT_FALSE(sash->AnyWindowDialogsActive());
    // The two that never started went with their dialogs.
    EXPECT_EQ(deleted, 2);
    // The cancelled dialog's window closes and answers after it left the queue: nobody hears of it.
    Settle();
    EXPECT_FALSE(IsOpen(firstWindow));
    EXPECT_EQ(deleted, 3);
    Answer(first, 0, 2, nullptr, false);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(eSashDialogsTest, AQueuedDialogThatStopsClosingKeepsTheWindowOpen) {
    int deleted = 0;
    auto* glass = new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted);
    ASSERT_EQ(a->WindowModalCustom_Request(7, "custom_window", "custom_gui", glass, nullptr), 0);
    EXPECT_TRUE(sash->AnyWindowDialogsStopClosing());
    EXPECT_TRUE(wm->AnyWindowDialogsStopQuit());
    Log().clear();
    wm->AttemptCloseWindow(windowID);
    Settle();
    // No glass was asked and the window stays.
    EXPECT_EQ(Heard(), std::vector<std::string>{});
    EXPECT_TRUE(IsOpen(windowID));

    // Answered, the window may close.
    glass->CloseWith(1);
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"a:custom:7,1"}));
    EXPECT_FALSE(wm->AnyWindowDialogsStopQuit());
    Log().clear();
    wm->AttemptCloseWindow(windowID);
    Settle();
    EXPECT_EQ(Heard().at(0), "a:asked");
    EXPECT_FALSE(IsOpen(windowID));
}

TEST_F(eSashDialogsTest, ACustomDialogThatLetsTheWindowCloseDoesNotStopIt) {
    int deleted = 0;
    ASSERT_EQ(a->WindowModalCustom_Request(
                  1, "custom_window", "custom_gui",
                  new CustomGlass(*app->Purse(), sash->ObserverID(), false, &deleted), nullptr),
              0);
    EXPECT_TRUE(sash->AnyWindowDialogsActive());
    EXPECT_FALSE(sash->AnyWindowDialogsStopClosing());
    const int dialogWindow = DialogWindow(0);
    ASSERT_NE(dialogWindow, 0);
    wm->AttemptCloseWindow(windowID);
    Settle();
    EXPECT_FALSE(IsOpen(windowID));
    // The dialog's window goes with the window it belongs to, and its glass with it.
    EXPECT_FALSE(IsOpen(dialogWindow));
    EXPECT_EQ(deleted, 1);
}

TEST_F(eSashDialogsTest, PopupsQueueAndAnswerTheirRequesters) {
    zPoint where(10, 20);
    ASSERT_EQ(a->PopupWindowCustom_Request(5, "pw", "pg", where, new ePopupWindowGlass(*app->Purse(), 0),
                                           nullptr, nullptr),
              0);
    ASSERT_EQ(b->PopupWindowCustom_Request(6, "pw", "pg", where, new ePopupWindowGlass(*app->Purse(), 0),
                                           nullptr, nullptr),
              0);
    EXPECT_TRUE(a->AnyWindowPopupWindowsActive());
    ASSERT_EQ(sash->PopupQueue().size(), 2u);
    int first = sash->PopupQueue()[0].popup->PopupID();
    int second = sash->PopupQueue()[1].popup->PopupID();
    AnswerPopup(second, 6, "2.5");
    AnswerPopup(first, 5, "1.5");
    AnswerPopup(first, 5, "9"); // gone already
    EXPECT_EQ(Log(), (std::vector<std::string>{"b:popup:6,2.5", "a:popup:5,1.5"}));
    EXPECT_FALSE(sash->AnyWindowPopupWindowsActive());

    ASSERT_EQ(a->PopupWindowCustom_Request(7, "pw", "pg", where, new ePopupWindowGlass(*app->Purse(), 0),
                                           nullptr, nullptr),
              0);
    ASSERT_EQ(a->PopupWindowCustom_Request(8, "pw", "pg", where, new ePopupWindowGlass(*app->Purse(), 0),
                                           nullptr, nullptr),
              0);
    sash->ClosePopupWindows();
    EXPECT_FALSE(sash->AnyWindowPopupWindowsActive());
}

TEST_F(eSashDialogsTest, WithoutPlatformDataNothingIsQueued) {
    TestWindowManager plain(app.get(), app->Purse());
    TestWindow* bare =
        plain.Open("<window name='bare'><rect left='0' top='0' width='10' height='10'/></window>");
    auto* glass = new AskingGlass("c");
    bare->EmbedGlass(glass);
    eDialogOptions alert(1, "none", "", true);
    zPoint where(0, 0);
    EXPECT_EQ(glass->WindowModalAlert(alert), -1);
    EXPECT_EQ(glass->WindowModalRequest(alert), -1);
    EXPECT_EQ(glass->PopupWindowCustom_Request(1, "pw", "pg", where, nullptr, nullptr, nullptr), -1);
    EXPECT_FALSE(glass->AnyWindowDialogsActive());
    EXPECT_EQ(glass->FilePanel(), nullptr);
    AskingGlass loose("d");
    EXPECT_EQ(loose.WindowModalAlert(alert), -1);
    EXPECT_EQ(loose.AppModalAlert(alert), 0);
    EXPECT_EQ(loose.FilePanel(), nullptr);
    EXPECT_TRUE(Log().empty());
    plain.prepare_close(bare);
    delete bare;
}

TEST_F(eSashDialogsTest, WhileTheFilePanelIsOpenTheWindowRunsNoCommandAndDimsItsMenus) {
    wm->sheets = true;
    eWindow* sheetWindow =
        wm->Open("<window name='s'><rect left='0' top='0' width='300' height='200'/></window>");
    ASSERT_NE(sheetWindow, nullptr);
    const int sheetID = sheetWindow->WindowID();
    eSash* own = sheetWindow->Sash();
    sheetWindow->EmbedGlass(new CommandGlass);
    static_cast<SheetWindow*>(sheetWindow)->Platform().MakeKeyAndOrderFront();

    // One panel per window, made once.
    eFilePanel* panel = own->FilePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(own->FilePanel(), panel);

    zRecord request;
    eFilePanelRecord::SetWhat(request, z4CC("Save"));
    ASSERT_EQ(panel->SaveFile(request, "show.hvn", "", "/tmp"), 0);
    ASSERT_TRUE(panel->IsPanelOpen()) << "a sheet waits for its answer";
    Log().clear();
    EXPECT_TRUE(own->HandleCommand("cmd_close")) << "taken, and dropped";
    EXPECT_TRUE(own->HandleCommand("cmd_play"));
    zRecord item;
    own->Menu_RebuildItem(item, "menu_File", "cmd_save");
    Settle();
    EXPECT_TRUE(eMenuRecord(item).IsDimmed());
    EXPECT_TRUE(IsOpen(sheetID));
    EXPECT_EQ(Heard(), std::vector<std::string>{}) << "no glass was offered anything";

    // Answered, the window works again.
    QFileDialog* sheet =
        static_cast<SheetWindow*>(sheetWindow)->Platform().Widget()->findChild<QFileDialog*>();
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    for (int i = 0; i < 2000 && panel->IsPanelOpen(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
    ASSERT_FALSE(panel->IsPanelOpen());
    Settle();
    Log().clear();
    EXPECT_FALSE(own->HandleCommand("cmd_play"));
    zRecord again;
    own->Menu_RebuildItem(again, "menu_File", "cmd_save");
    EXPECT_FALSE(eMenuRecord(again).IsDimmed());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"command:cmd_play", "item:cmd_save"}));
    EXPECT_TRUE(own->HandleCommand("cmd_close"));
    Settle();
    EXPECT_FALSE(IsOpen(sheetID));
}

TEST_F(eSashDialogsTest, ACloseRefusedForADialogSoundsTheAlert) {
    int deleted = 0;
    auto* glass = new CustomGlass(*app->Purse(), sash->ObserverID(), true, &deleted);
    ASSERT_EQ(a->WindowModalCustom_Request(7, "custom_window", "custom_gui", glass, nullptr), 0);
    const int before = akApplication::BeepCount();
    wm->AttemptCloseWindow(windowID);
    Settle();
    EXPECT_TRUE(IsOpen(windowID));
    EXPECT_EQ(akApplication::BeepCount(), before + 1);
    // Answered: the window closes without a sound.
    glass->CloseWith(1);
    Settle();
    wm->AttemptCloseWindow(windowID);
    Settle();
    EXPECT_FALSE(IsOpen(windowID));
    EXPECT_EQ(akApplication::BeepCount(), before + 1);
}
