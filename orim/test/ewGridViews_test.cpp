#include "appkit/akEvent.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eCocoa.h"
#include "eDragRecord.h"
#include "eOSData.h"
#include "eOSData_Provider.h"
#include "eRootView.h"
#include "eGridDrawCell.h"
#include "eGridDrawCellManager.h"
#include "ewGridViews.h"
#include "gridtest_support.h"
#include "zBoot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

class NativeGridEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gNativeGrid = testing::AddGlobalTestEnvironment(new NativeGridEnvironment);

using gridtest::Canvas;
using gridtest::PictureSource;

constexpr unsigned kShift = akModifierShift;
constexpr unsigned kCmd = akModifierCommand;

std::vector<int> selection(PictureSource& s) {
    std::vector<int> out;
    for (int i = 0; i < s.RowCount(); ++i)
        if (s.Select_IsRow(i)) out.push_back(i);
    return out;
}

TEST(NativeGridSelection, ClicksWithModifiers) {
    PictureSource source;
    source.multi = true;
    source.AddRows(8);
    struct Case {
        int index;
        unsigned modifiers;
        std::vector<int> selected;
        int anchor, focus;
    };
    const Case cases[] = {
        {2, 0, {2}, 2, 2},
        {5, kShift, {2, 3, 4, 5}, 2, 5},
        {0, kShift, {0, 1, 2}, 2, 0},
        {6, kCmd, {0, 1, 2, 6}, 6, 6},
        {1, kCmd, {0, 2, 6}, 1, 1},
        {3, kShift, {1, 2, 3}, 1, 3},
        {7, 0, {7}, 7, 7},
        {-1, 0, {}, 7, 7},
        {8, 0, {}, 7, 7},
    };
    for (const Case& c : cases) {
        ewGridSelection::Click(source, c.index, c.modifiers);
        EXPECT_EQ(selection(source), c.selected) << "click " << c.index << " mods " << c.modifiers;
        int anchor = -9, focus = -9;
        source.Select_GetAnchor(anchor);
        source.Select_GetFocus(focus);
        EXPECT_EQ(anchor, c.anchor) << "click " << c.index;
        EXPECT_EQ(focus, c.focus) << "click " << c.index;
    }
}

class NativeGridTest : public testing::Test {
protected:
    gridtest::TempFolder folder;
    gridtest::PurseFixture fixture{folder.Path()};
    eGridDrawCellManager manager;
    std::unique_ptr<clPicture> sample = gridtest::solid_picture(40, 30, 0xFFFF0000u);
    PictureSource source;

    void SetUp() override {
        manager.RegisterBuiltIns();
        source.multi = true;
        source.pictures[z4CC("samp")] = sample.get();
        source.pictures[z4CC("pict")] = sample.get();
    }
    std::unique_ptr<ewGridFlow> flow(int items, const char* direction, int width, int height) {
        source.AddRows(items);
        zRecord element("eGridFlow");
        element.Set4CCCC(eGridFlow_pi::kDirectionVar, z4CC(*reinterpret_cast<const char(*)[5]>(direction)));
        zRecord* cell = new zRecord("cell");
        cell->SetCString("draw_cell", "eGridDrawCell_Pict");
        element.AddChild(cell);
        auto grid = std::make_unique<ewGridFlow>(&fixture.purse, element);
        grid->Initialize(&manager);
        grid->SetDataSource(&source);
        grid->SetFrame(zRect(0, 0, width - 1, height - 1));
        return grid;
    }
};

TEST_F(NativeGridTest, FlowClicksSelectAndReportTheChange) {
    auto grid = flow(7, "lrtd", 120, 200); // 3 a row
    void* xi = nullptr;
    EXPECT_EQ(grid->QueryInterface("ewGridFlow_XI", &xi), 0);
    EXPECT_EQ(xi, static_cast<eGridFlow_pi*>(grid.get()));
    EXPECT_EQ(grid->QueryInterface("ewGridList_XI", &xi), -1);
    struct Case {
        zPoint point;
        unsigned modifiers;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {zPoint(45, 35), 0, {4}}, {zPoint(5, 65), kShift, {4, 5, 6}}, {zPoint(85, 5), kCmd, {2, 4, 5, 6}},
        {zPoint(45, 65), 0, {}}, // past the last item
        {zPoint(100, 5), 0, {2}},
    };
    int changes = 0;
    for (const Case& c : cases) {
        grid->MouseDown(c.point, c.modifiers);
        EXPECT_EQ(selection(source), c.selected) << c.point.x << "," << c.point.y;
        EXPECT_EQ(grid->AsInt32(eGridFlow_pi::kSelectionChanged, 0), ++changes);
    }
    EXPECT_EQ(source.LastClickOnCellRect(), zRect(80, 0, 119, 29));
}

TEST_F(NativeGridTest, FlowArrowKeysMoveTheFocusAlongTheLayout) {
    struct Step {
        unsigned short key;
        unsigned modifiers;
        int focus;
        std::vector<int> selected;
    };
    struct Case {
        const char* direction;
        std::vector<Step> steps;
    };
    // 7 items; 'lrtd' in rows of 3, 'tdlr' in columns of 3.
    const Case cases[] = {
        {"lrtd",
         {{akKeyRightArrow, 0, 0, {0}},
          {akKeyRightArrow, 0, 1, {1}},
          {akKeyDownArrow, 0, 4, {4}},
          {akKeyDownArrow, 0, 6, {6}},
          {akKeyUpArrow, kShift, 3, {3, 4, 5, 6}},
          {akKeyLeftArrow, 0, 2, {2}},
          {akKeyUpArrow, 0, 0, {0}}}},
        {"tdlr",
         {{akKeyDownArrow, 0, 0, {0}},
          {akKeyRightArrow, 0, 3, {3}},
          {akKeyDownArrow, kShift, 4, {3, 4}},
          {akKeyRightArrow, 0, 6, {6}},
          {akKeyLeftArrow, 0, 3, {3}}}},
    };
    for (const Case& c : cases) {
        source.SetRecord(zRecord());
        source.Select_DeselectAll();
        source.Select_SetFocus(-1); // no focus yet: the first key takes the first item
        auto grid = flow(7, c.direction, 120, 90);
        for (const Step& s : c.steps) {
            EXPECT_TRUE(grid->KeyDown(s.key, s.modifiers));
            int focus = -1;
            source.Select_GetFocus(focus);
            EXPECT_EQ(focus, s.focus) << c.direction << " key " << s.key;
            EXPECT_EQ(selection(source), s.selected) << c.direction << " key " << s.key;
        }
        EXPECT_FALSE(grid->KeyDown(akKeyReturn, 0)) << "other keys go on up";
    }
}

// A window whose GUI lock the sink calls must hold.
class LockingWindow : public eOSData_Provider {
public:
    LockingWindow() : native(akRect{100, 100, 300, 260}, akWindow::kTitled) {
        data.window = &native;
        data.view = native.ContentView();
    }
    eOSData* OSData() override { return &data; }
    void GUI_LockWrite() override { ++depth; }
    void GUI_UnlockWrite() override { --depth; }
    void GUI_LockRead() override { ++depth; }
    void GUI_UnlockRead() override { --depth; }
    akWindow native;
    eOSData data;
    int depth = 0;
};

// A data source that notes what the grid's native view hands it, and
// whether the window's lock was held meanwhile.
class SinkSource : public PictureSource {
public:
    explicit SinkSource(const LockingWindow& window) : fWindow(window) {}
    int Drag_Enter(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int,
                   bool& accept) override {
        note("enter", viewID, drag, point);
        accept = true;
        action = e_drag_copy;
        return 0;
    }
    int Drag_Over(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int, bool& accept,
                  int insertIndex, eShotDragEdgePositionEnum& edge) override {
        note("over", viewID, drag, point);
        overIndex = insertIndex;
        overEdge = edge;
        accept = true;
        action = e_drag_copy;
        return 0;
    }
    int Drag_Leave(int viewID, zRecord& drag, const zPoint& point, int) override {
        note("leave", viewID, drag, point);
        return 0;
    }
    int Drag_Drop(int viewID, zRecord& drag, e_drag_action&, const zPoint& point, int,
                  int insertIndex) override {
        note("drop", viewID, drag, point);
        dropIndex = insertIndex;
        return 0;
    }
    std::vector<std::string> calls;
    zRecord last;
    zPoint lastPoint;
    int lastViewID = 0;
    bool alwaysLocked = true;
    int overIndex = -9;
    eShotDragEdgePositionEnum overEdge = kDragEdgeNone;
    int dropIndex = -9;

private:
    void note(const char* call, int viewID, const zRecord& drag, const zPoint& point) {
        calls.push_back(call);
        last.MakeEmpty();
        last.Copy(drag, true, true);
        lastPoint = point;
        lastViewID = viewID;
        if (fWindow.depth <= 0) alwaysLocked = false;
    }
    const LockingWindow& fWindow;
};

std::vector<std::string> files_of(const zRecord& drag) {
    std::vector<std::string> paths;
    for (int i = 0; i < eDragRecord::GetFileCount(drag); ++i)
        paths.push_back(eDragRecord::GetFile(drag, i, ""));
    return paths;
}

TEST_F(NativeGridTest, DropsReachTheSinkUnderTheLockWithTheGridsInsertPositions) {
    LockingWindow window;
    SinkSource sink(window);
    sink.pictures[z4CC("samp")] = sample.get();
    sink.AddRows(7);
    eRootView root(nullptr);
    root.Initialize(&window);
    zRecord element("eGridFlow");
    element.Set4CCCC(eGridFlow_pi::kDirectionVar, eGridFlow_pi::kOrderLeftRight);
    zRecord* cell = new zRecord("cell");
    cell->SetCString("draw_cell", "eGridDrawCell_Pict");
    element.AddChild(cell);
    auto* grid = new ewGridFlow(&fixture.purse, element);
    grid->Initialize(&manager);
    grid->SetDataSource(&sink);
    root.AddChildView(grid);
    grid->SetFrame(zRect(30, 20, 149, 219)); // 40 x 30 cells, three to a row
    // In the window the grid's native view sits in the content view, where its frame says.
    ASSERT_EQ(grid->NativeView()->Superview(), window.native.ContentView());
    EXPECT_EQ(grid->NativeView()->Frame(), (akRect{30, 20, 120, 200}));
    QWidget* widget = grid->NativeView()->Widget();
    ASSERT_TRUE(widget->acceptDrops());

    struct Case {
        std::vector<std::string> urls;
        const char* text;
        QPoint over, drop;
        std::vector<std::string> calls;
        std::vector<std::string> paths;
        int overIndex;
        eShotDragEdgePositionEnum edge;
        int dropIndex;
    };
    const Case cases[] = {
        // Local files only, in their order; the positions come from the grid's hit testing.
        {{"file:///media/a.mov", "https://example.com/b.mov", "file:///media/c d.mov"},
         nullptr,
         QPoint(45, 35),
         QPoint(45, 35),
         {"enter", "over", "drop"},
         {"/media/a.mov", "/media/c d.mov"},
         4,
         kDragEdgeBefore,
         4},
        {{"file:///media/e.mov"},
         nullptr,
         QPoint(115, 65),
         QPoint(5, 95),
         {"enter", "over", "drop"},
         {"/media/e.mov"},
         8,
         kDragEdgeAfter,
         9},
        // Nothing the framework takes: the sink never hears of it.
        {{"https://example.com/b.mov"},
         nullptr,
         QPoint(45, 35),
         QPoint(45, 35),
         {},
         {},
         -9,
         kDragEdgeNone,
         -9},
        {{}, "just text", QPoint(45, 35), QPoint(45, 35), {}, {}, -9, kDragEdgeNone, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.size());
        sink.calls.clear();
        sink.overIndex = sink.dropIndex = -9;
        sink.overEdge = kDragEdgeNone;
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& u : c.urls)
            urls.append(QUrl(QString::fromStdString(u)));
        if (!urls.isEmpty()) mime.setUrls(urls);
        if (c.text) mime.setText(c.text);
        QDragEnterEvent enter(c.over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(c.over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        QDropEvent drop(QPointF(c.drop), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &drop);
        EXPECT_EQ(sink.calls, c.calls);
        if (c.calls.empty()) continue;
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(sink.lastPoint, zPoint(c.drop.x(), c.drop.y())) << "in the grid's own coordinates";
        EXPECT_EQ(sink.lastViewID, grid->RecordID());
        EXPECT_EQ(eDragRecord::GetContents(sink.last), unsigned(eDragRecord::kFiles));
        EXPECT_EQ(files_of(sink.last), c.paths);
        EXPECT_EQ(sink.overIndex, c.overIndex);
        EXPECT_EQ(sink.overEdge, c.edge);
        EXPECT_EQ(sink.dropIndex, c.dropIndex);
    }
    EXPECT_TRUE(sink.alwaysLocked) << "a sink was called without the window's GUI lock";
    EXPECT_EQ(window.depth, 0);
    EXPECT_EQ(sink.LockCount(), 0);

    // A sink registered on the grid takes the drops in the data source's place.
    SinkSource other(window);
    grid->DragSink_Register(&other);
    sink.calls.clear();
    QMimeData mime;
    mime.setUrls({QUrl("file:///media/f.mov")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_EQ(other.calls, std::vector<std::string>{"enter"});
    EXPECT_TRUE(sink.calls.empty());
    grid->DragSink_Unregister();
    root.DetachFromWindow();
    EXPECT_EQ(grid->NativeView()->Superview(), nullptr);
}

TEST_F(NativeGridTest, DragsStartFromTheDataSourceOnlyWhenTheGridIsADragSource) {
    gridtest::PictureSource other;
    struct Case {
        bool dragSource;    // the grid's "drag_source"
        bool enabled;       // the data source's drag and drop
        bool registerOther; // a source registered on the grid
        const eDragSource* expected;
    };
    const Case cases[] = {
        {false, true, false, nullptr}, {true, true, false, &source}, {true, false, false, nullptr},
        {false, true, true, &other},   {true, true, true, &other},   {false, false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dragSource) + std::to_string(c.enabled) +
                     std::to_string(c.registerOther));
        source.EnableDragDrop(c.enabled);
        for (int kind = 0; kind < 2; ++kind) {
            zRecord element(kind == 0 ? "eGridFlow" : "eGridList");
            element.SetBool("drag_source", c.dragSource);
            std::unique_ptr<eView> grid;
            if (kind == 0) {
                auto* flowGrid = new ewGridFlow(&fixture.purse, element);
                flowGrid->SetDataSource(&source);
                grid.reset(flowGrid);
            } else {
                auto* list = new ewGridList(&fixture.purse, element);
                list->SetDataSource(&source);
                grid.reset(list);
            }
            if (c.registerOther) grid->DragSource_Register(&other);
            EXPECT_EQ(grid->DragSource(), c.expected) << grid->TypeName();
            // Drops always have somewhere to go: the data source.
            EXPECT_EQ(grid->DragSink(), static_cast<eDragSink*>(&source)) << grid->TypeName();
        }
    }
    source.EnableDragDrop(true);
}

TEST_F(NativeGridTest, ListClicksToggleCheckboxesAndDrawsFromTheScrollOffset) {
    source.AddRows(40);
    zRecord element("eGridList");
    element.SetColor("background_color", zColor(0, 255, 0, 255));
    element.SetInt32("row_height", 20);
    zRecord* columns = new zRecord("columns");
    zRecord* name = new zRecord;
    eGridColumnRecord::SetColumnWidth(*name, 60);
    eGridColumnRecord::SetDataID(*name, z4CC("name"));
    zRecord* check = new zRecord;
    eGridColumnRecord::SetColumnWidth(*check, 20);
    eGridColumnRecord::SetColumnType(*check, z4CC("cbox"));
    eGridColumnRecord::SetDataID(*check, z4CC("chek"));
    columns->AddChild(name);
    columns->AddChild(check);
    element.AddChild(columns);
    ewGridList list(&fixture.purse, element);
    list.Initialize(&manager);
    list.SetDataSource(&source);
    list.SetFrame(zRect(0, 0, 79, 99));
    Canvas canvas(80, 100);
    list.DrawInto(canvas.Context(), zRect(0, 0, 79, 99));
    EXPECT_EQ(list.NativeRowHeight(), 20);
    EXPECT_EQ(canvas.At(10, 10), 0xFF00FF00u);

    struct Case {
        zPoint point;
        int row, col;
        bool checked;
    };
    const Case cases[] = {
        {zPoint(70, 45), 2, 1, true}, {zPoint(70, 45), 2, 1, false}, {zPoint(10, 65), 3, 0, false}};
    for (const Case& c : cases) {
        list.MouseDown(c.point, 0);
        EXPECT_EQ(list.AsInt32(eGridList_pi::kClickedCellName, -1), (c.row << 8) | c.col);
        EXPECT_EQ(source.Row(c.row).AsBool(z4CC("chek"), false), c.checked) << c.point.x;
        EXPECT_EQ(selection(source), std::vector<int>{c.row});
    }

    // Page down moves the focus a page and scrolls it into sight.
    EXPECT_TRUE(list.KeyDown(akKeyPageDown, 0));
    int focus = -1;
    source.Select_GetFocus(focus);
    EXPECT_EQ(focus, 8);
    EXPECT_EQ(list.ScrollY(), 9 * 20 - 100);
    canvas.Clear();
    list.DrawInto(canvas.Context(), zRect(0, 0, 79, 99));
    // Row 8 is the last visible one, selected: no key window, so the grey fill.
    EXPECT_EQ(canvas.At(10, 90), 0xFFD0D0D0u);
    EXPECT_EQ(canvas.At(10, 70), 0xFF00FF00u);
    // Rows end: the empty rest takes the background.
    list.SetScrollY(39 * 20);
    canvas.Clear();
    list.DrawInto(canvas.Context(), zRect(0, 0, 79, 99));
    EXPECT_EQ(canvas.At(10, 50), 0xFF00FF00u);
    EXPECT_EQ(source.LockCount(), 0);
}

} // namespace
