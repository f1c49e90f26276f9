// The application's settings windows: sources, USB devices, capture devices
// and a document's outputs; the document windows' canvas size, instant
// replay and asset manager dialogs; the registrations start-up makes for them.
#include "gxApp.h"
#include "gxActions.h"
#include "gxAssetManagerGlass.h"
#include "gxBasket.h"
#include "gxCustomCanvasSizeDialog.h"
#include "gxDeviceManagerGlass.h"
#include "gxEditDestinationsGlass.h"
#include "gxFilterVisiblePresetsGlass.h"
#include "gxInstantReplayDialog.h"
#include "gxOutputSettingsGlass.h"
#include "gxPartnerDestinationGlass.h"
#include "gxSourceSettingsGlass.h"
#include "gxUSBDevicesGlass.h"

#include "bOrimUtils.h"
#include "eGridDrawCellManager.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zRecord.h"
#include "zRect.h"

#include <memory>
#include <string>

namespace {

constexpr unsigned kDeviceManagerClass = z4CC("exdv");
constexpr unsigned kCanvasSizeDialogID = z4CC("gxCS");
constexpr unsigned kInstantReplayDialogID = z4CC("gxIS");
constexpr const char* kSelectSourcePrefix = "cmd_src_set_select_";
constexpr const char* kMarkDevicePrefix = "cmd_mark_device_";
constexpr const char* kCanvasSizeFile = "canvas_size_dialog.xml";
constexpr const char* kInstantReplayFile = "instant_replay_dialog.xml";

// Runs "<prefix><id>" in the window when an id is given.
void execute_with_id(eWindowManager* manager, int windowID, const char* prefix, const char* id) {
    if (!manager || !id || !*id) return;
    const std::string command = std::string(prefix) + id;
    manager->Cmd_Execute(windowID, command.c_str());
}

// Queues a window-modal dialog on the owner; the dialog's glass is deleted
// when it cannot be queued.
int request_dialog(eGlass& owner, unsigned what, const char* window, const char* view, eDialogGlass* glass,
                   const zRecord* description) {
    if (owner.WindowModalCustom_Request(static_cast<int>(what), window, view, glass, description) == 0) return 0;
    delete glass;
    return -1;
}

} // namespace

eWindow* gxApp::new_app_window(const char* window, const char* view, int parentID, bool floating) {
    return NewWindow(window, view, nullptr, parentID, floating, nullptr);
}

bool gxApp::load_description_once(bool& loaded, const char* file) {
    if (loaded) return true;
    ePhoenix* store = GetPhoenix();
    zString path;
    if (store && eResources::Default()->GetResourcePath(file, path) == 0 &&
        store->Load(path.Str(), AppTypeString()) == 0)
        loaded = true;
    return loaded;
}

eGlass* gxApp::make_source_settings_glass() {
    return new gxSourceSettingsGlass(*Purse(), this, this, GetSourcesManager());
}

eGlass* gxApp::make_usb_devices_glass(const char* markedDevice) {
    return new gxUSBDevicesGlass(*Purse(), GetSourcesManager(), markedDevice);
}

eGlass* gxApp::make_output_settings_glass(gxBasket& basket, const char* outputName) {
    return new gxOutputSettingsGlass(basket, this, outputName);
}

int gxApp::ShowSourceSettingsWindow(const char* sourceID) {
    eWindowManager* manager = Windows();
    if (fSourceSettingsWindow != 0 && manager && manager->MakeWindowForemost(fSourceSettingsWindow) == 0) {
        execute_with_id(manager, fSourceSettingsWindow, kSelectSourcePrefix, sourceID);
        return 0;
    }
    eWindow* made = new_app_window(gxSourceSettingsGlass::kWindowName, gxSourceSettingsGlass::kGuiName, 0, false);
    if (!made) return -1;
    // Sized to the stored dimensions before the glass lays out its views.
    int width = 0, height = 0;
    GetSourceSettingsDimensions(width, height);
    if (width > 0 && height > 0) {
        zRect frame = made->WindowRect();
        frame.right = frame.left + width - 1;
        frame.bottom = frame.top + height - 1;
        made->ResizeWindow(frame);
    }
    made->EmbedGlass(make_source_settings_glass());
    fSourceSettingsWindow = made->WindowID();
    if (manager) manager->SetWindowInfoForClass(made, gxSourceSettingsGlass::kWindowClass);
    made->Show(true);
    execute_with_id(manager, fSourceSettingsWindow, kSelectSourcePrefix, sourceID);
    return 0;
}

int gxApp::ShowUSBDevicesWindow(const char* deviceID) {
    eWindowManager* manager = Windows();
    if (fUSBDevicesWindow != 0 && manager && manager->MakeWindowForemost(fUSBDevicesWindow) == 0) {
        execute_with_id(manager, fUSBDevicesWindow, kMarkDevicePrefix, deviceID);
        return 0;
    }
    // Without its own file the store may still hold the description.
    load_description_once(fUSBGuiLoaded, gxUSBDevicesGlass::kGuiFile);
    eWindow* made = new_app_window(gxUSBDevicesGlass::kWindowName, gxUSBDevicesGlass::kGuiName, 0, false);
    if (!made) return -1;
    made->EmbedGlass(make_usb_devices_glass(deviceID));
    fUSBDevicesWindow = made->WindowID();
    if (manager) manager->SetWindowInfoForClass(made, gxUSBDevicesGlass::kWindowClass);
    made->Show(true);
    return 0;
}

int gxApp::OpenOutputSettingsWindow(gxBasket* basket, const char* outputName, zRecord*) {
    if (!basket || !basket->document) return -1;
    eWindowManager* manager = Windows();
    const int open = static_cast<int>(basket->fOutputSettingsWindowID);
    if (open != 0 && manager && manager->MakeWindowForemost(open) == 0) return 0;
    if (!load_description_once(fOutputSettingsGuiLoaded, gxOutputSettingsGlass::kGuiFile)) return -1;
    eWindow* made = new_app_window(gxOutputSettingsGlass::kWindowName, gxOutputSettingsGlass::kGuiName,
                                   basket->WindowID(), false);
    std::unique_ptr<eGlass> glass(make_output_settings_glass(*basket, outputName));
    if (!made) return -1;
    made->EmbedGlass(glass.release());
    basket->fOutputSettingsWindowID = static_cast<unsigned>(made->WindowID());
    made->Prefs_Changed(*prefs());
    if (manager) manager->SetWindowInfoForClass(made, gxOutputSettingsGlass::kWindowClass);
    made->Show(true);
    return 0;
}

int gxApp::OpenVisiblePresetsFilter() {
    return gxFilterVisiblePresetsGlass::Show(this, AppTypeString());
}

int gxApp::showDeviceManagerWindow() {
    eWindowManager* manager = Windows();
    if (fDeviceManagerWindow != 0 && manager && manager->MakeWindowForemost(fDeviceManagerWindow) == 0) return 0;
    eWindow* made = new_app_window(gxDeviceManagerGlass::kWindowName, gxDeviceManagerGlass::kGuiName, 0, false);
    if (!made) return -1;
    made->EmbedGlass(new gxDeviceManagerGlass(Purse(), this, GetRendererFactory()));
    fDeviceManagerWindow = made->WindowID();
    if (manager) manager->SetWindowInfoForClass(made, kDeviceManagerClass);
    made->Show(true);
    return 0;
}

// ---- The document windows' dialogs

int gxApp::OpenCanvasSizeDialog(eGlass& owner, gxBasket& basket) {
    std::unique_ptr<zRecord> description(bOrimUtils::LoadXMLFileFromResources(basket.Purse(), kCanvasSizeFile));
    if (!description) return -1;
    return request_dialog(owner, kCanvasSizeDialogID, "dialog_alert", "canvas_size",
                          new gxCustomCanvasSizeDialog(basket, owner.SashObserverID()), description.get());
}

int gxApp::OpenInstantReplayDialog(eGlass& owner, gxBasket& basket) {
    if (!basket.Actions()) return -1;
    std::unique_ptr<zRecord> description(bOrimUtils::LoadXMLFileFromResources(basket.Purse(), kInstantReplayFile));
    if (!description) return -1;
    zRecord settings;
    basket.Actions()->GetReplaySettings(settings, true);
    return request_dialog(owner, kInstantReplayDialogID, "dialog_alert", "instant_replay",
                          new gxInstantReplayDialog(basket, owner.SashObserverID(), settings), description.get());
}

int gxApp::OpenAssetManagerDialog(eGlass& owner, gxBasket& basket, unsigned mode) {
    return request_dialog(owner, gxAssetManagerGlass::kDialogID, "asset_manager_window", "asset_manager",
                          new gxAssetManagerGlass(basket, owner.SashObserverID(), mode), nullptr);
}

void gxApp::InstantReplayDialogAnswered(gxBasket& basket, const zRecord& response) {
    if (response.AsInt32(z4CC("bttn"), 2) != 1 || response.ChildCount() == 0 || !basket.Actions()) return;
    basket.Actions()->SetReplaySettings(*response.Child(0));
}

// ---- Start-up

void gxApp::RegisterWindowProviders() {
    gxEditDestinationsGlass::SetApplication(this);
    if (Purse() && DrawCells()) DrawCells()->Register(gxSourceSettingsCell::kName, gxSourceSettingsCell::Factory);
}

void gxApp::DestinationWindowProviders(PartnerDestinationMaker& partner, DestinationEditorOpener& editor) {
    partner = gxDynamicDestinationGlass::Make;
    editor = gxEditDestinationsGlass::Show;
}
