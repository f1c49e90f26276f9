#include "eGridDataSource.h"
#include "ePatois.h"
#include "gridtest_support.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kName = z4CC("name");

// A record source over the given texts in variable 'name', with `cols` columns.
void fill(eRecordDataSource& source, const std::vector<const char*>& names, int cols = 1) {
    zRecord rows;
    for (const char* n : names) {
        zRecord* row = new zRecord;
        row->SetCString(kName, n);
        rows.AddChild(row);
    }
    source.SetRecord(rows);
    source.SetColumnCount(cols);
}

std::vector<int> selected_rows(eGridDataSource& source) {
    std::vector<int> out;
    for (int i = 0; i < source.RowCount(); ++i)
        if (source.Select_IsRow(i)) out.push_back(i);
    return out;
}

// A multi-row source, so range selection can be seen whole.
class MultiSource : public eRecordDataSource {
public:
    void Select_DeselectAll() override { rows.clear(); }
    void Select_Row(int row, bool on) override {
        if (on)
            rows.push_back(row);
        else
            std::erase(rows, row);
    }
    bool Select_IsRow(int row) override { return std::find(rows.begin(), rows.end(), row) != rows.end(); }
    std::vector<int> rows;
};

TEST(GridCursorAdvance, VisitsCellsInEachOrderAndStopsAtTheEnd) {
    struct Case {
        const char* order;
        std::vector<std::pair<int, int>> visits;
    };
    const Case cases[] = {
        {"lrtd", {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {"tdlr", {{1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
        {"xxxx", {}},
    };
    for (const Case& c : cases) {
        const unsigned order = z4CC(*reinterpret_cast<const char(*)[5]>(c.order));
        int row = 0, col = 0;
        std::vector<std::pair<int, int>> seen;
        while (eGridDataSource::Do_CursorNext(order, row, col, 2, 3) == 0)
            seen.emplace_back(row, col);
        EXPECT_EQ(seen, c.visits) << c.order;
        const std::pair<int, int> last = c.visits.empty() ? std::pair{0, 0} : c.visits.back();
        EXPECT_EQ(std::pair(row, col), last) << c.order << ": the failing step moved the cursor";
    }
}

TEST(GridCursorAdvance, RecordSourceCursorRefusesRowsPastTheEnd) {
    eRecordDataSource source;
    fill(source, {"a", "b"});
    int row = -5, col = -5;
    EXPECT_EQ(source.Cursor_Get(row, col), -1);
    EXPECT_EQ(source.Cursor_Set(1, 7), 0);
    EXPECT_EQ(source.Cursor_Get(row, col), 0);
    EXPECT_EQ(std::pair(row, col), std::pair(1, 7));
    EXPECT_EQ(source.Cursor_Set(2, 0), -1);
    EXPECT_EQ(source.Cursor_Get(row, col), -1);
    EXPECT_STREQ(source.Cursor_GetString(kName, "dflt"), "");
    EXPECT_EQ(source.Cursor_Set(-1, 0), -1);
}

TEST(GridFindByText, FindsSubstringsAndKeepsTheCursor) {
    eRecordDataSource source;
    fill(source, {"dog", "cat", "cabin", "ab"}, 1);
    struct Case {
        const char* text;
        bool found;
        int row;
    };
    const Case cases[] = {{"ab", true, 2}, {"dog", true, 0}, {"Cab", false, 3}, {"zzz", false, 3}};
    for (const Case& c : cases) {
        ASSERT_EQ(source.Cursor_Set(1, 0), 0);
        int row = -1, col = -1;
        EXPECT_EQ(source.FindCellByString(kName, c.text, row, col), c.found) << c.text;
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(col, 0) << c.text;
        int r = -1, cc = -1;
        EXPECT_EQ(source.Cursor_Get(r, cc), 0);
        EXPECT_EQ(std::pair(r, cc), std::pair(1, 0)) << c.text << ": cursor not restored";
    }
    ASSERT_EQ(source.Cursor_Set(3, 0), 0);
    int row = 9, col = 9;
    EXPECT_FALSE(source.FindCellByString(kName, nullptr, row, col));
    EXPECT_EQ(std::pair(row, col), std::pair(9, 9));
}

TEST(GridSelection, AnchorFocusAndRangeSelection) {
    MultiSource source;
    fill(source, {"0", "1", "2", "3", "4", "5", "6", "7"});
    int v = 99;
    EXPECT_EQ(source.Select_GetAnchor(v), -1);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(source.Select_GetFocus(v), -1);

    // No anchor: nothing happens, not even clearing.
    source.Select_Row(7, true);
    EXPECT_EQ(source.Select_GrowTo(2), 0);
    EXPECT_EQ(selected_rows(source), std::vector<int>{7});

    source.Select_SetFocus(6);
    source.Select_SetAnchor(4);
    EXPECT_EQ(source.Select_GetFocus(v), 0);
    EXPECT_EQ(v, 0);

    struct Case {
        int anchor, growTo;
        std::vector<int> rows;
    };
    const Case cases[] = {{5, 2, {2, 3, 4, 5}}, {1, 3, {1, 2, 3}}, {4, 4, {4}}};
    for (const Case& c : cases) {
        source.Select_SetAnchor(c.anchor);
        source.Select_SetFocus(6);
        source.Select_GrowTo(c.growTo);
        EXPECT_EQ(source.rows, c.rows) << "in increasing order after clearing";
        EXPECT_EQ(source.Select_Count(), int(c.rows.size()));
        int a = -1, f = -1;
        source.Select_GetAnchor(a);
        source.Select_GetFocus(f);
        EXPECT_EQ(a, c.anchor);
        EXPECT_EQ(f, 6);
    }
    source.Select_DeselectAll();
    source.Select_InvertRow(3);
    source.Select_InvertRow(5);
    source.Select_InvertRow(3);
    EXPECT_EQ(selected_rows(source), std::vector<int>{5});
}

TEST(GridSelection, RecordSourceHonoursSelectableAndDraggable) {
    eRecordDataSource source;
    fill(source, {"a", "b", "c"});
    source.Rows().Child(1)->SetBool("selectable", false);
    source.Rows().Child(2)->SetBool("draggable", false);

    EXPECT_EQ(source.GetFirstSelectedRow(), -1);
    source.Select_Row(0, true);
    source.Select_Row(1, true); // refused
    EXPECT_EQ(source.GetFirstSelectedRow(), 0);
    source.Select_Row(2, false); // not the selected one
    EXPECT_EQ(source.GetFirstSelectedRow(), 0);
    zRecord picked;
    EXPECT_EQ(source.GetFirstSelectedRecord(picked), 0);
    EXPECT_STREQ(picked.AsCString(kName, ""), "a");
    source.Select_Row(0, false);
    EXPECT_EQ(source.GetFirstSelectedRecord(picked), -1);
    EXPECT_EQ(source.Select_Count(), 0);

    source.SelectDrag_Row(1);
    EXPECT_EQ(source.DragRow(), 1);
    source.SelectDrag_Row(2);
    EXPECT_EQ(source.DragRow(), 1);

    // A selected row that no longer exists is no record.
    source.Select_Row(2, true);
    zRecord empty;
    source.SetRecord(empty);
    EXPECT_EQ(source.GetFirstSelectedRecord(picked), -1);
}

TEST(GridRecordSource, TypedCellValuesAndDefaults) {
    eRecordDataSource source;
    fill(source, {"first"});
    zRecord* row = source.Rows().Child(0);
    row->SetInt32(z4CC("numb"), 42);
    row->SetColor(z4CC("colr"), zColor(1, 2, 3, 4));
    ASSERT_EQ(source.Cursor_Set(0, 0), 0);

    EXPECT_STREQ(source.Cursor_GetString(z4CC("none"), "dflt"), "") << "the caller's default is not used";
    EXPECT_STREQ(source.Cursor_GetString(kName, nullptr), "first");
    EXPECT_EQ(source.Cursor_GetInt32(z4CC("numb"), 0), 42);
    EXPECT_EQ(source.Cursor_GetInt32(z4CC("none"), -3), -3);
    EXPECT_EQ(source.Cursor_GetColor(z4CC("xxxx"), zColor()), zColor(1, 2, 3, 4)) << "'colr' whatever the id";
    EXPECT_FALSE(source.Cursor_GetCheckbox(z4CC("chek"), false));
    source.Cursor_SetCheckbox(z4CC("chek"), true);
    source.Cursor_SetInt32(z4CC("numb"), 7);
    EXPECT_TRUE(row->AsBool(z4CC("chek"), false));
    EXPECT_EQ(row->AsInt32(z4CC("numb"), 0), 7);

    // Writers do nothing and readers default while the cursor is invalid.
    EXPECT_EQ(source.Cursor_Set(5, 0), -1);
    source.Cursor_SetInt32(z4CC("numb"), 9);
    EXPECT_EQ(row->AsInt32(z4CC("numb"), 0), 7);
    EXPECT_EQ(source.Cursor_GetColor(0, zColor(9, 9, 9)), zColor(9, 9, 9));
    EXPECT_EQ(source.Cursor_GetPictureBegin(z4CC("pict"), nullptr, nullptr), nullptr);

    // The rows are a copy: changing the original changes nothing.
    zRecord rows;
    rows.AddChild(new zRecord);
    source.SetRecord(rows);
    rows.AddChild(new zRecord);
    EXPECT_EQ(source.RowCount(), 1);
    zRecord out;
    source.GetRecord(out);
    EXPECT_EQ(out.ChildCount(), 1);
}

TEST(GridRecordSource, BaseDragHooksAndFlags) {
    eRecordDataSource source;
    zRecord drag;
    e_drag_action action = e_drag_copy;
    bool accept = true;
    EXPECT_EQ(source.Drag_Enter(3, drag, action, zPoint(), 0, accept), -1);
    zPoint offset;
    zRecord* out = nullptr;
    clPicture* image = nullptr;
    EXPECT_EQ(source.Drag_Begin(12, zPoint(), offset, out, image), -1);
    EXPECT_EQ(source.DragFromViewID(), 12);
    source.Drag_End(12, nullptr, nullptr, e_drag_none);
    EXPECT_EQ(source.DragFromViewID(), 0);
    source.LockRead();
    source.LockWrite();
    EXPECT_EQ(source.LockCount(), 2);
    source.UnlockWrite();
    source.UnlockRead();
    EXPECT_EQ(source.LockCount(), 0);
}

TEST(GridRecordSource, TextsGoThroughTheLocalisationTables) {
    gridtest::TempFolder folder;
    {
        FILE* f = std::fopen(folder.File("patois_grid_en.xml").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<patois><language id='en'><bin_title s='Shots' /></language></patois>", f);
        std::fclose(f);
    }
    zRecord info;
    info.SetCString("name", "Halvane");
    ePatois::Default()->Initialize(info, folder.File("patois_grid_en").c_str());
    ePatois::Default()->LoadLanguage("en");
    eRecordDataSource source;
    fill(source, {"bin_title", "no_such_key"});
    const char* expected[] = {"Shots", "no_such_key"};
    for (int row = 0; row < 2; ++row) {
        source.Cursor_Set(row, 0);
        EXPECT_STREQ(source.Cursor_GetString(kName, nullptr), expected[row]);
    }
    ePatois::Shutdown(); // the next user gets fresh tables
}

TEST(GridColumnRecord, ReadsWithDefaultsAndTypeRules) {
    zRecord column;
    EXPECT_EQ(eGridColumnRecord::GetColumnType(column, z4CC("dflt")), z4CC("text"));
    EXPECT_STREQ(eGridColumnRecord::GetColumnTitle(column, "none"), "none");
    EXPECT_EQ(eGridColumnRecord::GetColumnWidth(column, 33), 33);
    EXPECT_EQ(eGridColumnRecord::GetDataID(column, 0), 0u);
    struct Case {
        unsigned stored, read;
    };
    const Case cases[] = {{z4CC("cbox"), z4CC("cbox")}, {z4CC("text"), z4CC("text")}, {z4CC("pict"), 77}};
    for (const Case& c : cases) {
        eGridColumnRecord::SetColumnType(column, c.stored);
        EXPECT_EQ(eGridColumnRecord::GetColumnType(column, 77), c.read);
    }
    eGridColumnRecord::SetColumnTitle(column, "Title");
    eGridColumnRecord::SetColumnWidth(column, 120);
    eGridColumnRecord::SetDataID(column, z4CC("name"));
    eGridColumnRecord::SetColumnDrawCell(column, "eGridDrawCell_Pict");
    EXPECT_STREQ(eGridColumnRecord::GetColumnTitle(column, ""), "Title");
    EXPECT_EQ(eGridColumnRecord::GetColumnWidth(column, 0), 120);
    EXPECT_EQ(eGridColumnRecord::GetDataID(column, 0), z4CC("name"));
    EXPECT_STREQ(eGridColumnRecord::GetColumnDrawCell(column, ""), "eGridDrawCell_Pict");
}

} // namespace
