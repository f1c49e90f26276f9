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
#include "ewGridSelection.h"
#include "gridmodule_support.h"
#include "gridtest_support.h"
#include "zBoot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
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

// A grid from the module in a window of its own: input reaches it through
// its platform view's widget, as the toolkit delivers it.
struct HostedGrid {
    LockingWindow window;
    eRootView root{nullptr};
    eView* grid = nullptr; // owned by the root view
    akView* native = nullptr;

    QWidget* Widget() const { return native->Widget(); }
    void Click(const zPoint& point, unsigned modifiers) {
        Qt::KeyboardModifiers mods;
        if (modifiers & akModifierShift) mods |= Qt::ShiftModifier;
        if (modifiers & akModifierCommand) mods |= Qt::ControlModifier;
        const QPointF at(point.x, point.y);
        QMouseEvent press(QEvent::MouseButtonPress, at, Widget()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QCoreApplication::sendEvent(Widget(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Widget()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, mods);
        QCoreApplication::sendEvent(Widget(), &release);
    }
    // A double click as the toolkit delivers it: a press and release, then a
    // double-click event in place of the second press, and its release.
    void DoubleClick(const zPoint& point) {
        Click(point, 0);
        const QPointF at(point.x, point.y);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, Widget()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Widget(), &twice);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Widget()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Widget(), &release);
    }
    // Whether the grid took the key.
    bool Key(unsigned short key, unsigned modifiers) {
        int qtKey = 0;
        switch (key) {
        case akKeyLeftArrow:
            qtKey = Qt::Key_Left;
            break;
        case akKeyRightArrow:
            qtKey = Qt::Key_Right;
            break;
        case akKeyUpArrow:
            qtKey = Qt::Key_Up;
            break;
        case akKeyDownArrow:
            qtKey = Qt::Key_Down;
            break;
        case akKeyPageUp:
            qtKey = Qt::Key_PageUp;
            break;
        case akKeyPageDown:
            qtKey = Qt::Key_PageDown;
            break;
        default:
            qtKey = Qt::Key_Return;
            break;
        }
        Qt::KeyboardModifiers mods;
        if (modifiers & akModifierShift) mods |= Qt::ShiftModifier;
        QKeyEvent press(QEvent::KeyPress, qtKey, mods);
        QCoreApplication::sendEvent(Widget(), &press);
        return press.isAccepted();
    }
    // The widget as it paints itself, over white.
    QImage Paint() const {
        QImage image(Widget()->size(), QImage::Format_ARGB32);
        image.fill(0xFFFFFFFFu);
        Widget()->render(&image);
        return image;
    }
};

class NativeGridTest : public testing::Test {
protected:
    gridtest::TempFolder folder;
    gridtest::PurseFixture fixture{folder.Path()};
    gridmodule::GridModule module{WIDGETS_PLUGIN_DIR};
    eGridDrawCellManager manager;
    std::unique_ptr<clPicture> sample = gridtest::solid_picture(40, 30, 0xFFFF0000u);
    PictureSource source;

    void SetUp() override {
        ASSERT_EQ(module.Loaded(), 0) << "the widget module did not load from " << WIDGETS_PLUGIN_DIR;
        manager.RegisterBuiltIns();
        source.multi = true;
        source.pictures[z4CC("samp")] = sample.get();
        source.pictures[z4CC("pict")] = sample.get();
    }
    // Puts a grid of the module's kind over the data source into the hosted
    // window, where the frame says: false when that failed.
    bool place(HostedGrid& hosted, const zRecord& element, eGridDataSource* data, const zRect& frame) {
        hosted.root.Initialize(&hosted.window);
        hosted.grid = module.NewGrid(&fixture.purse, element);
        if (!hosted.grid) return false;
        if (eGridFlow_pi* flowGrid = gridmodule::as_flow(hosted.grid)) {
            flowGrid->Initialize(&manager);
            flowGrid->SetDataSource(data);
        } else if (eGridList_pi* list = gridmodule::as_list(hosted.grid)) {
            list->Initialize(&manager);
            list->SetDataSource(data);
        }
        hosted.root.AddChildView(hosted.grid);
        hosted.grid->SetFrame(frame);
        const auto& views = hosted.window.native.ContentView()->Subviews();
        if (views.size() != 1) return false;
        hosted.native = views.front();
        return true;
    }
    std::unique_ptr<HostedGrid> host(const zRecord& element, eGridDataSource* data, const zRect& frame) {
        auto hosted = std::make_unique<HostedGrid>();
        return place(*hosted, element, data, frame) ? std::move(hosted) : nullptr;
    }
    std::unique_ptr<HostedGrid> flow(int items, const char* direction, int width, int height) {
        source.AddRows(items);
        zRecord element("ewGridFlow");
        element.Set4CCCC(eGridFlow_pi::kDirectionVar, z4CC(*reinterpret_cast<const char(*)[5]>(direction)));
        zRecord* cell = new zRecord("cell");
        cell->SetCString("draw_cell", "eGridDrawCell_Pict");
        element.AddChild(cell);
        return host(element, &source, zRect(0, 0, width - 1, height - 1));
    }
};

TEST_F(NativeGridTest, FlowClicksSelectAndReportTheChange) {
    auto hosted = flow(7, "lrtd", 120, 200); // 3 a row
    ASSERT_TRUE(hosted);
    eView* grid = hosted->grid;
    EXPECT_STREQ(grid->TypeName(), "ewGridFlow");
    void* xi = nullptr;
    EXPECT_EQ(grid->QueryInterface("ewGridFlow_XI", &xi), 0);
    EXPECT_EQ(xi, dynamic_cast<eGridFlow_pi*>(grid));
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
        hosted->Click(c.point, c.modifiers);
        EXPECT_EQ(selection(source), c.selected) << c.point.x << "," << c.point.y;
        EXPECT_EQ(grid->AsInt32(eGridFlow_pi::kSelectionChanged, 0), ++changes);
    }
    EXPECT_EQ(source.LastClickOnCellRect(), zRect(80, 0, 119, 29));
}

TEST_F(NativeGridTest, FlowDoubleClicksOnACellAreCountedForItsObservers) {
    auto hosted = flow(4, "lrtd", 120, 200); // 3 a row
    ASSERT_TRUE(hosted);
    eView* grid = hosted->grid;
    hosted->Click(zPoint(45, 5), 0);
    EXPECT_EQ(grid->AsInt32(eGridFlow_pi::kDoubleClick, 0), 0) << "a single click";
    hosted->DoubleClick(zPoint(45, 5));
    EXPECT_EQ(grid->AsInt32(eGridFlow_pi::kDoubleClick, 0), 1);
    EXPECT_EQ(selection(source), std::vector<int>{1}) << "the double-clicked cell stays selected";
    hosted->DoubleClick(zPoint(85, 65)); // past the last item
    EXPECT_EQ(grid->AsInt32(eGridFlow_pi::kDoubleClick, 0), 1) << "a double click on no cell";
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
        ASSERT_TRUE(grid);
        for (const Step& s : c.steps) {
            EXPECT_TRUE(grid->Key(s.key, s.modifiers));
            int focus = -1;
            source.Select_GetFocus(focus);
            EXPECT_EQ(focus, s.focus) << c.direction << " key " << s.key;
            EXPECT_EQ(selection(source), s.selected) << c.direction << " key " << s.key;
        }
        EXPECT_FALSE(grid->Key(akKeyReturn, 0)) << "other keys go on up";
        int focus = -1;
        source.Select_GetFocus(focus);
        EXPECT_EQ(focus, c.steps.back().focus);
    }
}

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
    HostedGrid hosted;
    LockingWindow& window = hosted.window;
    SinkSource sink(window);
    sink.pictures[z4CC("samp")] = sample.get();
    sink.AddRows(7);
    zRecord element("ewGridFlow");
    element.Set4CCCC(eGridFlow_pi::kDirectionVar, eGridFlow_pi::kOrderLeftRight);
    zRecord* cell = new zRecord("cell");
    cell->SetCString("draw_cell", "eGridDrawCell_Pict");
    element.AddChild(cell);
    // 40 x 30 cells, three to a row; in the window the grid's native view
    // sits in the content view, where its frame says.
    ASSERT_TRUE(place(hosted, element, &sink, zRect(30, 20, 149, 219)));
    eView* grid = hosted.grid;
    EXPECT_EQ(hosted.native->Frame(), (akRect{30, 20, 120, 200}));
    QWidget* widget = hosted.Widget();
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
    hosted.root.DetachFromWindow();
    EXPECT_TRUE(window.native.ContentView()->Subviews().empty()) << "the native view stays after detaching";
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
            zRecord element(kind == 0 ? "ewGridFlow" : "ewGridList");
            element.SetBool("drag_source", c.dragSource);
            std::unique_ptr<eView> grid(module.NewGrid(&fixture.purse, element));
            ASSERT_TRUE(grid) << kind;
            if (kind == 0)
                gridmodule::as_flow(grid.get())->SetDataSource(&source);
            else
                gridmodule::as_list(grid.get())->SetDataSource(&source);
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
    zRecord element("ewGridList");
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
    auto list = host(element, &source, zRect(0, 0, 79, 99));
    ASSERT_TRUE(list);
    EXPECT_STREQ(list->grid->TypeName(), "ewGridList");
    EXPECT_EQ(list->grid->QueryInterface("ewGridFlow_XI", nullptr), -1);
    QImage shown = list->Paint();
    EXPECT_EQ(shown.pixel(10, 10), 0xFF00FF00u);

    struct Case {
        zPoint point;
        int row, col;
        bool checked;
    };
    // Rows of 20: a click on a row's checkbox toggles it; one on its name does not.
    const Case cases[] = {
        {zPoint(70, 45), 2, 1, true}, {zPoint(70, 45), 2, 1, false}, {zPoint(10, 65), 3, 0, false}};
    for (const Case& c : cases) {
        list->Click(c.point, 0);
        EXPECT_EQ(list->grid->AsInt32(eGridList_pi::kClickedCellName, -1), (c.row << 8) | c.col);
        EXPECT_EQ(source.Row(c.row).AsBool(z4CC("chek"), false), c.checked) << c.point.x;
        EXPECT_EQ(selection(source), std::vector<int>{c.row});
    }

    // Page down moves the focus a page and scrolls it into sight.
    EXPECT_TRUE(list->Key(akKeyPageDown, 0));
    int focus = -1;
    source.Select_GetFocus(focus);
    EXPECT_EQ(focus, 8);
    shown = list->Paint();
    // Row 8 is the last visible one, selected: no key window, so the grey fill.
    EXPECT_EQ(shown.pixel(10, 90), 0xFFD0D0D0u);
    EXPECT_EQ(shown.pixel(10, 70), 0xFF00FF00u);
    EXPECT_FALSE(list->Key(akKeyReturn, 0)) << "other keys go on up";

    // Rows end: the empty rest takes the background. Two rows left; page up
    // twice brings the first back to the top.
    source.SetRecord(zRecord());
    source.AddRows(2);
    EXPECT_TRUE(list->Key(akKeyPageUp, 0));
    EXPECT_TRUE(list->Key(akKeyPageUp, 0));
    source.Select_GetFocus(focus);
    EXPECT_EQ(focus, 0);
    shown = list->Paint();
    EXPECT_EQ(shown.pixel(10, 10), 0xFFD0D0D0u);
    EXPECT_EQ(shown.pixel(10, 30), 0xFF00FF00u);
    EXPECT_EQ(shown.pixel(10, 50), 0xFF00FF00u);
    EXPECT_EQ(shown.pixel(10, 95), 0xFF00FF00u);
    EXPECT_EQ(source.LockCount(), 0);
}

// A grid on a tab that is not shown, or hidden itself, hides its platform
// view: shown, it would draw over the views that are shown in its place.
TEST_F(NativeGridTest, AGridsPlatformViewIsHiddenWhileTheGridOrAViewItIsInIsHidden) {
    source.AddRows(3);
    zRecord flowElement("ewGridFlow");
    flowElement.Set4CCCC(eGridFlow_pi::kDirectionVar, eGridFlow_pi::kOrderLeftRight);
    zRecord* cell = new zRecord("cell");
    cell->SetCString("draw_cell", "eGridDrawCell_Pict");
    flowElement.AddChild(cell);
    zRecord listElement("ewGridList");
    listElement.AddChild(new zRecord("columns"));
    for (const zRecord* element : {&flowElement, &listElement}) {
        SCOPED_TRACE(element == &flowElement ? "flow" : "list");
        LockingWindow window;
        eRootView root(nullptr);
        root.Initialize(&window);
        // The page of a tab view that shows another tab.
        auto* page = new eView(&fixture.purse, zRecord("page"));
        root.AddChildView(page);
        page->SetVisibility(false);
        eView* grid = module.NewGrid(&fixture.purse, *element);
        ASSERT_NE(grid, nullptr);
        page->AddChildView(grid);
        grid->SetFrame(zRect(0, 0, 99, 99));
        const auto& views = window.native.ContentView()->Subviews();
        ASSERT_EQ(views.size(), 1u) << "the grid's platform view joined the window";
        akView* native = views.front();
        EXPECT_TRUE(native->IsHidden()) << "made on a hidden page";
        page->SetVisibility(true);
        EXPECT_FALSE(native->IsHidden()) << "its page shown";
        grid->SetVisibility(false);
        EXPECT_TRUE(native->IsHidden()) << "the grid hidden";
        grid->SetVisibility(true);
        page->SetVisibility(false);
        EXPECT_TRUE(native->IsHidden()) << "its page hidden again";
    }
}

} // namespace
