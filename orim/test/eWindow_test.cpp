// The window base: scripting properties, key maps, menu rebuilding, commands.
#include "eWindow.h"

#include "eKeyBoard.h"
#include "orimapp_test_support.h"
#include "zBoot.h"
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

class eWindowTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        app.reset(new TestApp);
        wm.reset(new TestWindowManager(app.get(), app->Purse()));
    }
    void TearDown() override {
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
    // A window with a sash, built over a menu bar.
    TestWindow* Open(const char* description, const char* menuBar) {
        TestWindow* w = static_cast<TestWindow*>(wm->NewWindow(Parse(description), Parse(menuBar), 0));
        eSash* sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        w->InstallSash(sash);
        return w;
    }
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
};

const char* const kBar = "<bar name='bar'>"
                         "<menu name='file' menu_id='11'><item name='open' command='cmd_open'/></menu>"
                         "<menu name='edit' menu_id='12'><item name='undo' command='cmd_undo'/>"
                         "<item name='redo' command='cmd_redo'/></menu></bar>";

} // namespace

TEST_F(eWindowTest, ScriptingReadsAndSetsSizeAndTitle) {
    TestWindow* w =
        Open("<window title='Mixer'><rect left='10' top='5' width='300' height='200'/></window>", kBar);
    zString out;
    EXPECT_EQ(w->Riroz_Get(&out, "width"), 0);
    EXPECT_STREQ(out, "300");
    EXPECT_EQ(w->Riroz_Get(&out, "height"), 0);
    EXPECT_STREQ(out, "200");
    EXPECT_EQ(w->Riroz_Get(&out, "title"), 0);
    EXPECT_STREQ(out, "Mixer");
    EXPECT_EQ(w->Riroz_Get(&out, "colour"), -1);

    EXPECT_EQ(w->Riroz_Set(&out, "width", "640"), 0);
    EXPECT_EQ(w->ContentRect(), zRect(10, 5, 649, 204));
    // A size no window can have is refused and the window stays as it is.
    for (const char* bad : {"0", "-20", "99999999999", "2147483647", "12px", "", "wide"}) {
        EXPECT_EQ(w->Riroz_Set(&out, "width", bad), -1) << bad;
        EXPECT_EQ(w->Riroz_Set(&out, "height", bad), -1) << bad;
        EXPECT_EQ(w->ContentRect(), zRect(10, 5, 649, 204)) << bad;
    }
    EXPECT_EQ(w->Riroz_Set(&out, "title", "Audio"), 0);
    EXPECT_STREQ(out, "Mixer");
    EXPECT_EQ(w->Riroz_Set(&out, "depth", "3"), -1);
}

TEST_F(eWindowTest, ScriptedExecuteRunsTheCommandAndAnswersMinusOne) {
    TestWindow* w = Open("<window/>", kBar);
    w->handled = "cmd_x";
    zString out;
    EXPECT_EQ(w->Riroz_Set(&out, "execute", "<do command='cmd_x'/>"), -1);
    EXPECT_EQ(Log().back(), "win1:cmd_x");
    // "cmd_close" starts closing the window.
    EXPECT_EQ(w->Riroz_Set(&out, "execute", "cmd_close"), -1);
    for (int i = 0; i < 5 && wm->WindowCount(); ++i)
        wm->Drain();
    EXPECT_EQ(wm->WindowCount(), 0);
}

TEST_F(eWindowTest, KeysThatNoMenuTakesAreFoundByKeyAndModifiers) {
    TestWindow* w = Open("<window/>", kBar);
    w->Keymap_Set(Parse("<keymap name='keys'>"
                        "<key mac='a-Q' command='cmd_upper'/>"
                        "<key mac='c-o' command='cmd_open'/>"
                        "<key mac='' command='cmd_none'/>"
                        "</keymap>"));
    ASSERT_NE(w->NonMenuHotKeys(), nullptr);
    EXPECT_EQ(w->NonMenuHotKeys()->ChildCount(), 1); // cmd_open belongs to a menu
    zString command;
    EXPECT_EQ(w->Keymap_NonMenuCommandForKey("q", eKeyBoard::kCommand, command), 0);
    EXPECT_STREQ(command, "cmd_upper");
    EXPECT_EQ(w->Keymap_NonMenuCommandForKey("Q", eKeyBoard::kCommand, command), -1);
    EXPECT_EQ(w->Keymap_NonMenuCommandForKey("q", eKeyBoard::kCommand | eKeyBoard::kShift, command), -1);
    EXPECT_EQ(w->Keymap_NonMenuCommandForKey("o", eKeyBoard::kControl, command), -1);
    zRecord copy;
    EXPECT_EQ(w->Keymap_Get(copy), 0);
    EXPECT_STREQ(copy.AsCString("name", ""), "keys");
}

TEST_F(eWindowTest, MenuRebuildOffersEveryRecordOfTheChosenMenus) {
    TestWindow* w = Open("<window/>", kBar);
    Log().clear();
    w->Menu_Rebuild(12);
    EXPECT_EQ(Log(), (std::vector<std::string>{"rebuild:edit", "rebuild:undo", "rebuild:redo"}));
    Log().clear();
    w->Menu_Rebuild(0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"rebuild:file", "rebuild:open", "rebuild:edit", "rebuild:undo",
                                               "rebuild:redo"}));
    zRecord bar;
    EXPECT_EQ(w->MenuBar_Get(bar), 0);
    EXPECT_EQ(bar.ChildCount(), 2);
    EXPECT_TRUE(w->MenuBar_Exists());
}

TEST_F(eWindowTest, APopupWindowHasNoMenuBar) {
    TestWindow* w = Open("<window popup_window='1'/>", kBar);
    EXPECT_EQ(w->GetWindowStyle(), 0x1000);
    EXPECT_EQ(w->MenuBar(), nullptr);
}
