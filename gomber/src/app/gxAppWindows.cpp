// The application's windows: opening them once, bringing them to the front,
// the help pages and the special keys the auto-live listens to.
#include "gxApp.h"
#include "zFSPath.h"
#include "SourceSDKManager.h"
#include "gxDestinationManager.h"
#include "gxAudioGlass.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresetsGlass.h"
#include "gxPrefsGlass.h"
#include "gxSyncGlass.h"
#include "gxPlaylistEditorGlass.h"
#include "gxmCameraPreviewShotGlass.h"
#include "gxmShotGlass.h"
#include "gxmWindowGlass.h"
#include "gxseWindowGlass4.h"
#include "gxwWindowGlass.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bTransitionParamGlass.h"
#include "moDestination.h"
#include "moOutputAccessor.h"
#include "gxActions.h"
#include "roOutputDevice.h"
#include "zList.h"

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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWindowClass = z4CC("winC");
constexpr unsigned kFrame = z4CC("fram");
constexpr unsigned kBasketID = z4CC("bkID");
constexpr unsigned kAssetUniqueID = z4CC("asID");
constexpr unsigned kShotEditorClass = z4CC("sEdt");
constexpr unsigned kCameraPreviewClass = z4CC("camP");
constexpr unsigned kCentreOnParent = z4CC("cpar");

bool has_content(const zRecord* record) {
    return record && record->ChildCount() + record->VariableCount() > 0;
}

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
    eWindow* made = make_window(window, view, parentID, floating);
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
    return do_preferences(command);
}

int gxApp::do_preferences(const char* command) {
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

int gxApp::OpenCameraAliasSelector(gxBasket* basket) {
    if (!basket) return -1;
    eWindowManager* manager = Windows();
    if (fCameraAliasWindow != 0 && manager && manager->MakeWindowForemost(fCameraAliasWindow) == 0) return 0;
    int made = 0;
    if (open_single_window(made, "camera_selector_window", "camera_selector", z4CC("gxwW"), basket->WindowID(), false,
                           new gxwWindowGlass(*basket), true) != 0)
        return -1;
    fCameraAliasWindow = made;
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

// ---- document windows

eWindow* gxApp::make_window(const char* window, const char* view, int parentID, bool floating) {
    return NewWindow(window, view, nullptr, parentID, floating, nullptr);
}

bool gxApp::transitions_available(const zRecord* device) {
    return FeatureCheckWithModalAlert(device, "feature_needs_transitions", 3);
}

bool gxApp::load_gui_once(const char* file, const char* window, bool& loaded) {
    if (loaded) return true;
    ePhoenix* store = GetPhoenix();
    if (!store) return false;
    // Already there when start-up loaded the file with the others.
    zRecord known;
    const std::string xpath = std::string("/app/windows/*[@name='") + (window ? window : "") + "']";
    zString path;
    if ((window && store->GetDNA(xpath.c_str(), known) == 0) ||
        (eResources::Default()->GetResourcePath(file, path) == 0 && store->Load(path.Str(), AppTypeString()) == 0))
        loaded = true;
    return loaded;
}

int& gxApp::LayerWindowSlot(gx_master_layer layer) {
    if (layer == kgxMasterLayerShow8) return fCameraPreviewWindow;
    if (layer >= kgxMasterLayerTitle && layer < kgxMasterLayerTitle + kLayerWindowCount)
        return fLayerWindows[layer - kgxMasterLayerTitle];
    return fLayerWindows[0];
}

int gxApp::window_for_asset(gxBasket* basket, int asset) {
    eWindowManager* manager = Windows();
    gxDocument* document = basket ? basket->document : nullptr;
    if (!manager || !document || asset == 0) return 0;
    zRecord info;
    if (document->AssetManager()->GetAssetInformation(asset, info) != 0) return 0;
    const char* unique = bAssetAccessorRO(&info).UniqueID();
    if (!unique || !*unique) return 0;
    zRecord pattern;
    pattern.SetInt32(kBasketID, basket->BasketID());
    pattern.SetCString(kAssetUniqueID, unique);
    return manager->FindWindowByMatchingInformation(pattern);
}

gxmShotGlass* gxApp::InstantiateShotGlass(gxBasket* basket, bool inMainWindow) {
    if (!basket) return nullptr;
    return new gxmShotGlass(*basket, ApplicationInfo()->AsCString("prefs", ""), inMainWindow);
}

gxmWindowGlass* gxApp::CreateMainWindowGlass(gxBasket* basket, gxmShotGlass* shotGlass, const zRecord* windowInfo) {
    if (!basket) return nullptr;
    return new gxmWindowGlass(*basket, shotGlass, windowInfo);
}

eGlass* gxApp::GetShotEditorGlass() {
    // The glass goes with its window: a closed editor leaves nothing to reach.
    eWindowManager* manager = Windows();
    if (!fShotEditorGlass || !manager || !manager->IsWindowOpen(fShotEditorWindow)) {
        fShotEditorGlass = nullptr;
        fShotEditorWindow = 0;
    }
    return fShotEditorGlass;
}

void gxApp::SetShotEditorGlass(eGlass* glass, int windowID) {
    fShotEditorGlass = glass;
    fShotEditorWindow = glass ? windowID : 0;
}

int gxApp::OpenLayerWindow(gxBasket* basket, gx_master_layer layer, const zRecord* windowInfo) {
    if (!basket) return -1;
    eWindowManager* manager = Windows();
    int& stored = LayerWindowSlot(layer);
    if (stored != 0 && manager && manager->MakeWindowForemost(stored) == 0) return 0;
    gxmShotGlass* glass = InstantiateShotGlass(basket, false);
    if (!glass) return -1;
    load_gui_once("gxm_layer_gui.xml", glass->GetWindowXmlName(), fLayerGuiLoaded);
    eWindow* made = make_window(glass->GetWindowXmlName(), glass->GetViewXmlName(), basket->WindowID(), false);
    if (!made) {
        delete glass;
        return -1;
    }
    made->EmbedGlass(glass);
    // The stored id is let go, so every later call opens another window; for
    // the camera layer that is the preview's id, which the next preview sets.
    stored = 0;
    if (has_content(windowInfo)) made->SetWindowInformation(*windowInfo);
    made->Prefs_Changed(*prefs());
    made->Show(true);
    glass->select_layer(layer);
    glass->CloseAllLayersExceptLayer(layer);
    return 0;
}

int gxApp::OpenCameraPreviewWindow(gxBasket* basket, const zRecord* windowInfo) {
    if (!basket) return -1;
    eWindowManager* manager = Windows();
    if (fCameraPreviewWindow != 0 && manager && manager->MakeWindowForemost(fCameraPreviewWindow) == 0) return 0;
    auto* glass = new gxmCameraPreviewShotGlass(*basket, ApplicationInfo()->AsCString("prefs", ""));
    glass->SetSelectedLayerID(kgxMasterLayerShow8);
    load_gui_once("gxm_camera_gui.xml", glass->GetWindowXmlName(), fCameraGuiLoaded);
    eWindow* made = make_window(glass->GetWindowXmlName(), glass->GetViewXmlName(), basket->WindowID(), false);
    if (!made) {
        delete glass;
        return -1;
    }
    made->EmbedGlass(glass);
    fCameraPreviewWindow = made->WindowID();
    const unsigned rate = glass->GetLiveIconFPS();
    glass->Ticker_Start(static_cast<int>(1000 / (rate ? rate : 1)));
    // The glass keeps its placement in the document when the window closes.
    if (gxDocument* document = basket->document)
        glass->setWindowInfoFromDocument(const_cast<zRecord*>(&document->cameraPreviewWindowInfo()));
    made->Prefs_Changed(*prefs());
    if (has_content(windowInfo))
        made->SetWindowInformation(*windowInfo);
    else if (manager)
        manager->SetWindowInfoForClass(made, kCameraPreviewClass);
    made->Show(true);
    return 0;
}

int gxApp::OpenShotEditor(gxBasket* basket, int asset, bool inspector, gx_master_layer layer,
                          const zRecord* windowInfo) {
    if (!basket) return -1;
    eWindowManager* manager = Windows();
    const bool inspectorForm = inspector || (windowInfo && windowInfo->AsBool("inspector", false));
    if (inspectorForm && fInspectorWindow != 0 && manager) {
        // Asking for the inspector while one is open closes it.
        if (manager->WinClose_StartSession(fInspectorWindow, false) == 0) {
            fInspectorWindow = 0;
            return 0;
        }
    }
    if (!inspectorForm) {
        const int open = window_for_asset(basket, asset);
        if (open != 0 && manager && manager->MakeWindowForemost(open) == 0) return 0;
    }
    load_gui_once("gxseWindow4.xml", "gxseWindow", fEditorGuiLoaded);
    eWindow* made = make_window("gxseWindow", "gxseWindow", basket->WindowID(), inspectorForm);
    if (!made) return -1;
    auto* glass = new gxseWindowGlass4(*basket, asset, inspectorForm, static_cast<int>(layer));
    made->EmbedGlass(glass);
    SetShotEditorGlass(glass, made->WindowID());
    if (inspectorForm) fInspectorWindow = made->WindowID();
    made->Prefs_Changed(*prefs());
    if (has_content(windowInfo)) {
        made->SetWindowInformation(*windowInfo);
    } else {
        if (manager) manager->SetWindowInfoForClass(made, kShotEditorClass);
        // Centred across the document window, a third of the free height down.
        zRecord parentInfo, own;
        if (manager && basket->WindowID() != 0) manager->GetWindowInformation(parentInfo, basket->WindowID());
        const zRecord* main = nullptr;
        for (int i = 0; i < parentInfo.ChildCount() && !main; ++i)
            if (std::strcmp(parentInfo.Child(i)->AsCString(zRecord::kXMLTagID, ""), gxmWindowGlass::kInfoTag) == 0)
                main = parentInfo.Child(i);
        made->GetWindowInformation(own);
        if (main && main->ExistsID(kFrame) && own.ExistsID(kFrame)) {
            zRecord placed;
            placed.Set4CCCC(kWindowClass, kShotEditorClass);
            placed.SetRect(kFrame, ShotEditorPlacement(main->AsRect(kFrame, zRect()), own.AsRect(kFrame, zRect())));
            made->SetWindowInformation(placed);
        }
    }
    made->Show(true);
    return 0;
}

int gxApp::OpenPlaylistEditor(gxBasket* basket, int asset, gx_master_layer layer, gxShotGlass* shotGlass,
                              const zRecord* windowInfo) {
    if (!basket || !basket->document) return -1;
    eWindowManager* manager = Windows();
    const int open = window_for_asset(basket, asset);
    if (open != 0 && manager && manager->MakeWindowForemost(open) == 0) return 0;
    load_gui_once("playlist_editor_gui.xml", "playlist_editor_window", fPlaylistGuiLoaded);
    eWindow* made = make_window("playlist_editor_window", "playlist_editor_gui", basket->WindowID(), false);
    if (!made) return -1;
    made->EmbedGlass(new gxPlaylistEditorGlass(*basket, asset, layer, shotGlass));
    if (has_content(windowInfo))
        made->SetWindowInformation(*windowInfo);
    else if (manager)
        manager->SetWindowInfoForClass(made, gxPlaylistEditorGlass::kWindowClass);
    made->Show(true);
    return 0;
}

int gxApp::OpenTransitionParamsWindow(gxDocument* document, bMediaDisplay* display, int parentID, int transition) {
    if (!document) return 0;
    roOutputDevice* device = display ? display->VideoDevice() : nullptr;
    if (!transitions_available(device)) return 0;
    ePurse* purse = Purse();
    if (!purse) return -1;
    auto* glass = new bTransitionParamGlass(*this, *purse, GetPhoenix(), *document,
                                            bTransitionParamGlass::kDocumentMode,
                                            bTransitionParamGlass::kTransitionAssets);
    glass->SetAssets(0, 0, 0, transition, 0);
    load_gui_once("transition_selector_gui.xml", bTransitionParamGlass::kWindowName, fTransitionGuiLoaded);
    eWindow* made = make_window(bTransitionParamGlass::kWindowName, bTransitionParamGlass::kViewName, parentID, true);
    if (!made) {
        delete glass;
        return -1;
    }
    made->EmbedGlass(glass);
    if (eWindowManager* manager = Windows()) {
        manager->PositionWindow(kCentreOnParent, made->WindowID(), parentID);
        manager->SetWindowInfoForClass(made, bTransitionParamGlass::kWindowClass);
    }
    made->Show(true);
    return 0;
}

void gxApp::SaveWindowInfoToDocument(gxBasket* basket, int windowID) {
    eWindowManager* manager = Windows();
    if (!basket || !basket->document || !manager) return;
    zRecord open;
    manager->GetWindowInformation(open, windowID);
    // The unique ids of the assets the open windows show, at any depth.
    std::vector<std::string> shown;
    std::vector<const zRecord*> pending{&open};
    while (!pending.empty()) {
        const zRecord* record = pending.back();
        pending.pop_back();
        if (record->ExistsID(kAssetUniqueID)) shown.push_back(record->AsCString(kAssetUniqueID, ""));
        for (int i = 0; i < record->ChildCount(); ++i)
            pending.push_back(record->Child(i));
    }
    zRecord editors;
    zList<int> classes;
    classes.Append(static_cast<int>(kShotEditorClass));
    manager->GetWindowClassInfo(editors, classes);
    for (int i = editors.ChildCount() - 1; i >= 0; --i) {
        zRecord* entry = editors.Child(i);
        const std::string unique = entry->AsCString(kAssetUniqueID, "");
        const bool keep = entry->AsInt32(kBasketID, 0) == basket->BasketID() && !unique.empty() &&
                          std::find(shown.begin(), shown.end(), unique) != shown.end();
        if (keep)
            entry->RemoveID(kBasketID);
        else
            delete editors.RemoveChildPtr(entry);
    }
    basket->document->SetOpenWindowInformation(open);
    basket->document->SetWindowInformation(editors);
}

void gxApp::SyncDocumentLocation(gxBasket* basket) {
    eWindowManager* manager = Windows();
    if (!basket || !manager || basket->WindowID() == 0) return;
    zString location;
    // The manager answers 1 when the window knows where its file is now.
    if (manager->GetWindowCurrentDocumentLocation(basket->WindowID(), location) == 0 || !location.Str() ||
        !location.Str()[0])
        return;
    const std::string old = basket->FileName();
    if (old == location.Str()) return;
    if (!old.empty()) MRU_RemoveDocument(old.c_str());
    MRU_AddDocument(location.Str());
    basket->SetFileName(location.Str());
    if (basket->document) basket->document->SetFilename(location.Str());
}

int gxApp::SaveDocumentAs(gxBasket* basket, const char* path) {
    if (!basket || !basket->document || !path || !*path) return -1;
    // Sources of the source plug-ins keep their settings in the document.
    if (SourceSDKManager* sdk = SourceSDKManager::Default()) sdk->SaveAllDynamicSourcesToCurrentDocument();
    const int saved = basket->document->SaveAs(path);
    if (saved != 0) return saved;
    basket->SetFileName(path);
    MRU_AddDocument(path);
    return 0;
}

void gxApp::CreateDestinationList(gxBasket* basket, int transport, std::vector<gxDestination*>& out) {
    if (!basket || !basket->Purse() || transport == 5 || !gxDestinationManager::Default()) return;
    gxDestinationManager::Default()->GetVisibleDestinationList(*basket->Purse(), out, false);
}

void gxApp::CreateCompleteDestinationList(gxBasket* basket, int transport, std::vector<gxDestination*>& out) {
    CreateDestinationList(basket, transport, out);
}

void gxApp::UpdateDestinationList(gxBasket* basket, int transport, std::vector<gxDestination*>& out) {
    if (!basket || !basket->Purse() || transport == 5 || !gxDestinationManager::Default()) return;
    gxDestinationManager::Default()->GetVisibleDestinationList(*basket->Purse(), out, true);
}

gxDestinationManager* gxApp::GetDestinationManager() {
    return gxDestinationManager::Default();
}

void gxApp::ChangeNameForAssetByUniqueID(const char* uniqueID, const char* name) {
    if (!uniqueID || !*uniqueID || !name) return;
    for (gxBasket* basket : fBaskets) {
        bAssetManager* assets = basket && basket->document ? basket->document->AssetManager() : nullptr;
        const int asset = assets ? assets->FindAssetForUniqueID(uniqueID) : 0;
        if (asset != 0) assets->SetAssetPrettyName(asset, name);
    }
}

bool gxApp::IsOutputtingAnything() {
    for (gxBasket* basket : fBaskets)
        if (gxActions* actions = basket ? basket->Actions() : nullptr; actions && actions->IsOutputtingAnything())
            return true;
    return false;
}

bool gxApp::IsOutputSDKOutputting(const char* guid) {
    if (!guid || !*guid) return false;
    for (gxBasket* basket : fBaskets) {
        gxActions* actions = basket ? basket->Actions() : nullptr;
        zRecord output;
        if (actions && actions->OutputForGUID(output, guid) && actions->IsOutputting(moOutputAccessor(&output)))
            return true;
    }
    return false;
}
