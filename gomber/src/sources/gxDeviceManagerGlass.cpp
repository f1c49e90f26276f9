#include "gxDeviceManagerGlass.h"

#include "bBeamFunctions.h"
#include "eGridDataSource.h"
#include "eGridList_pi.h"
#include "ePurse.h"
#include "eView.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "roRendererFactory.h"

#include <cstring>
#include <memory>

namespace {

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

gxDeviceManagerGlass::gxDeviceManagerGlass(ePurse* purse, bBeamFunctions* beam, roRendererFactory* factory)
    : eGlass(purse), fBeam(beam), fFactory(factory), fSource(new eRecordDataSource) {}

gxDeviceManagerGlass::~gxDeviceManagerGlass() {
    if (fGrid) fGrid->SetDataSource(nullptr);
    delete fSource;
}

void gxDeviceManagerGlass::InstallHandlers() {
    fExcluded.MakeEmpty();
    fExcluded.RemoveAndDeleteAllChildren();
    if (fBeam && fBeam->Prefs_GetGroup(kPrefsGroup, fExcluded) != 0) {
        fExcluded.MakeEmpty();
        fExcluded.RemoveAndDeleteAllChildren();
    }
    LockRead();
    void* xi = nullptr;
    if (eView* view = ViewFindByName(kGridName);
        view && view->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
        fGrid = static_cast<eGridList_pi*>(xi);
        fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
        if (fGrid->ColumnCount() == 0) {
            zRecord columns;
            auto* check = new zRecord;
            eGridColumnRecord::SetColumnWidth(*check, 24);
            eGridColumnRecord::SetColumnType(*check, z4CC("cbox"));
            eGridColumnRecord::SetDataID(*check, kAutoload);
            columns.AddChild(check);
            auto* name = new zRecord;
            eGridColumnRecord::SetColumnWidth(*name, 1000);
            eGridColumnRecord::SetColumnType(*name, z4CC("text"));
            eGridColumnRecord::SetDataID(*name, z4CC("name"));
            // A text cell without a font draws no text: the rows showed their checks alone.
            name->SetCString("font_id", "gui_default");
            columns.AddChild(name);
            fGrid->SetColumnInfo(columns);
        }
        fGrid->SetDataSource(fSource);
    }
    UnlockRead();
    DataToScreen();
}

void gxDeviceManagerGlass::RemoveHandlers() {
    if (fGrid) fGrid->SetDataSource(nullptr);
    fGrid = nullptr;
}

void gxDeviceManagerGlass::DataToScreen() {
    fDevices.RemoveAndDeleteAllChildren();
    if (fFactory) {
        std::unique_ptr<roRFactoryIterator> walk(fFactory->CreateIterator());
        zRecord description;
        while (walk && walk->GetNext(description)) {
            const char* id = description.AsCString(kRoUniqueID, nullptr);
            if (same(description.AsCString(kBeType, nullptr), "capture") && id) {
                bool excluded = false;
                for (const zRecord* e : fExcluded.ChildList())
                    excluded = excluded || same(e->AsCString(kRoUniqueID, nullptr), id);
                auto* row = new zRecord(description);
                row->SetBool(kAutoload, !excluded);
                fDevices.AddChild(row);
            }
            description.MakeEmpty();
            description.RemoveAndDeleteAllChildren();
        }
    }
    if (fGrid) {
        fSource->SetRecord(fDevices);
        fGrid->SetDataSource(fSource);
    }
}

bool gxDeviceManagerGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_okay") == 0) {
        fExcluded.MakeEmpty();
        fExcluded.RemoveAndDeleteAllChildren();
        for (const zRecord* row : fSource->Rows().ChildList())
            if (!row->AsBool(kAutoload, true)) fExcluded.AddChild(new zRecord(*row));
        if (fBeam) fBeam->Prefs_SetGroup(kPrefsGroup, fExcluded);
        TriggerCommand("cmd_exclude_devices_changed");
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_cancel") == 0) {
        TriggerCloseWindow();
        return true;
    }
    return false;
}
