// The application's windows: opening them once, bringing them to the front,
// the help pages and the special keys the auto-live listens to.
#include "gxApp.h"
#include "gxAudioGlass.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresetsGlass.h"
#include "gxPrefsGlass.h"
#include "gxSyncGlass.h"
#include "moDestination.h"

#include "eAppInfo.h"
#include "eCocoa.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zRect.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Control and Command held together.
constexpr int kControlKey = 1;
constexpr int kCommandKey = 4;

} // namespace

std::string gxApp::HelpAddress(const char* base, const char* topic) {
    if (!base || !*base || !topic || !*topic) return std::string();
    // The help folder of a release: the major and minor digits, "6-0".
    const char version[] = {kAppHelpVersion[0], '-', kAppHelpVersion[2], '\0'};
    std::string address;
    char buffer[1024];
    if (std::strcmp(topic, kAppHelpStart) == 0) {
        std::snprintf(buffer, sizeof(buffer), "%s/%s/%s/%s%s%s", base, version, "mac", kAppHelpStart, "", "");
    } else if (std::strcmp(topic, kAppHelpTutorial) == 0) {
        char page[512];
        std::snprintf(page, sizeof(page), "/%s.htm", topic);
        std::snprintf(buffer, sizeof(buffer), "%s/%s/%s%s", base, version, "mac", page);
    } else {
        char page[512];
        std::snprintf(page, sizeof(page), "/%s/%s.htm", topic, topic);
        std::snprintf(buffer, sizeof(buffer), "%s/%s/%s/%s%s%s", base, version, "mac", kAppHelpStart,
                      kAppHelpDirectory, page);
    }
    address = buffer;
    return address;
}

void gxApp::ShowHelpHTML(const char* topic, const char*) {
    std::string address = HelpAddress(AppInfo()->Record().AsCString("helpBaseURL", ""), topic);
    if (!address.empty()) eCocoa::OpenURL(address.c_str());
}

bool gxApp::bringWindowToFrontMost(int& windowID) {
    if (windowID == -1) return false;
    eWindowManager* manager = Windows();
    if (!manager) return false;
    if (manager->IsWindowForemost(windowID)) return true;
    if (manager->MakeWindowForemost(windowID) != 0) {
        windowID = -1;
        return false;
    }
    return true;
}

int gxApp::open_single_window(int& storedID, const char* window, const char* view, unsigned windowClass,
                              int parentID, bool floating, eGlass* glass, bool applyPrefs,
                              const zRecord* windowInfo) {
    eWindowManager* manager = Windows();
    if (storedID != 0 && manager && manager->MakeWindowForemost(storedID) == 0) {
        delete glass;
        return 0;
    }
    eWindow* made = NewWindow(window, view, nullptr, parentID, floating, nullptr);
    if (!made) {
        delete glass;
        return -1;
    }
    if (glass) made->EmbedGlass(glass);
    storedID = made->WindowID();
    if (applyPrefs) made->Prefs_Changed(*prefs());
    if (windowInfo && windowInfo->ChildCount() + windowInfo->VariableCount() > 0)
        made->SetWindowInformation(*windowInfo);
    else if (windowClass && manager)
        manager->SetWindowInfoForClass(made, windowClass);
    return 0;
}

eGlass* gxApp::make_prefs_glass() {
    return new gxPrefsGlass(Purse(), this, this);
}

int gxApp::OpenPreferences(const char* command) {
    eWindowManager* manager = Windows();
    if (fPrefsWindow != 0 && manager && manager->MakeWindowForemost(fPrefsWindow) == 0) return 0;
    eGlass* glass = make_prefs_glass();
    int made = 0;
    if (open_single_window(made, "prefs_window", "prefs", z4CC("pref"), 0, false, glass, true) != 0)
        return -1;
    fPrefsWindow = made;
    if (command && *command && glass) glass->HandleCommand(command);
    if (eWindow* window = manager ? manager->WindowByID(made) : nullptr) window->Show(true);
    return 0;
}

int gxApp::OpenEncoderPresetWindow(const char* presetName, bool saveAs, moDestination* destination) {
    eWindowManager* manager = Windows();
    if (fEncoderPresetWindow != 0 && manager && manager->MakeWindowForemost(fEncoderPresetWindow) == 0) return 0;
    // Its description is loaded the first time; a later call tries again when that failed.
    if (!fExportGuiLoaded) {
        zString path;
        ePhoenix* store = GetPhoenix();
        if (store && eResources::Default()->GetResourcePath("export_gui.xml", path) == 0 &&
            store->Load(path.Str(), AppTypeString()) == 0)
            fExportGuiLoaded = true;
    }
    const int kinds = destination ? EncoderPresetKindMask(true, destination->DestinationBrand(), destination->FormatType(),
                                                          destination->DestinationType())
                                  : EncoderPresetKindMask(false, nullptr, 0, 0);
    gxBasket* front = FrontmostBasket();
    const float aspect = front && front->document ? front->document->AspectRatio() : 1.5f;
    auto* glass = new gxEncoderPresetsGlass(this, ApplicationInfo(), presetName, static_cast<unsigned>(kinds), aspect);
    int made = 0;
    if (open_single_window(made, gxEncoderPresetsGlass::kWindowName, gxEncoderPresetsGlass::kGuiName,
                           gxEncoderPresetsGlass::kWindowClass, 0, false, glass, true) != 0)
        return -1;
    fEncoderPresetWindow = made;
    if (eWindow* window = manager ? manager->WindowByID(made) : nullptr) window->Show(true);
    if (saveAs) glass->SavePresetAs();
    return 0;
}

int gxApp::showAudioInspector() {
    eWindowManager* manager = Windows();
    if (fAudioWindow != 0 && manager && manager->MakeWindowForemost(fAudioWindow) == 0) return 0;
    int made = 0;
    if (open_single_window(made, gxAudioGlass::kWindowName, gxAudioGlass::kGuiName, z4CC("audW"), 0, false,
                           new gxAudioGlass(*Purse(), *this, *this), false) != 0)
        return -1;
    fAudioWindow = made;
    if (eWindow* window = manager ? manager->WindowByID(made) : nullptr) window->Show(true);
    return 0;
}

int gxApp::OpenSyncWindow() {
    gxBasket* front = FrontmostBasket();
    if (!front) return -1;
    eWindowManager* manager = Windows();
    if (fSyncWindow != 0 && manager && manager->MakeWindowForemost(fSyncWindow) == 0) return 0;
    int made = 0;
    if (open_single_window(made, gxSyncGlass::kWindowName, gxSyncGlass::kGuiName, z4CC("evlg"), 0, false,
                           new gxSyncGlass(*Purse(), front), false) != 0)
        return -1;
    fSyncWindow = made;
    if (eWindow* window = manager ? manager->WindowByID(made) : nullptr) window->Show(true);
    return 0;
}

int gxApp::EncoderPresetKindMask(bool hasDestination, const char* brand, int formatType,
                                 int destinationType) {
    if (!hasDestination) return 6;
    if (brand && std::strcmp(brand, "Record To Disk MOV Brand") == 0) return 32;
    if (brand && std::strcmp(brand, "Record To Disk MP4 Brand") == 0) return 16;
    if (formatType == 12) return 192;
    if (destinationType == 1) return 2;
    if (destinationType == 2) return 4;
    return 6;
}

zRect gxApp::ShotEditorPlacement(const zRect& parent, const zRect& window) {
    const int width = window.right - window.left, height = window.bottom - window.top;
    const int left = parent.left + ((parent.right - parent.left) - width) / 2;
    const int top = parent.top + ((parent.bottom - parent.top) - height) / 3;
    return zRect(left, top, left + width, top + height);
}

void gxApp::ModifierKeysModified(int modifiers) {
    const bool both = (modifiers & kControlKey) && (modifiers & kCommandKey);
    if (both == fSpecialKeys) return;
    fSpecialKeys = both;
    for (gxBasket* basket : fBaskets)
        basket->AutoLive_UserPressedSpecialKey(both);
    if (zObserverHandler* main = MainThreadObserverHandler()) main->SignalQueue();
}
