// The asset grids' data source over a real asset manager and filter: rows,
// selection that follows filter changes, cell texts, colours and tooltips,
// drops of files and reordering by drag, which rewrites the sort key of the
// asset records and re-sorts the filter.
#include <gtest/gtest.h>

#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetDataSource.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bShowKeys.h"
#include "clPicture.h"
#include "eDragRecord.h"
#include "eMenuRecord.h"
#include "roEventKeys.h"
#include "zBoot.h"
#include "zRecord.h"

#include <string>
#include <vector>

using namespace assets_test;

namespace {

class AssetSourceBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gAssetSourceBootEnv = testing::AddGlobalTestEnvironment(new AssetSourceBootEnv);

constexpr unsigned kSortKey = z4CC("sORT");

// A source that logs the files its drops added.
class LoggingSource : public bAssetDataSource {
public:
    using bAssetDataSource::bAssetDataSource;
    void drag_drop_added_file(const char* path) override { added.push_back(path); }
    std::vector<std::string> added;
};

struct SourceRig {
    FactoryRig rig;
    bAssetManager manager{&rig.factory};
    bAssetFilter* filter = new bAssetFilter(&manager);
    LoggingSource source{nullptr, &manager, nullptr};

    SourceRig() {
        source.SetFilter(filter);
        filter->Release(); // the source holds the one reference left
        zRecord everything;
        EXPECT_EQ(filter->ChangeFilterCriteria(everything), 0);
    }
    int add(const char* type, const char* url, const char* name) {
        rig.mold->Set(url, {{Video()}});
        int id = 0;
        EXPECT_EQ(manager.AddAsset(Describe(type, url, name), &id, nullptr, false), 0);
        return id;
    }
    void set(int asset, const zRecord& values) {
        EXPECT_EQ(manager.UpdateAssetInformation(asset, values), 0);
    }
    std::vector<int> rows() {
        std::vector<int> out;
        for (int i = 0; i < source.RowCount(); ++i)
            out.push_back(source.AssetIDAtIndex(i));
        return out;
    }
    int key(int asset) {
        zRecord info;
        manager.GetAssetInformation(asset, info);
        return info.AsInt32(kSortKey, -1);
    }
    void showOnly(const char* name) {
        zRecord criteria;
        criteria.SetCString(kRoName, name);
        EXPECT_EQ(filter->ChangeFilterCriteria(criteria), 0);
        source.FilterChanged();
    }
};

TEST(bAssetDataSource, WithoutAFilterNothingIsShown) {
    FactoryRig rig;
    bAssetManager manager(&rig.factory);
    bAssetDataSource source(nullptr, &manager, nullptr);
    EXPECT_EQ(source.RowCount(), 0);
    EXPECT_EQ(source.ColCount(), 1);
    EXPECT_EQ(source.AssetIDAtIndex(0), 0);
    EXPECT_EQ(source.SetSelectedAssetID(1), -1);
    int id = 7;
    EXPECT_EQ(source.GetSelectedAssetID(id), -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(source.Cursor_Set(0, 0), -1);
    EXPECT_STREQ(source.Cursor_GetString(kRoName, "def"), "def");
    EXPECT_FLOAT_EQ(source.Scale(), 0.5f);
    EXPECT_EQ(source.iconUpdateFPS(), 15u);
}

TEST(bAssetDataSource, SelectionFollowsTheFilterWhileItsAssetIsShown) {
    SourceRig r;
    const int a = r.add("file", "a.mov", "Alpha");
    const int b = r.add("file", "b.mov", "Beta");
    const int c = r.add("file", "c.mov", "Gamma");
    ASSERT_EQ(r.rows(), (std::vector<int>{a, b, c}));

    r.source.Select_Row(2, true);
    EXPECT_TRUE(r.source.Select_IsRow(2));
    EXPECT_EQ(r.source.SelectedAsset(), c);
    // Only Gamma stays: its row moves to 0 and stays selected.
    r.showOnly("gam");
    int id = 0;
    EXPECT_EQ(r.source.GetSelectedAssetID(id), 0);
    EXPECT_EQ(id, c);
    EXPECT_TRUE(r.source.Select_IsRow(0));
    // Gamma goes: nothing is selected any more.
    r.showOnly("alp");
    EXPECT_EQ(r.source.GetSelectedAssetID(id), -1);
    EXPECT_EQ(r.source.SelectedRow(), -1);

    // Deselecting another row keeps the selected row but forgets its
    // asset, so the next filter change clears the selection.
    r.showOnly("");
    ASSERT_EQ(r.source.SetSelectedAssetID(b), 0);
    EXPECT_TRUE(r.source.Select_IsRow(1));
    r.source.Select_Row(0, false);
    EXPECT_TRUE(r.source.Select_IsRow(1));
    r.source.FilterChanged();
    EXPECT_EQ(r.source.SelectedRow(), -1);

    // Rows beyond the last select nothing.
    r.source.Select_Row(1, true);
    r.source.Select_Row(3, true);
    EXPECT_EQ(r.source.SelectedRow(), -1);
    r.source.SelectDrag_Row(1);
    EXPECT_EQ(r.source.DragAsset(), b);
    r.source.SelectDrag_Row(9);
    EXPECT_EQ(r.source.DragRow(), -1);
    EXPECT_EQ(r.source.DragAsset(), 0);
    int row = 0, col = 5;
    EXPECT_EQ(r.source.GetRowColForAssetID(c, row, col), 0);
    EXPECT_EQ(row * 10 + col, 20);
    EXPECT_EQ(r.source.SetSelectedAssetID(c + 100), -1);
}

TEST(bAssetDataSource, CellsShowTheAssetRecords) {
    SourceRig r;
    const int file = r.add("file", "/media/clip.mov", "Clip");
    const int camera = r.add("capture", "cam0", "Camera");
    const int shot = r.add("capture", "shot", "Shot 1");
    const int blank = r.add("capture", "blank", "Blank");
    zRecord unlinked;
    unlinked.SetBool(kBeIsUnlinked, true);
    r.set(camera, unlinked);
    zRecord asShot;
    asShot.SetInt32(kBeMediaType, kBeMediaShot);
    r.set(shot, asShot);
    zRecord asBlank;
    asBlank.SetInt32(kBeMediaType, kBeMediaBlank);
    r.set(blank, asBlank);

    const zColor black(0, 0, 0, 255);
    const struct {
        int asset;
        const char* name;
        bool tooltip;
        const char* tip;
        bool red;
    } cases[] = {
        {file, "Clip", true, "/media/clip.mov", false},
        {camera, "Camera", true, "Camera", true},
        {shot, "Shot 1", false, "", false},
        {blank, "Blank", true, "d_blank_tooltip", false},
    };
    for (const auto& c : cases) {
        const int row = r.source.IndexForAssetID(c.asset);
        ASSERT_GE(row, 0);
        ASSERT_EQ(r.source.Cursor_Set(row, 0), 0);
        EXPECT_STREQ(r.source.Cursor_GetString(kRoName, "def"), c.name);
        EXPECT_STREQ(r.source.Cursor_GetString(z4CC("none"), "def"), "def");
        const zColor colour = r.source.Cursor_GetColor(0, black);
        EXPECT_EQ(colour, c.red ? zColor(200, 0, 0, 255) : black) << c.name;
        zString tip;
        EXPECT_EQ(r.source.TooltipForCell(row, tip), c.tooltip) << c.name;
        if (c.tooltip) {
            EXPECT_STREQ(tip.Str(), c.tip);
        }
    }
    zString tip;
    EXPECT_FALSE(r.source.TooltipForCell(4, tip));
    // Outside the rows the cursor answers defaults.
    EXPECT_EQ(r.source.Cursor_Set(4, 0), -1);
    EXPECT_STREQ(r.source.Cursor_GetString(kRoName, "def"), "def");
    EXPECT_TRUE(r.source.Cursor_IsVisible(true));

    // Visibility is written into the asset and read back from it.
    ASSERT_EQ(r.source.Cursor_Set(0, 0), 0);
    EXPECT_FALSE(r.source.Cursor_IsVisible(true));
    r.source.Cursor_SetVisible(true);
    EXPECT_TRUE(r.source.Cursor_IsVisible(false));
    zRecord info;
    r.manager.GetAssetInformation(file, info);
    EXPECT_TRUE(info.AsBool("visible", false));

    // Only media files offer the open and reveal items.
    zRecord menu;
    r.source.SetSelectedAssetID(camera);
    EXPECT_EQ(r.source.Cursor_GetContextMenu(menu), -1);
    EXPECT_EQ(menu.ChildCount(), 0);
    EXPECT_EQ(r.source.FinderActionSelectedAsset(bAssetDataSource::kOpenFile), -1);
    r.source.SetSelectedAssetID(file);
    EXPECT_EQ(r.source.Cursor_GetContextMenu(menu), 0);
    eMenuRecord items(menu);
    ASSERT_EQ(items.ItemCount(), 2);
    EXPECT_STREQ(items.Item_Command(0), "cmd_open_media_file");
    EXPECT_STREQ(items.Item_Title(0), "open_with_finder");
    EXPECT_STREQ(items.Item_Command(1), "cmd_reveal_file");
    EXPECT_STREQ(items.Item_Title(1), "reveal_in_finder");
}

TEST(bAssetDataSource, ReorderingWritesNewPositionsAndResorts) {
    const struct {
        const char* what;
        int rows, first, drop, count;
        std::vector<int> positions;
        int dragRow;
    } cases[] = {
        {"down", 6, 2, 5, 1, {0, 1, 4, 2, 3, 5}, 4},
        {"up", 6, 4, 1, 1, {0, 2, 3, 4, 1, 5}, 1},
        {"group up", 13, 10, 4, 3, {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 4, 5, 6}, 4},
        {"drop past the end", 4, 0, 9, 1, {3, 0, 1, 2}, 3},
    };
    for (const auto& c : cases) {
        SourceRig r;
        std::vector<int> ids;
        for (int i = 0; i < c.rows; ++i) {
            const std::string url = "clip" + std::to_string(i) + ".mov";
            ids.push_back(r.add("file", url.c_str(), url.c_str()));
        }
        r.source.SetCanReorder(true);
        r.source.SelectDrag_Row(c.first);
        EXPECT_EQ(r.source.Drag_DropReorderGroup(kSortKey, c.first, c.drop, c.count), 0) << c.what;
        std::vector<int> written;
        for (int id : ids)
            written.push_back(r.key(id));
        EXPECT_EQ(written, c.positions) << c.what;
        EXPECT_EQ(r.source.DragRow(), c.dragRow) << c.what;
        // The filter now lists the assets by their new positions.
        std::vector<int> expected(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            expected[size_t(c.positions[i])] = ids[i];
        EXPECT_EQ(r.rows(), expected) << c.what;
    }

    // Without reordering enabled nothing is written.
    SourceRig r;
    const int a = r.add("file", "a.mov", "a");
    r.add("file", "b.mov", "b");
    EXPECT_EQ(r.source.Drag_DropReorderGroup(kSortKey, 0, 2, 1), 0);
    EXPECT_EQ(r.key(a), -1);
    // A single moved row is the drag row.
    r.source.SetCanReorder(true);
    r.source.SelectDrag_Row(0);
    r.source.Drag_DropReorder(kSortKey, 2);
    EXPECT_EQ(r.key(a), 1);
}

TEST(bAssetDataSource, DropsAddMediaFilesButNeverApplicationDocuments) {
    SourceRig r;
    r.source.SetApplicationDocumentExtension("hvshow");
    r.source.SetApplicationDocumentExtension(nullptr); // ignored
    r.rig.mold->Set("/media/clip.mov", {{Video()}});

    zRecord both;
    eDragRecord::AppendFile(both, "/media/clip.mov");
    eDragRecord::AppendFile(both, "/shows/Evening.HVSHOW");
    zRecord documents;
    eDragRecord::AppendFile(documents, "/shows/a.hvshow");
    zRecord none;
    eDragRecord::SetContents(none, eDragRecord::kFiles);
    zRecord items;
    zRecord carried;
    carried.SetInt32("source_id", 1);
    eDragRecord::SetRecord(items, carried);

    const struct {
        const char* what;
        zRecord* drag;
        bool reorder, enabled;
        int result;
        int action; // after Drag_Enter; -1: left alone
    } cases[] = {
        {"media and document", &both, false, true, 0, -1},
        {"documents only", &documents, false, true, -1, 4},
        {"no file named", &none, false, true, -1, 4},
        {"grid items", &items, true, true, 0, -1},
        {"grid items, no reordering", &items, false, true, -1, -1},
        {"disabled", &both, false, false, -1, -1},
    };
    for (const auto& c : cases) {
        r.source.SetCanReorder(c.reorder);
        r.source.EnableDragDrop(c.enabled);
        e_drag_action action = static_cast<e_drag_action>(-1);
        bool accept = !c.result;
        EXPECT_EQ(r.source.Drag_Enter(1, *c.drag, action, zPoint(3, 4), 0, accept), c.result) << c.what;
        EXPECT_EQ(accept, c.result == 0) << c.what;
        EXPECT_EQ(r.source.DropFeedback(), c.result == 0) << c.what;
        EXPECT_EQ(r.source.IsDragOver(), c.result == 0) << c.what;
        EXPECT_EQ(static_cast<int>(action), c.action) << c.what;
        r.source.Drag_Leave(1, *c.drag, zPoint(0, 0), 0);
        EXPECT_FALSE(r.source.IsDragOver());
    }

    // Dropping both adds the medium alone.
    r.source.EnableDragDrop(true);
    e_drag_action action = e_drag_none;
    EXPECT_EQ(r.source.Drag_Drop(1, both, action, zPoint(0, 0), 0, 0), 0);
    EXPECT_EQ(action, e_drag_copy);
    EXPECT_EQ(r.source.added, (std::vector<std::string>{"/media/clip.mov"}));
    EXPECT_GT(r.manager.FindAssetForURL("/media/clip.mov"), 0);
    EXPECT_EQ(r.manager.FindAssetForURL("/shows/Evening.HVSHOW"), 0);
    EXPECT_EQ(r.source.RowCount(), 1);
    r.source.EnableDragDrop(false);
    EXPECT_EQ(r.source.Drag_Drop(1, both, action, zPoint(0, 0), 0, 0), -1);
}

TEST(bAssetDataSource, DragsCarryTheAssetAndAPictureOfTheCell) {
    SourceRig r;
    r.add("file", "a.mov", "a");
    const int b = r.add("file", "b.mov", "b");
    zPoint offset;
    zRecord* drag = nullptr;
    clPicture* image = nullptr;
    // No drag row: refused.
    EXPECT_EQ(r.source.Drag_Begin(1, zPoint(10, 10), offset, drag, image), -1);
    EXPECT_EQ(drag, nullptr);

    r.source.SelectDrag_Row(1);
    r.source.SetLastClickOnCellRect(zRect(40, 20, 119, 64));
    ASSERT_EQ(r.source.Drag_Begin(1, zPoint(50, 30), offset, drag, image), 0);
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(r.source.IsDragging());
    EXPECT_EQ(eDragRecord::GetContents(*drag) & eDragRecord::kRecord, unsigned(eDragRecord::kRecord));
    const zRecord* carried = eDragRecord::GetRecord(*drag, nullptr);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->AsInt32("source_id", 0), b);
    EXPECT_EQ(offset.x * 1000 + offset.y, -10 * 1000 - 10);
    EXPECT_EQ(image->Width() * 1000 + image->Height(), 80 * 1000 + 45);
    r.source.Drag_End(1, drag, image, e_drag_copy);
    EXPECT_FALSE(r.source.IsDragging());

    r.source.EnableDragDrop(false);
    drag = nullptr;
    EXPECT_EQ(r.source.Drag_Begin(1, zPoint(50, 30), offset, drag, image), -1);
}

} // namespace
