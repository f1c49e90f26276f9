#include "gxOutputSettingsAddDestinationGlass.h"

#include "ePopup_XI.h"
#include "ePurse.h"
#include "eView.h"
#include "gxDestinationManager.h"
#include "gxOutputSettingsGlass.h"
#include "zRecord.h"

#include <cstring>

namespace {

constexpr unsigned kSelected = z4CC("sele");
constexpr const char* kPopupName = "destination_popup";
constexpr const char* kEditButton = "edit_dest_btn";

} // namespace

gxOutputSettingsAddDestinationGlass::gxOutputSettingsAddDestinationGlass(gxAppFunctions* app, ePurse& purse,
                                                                         int replyObserverID,
                                                                         gxOutputSettingsGlass* opener,
                                                                         const char* brand)
    : eDialogGlass(purse, replyObserverID), fApp(app), fOpener(opener), fBrand(brand ? brand : "") {}

gxOutputSettingsAddDestinationGlass::~gxOutputSettingsAddDestinationGlass() = default;

void gxOutputSettingsAddDestinationGlass::InstallHandlers() {
    if (!fObserving)
        if (gxDestinationManager* manager = gxDestinationManager::Default()) {
            manager->Observe(SashObserverID());
            fObserving = true;
        }
    rebuildOutputPopup();
}

void gxOutputSettingsAddDestinationGlass::RemoveHandlers() {
    if (fObserving)
        if (gxDestinationManager* manager = gxDestinationManager::Default()) manager->StopObserving(SashObserverID());
    fObserving = false;
    eDialogGlass::RemoveHandlers();
}

void gxOutputSettingsAddDestinationGlass::rebuildOutputPopup() {
    int selected = 0;
    fMenu.RemoveAndDeleteAllChildren();
    if (fOpener) fOpener->buildOutputPopupMenu(fMenu, selected, fBrand.Str());
    LockWrite();
    DataToScreen_SetVisibility(ViewIDByName(kEditButton), true);
    eView* view = ViewFindByName(kPopupName);
    void* xi = nullptr;
    if (view && view->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
        auto* popup = static_cast<ePopup_XI*>(xi);
        popup->SetItems(fMenu);
        if (fBrand.Length() > 0 && selected != 0) popup->SelectItem(selected);
        popup->Release();
    }
    if (view) {
        if (fBrand.Length() > 0 && selected != 0) view->SetInt32(kSelected, selected, 2);
        view->ForceReLayout(0, 0);
    }
    UnlockWrite();
}

bool gxOutputSettingsAddDestinationGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_ok") == 0 || std::strcmp(command, "cmd_cancel") == 0) {
        fCancelled = std::strcmp(command, "cmd_cancel") == 0;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_flash_destination_list_edit") == 0) {
        if (gxDestinationManager* manager = gxDestinationManager::Default(); manager && Purse())
            manager->ShowEditDialog(*Purse());
        return true;
    }
    return false;
}

bool gxOutputSettingsAddDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what != gxDestinationManager::kMessage) return false;
    if (fOpener) {
        fOpener->refreshDestinationList();
        fOpener->refreshGUIForSelection();
    }
    if (message &&
        message->AsInt32(gxDestinationManager::kMessageName, 0) == gxDestinationManager::kDestinationsChanged)
        rebuildOutputPopup();
    return true;
}

zRecord* gxOutputSettingsAddDestinationGlass::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (!result) return result;
    if (fCancelled) {
        result->SetCString(kDestinationId, kCancelled);
        return result;
    }
    LockRead();
    eView* view = ViewFindByName(kPopupName);
    const int selected = view ? view->AsInt32(kSelected, -1) : -1;
    UnlockRead();
    if (selected >= 0 && selected < fMenu.ChildCount()) {
        const zRecord* item = fMenu.Child(unsigned(selected));
        if (item->ExistsName("affiliate")) result->SetCString(kDestinationId, item->AsCString("affiliate", ""));
    }
    return result;
}
