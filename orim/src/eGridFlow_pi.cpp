#include "eGridFlow_pi.h"

#include "eGridDataSource.h"
#include "eGridDrawCell.h"
#include "eGridDrawCellManager.h"
#include "zRecord.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned kName = z4CC("name");

const zRecord* child_by_tag(const zRecord& element, const char* tag) {
    for (int i = 0; i < element.ChildCount(); ++i) {
        const zRecord* child = element.Child(unsigned(i));
        const char* t = child->AsCString(zRecord::kXMLTagID, nullptr);
        if (t && std::strcmp(t, tag) == 0) return child;
    }
    return nullptr;
}

int width_of(const zRect& r) {
    return r.right + 1 - r.left;
}
int height_of(const zRect& r) {
    return r.bottom + 1 - r.top;
}
int ceil_div(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

// Reads and releases the source's read lock for one scope.
class ReadLock {
public:
    explicit ReadLock(eGridDataSource* s) : fSource(s) { fSource->LockRead(); }
    ~ReadLock() { fSource->UnlockRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    eGridDataSource* fSource;
};

class WriteLock {
public:
    explicit WriteLock(eGridDataSource* s) : fSource(s) { fSource->LockWrite(); }
    ~WriteLock() { fSource->UnlockWrite(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    eGridDataSource* fSource;
};
} // namespace

eGridFlow_pi::eGridFlow_pi(ePurse* purse, const zRecord& element)
    : eView(purse, element), fLastCellWidth(AsInt32("lastCellWidth", -1)),
      fDirection(As4CCCC(kDirectionVar, kOrderTopDown)), fTopGap(AsInt32("top_gap", 0)) {
    if (const zRecord* cell = child_by_tag(element, "cell")) {
        fCellRecord = new zRecord(*cell);
        SetInt32("cellBorder", fCellRecord->AsInt32(eGridDrawCell::kBorder, 0));
    }
    SetInt32(kSelectionChanged, 0);
}

eGridFlow_pi::~eGridFlow_pi() {
    delete fCell;
    delete fBackground;
    delete fCellRecord;
}

void eGridFlow_pi::variable_changing(unsigned id, bool before, bool changed) {
    eView::variable_changing(id, before, changed);
    if (before) return;
    // The layout settings follow the view's variables.
    fDirection = As4CCCC(kDirectionVar, kOrderTopDown);
    fLastCellWidth = AsInt32("lastCellWidth", -1);
    fTopGap = AsInt32("top_gap", 0);
    if (!fSource) return;
    if (id == kSelected) {
        fSource->Select_DeselectAll();
        fSource->Select_Row(AsInt32(kSelected, -1), true);
        DataSource_DimensionChanged();
    } else if (id == kSelectByName) {
        fSource->Select_DeselectAll();
        int row = 0, col = 0;
        if (fSource->FindCellByString(kName, AsCString(kSelectByName, ""), row, col)) {
            fSource->Select_Row(row, true);
            DataSource_DimensionChanged();
        }
    }
}

void eGridFlow_pi::SetViewFrameDuringDraw(eView* widget, const zRect& rect) {
    GUI_LockWrite();
    widget->SetFrame(rect);
    GUI_UnlockWrite();
}

eGridDrawCell* eGridFlow_pi::draw_cell() {
    if (!fManager || !Purse()) return nullptr;
    if (!fBackground) {
        GUI_LockRead();
        fBackground = fManager->NewDrawBack(AsCString("background", "eGridDrawBack_Plain"), *this, *Purse());
        GUI_UnlockRead();
    }
    if (!fCell && fCellRecord) {
        GUI_LockRead();
        fCell = fManager->NewDrawCell(fCellRecord->AsCString("draw_cell", "eGridDrawCell_Text"), *fCellRecord,
                                      *Purse());
        if (fCell) fCell->SetBackground(fBackground);
        GUI_UnlockRead();
    }
    return fCell;
}

int eGridFlow_pi::measure(zRect& cellSize) {
    eGridDrawCell* cell = draw_cell();
    if (!cell || !fSource) return -1;
    fSource->Cursor_Set(0, 0);
    int w = 0, h = 0;
    if (cell->CellSize(*fSource, &w, &h) != 0) return -1;
    cellSize = zRect(0, 0, w - 1, h - 1);
    return 0;
}

int eGridFlow_pi::GetCellRect(unsigned direction, zRect* out, zRect& cellSize, const zRect& area, int index) {
    if (!out) return -1;
    const int cw = width_of(cellSize);
    const int ch = height_of(cellSize);
    const int fitColumns = cw > 0 ? width_of(area) / cw : 1;
    const int fitRows = ch > 0 ? height_of(area) / ch : 1;
    const int perRow = std::max(fitColumns, 1);
    const int perColumn = std::max(fitRows, 1);

    const int last = fSource ? fSource->RowCount() * fSource->ColCount() - 1 : -1;
    if (fCell && fLastCellWidth > 0 && index == last && cw > fLastCellWidth &&
        static_cast<long long>(cw) * index + fLastCellWidth + 2LL * fCell->Border() < width_of(area)) {
        const int left = area.left + cw * index;
        *out = zRect(left, area.top, left + fLastCellWidth - 1, area.top + ch - 1);
        return 0;
    }
    int column = 0, row = 0;
    if (direction == kOrderLeftRight) {
        column = index % perRow;
        row = index / perRow;
    } else if (direction == kOrderTopDown) {
        column = index / perColumn;
        row = index % perColumn;
    }
    const int left = area.left + column * cw;
    const int top = area.top + row * ch + fTopGap;
    *out = zRect(left, top, left + cw - 1, top + ch - 1);
    return 0;
}

int eGridFlow_pi::GetCellRect(zRect* out, const zRect& area, int index) {
    zRect cellSize;
    const int err = measure(cellSize);
    if (err != 0) return err;
    return GetCellRect(fDirection, out, cellSize, area, index);
}

int eGridFlow_pi::GetMediaRectForCell(zRect* out, const zRect& area, int index) {
    zRect cell;
    const int err = GetCellRect(&cell, area, index);
    if (err != 0 || !out) return err != 0 ? err : -1;
    fCell->GetMediaRect(cell, *out);
    return 0;
}

int eGridFlow_pi::CalculateCurrentHeight() {
    if (!draw_cell() || !fSource) return 0;
    ReadLock lock(fSource);
    zRect cellSize;
    if (measure(cellSize) != 0) return 0;
    const int cw = width_of(cellSize);
    const int ch = height_of(cellSize);
    const int w = Width();
    const int n = fSource->RowCount();
    int perRow = std::max(cw > 0 ? w / cw : 1, 1);
    int rows = ceil_div(n, perRow);
    if (fLastCellWidth > 0) {
        perRow = n - 1;
        rows = 2;
        if (static_cast<long long>(perRow) * cw + fLastCellWidth + 2LL * fCell->Border() < w) rows = 1;
    }
    return rows * ch + 1;
}

int eGridFlow_pi::NeedsToGrow(zRect& area) {
    if (!draw_cell() || !fSource) return -1;
    ReadLock lock(fSource);
    zRect cellSize;
    if (measure(cellSize) != 0) return -1;
    const int cw = width_of(cellSize);
    const int ch = height_of(cellSize);
    const int perRow = cw > 0 ? width_of(area) / cw : 1;
    const int perColumn = ch > 0 ? height_of(area) / ch : 1;
    const int n = fSource->RowCount();
    const char* grow = AsCString(kGrow, "v");
    const char how = grow ? grow[0] : 0;
    if (how == 'v') {
        const int needed = ceil_div(n, std::max(perRow, 1)) * ch;
        if (needed > height_of(area)) area.bottom = area.top + needed;
    } else if (how == 'h') {
        const int needed = ceil_div(n, std::max(perColumn, 1)) * cw;
        if (needed > width_of(area)) area.right = area.left + needed;
    }
    return 0;
}

int eGridFlow_pi::CellForPoint(const zPoint& point, int* index, eShotDragEdgePositionEnum* edge) {
    if (!draw_cell() || !fSource || !index) return -1;
    WriteLock lock(fSource);
    zRect cellSize;
    if (measure(cellSize) != 0) return -1;
    const int cw = width_of(cellSize);
    const int ch = height_of(cellSize);
    if (cw <= 0 || ch <= 0) return -1;
    const int perRow = std::max(Width() / cw, 1);
    const int perColumn = std::max(Height() / ch, 1);
    const int column = point.x / cw;
    const int row = point.y / ch;
    if (fDirection == kOrderLeftRight)
        *index = column + row * perRow;
    else if (fDirection == kOrderTopDown)
        *index = column * perColumn + row;
    else
        return -1;
    const int result = *index >= 0 ? 0 : -1;
    if (edge && result == 0) {
        const int r = point.x % cw;
        if (r >= 0 && r <= 19)
            *edge = kDragEdgeBefore;
        else if (r >= cw - 20)
            *edge = kDragEdgeAfter;
        else
            *edge = kDragEdgeNone;
    }
    return result;
}

int eGridFlow_pi::ObjectInfoByPoint(const zPoint& point, int& index) {
    return CellForPoint(point, &index, nullptr);
}

int eGridFlow_pi::Drag_InsertInfoByPoint(const zPoint& point, int& index, eShotDragEdgePositionEnum* edge) {
    if (!fSource) return -1;
    WriteLock lock(fSource);
    const int result = CellForPoint(point, &index, edge);
    if (index > 0 && fSource->IsRowWidget(index - 1)) index = fSource->RowCount() - 1;
    return result;
}

void eGridFlow_pi::DrawWithClip(eOSData& os, const zRect& area, const zRect& clip) {
    eGridDrawCell* cell = draw_cell();
    if (!cell || !fSource) return;
    ReadLock lock(fSource);
    zRect cellSize;
    if (measure(cellSize) != 0) return;

    zRect drawn;
    bool any = false;
    int count = 0;
    for (int i = 0; fSource->Cursor_Set(i, 0) == 0; ++i, ++count) {
        zRect r;
        GetCellRect(fDirection, &r, cellSize, area, i);
        if (!r.Valid()) continue;
        if (eView* widget = fSource->WidgetForRow(i)) {
            const zRect at(r.left + Frame().left, r.top + Frame().top, r.right + Frame().left,
                           r.bottom + Frame().top);
            SetViewFrameDuringDraw(widget, at);
        } else if (r.Intersects(clip)) {
            fSource->Cursor_Set(i, 0);
            cell->Draw(os, *fSource, r);
            if (any)
                drawn.Union(r);
            else
                drawn = r;
            any = true;
        }
    }

    {
        eGridDrawBack_Auto back(fBackground, os, false, 0, true, nullptr);
        if (!any || !drawn.Valid()) {
            back.Draw(area);
        } else {
            // The empty rest of the last row (or column): at most one line of cells.
            const int cw = width_of(cellSize), ch = height_of(cellSize);
            const int line =
                std::max(std::max(cw > 0 ? width_of(area) / cw : 1, ch > 0 ? height_of(area) / ch : 1), 1);
            for (int j = count; j < count + line; ++j) {
                zRect r;
                GetCellRect(fDirection, &r, cellSize, area, j);
                if (!r.Intersects(drawn)) break;
                back.Draw(r);
            }
            const zRect bands[] = {
                zRect(area.left, area.top, area.right, drawn.top - 1),
                zRect(area.left, drawn.top, drawn.left - 1, drawn.bottom),
                zRect(drawn.right + 1, drawn.top, area.right, drawn.bottom),
                zRect(area.left, drawn.bottom + 1, area.right, area.bottom),
            };
            for (const zRect& band : bands)
                if (band.Valid() && band.Intersects(clip)) back.Draw(band);
        }

        if (fSource->CanReorder() && fSource->IsDragOver() && fSource->ShouldDrawInsertForCellRect()) {
            zPoint point;
            unsigned modifiers = 0;
            fSource->Drag_GetPoint(point, modifiers);
            int idx = 0;
            if (CellForPoint(point, &idx, nullptr) == 0) {
                const int last = fSource->RowCount() - 1;
                int edge = kDragEdgeBefore;
                if (fSource->IsRowWidget(idx - 1)) {
                    idx = last;
                } else if (idx > last) {
                    edge = kDragEdgeAfter;
                    idx = last;
                }
                zRect r;
                GetCellRect(fDirection, &r, cellSize, area, idx);
                DrawInsertMark(os, r, edge);
            }
        }
    }
}

void eGridFlow_pi::ManageVisibilityScope(const zRect& area, const zRect& visible) {
    if (!draw_cell() || !fSource) return;
    zRect cellSize;
    if (measure(cellSize) != 0) return;
    for (int i = 0; fSource->Cursor_Set(i, 0) == 0; ++i) {
        zRect r;
        GetCellRect(fDirection, &r, cellSize, area, i);
        fSource->Cursor_SetVisible(r.Valid() && r.Intersects(visible));
    }
}

void eGridFlow_pi::ResetWidgetPositions(const zRect& area) {
    if (!draw_cell() || !fSource) return;
    ReadLock lock(fSource);
    zRect cellSize;
    if (measure(cellSize) != 0) return;
    const int n = fSource->RowCount();
    for (int i = 0; i < n; ++i) {
        zRect r;
        GetCellRect(fDirection, &r, cellSize, area, i);
        if (!r.Valid()) continue;
        eView* widget = fSource->WidgetForRow(i);
        if (!widget) continue;
        if (!widget->Parent()) AddChildView(widget);
        widget->SetFrame(r);
    }
}
