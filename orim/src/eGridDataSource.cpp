#include "eGridDataSource.h"

#include <cstring>

#include "ePatois.h"
#include "zRecord.h"

namespace {
constexpr unsigned kOrderTopDown = z4CC("tdlr");
constexpr unsigned kOrderLeftRight = z4CC("lrtd");
constexpr unsigned kRowColor = z4CC("colr");
constexpr const char* kSelectable = "selectable";
constexpr const char* kDraggable = "draggable";

constexpr unsigned kColumnTitle = z4CC("titl");
constexpr unsigned kColumnWidth = z4CC("wdth");
constexpr unsigned kColumnType = z4CC("type");
constexpr unsigned kTypeText = z4CC("text");
constexpr unsigned kTypeCheckbox = z4CC("cbox");
constexpr const char* kColumnDataID = "data_id";
constexpr const char* kColumnDrawCell = "draw_cell";
} // namespace

// ---- eGridDataSource ----

int eGridDataSource::Drag_Enter(int, zRecord&, e_drag_action&, const zPoint&, int, bool&) {
    return -1;
}
int eGridDataSource::Drag_Over(int, zRecord&, e_drag_action&, const zPoint&, int, bool&, int,
                               eShotDragEdgePositionEnum&) {
    return -1;
}
int eGridDataSource::Drag_Leave(int, zRecord&, const zPoint&, int) {
    return -1;
}
int eGridDataSource::Drag_Drop(int, zRecord&, e_drag_action&, const zPoint&, int, int) {
    return -1;
}

bool eGridDataSource::TooltipForCell(int, zString&) {
    return false;
}

bool eGridDataSource::FindCellByString(unsigned dataID, const char* text, int& row, int& col) {
    if (!text) return false;
    int savedRow = 0, savedCol = 0;
    const bool hadCursor = Cursor_Get(savedRow, savedCol) == 0;
    bool found = false;
    if (Cursor_Set(0, 0) == 0) {
        for (;;) {
            const char* s = Cursor_GetString(dataID, nullptr);
            Cursor_Get(row, col);
            if (s && std::strstr(s, text)) {
                found = true;
                break;
            }
            if (Cursor_Next(kOrderLeftRight) != 0) break;
        }
    }
    // An invalid cursor stays invalid: setting it past the last row does that.
    if (hadCursor)
        Cursor_Set(savedRow, savedCol);
    else
        Cursor_Set(RowCount(), 0);
    return found;
}

bool eGridDataSource::IsRowWidget(int) {
    return false;
}
eView* eGridDataSource::WidgetForRow(int) {
    return nullptr;
}
void eGridDataSource::SetOptions(unsigned options) {
    fOptions = options;
}
unsigned eGridDataSource::Options() {
    return fOptions;
}
bool eGridDataSource::Select_AllowMultiple() {
    return true;
}

int eGridDataSource::Select_Count() {
    const int rows = RowCount();
    int n = 0;
    for (int i = 0; i < rows; ++i)
        if (Select_IsRow(i)) ++n;
    return n;
}

void eGridDataSource::SetLastClickOnCellRect(const zRect& rect) {
    fLastClickCellRect = rect;
}
void eGridDataSource::Select_InvertRow(int row) {
    Select_Row(row, !Select_IsRow(row));
}

int eGridDataSource::Select_SetAnchor(int row) {
    fAnchor = row;
    fFocus = 0;
    return 0;
}

int eGridDataSource::Select_GetAnchor(int& row) {
    row = fAnchor;
    return fAnchor < 0 ? -1 : 0;
}

int eGridDataSource::Select_GrowTo(int row) {
    if (fAnchor < 0) return 0;
    Select_DeselectAll();
    const int from = row < fAnchor ? row : fAnchor;
    const int to = row < fAnchor ? fAnchor : row;
    for (int i = from; i <= to; ++i)
        Select_Row(i, true);
    return 0;
}

int eGridDataSource::Select_SetFocus(int row) {
    fFocus = row;
    return 0;
}

int eGridDataSource::Select_GetFocus(int& row) {
    row = fFocus;
    return fFocus < 0 ? -1 : 0;
}

bool eGridDataSource::ShouldDrawInsertForCellRect() {
    return true;
}
void eGridDataSource::EnablegHighlightingSelectedRow(bool on) {
    fHighlightSelectedRow = on;
}
bool eGridDataSource::IsHighlightingSelectedRowEnabled() {
    return fHighlightSelectedRow;
}
const char* eGridDataSource::Cursor_GetString(unsigned, const char* def) {
    return def;
}
zColor eGridDataSource::Cursor_GetColor(unsigned, const zColor& def) {
    return def;
}
int eGridDataSource::Cursor_GetInt32(unsigned, int def) {
    return def;
}
void eGridDataSource::Cursor_SetInt32(unsigned, int) {}
bool eGridDataSource::Cursor_GetCheckbox(unsigned, bool def) {
    return def;
}
void eGridDataSource::Cursor_SetCheckbox(unsigned, bool) {}
clPicture* eGridDataSource::Cursor_GetPictureBegin(unsigned, clPicture*, void**) {
    return nullptr;
}
void eGridDataSource::Cursor_GetPictureEnd(void*) {}
int eGridDataSource::Cursor_GetContextMenu(zRecord&) {
    return -1;
}
bool eGridDataSource::Cursor_GetMenu(zRecord&) {
    return false;
}
bool eGridDataSource::Cursor_IsVisible(bool def) {
    return def;
}
void eGridDataSource::Cursor_SetVisible(bool) {}
void eGridDataSource::Cursor_SetScaleFactor(float factor) {
    fScaleFactor = factor;
}

int eGridDataSource::Drag_Begin(int viewID, const zPoint&, zPoint&, zRecord*&, clPicture*&) {
    fDragFromViewID = viewID;
    return -1;
}

void eGridDataSource::Drag_End(int, zRecord*, clPicture*, e_drag_action) {
    fDragFromViewID = 0;
}

int eGridDataSource::Do_CursorNext(unsigned order, int& row, int& col, int rows, int cols) {
    if (order == kOrderTopDown) {
        if (row < rows - 1) {
            ++row;
        } else if (col < cols - 1) {
            ++col;
            row = 0;
        } else {
            return -1;
        }
        return 0;
    }
    if (order == kOrderLeftRight) {
        if (col < cols - 1) {
            ++col;
        } else if (row < rows - 1) {
            ++row;
            col = 0;
        } else {
            return -1;
        }
        return 0;
    }
    return -1;
}

// ---- eRecordDataSource ----

eRecordDataSource::eRecordDataSource() : fRows(new zRecord) {
    Select_DeselectAll();
}

eRecordDataSource::~eRecordDataSource() {
    delete fRows;
}

void eRecordDataSource::SetRecord(const zRecord& rows) {
    zRecord* copy = new zRecord(rows);
    delete fRows;
    fRows = copy;
    fIndex.clear();
    fIndex.reserve(size_t(fRows->ChildCount()));
    for (zRecord* row : fRows->ChildList())
        fIndex.push_back(row);
}

void eRecordDataSource::GetRecord(zRecord& out) const {
    out.Copy(*fRows, true, false);
}

int eRecordDataSource::GetFirstSelectedRecord(zRecord& out) const {
    zRecord* row = row_at(fSelectedRow);
    if (!row) return -1;
    out.Copy(*row, true, false);
    return 0;
}

int eRecordDataSource::RowCount() {
    return fRows->ChildCount();
}

zRecord* eRecordDataSource::row_at(int row) const {
    if (row < 0 || row >= int(fIndex.size())) return nullptr;
    return fIndex[size_t(row)];
}

zRecord* eRecordDataSource::cursor_row() const {
    return fCursorValid ? row_at(fCursorRow) : nullptr;
}

int eRecordDataSource::Cursor_Set(int row, int col) {
    // A negative row addresses no record either.
    if (row < 0 || row >= RowCount()) {
        fCursorValid = false;
        return -1;
    }
    fCursorRow = row;
    fCursorCol = col;
    fCursorValid = true;
    return 0;
}

int eRecordDataSource::Cursor_Get(int& row, int& col) {
    row = fCursorRow;
    col = fCursorCol;
    return fCursorValid ? 0 : -1;
}

int eRecordDataSource::Cursor_Next(unsigned order) {
    return Do_CursorNext(order, fCursorRow, fCursorCol, RowCount(), fColumnCount);
}

const char* eRecordDataSource::Cursor_GetString(unsigned dataID, const char*) {
    zRecord* row = cursor_row();
    if (!row) {
        fBuffer = "";
        return fBuffer.Str();
    }
    const char* text = row->AsCString(dataID, "");
    const char* localised = ePatois::Lookup(text);
    fBuffer = localised ? localised : "";
    return fBuffer.Str();
}

zColor eRecordDataSource::Cursor_GetColor(unsigned, const zColor& def) {
    zRecord* row = cursor_row();
    return row ? row->AsColor(kRowColor, def) : def;
}

int eRecordDataSource::Cursor_GetInt32(unsigned dataID, int def) {
    zRecord* row = cursor_row();
    return row ? row->AsInt32(dataID, def) : def;
}

void eRecordDataSource::Cursor_SetInt32(unsigned dataID, int value) {
    if (zRecord* row = cursor_row()) row->SetInt32(dataID, value, 0);
}

bool eRecordDataSource::Cursor_GetCheckbox(unsigned dataID, bool def) {
    zRecord* row = cursor_row();
    return row ? row->AsBool(dataID, def) : def;
}

void eRecordDataSource::Cursor_SetCheckbox(unsigned dataID, bool value) {
    if (zRecord* row = cursor_row()) row->SetBool(dataID, value, 0);
}

void eRecordDataSource::Select_Row(int row, bool on) {
    if (on) {
        zRecord* r = row_at(row);
        if (r && !r->AsBool(kSelectable, true)) return;
        fSelectedRow = row;
    } else if (row == fSelectedRow) {
        fSelectedRow = -1;
    }
}

void eRecordDataSource::SelectDrag_Row(int row) {
    zRecord* r = row_at(row);
    if (r && !r->AsBool(kDraggable, true)) return;
    fDragRow = row;
}

// ---- eGridColumnRecord ----

void eGridColumnRecord::SetColumnTitle(zRecord& column, const char* title) {
    column.SetCString(kColumnTitle, title, 0);
}
const char* eGridColumnRecord::GetColumnTitle(const zRecord& column, const char* def) {
    return column.AsCString(kColumnTitle, def);
}
void eGridColumnRecord::SetColumnWidth(zRecord& column, int width) {
    column.SetInt32(kColumnWidth, width, 0);
}
int eGridColumnRecord::GetColumnWidth(const zRecord& column, int def) {
    return column.AsInt32(kColumnWidth, def);
}
void eGridColumnRecord::SetColumnType(zRecord& column, unsigned type) {
    column.Set4CCCC(kColumnType, type, 0);
}
unsigned eGridColumnRecord::GetColumnType(const zRecord& column, unsigned def) {
    if (!column.ExistsID(kColumnType)) return kTypeText;
    const unsigned type = column.As4CCCC(kColumnType, def);
    return type == kTypeText || type == kTypeCheckbox ? type : def;
}
void eGridColumnRecord::SetDataID(zRecord& column, unsigned dataID) {
    column.Set4CCCC(kColumnDataID, dataID, 0);
}
unsigned eGridColumnRecord::GetDataID(const zRecord& column, unsigned def) {
    return column.As4CCCC(kColumnDataID, def);
}
void eGridColumnRecord::SetColumnDrawCell(zRecord& column, const char* name) {
    column.SetCString(kColumnDrawCell, name, 0);
}
const char* eGridColumnRecord::GetColumnDrawCell(const zRecord& column, const char* def) {
    return column.AsCString(kColumnDrawCell, def);
}
