#include "gxVidmoorDestinationGlass.h"

#include "bJSON.h"
#include "bOrimUtils.h"
#include "eDialog.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gxEncoderPresets.h"
#include "gxVidmoorAPIStructure.h"
#include "gxVidmoorAPI_v3.h"
#include "gxVidmoorISO8601_Date.h"
#include "gxVidmoorSchedulerDialogGlass.h"
#include "gxVidmoorSettings.h"
#include "gxServiceTexts.h"
#include "keychain/Keychain.h"
#include "moOutputAccessor.h"
#include "zObserverRouterFunctor.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kDimmed = z4CC("dim.");
constexpr unsigned kChecked = z4CC("chk.");
constexpr const char* kKeychainPrefix = "keychain:";

const char* const kButtons[] = {"vidmoor_sched_dlg_btn", "vidmoor_new_event_btn", "vidmoor_delete_event_btn",
                                "vidmoor_refresh_event_btn"};

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool empty(const char* t) {
    return !t || !*t;
}

zRecord* find(const zRecord* record, const char* tag) {
    if (!record) return nullptr;
    return const_cast<zRecord*>(record)->FindChildByStrVariable(zRecord::kXMLTagID, tag, true, UINT_MAX,
                                                                zRecord::kMatchWhole);
}

} // namespace

// --------------------------------------------------------------------------- life

gxVidmoorDestinationGlass::gxVidmoorDestinationGlass(ePurse& purse, gxAppFunctions* app)
    : gxVidmoorDestinationGlass(purse, app, std::make_unique<gxVidmoorAPI_v3>()) {}

gxVidmoorDestinationGlass::gxVidmoorDestinationGlass(ePurse& purse, gxAppFunctions* app,
                                                     std::unique_ptr<gxVidmoorAPI_v3> client)
    : gxRtmpDestination(purse), fApp(app), fAPI(std::move(client)) {
    LoadGuiRecord();
}

gxVidmoorDestinationGlass::~gxVidmoorDestinationGlass() = default;

int gxVidmoorDestinationGlass::LoadGuiRecord() {
    return LoadGuiResource(GuiRecord(), kGuiFile) == 0 ? 1 : 0;
}

int gxVidmoorDestinationGlass::view(const char* name) {
    return Sash() ? ViewIDByName(name) : 0;
}

// --------------------------------------------------------------------------- credentials

bool gxVidmoorDestinationGlass::RefreshToken(std::string& out) const {
    const char* reference = fSettings.AsCString(kCredentialKey, "");
    if (std::strncmp(reference, kKeychainPrefix, std::strlen(kKeychainPrefix)) != 0) return false;
    return hkeychain::FindGenericPassword(kKeychainService, reference + std::strlen(kKeychainPrefix), out) &&
           !out.empty();
}

bool gxVidmoorDestinationGlass::has_password(const zRecord& settings) const {
    const char* reference = settings.AsCString(kCredentialKey, "");
    if (std::strncmp(reference, kKeychainPrefix, std::strlen(kKeychainPrefix)) != 0) return false;
    std::string token;
    return hkeychain::FindGenericPassword(kKeychainService, reference + std::strlen(kKeychainPrefix),
                                          token) &&
           !token.empty();
}

void gxVidmoorDestinationGlass::store_refresh_token(const char* token) {
    const char* reference = fSettings.AsCString(kCredentialKey, "");
    std::string account = std::strncmp(reference, kKeychainPrefix, std::strlen(kKeychainPrefix)) == 0
                              ? std::string(reference + std::strlen(kKeychainPrefix))
                              : gxServiceTexts::NewKeychainAccount("vm-");
    if (empty(token)) {
        hkeychain::DeleteGenericPassword(kKeychainService, account);
        fSettings.RemoveVariable(kCredentialKey);
        return;
    }
    if (hkeychain::SetGenericPassword(kKeychainService, account, token))
        fSettings.SetCString(kCredentialKey, (kKeychainPrefix + account).c_str());
    else
        fSettings.RemoveVariable(kCredentialKey);
}

void gxVidmoorDestinationGlass::take_legacy_credentials() {
    // Records of earlier versions kept the account as the output's user name
    // and the refresh token in the clear as its password.
    moOutputAccessor output(fSettings);
    const char* user = output.Username();
    const char* password = output.Password();
    if (empty(user) && empty(password)) return;
    if (!empty(user) && empty(fSettings.AsCString(kAccountKey, nullptr)))
        fSettings.SetCString(kAccountKey, user);
    if (!empty(password)) store_refresh_token(password);
    fSettings.RemoveID(moOutputAccessor::kUsername);
    fSettings.RemoveID(moOutputAccessor::kPassword);
}

// --------------------------------------------------------------------------- the destination

void gxVidmoorDestinationGlass::SetGlassSettings(const zRecord& settings) {
    const std::string oldPreset =
        moOutputAccessor(fSettings).PresetName() ? moOutputAccessor(fSettings).PresetName() : "";
    zRecord incoming(settings);
    const char* p = moOutputAccessor(incoming).PresetName();
    const std::string newPreset = p ? p : "";
    const bool differ = oldPreset != newPreset;
    const bool toService = differ && newPreset.find("Vidmoor") != std::string::npos;
    if (differ && !toService) fPresetSwitchedAway = true;
    fSettings.MakeEmpty();
    fSettings.RemoveAndDeleteAllChildren();
    fSettings.Copy(settings, true, false);
    take_legacy_credentials();
    if (fAPI->IsLoggedIn() || !has_password(fSettings)) {
        DataToScreen();
        update_format(toService && !fPresetSwitchedAway);
        if (fPresetSwitchedAway && toService) fPresetSwitchedAway = false;
        return;
    }
    fPending = std::make_unique<zRecord>(fSettings);
    fAPI->LoginOAuth2(Sash() ? SashObserverID() : 0, kSignInKind, true);
    show_progress(false);
}

void gxVidmoorDestinationGlass::GetGlassSettings(zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    out.Copy(fSettings, true, false);
    moOutputAccessor output(out);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding(kDestinationBrand);
    output.SetOutputDisplayGroupName("Vidmoor");
    const char* title = fSettings.AsCString("vidmoor_title", nullptr);
    output.SetOutputDisplayName(title ? title : ePatois::Lookup("p_output_settings_msg_not_configured"));
}

bool gxVidmoorDestinationGlass::GenerateGUIStatusLine(zString& out) {
    moOutputAccessor output(fSettings);
    if (empty(output.URL())) return false;
    out = output.URL();
    out += " : ";
    out += output.LocationOnServer() ? output.LocationOnServer() : "";
    return true;
}

bool gxVidmoorDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    return gxRtmpDestination::SupportsSettings(output, kModeBranded);
}

bool gxVidmoorDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    return preset && fAPI->HasEvents() && same(preset->GroupName(), gxEncoderFormatPreset::kGroupVidmoor);
}

bool gxVidmoorDestinationGlass::AllowChangingDestination() {
    return !fAPI->IsBusy();
}

void gxVidmoorDestinationGlass::UpdateConfigState() {
    const bool signedIn = has_password(fSettings);
    updateStateViews(signedIn, signedIn);
    gxRtmpDestination::UpdateConfigState();
}

zString gxVidmoorDestinationGlass::GetLastStatus(bool clear) {
    zString out = fLastStatus;
    if (clear) fLastStatus = "";
    return out;
}

void gxVidmoorDestinationGlass::ReloadEvent() {
    reload_events(true);
}

// --------------------------------------------------------------------------- views

void gxVidmoorDestinationGlass::InstallHandlers() {
    using Router = zObserverRouterFunctor<gxVidmoorDestinationGlass>;
    const struct {
        const char* view;
        unsigned kind;
        bool (gxVidmoorDestinationGlass::*handler)(unsigned, zRecord*, zRecord*, zRecord*);
    } routes[] = {{"vidmoor_popup", kSelected, &gxVidmoorDestinationGlass::handle_event_change},
                  {"vidmoor_start_event", kValue, &gxVidmoorDestinationGlass::handle_event_change},
                  {"vidmoor_backup_server", kValue, &gxVidmoorDestinationGlass::handle_backup_change},
                  {"vidmoor_sched_dlg_btn", kClicks, &gxVidmoorDestinationGlass::handle_scheduler}};
    for (const auto& r : routes)
        if (int id = AddViewHandler(new Router(this, r.handler), r.view, r.kind)) fHandlers.push_back(id);
    DataToScreen_SetVisibility(view("flash_vidmoor_parent"), true);
    build_popup();
}

void gxVidmoorDestinationGlass::RemoveHandlers() {
    for (int id : fHandlers)
        RemoveViewHandlerByID(id);
    fHandlers.clear();
    DataToScreen_SetVisibility(view("flash_vidmoor_parent"), false);
}

bool gxVidmoorDestinationGlass::handle_event_change(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    build_popup();
    update_format(false);
    ghost_backup();
    UpdateConfigState();
    SendChangeNotification();
    return true;
}

bool gxVidmoorDestinationGlass::handle_backup_change(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

bool gxVidmoorDestinationGlass::handle_scheduler(unsigned, zRecord*, zRecord*, zRecord*) {
    if (const zRecord* event = listed(fSelected)) open_dialog(kUpdateDialog, *event);
    return true;
}

void gxVidmoorDestinationGlass::open_dialog(int kind, const zRecord& event) {
    if (!Purse()) return;
    std::unique_ptr<zRecord> gui(bOrimUtils::LoadXMLFileFromResources(Purse(), kSchedulerGuiFile));
    if (!gui) return;
    auto* dialog = new gxVidmoorSchedulerDialogGlass(*Purse(), SashObserverID(), &event, *fAPI);
    if (WindowModalCustom_Request(kind, "dialog_alert", "vidmoor_scheduler_dialog_gui", dialog, gui.get()) !=
        0)
        delete dialog;
}

void gxVidmoorDestinationGlass::show_alert(eDialogOptions& options) {
    WindowModalAlert(options);
}

const zRecord* gxVidmoorDestinationGlass::listed(int index) const {
    return index >= 0 && size_t(index) < fListed.size() ? fListed[size_t(index)].get() : nullptr;
}

void gxVidmoorDestinationGlass::DataToScreen() {
    if (Sash()) {
        LockWrite();
        DataToScreen_Text(view("vidmoor_username"), fSettings.AsCString(kAccountKey, ""));
        DataToScreen_Checkbox(view("vidmoor_backup_server"), fSettings.AsBool("use_backup", false));
        DataToScreen_Checkbox(view("vidmoor_start_event"),
                              fSettings.AsBool("start_event_upon_streaming", false));
        DataToScreen_Checkbox(view("vidmoor_v1_ad"), fSettings.AsBool(kV1AdEnabled, false));
        UnlockWrite();
    }
    build_popup();
    UpdateConfigState();
}

void gxVidmoorDestinationGlass::ScreenToData() {
    moOutputAccessor output(fSettings);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding(kDestinationBrand);
    if (Sash()) {
        LockRead();
        fSettings.SetBool("use_backup", ScreenToData_Checkbox(view("vidmoor_backup_server"), false));
        fSettings.SetBool(kV1AdEnabled, ScreenToData_Checkbox(view("vidmoor_v1_ad"), false));
        fSettings.SetBool("start_event_upon_streaming",
                          ScreenToData_Checkbox(view("vidmoor_start_event"), false));
        const int selected = ScreenToData_Popup(view("vidmoor_popup"), fSelected);
        UnlockRead();
        if (selected >= 0) fSelected = selected;
    }
    configure_from_event(fSelected);
    SendChangeNotification();
}

void gxVidmoorDestinationGlass::build_popup() {
    fListed.clear();
    fMenu.RemoveAndDeleteAllChildren();
    const char* current = fSettings.AsCString("event_id", "");
    const bool located = !empty(moOutputAccessor(fSettings).LocationOnServer());
    int match = -1;
    for (int i = 0;; ++i) {
        auto flat = std::make_unique<zRecord>();
        if (!fAPI->GetFlatEventInfo(i, *flat)) break;
        gxVidmoorFlatEventRec_v3 rec(flat.get());
        gxVidmoorDestinationRec_v3 destination(rec.GetDestination());
        if (empty(destination.IngestionAddress()) || empty(destination.IngestionStreamName()) || !located)
            continue;
        zString start;
        rec.StartDate().ToHumanReadableString(start);
        const std::string title =
            std::string(rec.Title() ? rec.Title() : "") + "   " + (start.Str() ? start.Str() : "");
        auto* item = new zRecord();
        item->SetCString(kTitle, title.c_str());
        fMenu.AddChild(item);
        if (match < 0 && same(rec.EventID(), current)) match = int(fListed.size());
        fListed.push_back(std::move(flat));
    }
    fSelected = match >= 0 ? match : 0;
    if (fListed.empty()) {
        auto* item = new zRecord();
        item->SetCString(kTitle, ePatois::Lookup("p_vidmoor_auth_for_event_list"));
        item->SetBool(kDimmed, true);
        fMenu.AddChild(item);
    } else {
        fMenu.Child(unsigned(fSelected))->SetBool(kChecked, true);
    }
    if (Sash()) {
        LockWrite();
        if (eView* popup = ViewFindByName("vidmoor_popup")) {
            void* xi = nullptr;
            if (popup->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
                static_cast<ePopup_XI*>(xi)->SetItems(fMenu);
                static_cast<ePopup_XI*>(xi)->Release();
            }
            popup->SetInt32(kSelected, fSelected, 2);
        }
        UnlockWrite();
    }
    enable_event_widgets(fAPI->IsLoggedIn());
    configure_from_event(fSelected);
}

void gxVidmoorDestinationGlass::configure_from_event(int index) {
    zRecord flat;
    if (index < 0 || !fAPI->GetFlatEventInfo(index, flat)) return;
    gxVidmoorFlatEventRec_v3 rec(&flat);
    moOutputAccessor output(fSettings);
    if (rec.EventID()) fSettings.SetCString("event_id", rec.EventID());
    if (zRecord* destinations = rec.GetDestination()) {
        gxVidmoorDestinationRec_v3 destination(destinations);
        const bool backup = fSettings.AsBool("use_backup", false);
        const char* url = backup ? destination.BackupIngestionAddress() : destination.IngestionAddress();
        const char* name =
            backup ? destination.BackupIngestionStreamName() : destination.IngestionStreamName();
        output.SetURL(url ? url : "");
        output.SetLocationOnServer(name ? name : "");
    } else {
        output.SetURL("");
        output.SetLocationOnServer("");
    }
    if (rec.Title()) fSettings.SetCString("vidmoor_title", rec.Title());
}

void gxVidmoorDestinationGlass::enable_event_widgets(bool enable) {
    if (!Sash()) return;
    LockWrite();
    if (!enable) {
        DataToScreen_Ghost(view("vidmoor_popup"), true);
        for (const char* button : kButtons)
            DataToScreen_Ghost(view(button), true);
    } else {
        const bool noSelection = !listed(fSelected) || !fAPI->HasEvents();
        DataToScreen_Ghost(view("vidmoor_popup"), fListed.empty());
        DataToScreen_Ghost(view("vidmoor_sched_dlg_btn"), noSelection);
        DataToScreen_Ghost(view("vidmoor_delete_event_btn"), noSelection);
        DataToScreen_Ghost(view("vidmoor_new_event_btn"), !fMayCreateEvents);
        DataToScreen_Ghost(view("vidmoor_refresh_event_btn"), !fAPI->IsLoggedIn());
    }
    DataToScreen_Ghost(view("vidmoor_start_event"), !enable);
    UnlockWrite();
    ghost_backup();
}

void gxVidmoorDestinationGlass::ghost_backup() {
    if (!Sash()) return;
    bool available = false;
    if (const zRecord* event = listed(fSelected)) {
        gxVidmoorDestinationRec_v3 destination(find(event, "destinations"));
        available =
            !empty(destination.BackupIngestionAddress()) && !empty(destination.BackupIngestionStreamName());
    }
    LockWrite();
    DataToScreen_Ghost(view("vidmoor_backup_server"), !available);
    UnlockWrite();
}

void gxVidmoorDestinationGlass::update_format(bool bindNow) {
    if (fSelected < 0) return;
    if (!fAPI->HasEvents() || size_t(fSelected) >= fListed.size() || fListed.empty()) {
        fUpdateFormatPending = true;
        return;
    }
    zRecord event(*fListed[size_t(fSelected)]);
    gxVidmoorFlatEventRec_v3 rec(&event);
    gxVidmoorDestinationRec_v3 destination(rec.GetDestination());
    const int eventFormat = destination.IngestionFormat();
    moOutputAccessor output(fSettings);
    const char* preset = output.PresetName();
    if (empty(preset) || fBinding) return;
    char name[32] = {0};
    const int presetFormat =
        std::sscanf(preset, "Vidmoor: %31s ", name) == 1 ? gxVidmoorAPI::formatTypeForName(name) : -1;
    const bool bound = rec.BoundedStreamID() != nullptr;
    if (bound && !bindNow) {
        if (eventFormat != presetFormat) {
            char renamed[64];
            const char* eventName = gxVidmoorAPI::nameForFormatType(eventFormat);
            std::snprintf(renamed, sizeof renamed, "Vidmoor: %s Recommended", eventName ? eventName : "");
            output.SetPresetName(renamed);
        }
        return;
    }
    if (bound && eventFormat == presetFormat) return;
    if (presetFormat == gxVidmoorAPI::kFormatUnknown) return;
    zRecord* stream = fAPI->FindUnboundedStreamWithFormat(presetFormat);
    if (!stream && !bindNow) stream = fAPI->FindUnboundedStream();
    if (stream) {
        fAPI->BindEventWithStream(rec.EventID(), stream->AsCString("id", ""));
    } else {
        gxVidmoorISO8601_Date now;
        zString iso;
        now.ToIOS8601String(iso);
        char title[128];
        std::snprintf(title, sizeof title, "hv:vm_%s_stream_%s", name, iso.Str() ? iso.Str() : "");
        const std::string description =
            gxServiceTexts::Format("vidmoor_stream_create_desc", {iso.Str(), rec.Title()});
        fAPI->CreateNewIngestionStream(title, description.c_str(), presetFormat, rec.EventID());
    }
    fBinding = true;
    show_progress(true);
    enable_event_widgets(false);
    set_status(ePatois::Lookup("vidmoor_binding_stream"));
}

void gxVidmoorDestinationGlass::reload_events(bool clearCache) {
    enable_event_widgets(false);
    if (clearCache) fAPI->ClearEvents();
    show_progress(true);
    set_status(ePatois::Lookup("vidmoor_fetch_active_event"));
    fAPI->GetLiveStreamingEvents(nullptr, 1);
}

void gxVidmoorDestinationGlass::set_status(const char* text) {
    fStatusText = text ? text : "";
    if (fStatusText.Length() > 0) fLastStatus = fStatusText;
    if (!Sash()) return;
    LockWrite();
    DataToScreen_Title(view("vidmoor_status"), fStatusText.Str() ? fStatusText.Str() : "");
    UnlockWrite();
}

void gxVidmoorDestinationGlass::show_progress(bool show) {
    if (!Sash()) return;
    LockWrite();
    DataToScreen_SetVisibility(view("vidmoor_status_progress"), show);
    UnlockWrite();
}

void gxVidmoorDestinationGlass::reset_login() {
    show_progress(false);
    set_status("");
    fSettings.RemoveVariable(kAccountKey);
    store_refresh_token(nullptr);
    DataToScreen();
}

// --------------------------------------------------------------------------- commands and answers

bool gxVidmoorDestinationGlass::HandleCommand(const char* command) {
    if (HandleDestinationCommand(command)) return true;
    if (!command) return false;
    if (same(command, "cmd_vidmoor_login")) {
        show_progress(true);
        set_status("Logging In");
        fAPI->LoginOAuth2(Sash() ? SashObserverID() : 0, kSignInKind, false);
        return true;
    }
    if (same(command, "cmd_new_event")) {
        zRecord event;
        fAPI->FillDefaultEventParameters(event);
        open_dialog(kNewEventDialog, event);
        return true;
    }
    if (same(command, "cmd_delete_event")) {
        const zRecord* event = listed(fSelected);
        if (event && !empty(event->AsCString("id", nullptr))) {
            const std::string message =
                gxServiceTexts::Format("vidmoor_delete_event_warn", {event->AsCString("title", "")});
            eDialogOptions options(unsigned(kDeleteAlert), message.c_str(), "", true);
            options.button2 = "dialog_cancel";
            show_alert(options);
        }
        return true;
    }
    if (same(command, "cmd_refresh_event")) {
        reload_events(true);
        return true;
    }
    return false;
}

void gxVidmoorDestinationGlass::WindowModalAlert_Response(int kind, int button, bool) {
    if (kind == kNotEnabledAlert || kind == kBlockedAlert) {
        if (button == 1) {
            const std::string page = gxVidmoorSettings::Get(gxVidmoorSettings::kLiveEventsURL);
            if (!page.empty()) HandleDestinationCommand((std::string(kOpenURLCommand) + page).c_str());
        }
        if (Sash()) {
            LockWrite();
            DataToScreen_Ghost(view("vidmoor_new_event_btn"), true);
            UnlockWrite();
        }
        return;
    }
    if (kind == kDeleteAlert && button == 1) {
        const zRecord* event = listed(fSelected);
        if (!event) return;
        set_status(ePatois::Lookup("vidmoor_delete_event"));
        show_progress(true);
        fAPI->DeleteEvent(event->AsCString("id", ""));
        enable_event_widgets(false);
        fReloadAfterDone = true;
    }
}

void gxVidmoorDestinationGlass::WindowModalCustom_Response(int kind, const zRecord& result) {
    const zRecord* event = result.ChildCount() > 0 ? result.Child(0) : nullptr;
    if (event && result.AsInt32(z4CC("bttn"), 0) == 1) {
        if (kind == kUpdateDialog) {
            set_status(ePatois::Lookup("vidmoor_update_broadcast_settings"));
            show_progress(true);
            fAPI->UpdateLiveStreamingInfo(*event);
            enable_event_widgets(false);
            fReloadAfterDone = true;
        } else if (kind == kNewEventDialog) {
            set_status(gxServiceTexts::Format("vidmoor_new_event_creating", {event->AsCString("title", "")})
                           .c_str());
            show_progress(true);
            int format = gxVidmoorAPI::kFormat720p;
            if (const zRecord* selected = listed(fSelected)) {
                gxVidmoorDestinationRec_v3 destination(find(selected, "destinations"));
                if (destination.IngestionFormat() != gxVidmoorAPI::kFormatUnknown)
                    format = destination.IngestionFormat();
            }
            fAPI->CreateNewEvent(*event, format);
            enable_event_widgets(false);
            fReloadAfterDone = true;
            fConfigureFromFirstEvent = true;
        }
    }
    gxRtmpDestination::WindowModalCustom_Response(kind, result);
}

void gxVidmoorDestinationGlass::getErrorString(const zRecord& result, zString& message, zString* reason) {
    const int error = result.AsInt32("error", 0);
    if (error == 0) return;
    if (error >= -29999 && error <= -29000) {
        char text[32];
        std::snprintf(text, sizeof text, "HTTP ERROR %d", -29000 - error);
        message = text;
        // The service explains a refusal in the body of its HTTP error, so
        // the reason is read from it as well.
    }
    const char* answer = result.AsCString("error_msg", nullptr);
    if (!reason || empty(answer)) return;
    zRecord parsed;
    if (!bJSON::RecordFromUTF8(parsed, answer)) return;
    *reason = "";
    const zRecord* errors = find(&parsed, "errors");
    if (!errors || errors->ChildCount() == 0) return;
    const char* why = errors->Child(0)->AsCString("reason", "");
    *reason = why;
    std::string text = message.Str() ? message.Str() : "";
    if (same(why, "liveStreamingNotEnabled")) text += ePatois::Lookup("p_vidmoor_liveStream_not_enabled");
    if (same(why, "livePermissionBlocked")) text += ePatois::Lookup("p_vidmoor_liveStream_blocked");
    message = text.c_str();
}

void gxVidmoorDestinationGlass::on_sign_in(const zRecord& result) {
    if (result.AsInt32("error", -1) != 0) {
        fPending.reset();
        reset_login();
        const std::string message = gxServiceTexts::Format("flash_generic_auth_error", {"Vidmoor"});
        zString text;
        getErrorString(result, text, nullptr);
        eDialogOptions options(0, message.c_str(), text.Str() ? text.Str() : "", true);
        if (fShowErrorDialogs) show_alert(options);
        return;
    }
    fAPI->SetLoginResults(&result);
    if (const char* token = result.AsCString("OAuthRefreshToken", nullptr); !empty(token))
        store_refresh_token(token);
    fAPI->ClearEvents();
    if (const char* user = result.AsCString("username", nullptr); !empty(user)) {
        fSettings.SetCString(kAccountKey, user);
        DataToScreen();
    } else {
        fAPI->RequestUserProfile();
    }
    reload_events(false);
}

void gxVidmoorDestinationGlass::on_result(unsigned what, zRecord* message, zRecord* result, zRecord* extra) {
    fAPI->HandleResponse(what, message, result, extra);
    const zString s = fAPI->status();
    const std::string status = s.Str() ? s.Str() : "";
    if (!status.empty()) set_status(ePatois::Lookup(status.c_str()));
    if (status == gxVidmoorAPI::kStatusDone) {
        set_status("");
        show_progress(false);
        ScreenToData();
        if (fPending) {
            std::unique_ptr<zRecord> pending = std::move(fPending);
            SetGlassSettings(*pending);
        }
        build_popup();
        ghost_backup();
        UpdateConfigState();
        SendChangeNotification();
        if (fReloadAfterDone) {
            fReloadAfterDone = false;
            reload_events(true);
        } else if (fConfigureFromFirstEvent) {
            configure_from_event(0);
            SendChangeNotification();
            fConfigureFromFirstEvent = false;
        }
        if (fUpdateFormatPending && fAPI->HasEvents()) {
            fUpdateFormatPending = false;
            update_format(false);
            SendChangeNotification();
        }
        fBinding = false;
    } else if (status == gxVidmoorAPI::kStatusUser) {
        if (fAPI->username()) fSettings.SetCString(kAccountKey, fAPI->username());
        DataToScreen();
    } else if (status == gxVidmoorAPI::kStatusError && fShowErrorDialogs) {
        zString text, reason;
        getErrorString(*result, text, &reason);
        const char* why = reason.Str() ? reason.Str() : "";
        if (same(why, "liveStreamingNotEnabled") || same(why, "livePermissionBlocked")) {
            eDialogOptions options(
                unsigned(same(why, "liveStreamingNotEnabled") ? kNotEnabledAlert : kBlockedAlert), "",
                text.Str() ? text.Str() : "", true);
            options.message = ePatois::Lookup(fAPI->GetStatusMessage());
            options.button2 = "dialog_cancel";
            fMayCreateEvents = false;
            show_alert(options);
        } else {
            eDialogOptions options(0, fAPI->GetStatusMessage(), text.Str() ? text.Str() : "", true);
            show_alert(options);
        }
        set_status("");
        show_progress(false);
        enable_event_widgets(true);
        fBinding = false;
    }
}

bool gxVidmoorDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0,
                                               zRecord* child1) {
    static const unsigned kRequests[] = {z4CC("vmBA"), z4CC("vmBS"), z4CC("vmFU"), z4CC("vmSA"),
                                         z4CC("vmVD"), z4CC("vmVC"), z4CC("vmVU"), z4CC("vlBC"),
                                         z4CC("vlBU"), z4CC("vlBD"), z4CC("vlBT"), z4CC("vlBS"),
                                         z4CC("vlBs"), z4CC("vlSB"), z4CC("vlSC"), z4CC("vlSD")};
    bool ours = what == kSignInKind;
    for (unsigned kind : kRequests)
        ours = ours || what == kind;
    if (!ours) return gxRtmpDestination::handle_Default(what, message, child0, child1);
    if (message && child0) {
        fMayCreateEvents = true;
        if (what == kSignInKind)
            on_sign_in(*child0);
        else
            on_result(what, message, child0, child1);
    }
    gxRtmpDestination::handle_Default(what, message, child0, child1);
    return true;
}
