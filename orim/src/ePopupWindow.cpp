#include "ePopupWindow.h"

#include <atomic>
#include <cstring>

#include "eApp.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zIDGenerator.h"
#include "zRect.h"

namespace {

std::atomic<eWindowManager*> gManager{nullptr};
std::atomic<eApp*> gApp{nullptr};

constexpr unsigned kPopupVar = z4CC("pOWn");
constexpr unsigned kNoResizeVar = z4CC("No+-");

// The record itself, then its children depth first: the first tagged "window".
zRecord* find_window(zRecord& r) {
    if (strcmp(r.AsCString(zRecord::kXMLTagID, ""), "window") == 0) return &r;
    for (int i = 0; i < r.ChildCount(); ++i)
        if (zRecord* found = find_window(*r.Child(unsigned(i)))) return found;
    return nullptr;
}

eWindowManager* app_manager() {
    eWindowManager* manager = gManager;
    return manager ? manager : eDialog::WindowManager();
}

} // namespace

zRecord* ePopupWindowGlass::BuildResultRecord() {
    return ePopupWindow::BuildRecord(DialogID(), What());
}

bool ePopupWindowGlass::HandleCommand(const char* command) {
    if (!command || strcmp(command, "cmd_cancel") != 0) return false;
    TriggerCloseWindow();
    return true;
}

void ePopupWindow::Startup() {
    gManager = nullptr;
    gApp = nullptr;
}

void ePopupWindow::Shutdown() {
    gManager = nullptr;
    gApp = nullptr;
}

void ePopupWindow::SetWindowManagerForPopupWindow(eWindowManager* manager) {
    gManager = manager;
}

void ePopupWindow::SetWindowManagerForPopupWindow(eApp* app, eWindowManager* manager) {
    gApp = app;
    gManager = manager;
}

eWindowManager* ePopupWindow::WindowManager() {
    return gManager;
}

eApp* ePopupWindow::App() {
    // Popups open through the application the dialogs use, unless one was named here.
    eApp* app = gApp;
    return app ? app : eDialog::App();
}

ePopupWindow* ePopupWindow::Factory(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID) {
    return new ePopupWindow(purse, ownerWindowID, owner, replyObserverID);
}

zRecord* ePopupWindow::BuildRecord(int popupID, int what) {
    auto* r = new zRecord;
    r->SetUInt32(z4CC("what"), z4CC("PopW"));
    r->SetInt32(z4CC("dgId"), popupID);
    r->SetInt32(z4CC("dgWh"), what);
    return r;
}

ePopupWindow::ePopupWindow(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID)
    : fPurse(purse), fOwnerWindowID(ownerWindowID), fOwner(owner), fReplyObserverID(replyObserverID),
      fPopupID(int(zIDGenerator::Generate('p'))) {}

ePopupWindow::~ePopupWindow() {
    delete fGlass;
    delete fDescription;
    delete fSafeClick;
}

void ePopupWindow::Configure(int what, const char* windowName, const char* guiName, const zPoint& where,
                             ePopupWindowGlass* glass, const zRecord* description,
                             const zRect* safeClickRect) {
    fWhat = what;
    fX = where.x;
    fY = where.y;
    if (fGlass != glass) delete fGlass;
    fGlass = glass;
    delete fDescription;
    fDescription = description ? new zRecord(*description) : nullptr;
    fWindowName = windowName ? windowName : "";
    fGuiName = guiName ? guiName : "";
    delete fSafeClick;
    fSafeClick = safeClickRect ? new zRect(*safeClickRect) : nullptr;
}

void ePopupWindow::Start() {
    eApp* app = App();
    if (fWindowName.Length() == 0 || fGuiName.Length() == 0 || !fGlass || !app) return;
    fGlass->SetDialogInfo(fWhat, fPopupID);
    if (fDescription)
        if (zRecord* window = find_window(*fDescription)) {
            window->SetBool(kPopupVar, true);
            window->SetBool(kNoResizeVar, true);
        }
    eWindow* window =
        app->NewWindow(fWindowName.Str(), fGuiName.Str(), nullptr, fOwnerWindowID, true, fDescription);
    if (!window) return;
    fWindowID = window->WindowID();
    window->EmbedGlass(fGlass);
    window->MoveWindowTo(fX, fY);
    if (fSafeClick) window->SetSafeClickRegion(*fSafeClick);
    window->Show(true);
    fGlass = nullptr; // the window's now
}

eWindow* ePopupWindow::Window() const {
    eWindowManager* manager = app_manager();
    return manager && fWindowID ? manager->WindowByID(fWindowID) : nullptr;
}

void ePopupWindow::ClosePopupWindow() {
    if (eWindow* window = Window()) window->HandleCommand("cmd_cancel");
}
