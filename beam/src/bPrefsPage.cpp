#include "bPrefsPage.h"

#include "eGridList_pi.h"
#include "ePatois.h"
#include "ePurse.h"
#include "zRecord.h"
#include "zObserverRouterBase.h"

#include <cstdio>
#include <cstring>

bPrefsPage::bPrefsPage(const char* title, const char* command)
    : fTitle(title ? title : ""), fCommand(command ? command : "") {}

// ---- data source

bPrefsPageDataSource::~bPrefsPageDataSource() {
    for (bPrefsPage* page : fPages)
        delete page;
}

void bPrefsPageDataSource::AddPage(bPrefsPage* page) {
    if (page) fPages.push_back(page);
}

bPrefsPage* bPrefsPageDataSource::PageByIdx(int index) const {
    if (index < 0 || index >= static_cast<int>(fPages.size())) return nullptr;
    return fPages[static_cast<size_t>(index)];
}

void bPrefsPageDataSource::Select_DeselectAll() {
    fSelectedRow = -1;
    fDragRow = -1;
}

void bPrefsPageDataSource::Select_Row(int row, bool on) {
    if (on)
        fSelectedRow = row;
    else if (row == fSelectedRow)
        fSelectedRow = -1;
}

int bPrefsPageDataSource::Cursor_Set(int row, int col) {
    fCursorValid = row >= 0 && col >= 0 && row < RowCount() && col < ColCount();
    if (!fCursorValid) return -1;
    fCursorRow = row;
    fCursorCol = col;
    return 0;
}

int bPrefsPageDataSource::Cursor_Get(int& row, int& col) {
    row = fCursorRow;
    col = fCursorCol;
    return fCursorValid ? 0 : -1;
}

int bPrefsPageDataSource::Cursor_Next(unsigned order) {
    if (!fCursorValid) return -1;
    return Do_CursorNext(order, fCursorRow, fCursorCol, RowCount(), ColCount());
}

const char* bPrefsPageDataSource::Cursor_GetString(unsigned column, const char*) {
    if (!fCursorValid || fCursorRow >= RowCount()) {
        fBuffer = "<invalid>";
    } else if (column == 0) {
        const char* text = ePatois::Lookup(fPages[static_cast<size_t>(fCursorRow)]->Title());
        fBuffer = text ? text : "";
    } else {
        char text[64];
        std::snprintf(text, sizeof(text), "I:%ld,%ld", static_cast<long>(fCursorRow),
                      static_cast<long>(column));
        fBuffer = text;
    }
    return fBuffer.Str();
}

// ---- glass

namespace {

class SelectionHandler : public zObserverRouterBase {
public:
    explicit SelectionHandler(bPrefsPageGlass* glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass->selection_changed();
        return true;
    }

private:
    bPrefsPageGlass* fGlass;
};

} // namespace

bPrefsPageGlass::bPrefsPageGlass(ePurse* purse) : eGlass(purse), fSource(new bPrefsPageDataSource) {}

bPrefsPageGlass::~bPrefsPageGlass() {
    // The list view may outlive the glass inside its window: it must not
    // keep reading a deleted source.
    if (fList) fList->SetDataSource(nullptr);
    fList = nullptr;
    delete fSource;
}

void bPrefsPageGlass::InstallHandlers() {
    AddViewHandler(new SelectionHandler(this), kListView, eGridList_pi::kSelectionChanged);
    LockWrite();
    void* xi = nullptr;
    if (eView* view = ViewFindByName(kListView);
        view && view->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
        fList = static_cast<eGridList_pi*>(xi);
        fList->Initialize(Purse() ? Purse()->drawCells : nullptr);
        // The list shows the titles alone unless its description gave columns.
        if (fList->ColumnCount() == 0) {
            zRecord columns;
            zRecord* title = new zRecord;
            eGridColumnRecord::SetColumnWidth(*title, 1000);
            eGridColumnRecord::SetColumnType(*title, z4CC("text"));
            eGridColumnRecord::SetDataID(*title, 0);
            title->SetCString("font_id", "gui_default");
            title->SetBool("center_vertically", true);
            columns.AddChild(title);
            fList->SetColumnInfo(columns);
        }
        fList->SetDataSource(fSource);
    }
    UnlockWrite();
}

void bPrefsPageGlass::RemoveHandlers() {
    RemoveViewHandler(kListView);
    if (fList) fList->SetDataSource(nullptr);
    fList = nullptr;
}

void bPrefsPageGlass::selection_changed() {
    if (bPrefsPage* page = fSource->GetSelectedPage()) TriggerCommand(page->Command());
}

void bPrefsPageGlass::PageChanged(const char* command) {
    if (!command) return;
    for (int row = 0; row < fSource->RowCount(); ++row) {
        if (std::strcmp(fSource->PageByIdx(row)->Command(), command) != 0) continue;
        fSource->Select_DeselectAll();
        fSource->Select_Row(row, true);
        return;
    }
}
