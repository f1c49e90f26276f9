#include "eGridDrawCell.h"
#include "eGridDrawCellManager.h"
#include "eGridFlow_pi.h"
#include "eGridList_pi.h"
#include "gridtest_support.h"

#include <gtest/gtest.h>

namespace {

using gridtest::Canvas;
using gridtest::PictureSource;

constexpr unsigned kRed = 0xFFFF0000u;
constexpr unsigned kGreen = 0xFF00FF00u;
constexpr unsigned kWhite = 0xFFFFFFFFu;

// The platform half of a flow grid, remembering what the base asks of it.
class TestFlow : public eGridFlow_pi {
public:
    using eGridFlow_pi::eGridFlow_pi;
    void DrawInsertMark(eOSData&, const zRect& cell, int edge) override { marks.push_back({cell, edge}); }
    void DataSource_DimensionChanged() override { ++dimensionChanges; }
    struct Mark {
        zRect cell;
        int edge;
    };
    std::vector<Mark> marks;
    int dimensionChanges = 0;
};

// A source with drag state, visibility reports and widget rows.
class FlowSource : public PictureSource {
public:
    using eGridDataSource::set_drag_over;
    using eGridDataSource::set_drag_state;
    void Cursor_SetVisible(bool visible) override {
        int row = 0, col = 0;
        Cursor_Get(row, col);
        visibility[row] = visible;
    }
    bool IsRowWidget(int row) override { return widgetRows.count(row) != 0; }
    eView* WidgetForRow(int row) override {
        auto it = widgets.find(row);
        return it == widgets.end() ? nullptr : it->second;
    }
    std::map<int, bool> visibility;
    std::set<int> widgetRows;
    std::map<int, eView*> widgets; // not owned
};

class GridFlowTest : public testing::Test {
protected:
    gridtest::TempFolder folder;
    gridtest::PurseFixture fixture{folder.Path()};
    eGridDrawCellManager manager;
    std::unique_ptr<clPicture> sample;
    std::unique_ptr<clPicture> red = gridtest::solid_picture(8, 8, kRed);
    FlowSource source;

    void SetUp() override { manager.RegisterBuiltIns(); }

    // A grid of picture cells of the sample's size (plus the border).
    std::unique_ptr<TestFlow> make(int items, int cellW, int cellH, const char* direction, int width,
                                   int height, int border = 0, int lastCellWidth = -1) {
        sample = gridtest::solid_picture(cellW, cellH, kRed);
        source.pictures[z4CC("samp")] = sample.get();
        source.pictures[z4CC("pict")] = red.get();
        source.AddRows(items);
        zRecord element("eGridFlow");
        element.Set4CCCC(eGridFlow_pi::kDirectionVar, z4CC(*reinterpret_cast<const char(*)[5]>(direction)));
        element.SetInt32("lastCellWidth", lastCellWidth);
        element.SetColor("background_color", zColor(0, 255, 0, 255));
        zRecord* cell = new zRecord("cell");
        cell->SetCString("draw_cell", "eGridDrawCell_Pict");
        cell->SetInt32(eGridDrawCell::kBorder, border);
        element.AddChild(cell);
        auto grid = std::make_unique<TestFlow>(&fixture.purse, element);
        grid->Initialize(&manager);
        grid->SetDataSource(&source);
        grid->SetFrame(zRect(0, 0, width - 1, height - 1));
        return grid;
    }
};

TEST_F(GridFlowTest, CellsWrapByRowsOrByColumns) {
    struct Case {
        const char* direction;
        int height, index;
        zRect rect;
    };
    const Case cases[] = {
        {"lrtd", 300, 4, zRect(0, 60, 39, 89)}, {"lrtd", 300, 1, zRect(40, 0, 79, 29)},
        {"tdlr", 65, 4, zRect(80, 0, 119, 29)}, {"tdlr", 65, 3, zRect(40, 30, 79, 59)},
        {"xxxx", 300, 3, zRect(0, 0, 39, 29)},
    };
    for (const Case& c : cases) {
        auto grid = make(5, 40, 30, c.direction, 100, c.height);
        zRect r;
        EXPECT_EQ(grid->GetCellRect(&r, grid->Frame(), c.index), 0);
        EXPECT_EQ(r, c.rect) << c.direction << " item " << c.index;
        source.SetRecord(zRecord());
    }
    // The top gap moves every cell down, also when set later.
    auto grid = make(5, 40, 30, "lrtd", 100, 300);
    grid->SetInt32("top_gap", 5);
    zRect r;
    grid->GetCellRect(&r, grid->Frame(), 2);
    EXPECT_EQ(r, zRect(0, 35, 39, 64));
}

TEST_F(GridFlowTest, NarrowLastCellAndTheHeightItNeeds) {
    struct Case {
        int cellW, border, width, height;
        zRect last;
    };
    // 2 x 40 + 20 + 2 x border must stay below the width for one row.
    const Case cases[] = {
        {40, 0, 110, 31, zRect(80, 0, 99, 29)},
        {30, 5, 110, 61, zRect(0, 30, 39, 59)},
    };
    for (const Case& c : cases) {
        auto grid = make(3, c.cellW, 30 - 2 * c.border, "lrtd", c.width, 200, c.border, 20);
        EXPECT_EQ(grid->CalculateCurrentHeight(), c.height) << "border " << c.border;
        zRect r;
        grid->GetCellRect(&r, grid->Frame(), 2);
        EXPECT_EQ(r, c.last) << "border " << c.border;
        source.SetRecord(zRecord());
    }
    // Without a last cell: rows needed at the frame's width.
    auto grid = make(5, 40, 30, "lrtd", 100, 200);
    EXPECT_EQ(grid->CalculateCurrentHeight(), 3 * 30 + 1);
    // Without a source nothing can be measured.
    grid->SetDataSource(nullptr);
    EXPECT_EQ(grid->CalculateCurrentHeight(), 0);
}

TEST_F(GridFlowTest, HitTestsGiveIndexAndInsertEdge) {
    auto grid = make(20, 60, 30, "lrtd", 200, 100);
    struct Case {
        int x, y;
        int index;
        int edge;
    };
    const Case cases[] = {
        {55, 5, 0, kDragEdgeAfter},    {3, 5, 0, kDragEdgeBefore},    {30, 5, 0, kDragEdgeNone},
        {130, 40, 5, kDragEdgeBefore}, {179, 95, 11, kDragEdgeAfter},
    };
    for (const Case& c : cases) {
        int index = -7;
        eShotDragEdgePositionEnum edge = eShotDragEdgePositionEnum(-1);
        EXPECT_EQ(grid->CellForPoint(zPoint(c.x, c.y), &index, &edge), 0);
        EXPECT_EQ(index, c.index) << c.x << "," << c.y;
        EXPECT_EQ(edge, c.edge) << c.x << "," << c.y;
    }
    EXPECT_EQ(source.LockCount(), 0) << "locks balanced";

    // Columns that wrap: three cells fit in a column.
    auto columns = make(20, 60, 30, "tdlr", 200, 100);
    int index = -1;
    EXPECT_EQ(columns->ObjectInfoByPoint(zPoint(70, 65), index), 0);
    EXPECT_EQ(index, 5);
    // A point left of the grid gives no cell.
    EXPECT_EQ(columns->ObjectInfoByPoint(zPoint(-70, 5), index), -1);

    // Past a widget row the insert position is the last row.
    source.widgetRows = {4};
    EXPECT_EQ(columns->Drag_InsertInfoByPoint(zPoint(70, 65), index, nullptr), 0);
    EXPECT_EQ(index, source.RowCount() - 1);
}

TEST_F(GridFlowTest, SelectionThroughTheViewVariables) {
    auto grid = make(4, 40, 30, "lrtd", 100, 100);
    for (int i = 0; i < 4; ++i)
        source.Row(i).SetCString(z4CC("name"), i == 2 ? "cabin" : "house");
    grid->SetInt32(eGridFlow_pi::kSelected, 1);
    EXPECT_EQ(source.GetFirstSelectedRow(), 1);
    EXPECT_EQ(grid->dimensionChanges, 1);

    struct Case {
        const char* text;
        int selected;
        int changes;
    };
    const Case cases[] = {{"ab", 2, 2}, {"zzz", -1, 2}, {"ouse", 0, 3}};
    for (const Case& c : cases) {
        grid->SetCString(eGridFlow_pi::kSelectByName, c.text);
        EXPECT_EQ(source.GetFirstSelectedRow(), c.selected) << c.text;
        EXPECT_EQ(grid->dimensionChanges, c.changes) << c.text;
    }
}

TEST_F(GridFlowTest, GrowsDownOrRight) {
    struct Case {
        const char* grow;
        zRect area, grown;
    };
    const Case cases[] = {
        {"v", zRect(0, 0, 99, 29), zRect(0, 0, 99, 150)},
        {"vertical", zRect(0, 0, 99, 299), zRect(0, 0, 99, 299)},
        {"h", zRect(0, 0, 39, 59), zRect(0, 0, 200, 59)},
        {"never", zRect(0, 0, 9, 9), zRect(0, 0, 9, 9)},
    };
    for (const Case& c : cases) {
        auto grid = make(10, 40, 30, "lrtd", 100, 100);
        grid->SetCString(eGridFlow_pi::kGrow, c.grow);
        zRect area = c.area;
        EXPECT_EQ(grid->NeedsToGrow(area), 0);
        EXPECT_EQ(area, c.grown) << c.grow;
        source.SetRecord(zRecord());
    }
}

TEST_F(GridFlowTest, DrawsCellsAndFillsAroundThem) {
    // 5 cells of 40 x 30 in rows of 2 inside 100 x 100.
    auto grid = make(5, 40, 30, "lrtd", 100, 100);
    Canvas canvas(100, 100);
    grid->DrawWithClip(canvas.os, grid->Frame(), grid->Frame());
    EXPECT_EQ(canvas.CountColor(0, 0, 79, 59, kRed), 80 * 60) << "the first four cells";
    EXPECT_EQ(canvas.CountColor(0, 60, 39, 89, kRed), 40 * 30) << "the fifth";
    EXPECT_EQ(canvas.CountColor(40, 60, 79, 89, kGreen), 40 * 30) << "rest of the last row";
    EXPECT_EQ(canvas.CountColor(80, 0, 99, 89, kGreen), 20 * 90) << "right of the cells";
    EXPECT_EQ(canvas.CountColor(0, 90, 99, 99, kGreen), 100 * 10) << "below the cells";
    EXPECT_EQ(source.LockCount(), 0);

    // Only cells that meet the clip are drawn.
    canvas.Clear();
    grid->DrawWithClip(canvas.os, grid->Frame(), zRect(0, 0, 39, 29));
    EXPECT_EQ(canvas.CountColor(0, 0, 39, 29, kRed), 40 * 30);
    EXPECT_EQ(canvas.CountColor(40, 30, 79, 59, kWhite), 40 * 30);

    // No item: the background fills the area.
    source.SetRecord(zRecord());
    canvas.Clear();
    grid->DrawWithClip(canvas.os, grid->Frame(), grid->Frame());
    EXPECT_EQ(canvas.CountColor(0, 0, 99, 99, kGreen), 100 * 100);
}

TEST_F(GridFlowTest, InsertMarkFollowsTheDragPoint) {
    auto grid = make(3, 40, 30, "lrtd", 200, 100);
    Canvas canvas(200, 100);
    struct Case {
        bool reorder, over;
        zPoint point;
        int marks;
        zRect cell;
        int edge;
    };
    const Case cases[] = {
        {true, true, zPoint(45, 5), 1, zRect(40, 0, 79, 29), kDragEdgeBefore},
        {true, true, zPoint(170, 5), 1, zRect(80, 0, 119, 29), kDragEdgeAfter},
        {false, true, zPoint(45, 5), 0, zRect(), 0},
        {true, false, zPoint(45, 5), 0, zRect(), 0},
    };
    for (const Case& c : cases) {
        grid->marks.clear();
        source.SetCanReorder(c.reorder);
        source.set_drag_over(c.over);
        source.set_drag_state(c.point, 0);
        grid->DrawWithClip(canvas.os, grid->Frame(), grid->Frame());
        ASSERT_EQ(int(grid->marks.size()), c.marks) << c.point.x;
        if (c.marks) {
            EXPECT_EQ(grid->marks[0].cell, c.cell) << c.point.x;
            EXPECT_EQ(grid->marks[0].edge, c.edge) << c.point.x;
        }
    }
}

TEST_F(GridFlowTest, TellsTheSourceWhichItemsAreVisible) {
    auto grid = make(6, 40, 30, "lrtd", 80, 200);
    grid->ManageVisibilityScope(grid->Frame(), zRect(0, 35, 79, 59));
    const std::map<int, bool> expected{{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {5, false}};
    EXPECT_EQ(source.visibility, expected);
}

TEST_F(GridFlowTest, WidgetRowsArePlacedInsteadOfDrawn) {
    auto grid = make(4, 40, 30, "lrtd", 100, 100);
    grid->SetFrame(zRect(200, 300, 299, 399)); // placed inside a window
    zRecord widgetElement("eView");
    eView* widget = new eView(&fixture.purse, widgetElement);
    source.widgets[1] = widget;
    Canvas canvas(100, 100);
    const zRect area(0, 0, 99, 99);
    grid->DrawWithClip(canvas.os, area, area);
    EXPECT_EQ(widget->Frame(), zRect(240, 300, 279, 329)) << "the cell moved by the grid's origin";
    EXPECT_EQ(canvas.CountColor(40, 0, 79, 29, kRed), 0) << "no cell drawn under the widget";
    EXPECT_EQ(canvas.CountColor(0, 0, 39, 29, kRed), 40 * 30);

    EXPECT_EQ(widget->Parent(), nullptr);
    grid->ResetWidgetPositions(area);
    EXPECT_EQ(widget->Parent(), grid.get()) << "adopted by the grid, which deletes it";
    EXPECT_EQ(widget->Frame(), zRect(40, 0, 79, 29));
    EXPECT_EQ(source.LockCount(), 0);
}

// The platform half of a column list.
class TestList : public eGridList_pi {
public:
    using eGridList_pi::eGridList_pi;
    void ColumnsChanged(zRecord&) override { ++columnsChanged; }
    void SetRowHeight(int height) override { rowHeights.push_back(height); }
    void pin_to_row_height(int height) override { pins.push_back(height); }
    bool doPopupCommand(zString& command, zRecord&) override {
        ++popups;
        command = answer.c_str();
        return !answer.empty();
    }
    int columnsChanged = 0;
    int popups = 0;
    std::string answer;
    std::vector<int> rowHeights, pins;
};

class MenuSource : public PictureSource {
public:
    bool Cursor_GetMenu(zRecord&) override {
        int row = 0, col = 0;
        Cursor_Get(row, col);
        return col == 1;
    }
};

class GridListTest : public GridFlowTest {
protected:
    MenuSource rows;
    std::unique_ptr<TestList> make_list(std::vector<std::pair<const char*, int>> columns, int rowHeight = 0,
                                        bool pin = false) {
        zRecord element("eGridList");
        element.SetInt32("row_height", rowHeight);
        element.SetBool(eGridList_pi::kForceRowHeight, pin);
        zRecord* list = new zRecord("columns");
        for (const auto& [cellName, border] : columns) {
            zRecord* column = new zRecord;
            eGridColumnRecord::SetColumnDrawCell(*column, cellName);
            column->SetInt32(eGridDrawCell::kBorder, border);
            eGridColumnRecord::SetDataID(*column, z4CC("chek"));
            list->AddChild(column);
        }
        element.AddChild(list);
        auto view = std::make_unique<TestList>(&fixture.purse, element);
        view->Initialize(&manager);
        view->SetDataSource(&rows);
        return view;
    }
};

TEST_F(GridListTest, RowHeightFromTheTallestColumnCell) {
    sample = gridtest::solid_picture(20, 25, kRed);
    rows.pictures[z4CC("samp")] = sample.get();
    rows.AddRows(3);
    struct Case {
        std::vector<std::pair<const char*, int>> columns;
        int rowHeight;
        std::vector<int> heights;
        std::vector<bool> made;
    };
    const Case cases[] = {
        {{{"eGridDrawCell_Pict", 0}, {"eGridDrawCell_Pict", 4}}, 0, {33}, {true, true}},
        {{{"noSuchCell", 0}, {"eGridDrawCell_Pict", 1}}, 0, {27}, {false, true}},
        {{{"eGridDrawCell_Pict", 0}}, 40, {40}, {true}},
        {{{"noSuchCell", 0}}, 0, {}, {false}},
    };
    eOSData os;
    for (const Case& c : cases) {
        auto view = make_list(c.columns, c.rowHeight);
        view->drawcell_load(os);
        EXPECT_EQ(view->rowHeights, c.heights);
        for (size_t i = 0; i < c.made.size(); ++i)
            EXPECT_EQ(view->drawcell_for_column(int(i)) != nullptr, c.made[i]) << i;
        EXPECT_EQ(view->drawcell_for_column(int(c.made.size())), nullptr);
        EXPECT_EQ(rows.LockCount(), 0);
    }
    // Loaded again with the same columns: only pinning, no new cells.
    auto view = make_list({{"eGridDrawCell_Pict", 0}}, 0, true);
    view->drawcell_load(os);
    eGridDrawCell* first = view->drawcell_for_column(0);
    view->drawcell_load(os);
    EXPECT_EQ(view->drawcell_for_column(0), first);
    EXPECT_EQ(view->rowHeights, std::vector<int>{25});
    EXPECT_EQ(view->pins, (std::vector<int>{25, 0}));
}

TEST_F(GridListTest, ClicksCheckboxesAndColumnFacts) {
    rows.AddRows(5);
    auto view = make_list({{"eGridDrawCell_Text", 0}, {"eGridDrawCell_Text", 0}});
    view->clickedOnCell(3, 2);
    EXPECT_EQ(view->AsInt32(eGridList_pi::kClickedCellName, 0), 770);
    EXPECT_EQ(view->popups, 0);
    EXPECT_FALSE(view->ExistsID(eView::kCommand));

    view->answer = "cmd_rename";
    view->clickedOnCell(1, 1);
    EXPECT_EQ(view->popups, 1);
    EXPECT_STREQ(view->AsCString(eView::kCommand, ""), "cmd_rename");
    view->answer.clear();
    view->clickedOnCell(1, 1);
    EXPECT_STREQ(view->AsCString(eView::kCommand, "x"), "") << "no choice clears the command";
    view->clickedOnCell(70000, 300);
    EXPECT_EQ(view->AsInt32(eGridList_pi::kClickedCellName, 0), (70000 << 8) | (300 & 0xFF));

    EXPECT_FALSE(view->get_checkbox_column(2, 0));
    view->set_checkbox_column(2, 0, true);
    EXPECT_TRUE(view->get_checkbox_column(2, 0));
    EXPECT_TRUE(rows.Row(2).AsBool(z4CC("chek"), false));
    EXPECT_FALSE(view->get_checkbox_column(3, 0));
    EXPECT_EQ(rows.LockCount(), 0);

    EXPECT_EQ(view->column_type(0), z4CC("text"));
    EXPECT_EQ(view->column_type(9), z4CC("text"));
    EXPECT_EQ(view->column_data_id(1), z4CC("chek"));
    EXPECT_EQ(view->column_data_id(9), 0u);
    ASSERT_NE(view->GetDrawBack(), nullptr) << "the plain background by default";

    zRecord columns;
    zRecord* only = new zRecord;
    eGridColumnRecord::SetColumnType(*only, z4CC("cbox"));
    columns.AddChild(only);
    view->SetColumnInfo(columns);
    EXPECT_EQ(view->columnsChanged, 1);
    EXPECT_EQ(view->column_type(0), z4CC("cbox"));
    EXPECT_EQ(view->ColumnCount(), 1);
    // No data id: checkbox calls do nothing.
    view->set_checkbox_column(0, 0, true);
    EXPECT_FALSE(rows.Row(0).AsBool(z4CC("chek"), false));
}

} // namespace
