#include "eGridList_pi.h"

#include "eGridDataSource.h"
#include "eGridDrawCell.h"
#include "eGridDrawCellManager.h"
#include "zRecord.h"

#include <cstring>

namespace {
constexpr unsigned kText = z4CC("text");

// The element's child of that tag, or null.
const zRecord* child_by_tag(const zRecord& element, const char* tag) {
    for (int i = 0; i < element.ChildCount(); ++i) {
        const zRecord* child = element.Child(unsigned(i));
        const char* t = child->AsCString(zRecord::kXMLTagID, nullptr);
        if (t && std::strcmp(t, tag) == 0) return child;
    }
    return nullptr;
}
} // namespace

eGridList_pi::eGridList_pi(ePurse* purse, const zRecord& element) : eView(purse, element) {
    if (const zRecord* columns = child_by_tag(element, "columns")) fColumns = new zRecord(*columns);
    SetInt32(kSelectionChanged, 0);
}

eGridList_pi::~eGridList_pi() {
    delete_cells();
    delete fBackground;
    delete fColumns;
}

void eGridList_pi::delete_cells() {
    for (eGridDrawCell* cell : fCells)
        delete cell;
    fCells.clear();
}

void eGridList_pi::Initialize(eGridDrawCellManager* manager) {
    fManager = manager;
    if (!fBackground && fManager && Purse())
        fBackground = fManager->NewDrawBack(AsCString("background", "eGridDrawBack_Plain"), *this, *Purse());
}

void eGridList_pi::SetDataSource(eGridDataSource* source) {
    fSource = source;
}

void eGridList_pi::SetColumnInfo(zRecord& columns) {
    zRecord* copy = new zRecord(columns);
    delete fColumns;
    fColumns = copy;
    ColumnsChanged(*fColumns);
}

int eGridList_pi::ColumnCount() const {
    return fColumns ? fColumns->ChildCount() : 0;
}

const zRecord* eGridList_pi::column(int index) const {
    if (!fColumns || index < 0 || index >= fColumns->ChildCount()) return nullptr;
    return fColumns->Child(unsigned(index));
}

void eGridList_pi::drawcell_load(eOSData&) {
    int h = AsInt32(kRowHeightName, 0);
    const bool pin = AsBool(kForceRowHeight, false);
    if (!fCells.empty() && int(fCells.size()) == ColumnCount()) {
        if (pin) {
            pin_to_row_height(h);
            ForceReLayout(0, 0);
        }
        return;
    }
    delete_cells();
    for (int i = 0; i < ColumnCount(); ++i) {
        const zRecord& config = *column(i);
        eGridDrawCell* cell = nullptr;
        if (fManager && Purse())
            cell = fManager->NewDrawCell(eGridColumnRecord::GetColumnDrawCell(config, "eGridDrawCell_Text"),
                                         config, *Purse());
        fCells.push_back(cell);
        if (!cell) continue;
        cell->SetShouldBeScaled(config.AsBool("scaled", true));
        if (fSource) {
            cell->SetBackground(fBackground);
            int cellHeight = 0;
            fSource->LockRead();
            if (cell->CellSize(*fSource, nullptr, &cellHeight) == 0 && cellHeight > h) h = cellHeight;
            fSource->UnlockRead();
        }
    }
    if (h != 0) {
        SetRowHeight(h);
        fRowHeight = h;
    }
    if (pin) {
        pin_to_row_height(fRowHeight);
        ForceReLayout(0, 0);
    }
}

eGridDrawCell* eGridList_pi::drawcell_for_column(int index) const {
    if (!fColumns || index < 0 || index >= int(fCells.size())) return nullptr;
    return fCells[size_t(index)];
}

unsigned eGridList_pi::column_type(int index) const {
    const zRecord* c = column(index);
    return c ? eGridColumnRecord::GetColumnType(*c, kText) : kText;
}

unsigned eGridList_pi::column_data_id(int index) const {
    const zRecord* c = column(index);
    return c ? eGridColumnRecord::GetDataID(*c, 0) : 0;
}

void eGridList_pi::clickedOnCell(int row, int col) {
    zString command;
    bool menuShown = false;
    bool chosen = false;
    if (fSource) {
        fSource->Cursor_Set(row, col);
        zRecord menu;
        if (fSource->Cursor_GetMenu(menu)) {
            menuShown = true;
            chosen = doPopupCommand(command, menu);
        }
    }
    // Computed unsigned: a large row must not overflow.
    const int packed =
        static_cast<int>((static_cast<unsigned>(row) << 8) | (static_cast<unsigned>(col) & 0xFF));
    GUI_LockWrite();
    SetInt32(kClickedCellName, packed, 1);
    if (menuShown) SetCString(kCommand, chosen ? command.Str() : "", 1);
    GUI_UnlockWrite();
}

void eGridList_pi::set_checkbox_column(int row, int col, bool value) {
    const unsigned id = column_data_id(col);
    if (!fSource || !id) return;
    fSource->LockWrite();
    fSource->Cursor_Set(row, col);
    fSource->Cursor_SetCheckbox(id, value);
    fSource->UnlockWrite();
}

bool eGridList_pi::get_checkbox_column(int row, int col) {
    const unsigned id = column_data_id(col);
    if (!fSource || !id) return false;
    fSource->LockRead();
    fSource->Cursor_Set(row, col);
    const bool value = fSource->Cursor_GetCheckbox(id, false);
    fSource->UnlockRead();
    return value;
}
