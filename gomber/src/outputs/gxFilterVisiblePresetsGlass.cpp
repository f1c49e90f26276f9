#include "gxFilterVisiblePresetsGlass.h"

#include "bBeamFunctions.h"
#include "eGridList_pi.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "gxEncoderPresets.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstring>

namespace {

constexpr unsigned kWindowClassKey = z4CC("winC");

class GridSelectionHandler : public zObserverRouterBase {
public:
    explicit GridSelectionHandler(gxFilterVisiblePresetsGlass* glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass->SelectionChanged();
        return true;
    }

private:
    gxFilterVisiblePresetsGlass* fGlass;
};

// Process-wide: the description is read once, whatever window asks.
bool gGuiLoaded = false;

} // namespace

// ---- FilterDataSource

void FilterDataSource::Reload() {
    fPresets.clear();
    fVisible.clear();
    if (fStore) fStore->GetEncoderList(fPresets, true, false);
    zRecord rows;
    for (gxEncoderFormatPreset* preset : fPresets) {
        fVisible.push_back(fStore->IsVisible(preset));
        rows.AddChild(new zRecord);
    }
    SetRecord(rows);
    SetColumnCount(2);
}

void FilterDataSource::SetAll(bool visible) {
    Reload();
    for (size_t i = 0; i < fVisible.size(); ++i)
        fVisible[i] = visible;
}

void FilterDataSource::Store() const {
    if (!fStore) return;
    for (size_t i = 0; i < fPresets.size(); ++i)
        fStore->StoreVisibleState(fPresets[i], fVisible[i], i + 1 == fPresets.size());
}

const gxEncoderFormatPreset* FilterDataSource::PresetAt(int row) const {
    return row >= 0 && row < Count() ? fPresets[size_t(row)] : nullptr;
}

bool FilterDataSource::IsVisible(int row) const {
    return row >= 0 && row < Count() && fVisible[size_t(row)];
}

void FilterDataSource::SetVisible(int row, bool visible) {
    if (row >= 0 && row < Count()) fVisible[size_t(row)] = visible;
}

int FilterDataSource::cursor_row() {
    int row = -1, col = 0;
    return Cursor_Get(row, col) == 0 && row < Count() ? row : -1;
}

const char* FilterDataSource::Cursor_GetString(unsigned, const char* def) {
    const gxEncoderFormatPreset* preset = PresetAt(cursor_row());
    return preset ? preset->Name() : def;
}

bool FilterDataSource::Cursor_GetCheckbox(unsigned, bool def) {
    const int row = cursor_row();
    return row < 0 ? def : IsVisible(row);
}

void FilterDataSource::Cursor_SetCheckbox(unsigned, bool value) {
    SetVisible(cursor_row(), value);
}

// ---- gxFilterVisiblePresetsGlass

gxFilterVisiblePresetsGlass::gxFilterVisiblePresetsGlass(ePurse* purse, gxEncoderPresets* store)
    : eDataGlass(*purse), fSource(new FilterDataSource(store ? store : gxEncoderPresets::Default())) {}

gxFilterVisiblePresetsGlass::~gxFilterVisiblePresetsGlass() {
    if (fGrid) {
        fGrid->SetDataSource(nullptr);
    }
    delete fSource;
}

void gxFilterVisiblePresetsGlass::InstallHandlers() {
    AddViewHandler(new GridSelectionHandler(this), kGridName, eGridList_pi::kSelectionChanged);
    LockWrite();
    void* xi = nullptr;
    if (eView* view = ViewFindByName(kGridName); view && view->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
        fGrid = static_cast<eGridList_pi*>(xi);
        fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
        if (fGrid->ColumnCount() == 0) {
            zRecord columns;
            auto* check = new zRecord;
            eGridColumnRecord::SetColumnWidth(*check, 24);
            eGridColumnRecord::SetColumnType(*check, z4CC("cbox"));
            eGridColumnRecord::SetDataID(*check, FilterDataSource::kVisibleID);
            columns.AddChild(check);
            auto* name = new zRecord;
            eGridColumnRecord::SetColumnWidth(*name, 1000);
            eGridColumnRecord::SetColumnType(*name, z4CC("text"));
            eGridColumnRecord::SetDataID(*name, FilterDataSource::kNameID);
            name->SetCString("font_id", "gui_default");
            columns.AddChild(name);
            fGrid->SetColumnInfo(columns);
        }
        fGrid->SetDataSource(fSource);
    }
    UnlockWrite();
}

void gxFilterVisiblePresetsGlass::RemoveHandlers() {
    RemoveViewHandler(kGridName);
    if (fGrid) {
        fGrid->SetDataSource(nullptr);
        fGrid = nullptr;
    }
}

void gxFilterVisiblePresetsGlass::refresh_grid() {
    LockWrite();
    if (fGrid) fGrid->SetDataSource(fSource);
    UnlockWrite();
}

void gxFilterVisiblePresetsGlass::SelectionChanged() {
    fFirstSelected = fSource->GetFirstSelectedRow();
}

void gxFilterVisiblePresetsGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClassKey, kWindowClass);
}

bool gxFilterVisiblePresetsGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fSource->Reload();
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_save") == 0) {
        fSource->Store();
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_select_all") == 0 || std::strcmp(command, "cmd_deselect_all") == 0) {
        fSource->SetAll(std::strcmp(command, "cmd_select_all") == 0);
        refresh_grid();
        return true;
    }
    return false;
}

int gxFilterVisiblePresetsGlass::Show(bBeamFunctions* app, const char* appType) {
    if (!app) return -1;
    ePhoenix* store = app->GetPhoenix();
    if (!store) return -1;
    if (!gGuiLoaded) {
        zString path;
        if (eResources::Default()->GetResourcePath(kGuiFile, path) != 0) return -1;
        if (store->Load(path.Str(), appType) != 0) return -1;
        gGuiLoaded = true;
    }
    ePurse* purse = app->GetPurse();
    if (!purse) return -1;
    const int window = app->OpenWindowWithGlass(kWindowName, kGuiName, new gxFilterVisiblePresetsGlass(purse), 0);
    return window > 0 ? window : -1;
}
