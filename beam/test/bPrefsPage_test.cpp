// The preferences window's page list: its rows and cursor, the selection,
// and the glass that turns a selected row into the page's command.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "bPrefsPage.h"
#include "eFlow.h"
#include "eGridList_pi.h"
#include "ePhoenix.h"
#include "eView.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using orimapp_test::Log;
using orimapp_test::TestApp;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

class PageListBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gPageListBootEnv = testing::AddGlobalTestEnvironment(new PageListBootEnv);

const char* const kPageCommands[] = {"cmd_a", "cmd_b", "cmd_c", "cmd_b"};

void fill(bPrefsPageDataSource& source) {
    const char* titles[] = {"title_a", "title_b", "title_c", "title_d"};
    for (int i = 0; i < 4; ++i)
        source.AddPage(new bPrefsPage(titles[i], kPageCommands[i]));
}

TEST(bPrefsPageDataSource, RowsCursorAndCellTexts) {
    bPrefsPageDataSource source;
    // Nothing yet: no cursor, no page.
    EXPECT_EQ(source.RowCount(), 0);
    EXPECT_EQ(source.Cursor_Set(0, 0), -1);
    EXPECT_STREQ(source.Cursor_GetString(0, "def"), "<invalid>");
    EXPECT_EQ(source.GetSelectedPage(), nullptr);
    fill(source);
    EXPECT_EQ(source.RowCount(), 4);
    EXPECT_EQ(source.ColCount(), 3);

    struct Case {
        int row, col, result;
        const char* column0;
        const char* column2;
    };
    const Case cases[] = {
        {1, 2, 0, "title_b", "I:1,2"},        {0, 0, 0, "title_a", "I:0,2"},
        {3, 1, 0, "title_d", "I:3,2"},        {4, 0, -1, "<invalid>", "<invalid>"},
        {0, 3, -1, "<invalid>", "<invalid>"}, {-1, 0, -1, "<invalid>", "<invalid>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(source.Cursor_Set(c.row, c.col), c.result) << c.row << "," << c.col;
        int row = -9, col = -9;
        EXPECT_EQ(source.Cursor_Get(row, col), c.result);
        // Without a localised text the key itself is shown.
        EXPECT_STREQ(source.Cursor_GetString(0, "def"), c.column0) << c.row << "," << c.col;
        EXPECT_STREQ(source.Cursor_GetString(2, "def"), c.column2) << c.row << "," << c.col;
    }
    // The cursor walks the cells row by row and stops after the last.
    ASSERT_EQ(source.Cursor_Set(3, 1), 0);
    EXPECT_EQ(source.Cursor_Next(z4CC("lrtd")), 0);
    int row = 0, col = 0;
    source.Cursor_Get(row, col);
    EXPECT_EQ(row * 10 + col, 32);
    EXPECT_EQ(source.Cursor_Next(z4CC("lrtd")), -1);
    EXPECT_EQ(source.Cursor_GetPictureBegin(0, nullptr, nullptr), nullptr);

    EXPECT_EQ(source.PageByIdx(-1), nullptr);
    EXPECT_EQ(source.PageByIdx(4), nullptr);
    EXPECT_STREQ(source.PageByIdx(2)->Command(), "cmd_c");
    source.LockRead();
    source.LockWrite();
    EXPECT_EQ(source.LockCount(), 2);
    source.UnlockWrite();
    source.UnlockRead();
    EXPECT_EQ(source.LockCount(), 0);
}

TEST(bPrefsPageDataSource, OneSelectedRowAndTheDragRow) {
    bPrefsPageDataSource source;
    fill(source);
    struct Step {
        int row;
        bool on;
        int selected;
    };
    const Step steps[] = {{2, true, 2}, {1, true, 1}, {2, false, 1}, {1, false, -1}, {3, true, 3}};
    for (const Step& s : steps) {
        source.Select_Row(s.row, s.on);
        EXPECT_EQ(source.SelectedRow(), s.selected) << s.row << s.on;
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(source.Select_IsRow(r), r == s.selected);
    }
    EXPECT_STREQ(source.GetSelectedPage()->Title(), "title_d");
    source.SelectDrag_Row(1);
    EXPECT_EQ(source.DragRow(), 1);
    source.Select_DeselectAll();
    EXPECT_EQ(source.SelectedRow(), -1);
    EXPECT_EQ(source.DragRow(), -1);
    EXPECT_EQ(source.GetSelectedPage(), nullptr);
}

class bPrefsPageGlassTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        app = std::make_unique<TestApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='300' height='200'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        ePhoenix store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        eView* top = nullptr;
        ASSERT_EQ(
            store.NewGUIFromXML(
                app->Purse(), "<eFlow name='top' direction='h'><eView name='prefs_pagelist'/></eFlow>", &top),
            0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        glass = new bPrefsPageGlass(app->Purse());
        fill(*glass->DataSource());
        window->EmbedGlass(glass);
        wm->Drain();
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
    }
    // The list reports a changed selection as its view would.
    void SelectionChanged() {
        sash->LockWrite();
        sash->ViewFindByName("prefs_pagelist")->SetInt32(eGridList_pi::kSelectionChanged, ++fChanges, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        const std::string prefix = "win" + std::to_string(window->WindowID()) + ":";
        for (const std::string& line : Log())
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    bPrefsPageGlass* glass = nullptr;
    int fChanges = 0;
};

TEST_F(bPrefsPageGlassTest, ASelectedRowSendsItsPageCommandThroughTheWindow) {
    bPrefsPageDataSource* source = glass->DataSource();
    source->Select_Row(2, true);
    SelectionChanged();
    EXPECT_EQ(commands(), std::vector<std::string>{"cmd_c"});
    // No row selected: nothing is sent.
    Log().clear();
    source->Select_DeselectAll();
    SelectionChanged();
    EXPECT_TRUE(commands().empty());
    // Changes of other variables of the list are not selections.
    Log().clear();
    source->Select_Row(0, true);
    sash->LockWrite();
    sash->ViewFindByName("prefs_pagelist")->SetInt32(z4CC("othr"), 5, 1);
    sash->UnlockWrite();
    wm->Drain();
    EXPECT_TRUE(commands().empty());
}

TEST_F(bPrefsPageGlassTest, PageChangedSelectsTheFirstRowOfTheCommand) {
    bPrefsPageDataSource* source = glass->DataSource();
    struct Case {
        const char* command;
        int selected;
    };
    // "cmd_b" is on rows 1 and 3: the first wins; unknown commands change nothing.
    const Case cases[] = {{"cmd_c", 2}, {"cmd_b", 1}, {"cmd_unknown", 1},
                          {nullptr, 1}, {"", 1},      {"cmd_a", 0}};
    for (const Case& c : cases) {
        glass->PageChanged(c.command);
        EXPECT_EQ(source->SelectedRow(), c.selected) << (c.command ? c.command : "(null)");
    }
    EXPECT_TRUE(commands().empty());
}

} // namespace
