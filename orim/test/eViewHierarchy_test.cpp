// A window's view hierarchy from a GUI description file: built through the
// store, owned by a sash, attached to a window and laid out by flows, a
// splitter and a table when the window is resized.
#include "orimviews_test_support.h"

#include "eSash.h"
#include "eSashData.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orimviews_test;

namespace {

testing::Environment* const kBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

class eViewHierarchyTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterStandardViews(store);
        ASSERT_EQ(0, store.Load((std::string(HALVANE_TEST_DATA) + "/orimviews/window.xml").c_str(), nullptr));
        eView* top = nullptr;
        ASSERT_EQ(0, store.NewGUI(nullptr, "/app/gui/*[@name='main_window']", &top));
        sash = std::make_unique<eSash>(nullptr, &sashData, sashData.AddSash());
        sash->CreateHierarchy(top);
        sash->AttachToWindow(&window);
    }

    std::string FrameOf(const char* name) {
        eView* view = sash->ViewFindByName(name);
        EXPECT_NE(nullptr, view) << name;
        return view ? Str(view->Frame()) : "<missing>";
    }

    ePhoenix store;
    eSashData sashData;
    TestWindow window;
    std::unique_ptr<eSash> sash;
};

TEST_F(eViewHierarchyTest, AttachingReportsTheWindowLimits) {
    // Widest child 160 (splitter: 150 + 6 + table 4) and 32 + 4 + 134 + 4 + 20
    // high, plus the border of 8 all round.
    zRect limits;
    ASSERT_EQ(0, sashData.GetMinMax(sash->SashID(), &limits));
    EXPECT_EQ(Str(zRect(176, 210, eView::kUnlimited, eView::kUnlimited)), Str(limits));
    EXPECT_EQ(Str(limits), Str(sash->RootView()->AsRect(eView::kMinMax, zRect())));
    // The area cut for release builds is not there.
    EXPECT_EQ(nullptr, sash->ViewFindByName("debug_panel"));
}

TEST_F(eViewHierarchyTest, ResizingLaysOutEveryContainer) {
    sash->Resize(800, 600);
    const struct {
        const char* name;
        const char* frame;
    } expected[] = {
        {"main_window", "0,0,799,599"},
        // The vertical flow: fixed toolbar and status bar, the body takes the rest.
        {"toolbar", "8,8,791,39"},
        {"body", "8,44,791,567"},
        {"status", "8,572,791,591"},
        {"go_live", "8,8,71,39"},
        {"spacer", "74,8,725,39"},
        {"record", "728,8,791,39"},
        // The splitter's bar at a quarter of 784.
        {"sources", "8,44,203,567"},
        {"divider", "204,44,209,567"},
        {"monitors", "210,44,791,567"},
        // The table: the weighted second row takes the free height.
        {"preview", "210,44,498,133"},
        {"program", "503,44,791,133"},
        {"controls", "210,138,498,567"},
        {"outputs", "503,138,791,567"},
        {"status_text", "8,572,711,591"},
        {"clock", "712,572,791,591"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.frame, FrameOf(e.name)) << e.name;

    // Smaller than the hierarchy allows: held at its minimum.
    sash->Resize(100, 100);
    EXPECT_EQ("0,0,175,209", FrameOf("main_window"));
    EXPECT_EQ("8,8,167,39", FrameOf("toolbar"));
}

TEST_F(eViewHierarchyTest, ViewsReachTheWindowThroughTheRoot) {
    eView* program = sash->ViewFindByName("program");
    ASSERT_NE(nullptr, program);
    window.data.windowID = 9;
    eOSData data;
    EXPECT_EQ(0, program->GetOSData_Root(data));
    EXPECT_EQ(9, data.windowID);
    const int before = window.writeLocks;
    zString old;
    EXPECT_EQ(0, program->Riroz_Set(&old, "title", "Program"));
    EXPECT_EQ(before + 1, window.writeLocks);
    EXPECT_EQ(0, window.depth);
}

} // namespace
