// Drag records, the sink helper that builds them from the system's dragging
// information, the dragging calls into a view's sink, native views kept in
// step with their framework views, and the platform handles of a view tree.
#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appkit/akDragging.h"
#include "appkit/akEvent.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "appkit/akMenu.h"
#include "clFontManager.h"
#include "eCocoa.h"
#include "eCommon_cocoa_view.h"
#include "eDragRecord.h"
#include "eDragSinkHelper_desktop.h"
#include "eKeyBoard.h"
#include "eOSData.h"
#include "eOSData_Provider.h"
#include "ePurse.h"
#include "eRootView.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grContext.h"
#include "orimCocoaView.h"
#include "orimdrag_test_support.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

using namespace orimdrag_test;

namespace {

class DragBootEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gDragBoot = testing::AddGlobalTestEnvironment(new DragBootEnvironment);

bool run_until(const std::function<bool()>& done, double seconds = 20.0) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) return false;
        fdRunLoop::Main()->RunFor(0.01, true);
    }
    return true;
}

zRecord parse(const char* xml) {
    zRecord r;
    EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &r, xml), 0) << xml;
    return r;
}

akDraggingInfo::Item file_item(const char* path) {
    akDraggingInfo::Item item;
    item.types.push_back(akPasteboardTypeFileURL);
    item.path = path;
    return item;
}

akDraggingInfo::Item record_item(const std::string& data) {
    akDraggingInfo::Item item;
    item.types.push_back(akPasteboardTypeRecord);
    item.data = data;
    return item;
}

const char kClip[] =
    "<clip name=\"Interview\" in=\"10\" out=\"250\"><marker at=\"42\" label=\"a &amp; b\"/></clip>";

// Two files from the file manager and a clip, in that pasteboard order.
akDraggingInfo mixed_drag() {
    akDraggingInfo info;
    info.SetSerial(akDraggingInfo::NextSerial());
    info.AddItem(file_item("/media/b.mov"));
    info.AddItem(file_item("/media/a.mov"));
    info.AddItem(record_item(kClip));
    return info;
}

// A window whose GUI lock counts and checks its pairing.
class LockedWindow : public eOSData_Provider {
public:
    LockedWindow() : native(akRect{100, 100, 300, 200}, akWindow::kTitled) {
        data.window = &native;
        data.view = native.ContentView();
    }
    eOSData* OSData() override { return &data; }
    void GUI_LockWrite() override { ++writeLocks, ++depth; }
    void GUI_UnlockWrite() override { --depth; }
    void GUI_LockRead() override { ++depth; }
    void GUI_UnlockRead() override { --depth; }
    akWindow native;
    eOSData data;
    int writeLocks = 0;
    int depth = 0;
};

// A root with one native view at (20, 30)-(119, 89); its native frame is 2 pixels inside.
class CocoaViewTest : public testing::Test {
protected:
    void SetUp() override {
        root = std::make_unique<eRootView>(nullptr);
        root->Initialize(&window);
        zRecord element;
        element.SetCString("name", "bin");
        element.SetCString("title", "Bin title");
        element.SetCString("tip", "Drop clips here");
        view = new CocoaTestView(nullptr, element);
        root->AddChildView(view);
        view->SetFrame(zRect(20, 30, 119, 89));
    }
    void TearDown() override {
        view->DragSink_Unregister();
        root->DetachFromWindow();
        root.reset();
    }
    orimCocoaView* native() const { return dynamic_cast<orimCocoaView*>(view->CocoaView()); }

    LockedWindow window;
    std::unique_ptr<eRootView> root;
    CocoaTestView* view = nullptr;
};

} // namespace

// ---- the drag record ------------------------------------------------------------

TEST(eDragRecordTest, EachKindSetsOnlyItsOwnBitAndTextComesOffAlone) {
    zRecord drag;
    eDragRecord::AppendFile(drag, "/media/b.mov");
    eDragRecord::AppendFile(drag, "/media/a.mov");
    EXPECT_EQ(eDragRecord::GetContents(drag), unsigned(eDragRecord::kFiles));
    eDragRecord::SetRecord(drag, parse(kClip));
    EXPECT_EQ(eDragRecord::GetContents(drag), unsigned(eDragRecord::kFiles | eDragRecord::kRecord));

    eDragRecord::SetText(drag, "Interview");
    EXPECT_EQ(eDragRecord::GetContents(drag), 7u);
    EXPECT_STREQ(eDragRecord::GetText(drag, "none"), "Interview");
    // Removing the text leaves the record it shares its master with.
    eDragRecord::SetText(drag, nullptr);
    EXPECT_EQ(eDragRecord::GetContents(drag), 3u);
    EXPECT_STREQ(eDragRecord::GetText(drag, "none"), "none");
    ASSERT_NE(eDragRecord::GetRecord(drag, nullptr), nullptr);
    EXPECT_EQ(Xml(*eDragRecord::GetRecord(drag, nullptr)), Xml(parse(kClip)));

    EXPECT_EQ(eDragRecord::GetFileCount(drag), 2);
    eDragRecord::SortByName(drag);
    EXPECT_STREQ(eDragRecord::GetFile(drag, 0, ""), "/media/a.mov");
    EXPECT_STREQ(eDragRecord::GetFile(drag, 1, ""), "/media/b.mov");
    EXPECT_STREQ(eDragRecord::GetFile(drag, 2, "past"), "past");
    EXPECT_STREQ(eDragRecord::GetFile(drag, -1, "before"), "before");
}

TEST(eDragRecordTest, AnEmptyRecordAnswersTheDefaults) {
    zRecord drag, fallback;
    EXPECT_EQ(eDragRecord::GetRecord(drag, &fallback), &fallback);
    EXPECT_EQ(eDragRecord::GetFileCount(drag), 0);
    EXPECT_STREQ(eDragRecord::GetFile(drag, 0, "none"), "none");
    EXPECT_STREQ(eDragRecord::GetText(drag, "none"), "none");
    eDragRecord::SortByName(drag);
    eDragRecord::SetText(drag, nullptr);
    EXPECT_EQ(eDragRecord::GetContents(drag), 0u);
    // A text alone is carried without a record.
    eDragRecord::SetText(drag, "x");
    EXPECT_EQ(eDragRecord::GetRecord(drag, &fallback), &fallback);
}

// ---- building the drag record -------------------------------------------------

TEST(eDragSinkHelperTest, TheLevelDecidesHowMuchOfTheDragIsRead) {
    struct Case {
        int level;
        const char* expected;
    } cases[] = {
        {0, "content=0;files=;record=none"},
        // Level 1 notes the files but lists none.
        {1, "content=3;files=;record="},
        {2, "content=3;files=/media/b.mov|/media/a.mov;record="},
    };
    for (const Case& c : cases) {
        eDragSinkHelper_cocoa helper;
        akDraggingInfo info = mixed_drag();
        ASSERT_EQ(helper.Enter(&info, c.level), 0);
        ASSERT_NE(helper.Record(), nullptr);
        std::string expected = c.expected;
        if (expected.back() == '=') expected += Xml(parse(kClip));
        EXPECT_EQ(Describe(*helper.Record()), expected) << "level " << c.level;
        EXPECT_TRUE(helper.InDrag());
    }
}

TEST(eDragSinkHelperTest, ARecordIsBuiltOncePerDragUnlessMoreDetailIsAskedFor) {
    eDragSinkHelper_cocoa helper;
    akDraggingInfo info = mixed_drag();
    ASSERT_EQ(helper.Within(&info, 1), 0);
    // A mark on the record shows whether the next call built a new one.
    helper.Record()->SetBool("mark", true);
    helper.Within(&info, 1);
    EXPECT_TRUE(helper.Record()->AsBool("mark", false)) << "same drag, same level: built again";
    helper.Within(&info, 0);
    EXPECT_TRUE(helper.Record()->AsBool("mark", false)) << "less detail: built again";
    helper.Within(&info, 2);
    EXPECT_FALSE(helper.Record()->AsBool("mark", false)) << "more detail: not built again";
    EXPECT_EQ(eDragRecord::GetFileCount(*helper.Record()), 2);

    // A drop ends the drag: the same information builds afresh.
    helper.Record()->SetBool("mark", true);
    helper.Receive(&info, 2);
    EXPECT_FALSE(helper.InDrag());
    helper.Record()->SetBool("mark", true);
    helper.Within(&info, 2);
    EXPECT_FALSE(helper.Record()->AsBool("mark", false));

    // So does the next drag.
    helper.Record()->SetBool("mark", true);
    akDraggingInfo next = mixed_drag();
    helper.Within(&next, 1);
    EXPECT_FALSE(helper.Record()->AsBool("mark", false));
}

TEST(eDragSinkHelperTest, RecordDataThatIsNoRecordIsLeftOut) {
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    const std::string bad[] = {"",
                               "plain text, no markup",
                               "<clip name=\"x\"",
                               "<clip>no end",
                               deep,
                               std::string("<clip\0name=\"x\"/>", 16)};
    for (const std::string& data : bad) {
        eDragSinkHelper_cocoa helper;
        akDraggingInfo info;
        info.SetSerial(akDraggingInfo::NextSerial());
        info.AddItem(file_item("/media/a.mov"));
        info.AddItem(record_item(data));
        ASSERT_EQ(helper.Enter(&info, 2), 0);
        EXPECT_EQ(Describe(*helper.Record()), "content=1;files=/media/a.mov;record=none")
            << data.substr(0, 40);
    }
}

TEST(eDragSinkHelperTest, WithoutDraggingInformationNothingIsBuilt) {
    eDragSinkHelper_cocoa helper;
    EXPECT_EQ(helper.Enter(nullptr, 2), -1);
    EXPECT_EQ(helper.Within(nullptr, 2), -1);
    EXPECT_EQ(helper.Receive(nullptr, 2), -1);
    EXPECT_EQ(helper.Record(), nullptr);
    EXPECT_FALSE(helper.InDrag());
    EXPECT_EQ(helper.LastInsertPosition(), -1);
    EXPECT_TRUE(helper.AutomaticHilighting());
    helper.SetAction(e_drag_move);
    EXPECT_EQ(helper.NativeOperation(), unsigned(eDragSinkHelper_cocoa::kOperationMove));
    EXPECT_EQ(helper.GetAction(), e_drag_move);
}

// ---- dragging into a view -------------------------------------------------------

TEST_F(CocoaViewTest, ADragIntoAViewReachesItsSinkUnderTheLockWithThePointInTheNativeView) {
    ASSERT_NE(native(), nullptr);
    RecordingSink sink(true, e_drag_move);
    view->DragSink_Register(&sink);
    akDraggingInfo info = mixed_drag();
    info.SetLocation(akPoint{50, 60});
    info.SetModifierFlags(akModifierShift | akModifierCommand);
    eDragSinkHelper_cocoa& helper = native()->DragHelper();

    EXPECT_EQ(Mac_HandleDragEnter(info, native(), view, helper), 1);
    EXPECT_EQ(sink.enterDrags.at(0), "content=3;files=/media/b.mov|/media/a.mov;record=" + Xml(parse(kClip)));
    // The native view starts 2 pixels inside (20, 30).
    EXPECT_EQ(sink.lastPoint, zPoint(28, 28));
    EXPECT_EQ(sink.lastModifiers, eKeyBoard::kShift | eKeyBoard::kCommand);
    EXPECT_EQ(sink.lastAction, e_drag_copy);
    EXPECT_EQ(sink.lastViewID, view->RecordID());
    EXPECT_TRUE(sink.fAccepting);

    info.SetLocation(akPoint{60, 61});
    EXPECT_EQ(Mac_HandleDragWithin(info, native(), view, helper), 1);
    EXPECT_EQ(sink.lastPoint, zPoint(38, 29));
    // A plain view has no insert positions.
    EXPECT_EQ(sink.lastInsert, -1);
    EXPECT_EQ(Mac_HandleDragReceive(info, native(), view, helper), 0);
    EXPECT_EQ(sink.drops.at(0), sink.enterDrags.at(0));
    // The sink chose a move: the helper (and so the system) is told.
    EXPECT_EQ(helper.GetAction(), e_drag_move);
    EXPECT_EQ(native()->PerformDragOperation(info), true);
    EXPECT_FALSE(sink.fAccepting);

    EXPECT_EQ(sink.calls, (std::vector<std::string>{"enter", "over", "drop", "drop"}));
    EXPECT_EQ(window.writeLocks, 4);
    EXPECT_EQ(window.depth, 0);
}

TEST_F(CocoaViewTest, ARefusingSinkOrNoSinkAnswersNoAndALeaveReachesTheSinkOnlyAfterADrag) {
    akDraggingInfo info = mixed_drag();
    info.SetLocation(akPoint{50, 60});
    eDragSinkHelper_cocoa& helper = native()->DragHelper();
    // No sink: nothing is asked and the drop goes nowhere.
    EXPECT_EQ(Mac_HandleDragEnter(info, native(), view, helper), 0);
    EXPECT_EQ(Mac_HandleDragWithin(info, native(), view, helper), 0);
    EXPECT_EQ(Mac_HandleDragReceive(info, native(), view, helper), -1);
    EXPECT_EQ(native()->DraggingEntered(info), unsigned(akDragOperationNone));
    EXPECT_EQ(window.writeLocks, 0);

    RecordingSink sink(false);
    view->DragSink_Register(&sink);
    Mac_HandleDragLeave(info, native(), view, helper);
    EXPECT_TRUE(sink.calls.empty()) << "a leave before any drag record";
    // Asked once per offered type, and refused each time.
    EXPECT_EQ(Mac_HandleDragEnter(info, native(), view, helper), 0);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"enter", "enter"}));
    EXPECT_EQ(Mac_HandleDragWithin(info, native(), view, helper), 0);
    EXPECT_EQ(native()->DraggingUpdated(info), unsigned(akDragOperationNone));
    Mac_HandleDragLeave(info, native(), view, helper);
    EXPECT_EQ(sink.calls.back(), "leave");
    EXPECT_EQ(window.depth, 0);

    // Types the framework does not take are never offered to a sink.
    RecordingSink taker(true);
    view->DragSink_Register(&taker);
    akDraggingInfo text;
    text.SetSerial(akDraggingInfo::NextSerial());
    akDraggingInfo::Item item;
    item.types.push_back("public.utf8-plain-text");
    text.AddItem(item);
    EXPECT_EQ(Mac_HandleDragEnter(text, native(), view, helper), 0);
    EXPECT_TRUE(taker.calls.empty());
}

TEST(eDragIntoRowsTest, AViewWithRowsGivesTheInsertPositionAndItIsRememberedOnlyWhenAccepted) {
    // Rows 10 pixels high: the insert position is the row under the point, before it.
    class Rows : public CocoaTestView {
    public:
        using CocoaTestView::CocoaTestView;
        int Drag_InsertInfoByPoint(const zPoint& point, int& index,
                                   eShotDragEdgePositionEnum* edge) override {
            index = point.y / 10;
            if (edge) *edge = kDragEdgeBefore;
            return 0;
        }
    };
    LockedWindow window;
    eRootView root(nullptr);
    root.Initialize(&window);
    zRecord element;
    auto* rows = new Rows(nullptr, element);
    root.AddChildView(rows);
    rows->SetFrame(zRect(0, 0, 99, 199));
    auto* native = dynamic_cast<orimCocoaView*>(rows->CocoaView());
    ASSERT_NE(native, nullptr);
    eDragSinkHelper_cocoa& helper = native->DragHelper();
    const struct {
        bool accepts;
        double y;
        int insert;     // what the sink is told
        int remembered; // what the helper keeps
    } cases[] = {
        {true, 47, 4, 4},
        {true, 52, 5, 5},
        {false, 95, 9, 5},
        {true, 95, 9, 9},
    };
    for (const auto& c : cases) {
        RecordingSink sink(c.accepts);
        rows->DragSink_Register(&sink);
        akDraggingInfo info = mixed_drag();
        // The native view starts 2 pixels in.
        info.SetLocation(akPoint{20, c.y + 2});
        Mac_HandleDragEnter(info, native, rows, helper);
        EXPECT_EQ(Mac_HandleDragWithin(info, native, rows, helper), c.accepts ? 1 : 0);
        EXPECT_EQ(sink.lastInsert, c.insert) << c.y;
        EXPECT_EQ(sink.lastEdge, kDragEdgeBefore);
        EXPECT_EQ(helper.LastInsertPosition(), c.remembered) << c.y;
        EXPECT_EQ(Mac_HandleDragReceive(info, native, rows, helper), 0);
        EXPECT_EQ(sink.lastInsert, c.insert) << "the drop's position";
    }
    rows->DragSink_Unregister();
    root.DetachFromWindow();
}

TEST_F(CocoaViewTest, ADragStartsOnlyWhenTheSourceAgreesAndEndsWithTheSource) {
    RecordingSource source;
    source.refuse = true;
    akEvent press;
    press.type = akEvent::kLeftMouseDown;
    press.locationInWindow = akPoint{30, 40};
    // No source: nothing happens.
    Mac_HandleDragSource(press, native(), view);
    view->DragSource_Register(&source);
    Mac_HandleDragSource(press, native(), view);
    EXPECT_EQ(source.begun, 1);
    EXPECT_EQ(source.begunAt, zPoint(8, 8));
    EXPECT_EQ(source.ended, 0);
    EXPECT_EQ(window.depth, 0);
    view->DragSource_Unregister();
}

// ---- the native view in step with the framework view --------------------------

TEST_F(CocoaViewTest, TheNativeViewFollowsFrameVisibilityGhostingAndTipAndGoesWithTheWindow) {
    akView* n = view->CocoaView();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Superview(), window.native.ContentView());
    EXPECT_EQ(view->createdTitle, "Bin title");
    EXPECT_EQ(n->Widget()->toolTip().toStdString(), "Drop clips here");
    EXPECT_EQ(n->Frame(), (akRect{22, 32, 96, 56}));
    EXPECT_EQ(view->MacControl().GetLastFrame(), zRect(22, 32, 117, 87));

    view->SetFrame(zRect(40, 10, 139, 69));
    EXPECT_EQ(n->Frame(), (akRect{42, 12, 96, 56}));
    view->MacControl().SetFloatOffset(zFloatPoint(0.5f, 0.5f));
    view->SetFrame(zRect(40, 10, 139, 69));
    EXPECT_EQ(n->Frame(), (akRect{42.5, 12.5, 96, 56}));

    view->SetVisibility(false);
    EXPECT_TRUE(n->IsHidden());
    view->SetVisibility(true);
    EXPECT_FALSE(n->IsHidden());
    // Ghosting inherits: the root ghosted ghosts the native view.
    root->SetGhosted(true);
    view->GhostedChanged();
    EXPECT_FALSE(n->IsEnabled());
    EXPECT_FALSE(view->isEnabled());
    root->SetGhosted(false);
    view->GhostedChanged();
    EXPECT_TRUE(n->IsEnabled());

    view->SetCString("tip", "Clips only");
    EXPECT_EQ(n->Widget()->toolTip().toStdString(), "Clips only");

    // Children of a native view are added to it.
    eOSData data;
    EXPECT_EQ(view->GetOSData_Parent(data), 0);
    EXPECT_EQ(data.view, n);
    EXPECT_EQ(data.window, &window.native);

    // Closing: the native view hides at once and leaves a second later.
    root->DetachFromWindow();
    EXPECT_EQ(view->destroyed, 1);
    EXPECT_EQ(view->CocoaView(), nullptr);
    ASSERT_EQ(window.native.ContentView()->Subviews().size(), 1u);
    EXPECT_TRUE(window.native.ContentView()->Subviews()[0]->IsHidden());
    EXPECT_TRUE(run_until([&] { return window.native.ContentView()->Subviews().empty(); }));
}

TEST_F(CocoaViewTest, TabOrderAndFocusGoToTheNativeViews) {
    zRecord element;
    element.SetCString("name", "next");
    auto* next = new CocoaTestView(nullptr, element);
    root->AddChildView(next);
    view->SetNextTabView(next);
    EXPECT_EQ(view->CocoaView()->NextKeyView(), next->CocoaView());
    // A view without a native view is no tab stop.
    eView plain(nullptr);
    next->SetNextTabView(&plain);
    EXPECT_EQ(next->CocoaView()->NextKeyView(), nullptr);
    EXPECT_EQ(view->TakeFocus(1), 1);
}

TEST_F(CocoaViewTest, APopupAtTheMouseAnswersTheChosenItemUnderTheLock) {
    zRecord menu;
    for (const char* title : {"Cut", "Dissolve", "Wipe"}) {
        auto* item = new zRecord;
        item->SetCString(z4CC("titl"), title);
        item->SetCString(z4CC("cmd."), "cmd_transition");
        menu.AddChild(item);
    }
    static int pick = -1;
    static bool checkedSeen = false;
    akMenu::SetPopUpResponderForTesting([](akMenu& shown, const akPoint&) -> akMenuItem* {
        checkedSeen = shown.ItemAt(1) && shown.ItemAt(1)->State();
        return pick >= 0 ? shown.ItemAt(pick) : nullptr;
    });
    const struct {
        int pick;
        int answer;
    } cases[] = {{2, 2}, {0, 0}, {-1, -1}};
    for (const auto& c : cases) {
        pick = c.pick;
        int locks = window.writeLocks;
        EXPECT_EQ(view->DoPopupNow(menu, 1), c.answer) << c.pick;
        EXPECT_TRUE(checkedSeen);
        EXPECT_EQ(window.writeLocks, locks + 1);
        EXPECT_EQ(window.depth, 0);
    }
    akMenu::SetPopUpResponderForTesting(nullptr);
}

TEST(eCommonCocoaViewTest, AStringMeasuresInTheViewsFontWithinTheMaximumWidth) {
    clFontManager fonts;
    ePurse purse;
    purse.fontManager = &fonts;
    zRecord element;
    CocoaTestView view(&purse, element);
    clMacFont* font = nullptr;
    ASSERT_EQ(eCommon_cocoa_view::GetControlFontStyleRec(&view, font), 0);
    ASSERT_NE(font, nullptr);
    int narrowW = 0, narrowH = 0, wideW = 0, wideH = 0, cappedW = 0, cappedH = 0;
    eCommon_cocoa_view::GetStringSize(&view, "Cut", narrowW, narrowH, 1000);
    eCommon_cocoa_view::GetStringSize(&view, "Cut to the preview camera", wideW, wideH, 1000);
    EXPECT_GT(narrowW, 0);
    EXPECT_GT(wideW, narrowW);
    EXPECT_GT(narrowH, 0);
    EXPECT_EQ(wideH, narrowH) << "one line each";
    // Narrower than the text: no wider than allowed, and the text wraps onto more lines.
    eCommon_cocoa_view::GetStringSize(&view, "Cut to the preview camera", cappedW, cappedH, wideW / 2);
    EXPECT_LE(cappedW, wideW / 2);
    EXPECT_GT(cappedH, wideH);
}

TEST(eCommonCocoaViewTest, WithoutAFontAStringMeasuresZeroByTwenty) {
    zRecord element;
    CocoaTestView view(nullptr, element);
    int width = -1, height = -1;
    eCommon_cocoa_view::GetStringSize(&view, "Interview", width, height, 200);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 20);
    clMacFont* font = reinterpret_cast<clMacFont*>(&element);
    EXPECT_EQ(eCommon_cocoa_view::GetControlFontStyleRec(&view, font), -1);
    EXPECT_EQ(font, nullptr);
}

// ---- the platform handles --------------------------------------------------------

TEST(eOSDataTest, OnlyTheRecordGivenOwnershipReleasesTheWindow) {
    struct CountedWindow : akWindow {
        explicit CountedWindow(int* gone) : akWindow(akRect{0, 0, 50, 50}, akWindow::kTitled), fGone(gone) {}
        ~CountedWindow() override { ++*fGone; }
        int* fGone;
    };
    int gone = 0;
    {
        eOSData owner;
        owner.setWindow(new CountedWindow(&gone));
        owner.ownsWindow = true;
        {
            eOSData copy(owner);
            EXPECT_EQ(copy.window, owner.window);
            EXPECT_FALSE(copy.ownsWindow);
            eOSData assigned;
            assigned = owner;
            EXPECT_FALSE(assigned.ownsWindow);
        }
        EXPECT_EQ(gone, 0);
    }
    EXPECT_EQ(gone, 1);
}

TEST(eOSDataTest, ADrawingContextAloneGetsAFlippedGraphicsContextOfItsOwn) {
    unsigned pixels[16] = {};
    grContext* port = grContextCreateBitmap(pixels, 4, 4, 16);
    ASSERT_NE(port, nullptr);
    {
        eOSData data;
        data.setGraphicsContext(port);
        ASSERT_NE(data.graphicsContext, nullptr);
        EXPECT_TRUE(data.ownsGraphicsContext);
        EXPECT_EQ(data.graphicsContext->Port(), port);
        EXPECT_TRUE(data.graphicsContext->IsFlipped());
        EXPECT_EQ(data.drawingContext, port);

        // A given graphics context is not owned and brings its port.
        akGraphicsContext* given = new akGraphicsContext(port, false);
        eOSData withContext(nullptr, nullptr, given);
        EXPECT_EQ(withContext.graphicsContext, given);
        EXPECT_EQ(withContext.drawingContext, port);
        EXPECT_FALSE(withContext.ownsGraphicsContext);
        // With one set, a drawing context only replaces the port.
        withContext.setGraphicsContext(static_cast<grContext*>(nullptr));
        EXPECT_EQ(withContext.graphicsContext, given);
        EXPECT_EQ(withContext.drawingContext, nullptr);
        given->Release();
    }
    grContextRelease(port);
}
