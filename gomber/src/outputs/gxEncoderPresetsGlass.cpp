#include "gxEncoderPresetsGlass.h"

#include "gxEncoderSettingsPanel.h"

#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "OutputSDKPresetGUI.h"
#include "bBeamFunctions.h"
#include "eDialog.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gxEncoderPresets.h"
#include "moFiles.h"
#include "moFormatsIterator.h"
#include "moMediaIDs.h"
#include "moMovie.h"
#include "moXIExportGUI.h"
#include "zObserverRouterBase.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kWindowClassKey = z4CC("winC");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kVisible = z4CC("visi");
constexpr unsigned kTabSelected = z4CC("cTab");
constexpr unsigned kMenuChanged = z4CC("sele");
constexpr int kMinSize = 25;
constexpr int kMaxSize = 10000;

class PopupHandler : public zObserverRouterBase {
public:
    using Call = void (gxEncoderPresetsGlass::*)();
    PopupHandler(gxEncoderPresetsGlass* glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        (fGlass->*fCall)();
        return true;
    }

private:
    gxEncoderPresetsGlass* fGlass;
    Call fCall;
};

const char* looked_up(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// The popup's selected index (the selection variable of a plain view too).
int selected(eView* view) {
    return view ? view->AsInt32(kSelected, 0) : 0;
}

void select(eView* view, int index) {
    if (view) view->SetInt32(kSelected, index, 2);
}

void set_popup_items(eView* view, const zRecord& items) {
    void* xi = nullptr;
    if (!view || view->QueryInterface(ePopup_XI::kName, &xi) != 0 || !xi) return;
    auto* popup = static_cast<ePopup_XI*>(xi);
    popup->SetItems(items);
    popup->Release();
}

} // namespace

std::vector<gxEncoderPresetsGlass::TrackSize> gxEncoderPresetsGlass::ConformTrackSizes(zRecord& format) {
    std::vector<TrackSize> changed;
    for (zRecord* track : format.ChildList()) {
        const unsigned type = static_cast<unsigned>(track->AsInt32(kMoType, 0));
        const char* codec = track->AsCString(kMoCodecName, "");
        const int enteredWidth = track->AsInt32(kMoWidth, 0);
        const int enteredHeight = track->AsInt32(kMoHeight, 0);
        auto conform = [codec](int value) {
            value = value < kMinSize ? kMinSize : value > kMaxSize ? kMaxSize : value;
            if (std::strcmp(codec, "x264") == 0 && value % 2 != 0) value += 1;
            if (std::strcmp(codec, "VP6") == 0 && value % 16 != 0) value += 16 - value % 16;
            return value;
        };
        const int width = conform(enteredWidth);
        const int height = conform(enteredHeight);
        if (width != enteredWidth) track->SetInt32(kMoWidth, width);
        if (height != enteredHeight) track->SetInt32(kMoHeight, height);
        if (type == kMoVideo && (width != enteredWidth || height != enteredHeight))
            changed.push_back({enteredWidth, enteredHeight, width, height});
    }
    return changed;
}

gxEncoderPresetsGlass::gxEncoderPresetsGlass(bBeamFunctions* functions, const zRecord* appInfo,
                                             const char* presetName, unsigned codecFlags, float aspectRatio)
    : eDataGlass(*functions->GetPurse()), fFunctions(functions), fAspect(aspectRatio),
      fOpenerPreset(presetName ? presetName : ""), fCodecFlags(codecFlags) {
    if (appInfo) fAppInfo.Copy(*appInfo, true, false);
    if (fAspect == 16.0f / 9.0f) fCodecFlags |= kWidescreenFlag;
}

gxEncoderPresetsGlass::~gxEncoderPresetsGlass() {
    clear_format_settings();
    // The panel on show belongs to the window's views and sash by now.
    for (CachedPanel& panel : fCache) {
        if (panel.glass != fPanelGlass) delete panel.glass;
        if (panel.view != fPanelView) delete panel.view;
    }
    fCache.clear();
    if (fObserving) gxEncoderPresets::Default()->StopObserving(SashObserverID());
    if (fExport) fExport->Release();
    if (fPluginGUI) fPluginGUI->Release();
    if (fMovie) fMovie->Release();
}

// ---- opening and closing

void gxEncoderPresetsGlass::InstallHandlers() {
    gxEncoderPresets::Default()->Observe(SashObserverID());
    fObserving = true;
    fFormatPopup = AddViewHandler(new PopupHandler(this, &gxEncoderPresetsGlass::FormatChosen),
                                  "output_format", kMenuChanged);
    fPresetPopup = AddViewHandler(new PopupHandler(this, &gxEncoderPresetsGlass::PresetChosen),
                                  "encoder_preset", kMenuChanged);
    LockWrite();
    fSave = ViewIDByName("save");
    fDelete = ViewIDByName("delete");
    build_format_menu();
    DataToScreen_SetVisibility(ViewIDByName("output_fmt_group"), false);
    refresh_preset_popup(fOpenerPreset.Str());
    DataToScreen();
    UnlockWrite();
}

void gxEncoderPresetsGlass::RemoveHandlers() {
    // The shown panel goes with the window's views: the cache lets go of it.
    for (auto it = fCache.begin(); it != fCache.end(); ++it)
        if (it->formatID == fFormatID) {
            if (it->view == fPanelView && it->glass == fPanelGlass) {
                fPanelView = nullptr;
                fPanelGlass = nullptr;
            }
            fCache.erase(it);
            break;
        }
    RemoveViewHandler("encoder_preset");
    RemoveViewHandler("output_format");
}

// ---- menus

void gxEncoderPresetsGlass::build_format_menu() {
    fFormatMenu.MakeEmpty();
    eMenuRecord menu(fFormatMenu);
    if (moFormatsIterator* it = moFiles::CreateFormatIterator()) {
        for (it->Init(); !it->Done(); it->Next()) {
            mo_format format{0, nullptr, false};
            it->Current(format);
            if (format.can_create && format.format_name)
                menu.Item_Add(format.format_name, false, format.format_name, nullptr);
        }
        moFormatsIterator::Delete(it);
    }
    if (OutputSDKManager* manager = OutputSDKManager::Default())
        for (const auto& entry : manager->GetLibraries())
            if (entry.second && !entry.second->HasDynamicOutputs())
                menu.Item_Add(entry.first.Str(), false, entry.first.Str(), nullptr);
    fDefaultFormat = fFormatMenu.ChildCount() > 0 ? fFormatMenu.Child(0)->AsCString(kCommand, "") : "";
    set_popup_items(ViewFindByName("output_format"), fFormatMenu);
}

void gxEncoderPresetsGlass::select_format(const char* name) {
    for (int i = 0; name && i < fFormatMenu.ChildCount(); ++i)
        if (same(fFormatMenu.Child(i)->AsCString(kCommand, nullptr), name)) {
            select(ViewFindByName("output_format"), i);
            return;
        }
}

void gxEncoderPresetsGlass::refresh_preset_popup(const char* name) {
    fPresetMenu.MakeEmpty();
    gxEncoderPresets::Default()->BuildEncoderMenu(fPresetMenu, fCodecFlags, false);
    eView* popup = ViewFindByName("encoder_preset");
    set_popup_items(popup, fPresetMenu);
    select(popup, 0);
    if (!name || !*name) return;
    for (int i = 0; i < fPresetMenu.ChildCount(); ++i)
        if (same(fPresetMenu.Child(i)->AsCString(kCommand, nullptr), name)) {
            select(popup, i);
            return;
        }
}

const char* gxEncoderPresetsGlass::preset_from_popup() {
    const int index = selected(ViewFindByName("encoder_preset"));
    const zRecord* item = index >= 0 && index < fPresetMenu.ChildCount() ? fPresetMenu.Child(index) : nullptr;
    fCurrentPreset = item ? item->AsCString(kCommand, "") : "";
    return fCurrentPreset.Str();
}

// ---- showing a preset

void gxEncoderPresetsGlass::DataToScreen() {
    data_to_screen_for_named_preset(nullptr);
}

void gxEncoderPresetsGlass::data_to_screen_for_named_preset(const char* name) {
    gxEncoderPresets* store = gxEncoderPresets::Default();
    preset_from_popup();
    zString format = fDefaultFormat;
    int index = 0;
    for (int i = 0; i < fPresetMenu.ChildCount(); ++i) {
        const char* command = fPresetMenu.Child(i)->AsCString(kCommand, "");
        if (name && *name && !same(command, name)) continue;
        if (!*command || same(command, "---") || same(fPresetMenu.Child(i)->AsCString(kTitle, ""), "---"))
            continue;
        if (!name || !*name) {
            if (!same(command, fCurrentPreset.Str())) continue;
        }
        fSettings.MakeEmpty();
        fSettings.SetCString(zXML::kTagID, "movie");
        zString formatName;
        if (store->GetPresetForName(command) && store->GetMediaRecordForName(command, fSettings) == 0 &&
            store->GetFormatNameForEncoderPreset(command, formatName) == 0)
            format = formatName;
        else {
            fSettings.MakeEmpty();
            fSettings.SetCString(zXML::kTagID, "movie");
        }
        fCurrentPreset = command;
        index = i;
        break;
    }
    select_format(format.Str());
    select(ViewFindByName("encoder_preset"), index);
    change_view_for_format(format.Str(), false);
    const bool user = store->IsUserPreset(fCurrentPreset.Str());
    DataToScreen_Ghost(ViewIDByName("output_fmt_group"), !user);
    DataToScreen_Ghost(fSave, !user);
    DataToScreen_Ghost(fDelete, !user);
}

void gxEncoderPresetsGlass::PresetChosen() {
    LockWrite();
    const int index = selected(ViewFindByName("encoder_preset"));
    const zRecord* item = index >= 0 && index < fPresetMenu.ChildCount() ? fPresetMenu.Child(index) : nullptr;
    if (item && same(item->AsCString(kCommand, ""), "cmd_new")) {
        UnlockWrite();
        SavePresetAs();
        return;
    }
    clear_format_settings();
    fSettings.MakeEmpty();
    data_to_screen_for_named_preset(nullptr);
    UnlockWrite();
}

void gxEncoderPresetsGlass::FormatChosen() {
    LockWrite();
    const int index = selected(ViewFindByName("output_format"));
    const zRecord* item = index >= 0 && index < fFormatMenu.ChildCount() ? fFormatMenu.Child(index) : nullptr;
    fSettings.MakeEmpty();
    if (item) change_view_for_format(item->AsCString(kCommand, ""), true);
    UnlockWrite();
}

// ---- panels

gxEncoderPresetsGlass::FormatSettings* gxEncoderPresetsGlass::settings_for(unsigned formatID, bool create) {
    for (FormatSettings& entry : fFormatSettings)
        if (entry.formatID == formatID) return &entry;
    if (!create) return nullptr;
    fFormatSettings.push_back({formatID, new zRecord("movie")});
    return &fFormatSettings.back();
}

void gxEncoderPresetsGlass::clear_format_settings() {
    for (FormatSettings& entry : fFormatSettings)
        delete entry.settings;
    fFormatSettings.clear();
}

int gxEncoderPresetsGlass::format_id_for(const char* name, unsigned& id, void** library) const {
    *library = nullptr;
    if (moFiles::GetFormatID(name, &id) == 0 && id != 0) return 0;
    if (OutputSDKManager* manager = OutputSDKManager::Default())
        if (OutputSDKLibrary* found = manager->GetLibraryByPluginName(name)) {
            id = static_cast<unsigned>(found->FormatType());
            *library = found;
            return 0;
        }
    return -1;
}

void gxEncoderPresetsGlass::remove_panel() {
    if (fExport) fExport->Release();
    if (fPluginGUI) fPluginGUI->Release();
    if (fMovie) fMovie->Release();
    fExport = nullptr;
    fPluginGUI = nullptr;
    fMovie = nullptr;
    if (fPanelGlass) RemoveGlass(fPanelGlass);
    if (fPanelView) {
        fPanelView->DetachFromWindow();
        if (eView* parent = fPanelView->Parent()) parent->RemoveChildPtr(fPanelView);
    }
    fPanelGlass = nullptr;
    fPanelView = nullptr;
}

int gxEncoderPresetsGlass::change_view_for_format(const char* formatName, bool keep) {
    eView* host = ViewFindByName("for_export");
    if (!host || !formatName || !*formatName) return -1;
    unsigned id = 0;
    void* library = nullptr;
    if (format_id_for(formatName, id, &library) != 0) return -1;
    if (keep && fExport)
        if (FormatSettings* entry = settings_for(fFormatID, true)) {
            entry->settings->MakeEmpty();
            fExport->GetOrimViewSettings(*entry->settings);
        }
    if (fExport && id == fFormatID) return fExport->ChangeOrimViewSettings(fSettings);

    moMovie* movie = nullptr;
    xIUnknown* pluginGUI = nullptr;
    if (library)
        pluginGUI = new OutputSDKPresetGUI(*static_cast<OutputSDKLibrary*>(library));
    else if (moFiles::CreateMovie(&movie, id) != 0 || !movie)
        return -1;

    eView* parent = host->Parent();
    if (parent) DataToScreen_SetVisibility(parent->RecordID(), false);
    remove_panel();
    fMovie = movie;
    fPluginGUI = pluginGUI;

    void* xi = nullptr;
    bool fromCache = false;
    int asked = pluginGUI ? pluginGUI->QueryInterface("moXIExportGUI", &xi)
                          : movie->QueryInterface("moXIExportGUI", &xi);
    // A writer that brings no panel of its own (Flash) gets the application's.
    if ((asked != 0 || !xi) && !pluginGUI) {
        fPluginGUI = new gxEncoderSettingsPanel;
        xi = nullptr;
        asked = fPluginGUI->QueryInterface("moXIExportGUI", &xi);
    }
    if (asked == 0 && xi) {
        fExport = static_cast<moXIExportGUI*>(xi);
        for (CachedPanel& panel : fCache)
            if (panel.formatID == id) {
                fPanelView = panel.view;
                fPanelGlass = panel.glass;
                fExport->SetOrimViewInterface(fPanelView, fPanelGlass);
                fromCache = true;
                break;
            }
        if (!fromCache) {
            eView* view = nullptr;
            eDataGlass* glass = nullptr;
            ePhoenix* store = fFunctions->GetPhoenix();
            ePurse* purse = fFunctions->GetPurse();
            if (store && purse &&
                fExport->GetOrimViewInterface(fSettings, fCodecFlags, *store, *purse, &fAppInfo, &view,
                                              &glass) == 0 &&
                view && glass) {
                fPanelView = view;
                fPanelGlass = glass;
                fCache.push_back({id, view, glass});
            } else {
                delete view;
                delete glass;
            }
        }
    }
    if (fPanelView) host->AddChildView(fPanelView);
    if (fPanelGlass) EmbedGlass(fPanelGlass);
    int result = 0;
    if (fExport && fPanelGlass) {
        if (FormatSettings* entry = settings_for(id, false))
            result = fExport->ChangeOrimViewSettings(*entry->settings);
        else if (fromCache)
            result = fExport->ChangeOrimViewSettings(fSettings);
    }
    fFormatID = id;
    if (parent) DataToScreen_SetVisibility(parent->RecordID(), true);
    if (fPanelView) fPanelView->ForceReLayout(0, 0);
    return result;
}

// ---- taking the settings back

void gxEncoderPresetsGlass::size_alert(const char* message, const char* informative) {
    eDialogOptions options(0, message, informative, true);
    options.button1 = "OK";
    AppModalAlert(options);
}

void gxEncoderPresetsGlass::ScreenToData() {
    preset_from_popup();
    fSettings.MakeEmpty();
    fSettings.SetCString(zXML::kTagID, "movie");
    if (!fExport || !fPanelGlass) return;
    fExport->GetOrimViewSettings(fSettings);
    const std::vector<TrackSize> changed = ConformTrackSizes(fSettings);
    for (const TrackSize& size : changed) {
        char text[512];
        std::snprintf(text, sizeof(text), "%s\t(%iW x %iH)\n\n%s\t(%iW x %iH)",
                      looked_up("p_screen_to_data_old_label"), size.enteredWidth, size.enteredHeight,
                      looked_up("p_screen_to_data_new_label"), size.width, size.height);
        size_alert(looked_up("p_screen_to_data_message"), text);
    }
    gxEncoderPresets::Default()->SetPresetRecordForName(fCurrentPreset.Str(), fSettings);
}

// ---- saving and removing

void gxEncoderPresetsGlass::SavePreset() {
    LockWrite();
    ScreenToData();
    UnlockWrite();
    gxEncoderPresets* store = gxEncoderPresets::Default();
    if (store->SetPresetRecordForName(fCurrentPreset.Str(), fSettings) == 0) store->SaveEncoderToResources();
}

void gxEncoderPresetsGlass::SavePresetAs() {
    eDialogOptions options(kNameRequest, "enter_preset_name", "", true);
    options.text = looked_up("unnamed_preset");
    options.button2 = "dialog_cancel";
    WindowModalRequest(options);
}

void gxEncoderPresetsGlass::RemovePreset(const char* name) {
    fPendingRemove = name ? name : "";
    char message[512];
    std::snprintf(message, sizeof(message), looked_up("remove_preset_warning_S"),
                  looked_up(fPendingRemove.Str()));
    eDialogOptions options(kRemoveAlert, message, "remove_preset_warning_2", true);
    options.button2 = "dialog_cancel";
    WindowModalAlert(options);
}

void gxEncoderPresetsGlass::WindowModalRequest_Response(int what, int button, const char* text) {
    if (what != kNameRequest || button != 1 || !text || !*text || !fExport || !fPanelGlass) return;
    LockWrite();
    zRecord record("movie");
    fExport->GetOrimViewSettings(record);
    fCurrentPreset = text;
    const zString name = fCurrentPreset;
    gxEncoderPresets::Default()->CreateNewPreset(name.Str(), record);
    refresh_preset_popup(name.Str());
    clear_format_settings();
    data_to_screen_for_named_preset(nullptr);
    UnlockWrite();
}

void gxEncoderPresetsGlass::WindowModalAlert_Response(int what, int button, bool) {
    if (what != kRemoveAlert || button != 1 || fPendingRemove.Length() == 0) return;
    LockWrite();
    const zString name = fPendingRemove;
    fPendingRemove = "";
    gxEncoderPresets::Default()->RemovePreset(name.Str());
    const zString current = fCurrentPreset;
    refresh_preset_popup(current.Str());
    data_to_screen_for_named_preset(nullptr);
    UnlockWrite();
}

// ---- commands, messages, window information

bool gxEncoderPresetsGlass::HandleCommand(const char* command) {
    if (!command) return false;
    const zString c(command);
    if (c == "cmd_close") {
        TriggerCloseWindow();
        return true;
    }
    if (c == "cmd_delete") {
        LockRead();
        const zString name = preset_from_popup();
        UnlockRead();
        RemovePreset(name.Str());
        return true;
    }
    if (c == "cmd_saveas") {
        SavePresetAs();
        return true;
    }
    if (c == "cmd_save") {
        SavePreset();
        TriggerCloseWindow();
        return true;
    }
    if (c == "cmd_page_help") {
        eView* tabs = ViewFindByName("quicktime_details");
        const bool audio = tabs && tabs->AsInt32(kTabSelected, 0) == 1;
        fFunctions->ShowHelpHTML("encoder_preset", audio ? "audio" : "overview");
        return true;
    }
    if (c == "cmd_restore_factory_presets") {
        eDialogOptions options(kFactoryAlert, "restore_factory_presets_1", "restore_factory_presets_2", true);
        options.button2 = "dialog_cancel";
        WindowModalAlert(options);
        return true;
    }
    if (c == "cmd_documentation_toggle_encoding_format") {
        LockWrite();
        eView* popup = ViewFindByName("output_format");
        if (popup && popup->AsBool(kVisible, true)) {
            const int now = selected(popup) == 0 ? 1 : 0;
            select(popup, now);
            fSettings.MakeEmpty();
            if (now < fFormatMenu.ChildCount())
                change_view_for_format(fFormatMenu.Child(now)->AsCString(kCommand, ""), false);
        }
        UnlockWrite();
        return true;
    }
    return false;
}

bool gxEncoderPresetsGlass::handle_Default(unsigned what, zRecord*, zRecord*, zRecord*) {
    if (what != gxEncoderPresets::kMessage) return false;
    LockWrite();
    const zString current = fCurrentPreset;
    refresh_preset_popup(current.Str());
    UnlockWrite();
    return true;
}

bool gxEncoderPresetsGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&) {
    if (!same(view.Name(), "encoder_preset")) return false;
    return gxEncoderPresets::Default()->CreateSummary(fCurrentPreset.Str(), text) == 0;
}

void gxEncoderPresetsGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClassKey, kWindowClass);
    info.SetCString(kLastUsedKey, fCurrentPreset.Str());
}

void gxEncoderPresetsGlass::SetWindowInformation(const zRecord& info) {
    if (fOpenerPreset.Length() > 0) return;
    const char* last = info.AsCString(kLastUsedKey, nullptr);
    if (!last || !*last || same(last, fCurrentPreset.Str())) return;
    for (int i = 0; i < fPresetMenu.ChildCount(); ++i)
        if (same(fPresetMenu.Child(i)->AsCString(kCommand, nullptr), last)) {
            LockWrite();
            select(ViewFindByName("encoder_preset"), i);
            data_to_screen_for_named_preset(nullptr);
            UnlockWrite();
            return;
        }
}
