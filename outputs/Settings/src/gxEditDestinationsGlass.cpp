#include "gxEditDestinationsGlass.h"

#include "eDialog.h"
#include "eGridList_pi.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxDestination.h"
#include "gxDestinationManager.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstring>

namespace {

constexpr unsigned kWindowClassKey = z4CC("winC");

class GridSelectionHandler : public zObserverRouterBase {
public:
    explicit GridSelectionHandler(gxEditDestinationsGlass* glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass->SelectionChanged();
        return true;
    }

private:
    gxEditDestinationsGlass* fGlass;
};

gxAppFunctions* gApp = nullptr;
bool gGuiLoaded = false;
int gWindow = 0;

} // namespace

// ---- DestDataSource

DestDataSource::DestDataSource(gxDestinationManager* manager, const char* filter, ePurse* purse)
    : fManager(manager), fFilter(filter ? filter : ""), fPurse(purse) {
    Reload();
}

DestDataSource::~DestDataSource() {
    clear();
}

void DestDataSource::clear() {
    for (gxDestination* d : fDestinations)
        delete d;
    fDestinations.clear();
    fVisible.clear();
}

void DestDataSource::Reload() {
    clear();
    std::vector<gxDestination*> all;
    if (fManager && fPurse) fManager->GetCompleteDestinationList(*fPurse, all);
    zRecord rows;
    for (gxDestination* d : all) {
        if (d->InternalType() != gxDestination::kSectionServices) {
            delete d;
            continue;
        }
        fDestinations.push_back(d);
        fVisible.push_back(fManager->IsDestinationVisible(d));
        rows.AddChild(new zRecord);
    }
    SetRecord(rows);
    SetColumnCount(2);
}

void DestDataSource::Store() const {
    if (!fManager) return;
    for (size_t i = 0; i < fDestinations.size(); ++i)
        fManager->SetDestinationVisibleState(fVisible[i], fDestinations[i]);
}

gxDestination* DestDataSource::DestinationAt(int row) const {
    return row >= 0 && row < Count() ? fDestinations[size_t(row)] : nullptr;
}

bool DestDataSource::IsVisible(int row) const {
    return row >= 0 && row < Count() && fVisible[size_t(row)];
}

void DestDataSource::SetVisible(int row, bool visible) {
    if (row >= 0 && row < Count()) fVisible[size_t(row)] = visible;
}

int DestDataSource::cursor_index() {
    int row = -1, col = 0;
    return Cursor_Get(row, col) == 0 && row < Count() ? row : -1;
}

const char* DestDataSource::Cursor_GetString(unsigned, const char* def) {
    gxDestination* d = DestinationAt(cursor_index());
    return d && d->DestinationName() ? d->DestinationName() : def;
}

bool DestDataSource::Cursor_GetCheckbox(unsigned, bool def) {
    const int row = cursor_index();
    return row < 0 ? def : IsVisible(row);
}

void DestDataSource::Cursor_SetCheckbox(unsigned, bool value) {
    SetVisible(cursor_index(), value);
}

// ---- gxEditDestinationsGlass

gxEditDestinationsGlass::gxEditDestinationsGlass(ePurse* purse, gxDestinationManager* manager,
                                                 const char* affiliateFilter)
    : eDataGlass(*purse), fManager(manager), fFilter(affiliateFilter ? affiliateFilter : ""),
      fSource(new DestDataSource(manager, affiliateFilter, purse)) {}

gxEditDestinationsGlass::~gxEditDestinationsGlass() {
    if (fGrid) fGrid->SetDataSource(nullptr);
    delete fSource;
}

void gxEditDestinationsGlass::InstallHandlers() {
    fHandler = AddViewHandler(new GridSelectionHandler(this), kGridName, eGridList_pi::kSelectionChanged);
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
            eGridColumnRecord::SetDataID(*check, DestDataSource::kVisibleID);
            columns.AddChild(check);
            auto* name = new zRecord;
            eGridColumnRecord::SetColumnWidth(*name, 1000);
            eGridColumnRecord::SetColumnType(*name, z4CC("text"));
            eGridColumnRecord::SetDataID(*name, DestDataSource::kNameID);
            name->SetCString("font_id", "gui_default");
            columns.AddChild(name);
            fGrid->SetColumnInfo(columns);
        }
        fGrid->SetDataSource(fSource);
    }
    UnlockWrite();
}

void gxEditDestinationsGlass::RemoveHandlers() {
    if (fHandler) RemoveViewHandlerByID(fHandler);
    fHandler = 0;
    if (fGrid) {
        fGrid->SetDataSource(nullptr);
        fGrid = nullptr;
    }
}

void gxEditDestinationsGlass::refresh_grid() {
    LockWrite();
    if (fGrid) fGrid->SetDataSource(fSource);
    UnlockWrite();
}

void gxEditDestinationsGlass::SelectionChanged() {
    fFirstSelected = fSource->GetFirstSelectedRow();
}

void gxEditDestinationsGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClassKey, kWindowClass);
}

bool gxEditDestinationsGlass::HandleCommand(const char* command) {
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
    if (std::strcmp(command, "cmd_url_add") == 0) {
        eDialogOptions options(unsigned(kURLRequest), "p_edit_destinations_glass_load_url", "", true);
        options.button2 = "dialog_cancel";
        WindowModalRequest(options);
        return true;
    }
    if (std::strcmp(command, "cmd_url_remove") == 0) {
        const int row = fSource->GetFirstSelectedRow();
        gxDestination* d = fSource->DestinationAt(row);
        if (!d || !fManager) return true;
        const zString id(d->AffiliateID());
        fManager->RemoveDynamicDestination(id.Str());
        fSource->Reload();
        refresh_grid();
        return true;
    }
    return false;
}

void gxEditDestinationsGlass::ErrorKeys(int result, const char** message, const char** informative) {
    switch (result) {
    case 1:
        *message = kErrorMsgHttp1;
        *informative = kErrorMsgHttp2;
        break;
    case 3:
        *message = kErrorMsgNoDoc1;
        *informative = kErrorMsgNoDoc2;
        break;
    case 5:
        *message = kErrorMsgXml;
        *informative = kErrorMsgXmlFormat;
        break;
    case 6:
        *message = kErrorMsgXml;
        *informative = kErrorMsgXmlDoc;
        break;
    case 7:
        *message = kErrorMsgXml;
        *informative = kErrorMsgXmlBranding;
        break;
    default:
        *message = kErrorMsgGeneral1;
        *informative = kErrorMsgGeneral2;
        break;
    }
}

void gxEditDestinationsGlass::show_error(const char* message, const char* informative) {
    eDialogOptions options(0, message, informative, true);
    WindowModalAlert(options);
}

void gxEditDestinationsGlass::WindowModalRequest_Response(int what, int button, const char* text) {
    if (what != kURLRequest || button != 1 || !text || !*text || !fManager) return;
    const int result = fManager->AddDynamicDestination(text);
    if (result == 0) {
        fSource->Reload();
        refresh_grid();
        return;
    }
    const char* message = nullptr;
    const char* informative = nullptr;
    ErrorKeys(result, &message, &informative);
    show_error(message, informative);
}

void gxEditDestinationsGlass::SetApplication(gxAppFunctions* app) {
    gApp = app;
}

void gxEditDestinationsGlass::Show(ePurse& purse, gxDestinationManager& manager) {
    if (!gApp) return;
    ePhoenix* store = gApp->GuiStore();
    if (!store) return;
    if (!gGuiLoaded) {
        zString path;
        if (!eResources::Default() || eResources::Default()->GetResourcePath(kGuiFile, path) != 0) return;
        if (store->Load(path.Str(), gApp->ProductType()) != 0) return;
        gGuiLoaded = true;
    }
    gApp->OpenSingleWindow(gWindow, kWindowName, kGuiName, kWindowClass,
                           new gxEditDestinationsGlass(&purse, &manager, ""));
}
