#include "RiverletLoginDialog.h"

#include "RiverletSession.h"
#include "bLauncher.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "eResources.h"
#include "eSash.h"
#include "eWindow.h"
#include "eView.h"
#include "gxEncoderPresets.h"
#include "gxRiverletAPI.h"
#include "gxRiverletDestinationGlass.h"
#include "gxRtmpCredentials.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kValue = z4CC("valu");

bool filled(const char* t) {
    return t && *t;
}

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

std::string setting(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

void set_items(eView* view, const zRecord& items) {
    void* xi = nullptr;
    if (!view || view->QueryInterface(ePopup_XI::kName, &xi) != 0 || !xi) return;
    static_cast<ePopup_XI*>(xi)->SetItems(items);
    static_cast<ePopup_XI*>(xi)->Release();
}

// The title shown by a popup: its current item's, else its own title.
std::string shown_title(eView* view) {
    if (!view) return {};
    void* xi = nullptr;
    if (view->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
        const zRecord* item = static_cast<ePopup_XI*>(xi)->CurrentItem();
        std::string title = item ? item->AsCString(kTitle, "") : "";
        static_cast<ePopup_XI*>(xi)->Release();
        if (!title.empty()) return title;
    }
    return view->AsCString(kTitle, "");
}

} // namespace

const char* RiverletLoginDialog::PasswordKey() {
    const char* key = std::getenv("HALVANE_RIVERLET_PASSWORD_KEY");
    return key && *key ? key : "qwpelo#27m!tfra";
}

const char* RiverletLoginDialog::decodeUserPwd(const char* stored, zString& out) {
    out = stored ? stored : "";
    return out.TeanDecode(PasswordKey());
}

RiverletLoginDialog::RiverletLoginDialog(ePurse& purse, gxBasket* basket, int replyObserverID,
                                         zRecord& outputs, RiverletSession& session, bool recordToRiverlet,
                                         bool requestLogin, bool isStreaming, bool)
    : eDialogGlass(purse, replyObserverID), fBasket(basket), fOutputs(outputs), fSession(session),
      fRecordToRiverlet(recordToRiverlet), fRequestLogin(requestLogin), fIsStreaming(isStreaming) {
    if (fOutputs.ChildCount() == 0) {
        fOutputs.AddChild(new zRecord());
        fOutputs.AddChild(new zRecord());
    }
}

RiverletLoginDialog::~RiverletLoginDialog() = default;

zRecord& RiverletLoginDialog::Broadcast() {
    return *fOutputs.Child(0);
}

zRecord& RiverletLoginDialog::Recording() {
    return *fOutputs.Child(unsigned(fOutputs.ChildCount() - 1));
}

int RiverletLoginDialog::view(const char* name) {
    return Sash() ? ViewIDByName(name) : 0;
}

void RiverletLoginDialog::show_alert(eDialogOptions& options) {
    WindowModalAlert(options);
}

void RiverletLoginDialog::open_url(const char* url) {
    if (filled(url)) bLauncher::OpenURL(url);
}

void RiverletLoginDialog::close() {
    TriggerCloseWindow();
}

void RiverletLoginDialog::login() {
    fSession.SetCredentials(fUser.Str());
    gxRiverletAPI::GetChannelsByLogin(Sash() ? SashObserverID() : 0, kLoginAnswer, fSession.BrandID(),
                                      fUser.Str(), fPassword.Str() ? fPassword.Str() : "");
}

void RiverletLoginDialog::InstallHandlers() {
    zRecord& broadcast = Broadcast();
    fUser = broadcast.AsCString(FlashAuthAdobe::kUserKey, "");
    zString password;
    FlashAuthAdobe::GetPassword(broadcast, password);
    fPassword = password;
    fHasStoredCredentials = fUser.Length() > 0 && fPassword.Length() > 0;
    if (!fRequestLogin) {
        show_channel_panel();
        login();
        return;
    }
    LockWrite();
    DataToScreen_SetVisibility(view("rv_login_gui"), true);
    DataToScreen_SetVisibility(view("rv_output_settings_gui"), false);
    if (fUser.Length() > 0) DataToScreen_Text(view("auth_user"), fUser.Str());
    if (fPassword.Length() > 0) DataToScreen_Text(view("auth_pwd"), fPassword.Str());
    UnlockWrite();
}

void RiverletLoginDialog::build_presets() {
    gxEncoderPresets* store = gxEncoderPresets::Default();
    if (!store) return;
    gxEncoderPresets::PresetList presets;
    store->GetEncoderList(presets, true, true);
    gxRiverletDestinationGlass filter(*Purse());
    const char* currentBroadcast = moOutputAccessor(Broadcast()).PresetName();
    const char* currentRecording = moOutputAccessor(Recording()).PresetName();
    zRecord items;
    std::string previousGroup = presets.empty() ? "" : presets.front()->GroupName();
    const gxEncoderFormatPreset* fallback = nullptr;
    const gxEncoderFormatPreset* defaultPreset = nullptr;
    bool broadcastListed = false, recordingListed = false;
    for (const gxEncoderFormatPreset* preset : presets) {
        const bool legacy =
            same(preset->Name(), currentBroadcast) && same(preset->GroupName(), "RiverletLegacy");
        if (!filter.SupportsPreset(preset) && !legacy) continue;
        if (previousGroup != preset->GroupName() && items.ChildCount() > 0) {
            auto* separator = new zRecord();
            separator->SetCString(kTitle, "---");
            items.AddChild(separator);
        }
        previousGroup = preset->GroupName();
        auto* item = new zRecord();
        item->SetCString(kTitle, preset->Name());
        items.AddChild(item);
        if (!defaultPreset && preset->IsDefaultInGUI()) defaultPreset = preset;
        fallback = preset;
        broadcastListed = broadcastListed || same(preset->Name(), currentBroadcast);
        recordingListed = recordingListed || same(preset->Name(), currentRecording);
    }
    if (!defaultPreset) defaultPreset = fallback;
    const char* defaultName = defaultPreset ? defaultPreset->Name() : "";
    const struct {
        const char* view;
        const char* shown;
    } popups[] = {{"riverlet_encodings", broadcastListed ? currentBroadcast : defaultName},
                  {"riverlet_rec_encodings", recordingListed ? currentRecording : defaultName}};
    for (const auto& p : popups) {
        eView* popup = ViewFindByName(p.view);
        if (!popup) continue;
        set_items(popup, items);
        int index = 0;
        for (int i = 0; i < items.ChildCount(); ++i)
            if (same(items.Child(unsigned(i))->AsCString(kTitle, ""), p.shown)) index = i;
        popup->SetInt32(kSelected, index, 2);
        popup->SetCString(kTitle, p.shown, 2);
        popup->SetVisibility(true);
        popup->SetGhosted(!fHasChannels || fIsStreaming);
    }
}

void RiverletLoginDialog::show_channel_panel() {
    fChannelSelectionShown = true;
    LockWrite();
    DataToScreen_SetVisibility(view("rv_login_gui"), false);
    DataToScreen_SetVisibility(view("rv_output_settings_gui"), true);
    const char* preferred = fHasStoredCredentials ? Broadcast().AsCString("selected_channel_code", "")
                                                  : fSession.SelectedChannelCode();
    zRecord items;
    std::string shown;
    const zRecord* channels = fSession.Channels();
    for (int i = 0; channels && i < fSession.ChannelCount(); ++i) {
        const zRecord* channel = channels->Child(unsigned(i));
        const char* title = channel->AsCString("title", nullptr);
        const char* code = channel->AsCString("channelCode", nullptr);
        if (!filled(title) || !filled(code)) continue;
        auto* item = new zRecord();
        item->SetCString(kTitle, title);
        if (same(code, preferred) && items.ChildCount() > 0) item->SetBool(kChecked, true);
        if (same(code, preferred)) shown = title;
        if (items.ChildCount() == 0 && shown.empty()) shown = title;
        items.AddChild(item);
    }
    fHasChannels = fSession.ChannelCount() > 0;
    if (!fHasChannels) {
        auto* item = new zRecord();
        item->SetCString(kTitle, ePatois::Lookup("rv_no_channels"));
        items.AddChild(item);
        shown = ePatois::Lookup("rv_no_channels");
    }
    if (eView* popup = ViewFindByName("riverlet_channels")) {
        set_items(popup, items);
        int index = 0;
        for (int i = 0; i < items.ChildCount(); ++i)
            if (shown == items.Child(unsigned(i))->AsCString(kTitle, "")) index = i;
        popup->SetInt32(kSelected, index, 2);
        popup->SetCString(kTitle, shown.c_str(), 2);
        popup->SetVisibility(true);
        popup->SetGhosted(!fHasChannels || fIsStreaming);
    }
    build_presets();
    DataToScreen_SetVisibility(view("riverlet_ok_button"), true);
    DataToScreen_SetVisibility(view("riverlet_cancel_button"), !fRequestLogin);
    DataToScreen_Title(view("riverlet_cancel_button"), ePatois::Lookup("dialog_cancel"));
    DataToScreen_SetVisibility(view("record_to_riverlet_group"), true);
    DataToScreen_Ghost(view("record_to_riverlet"), !fHasChannels);
    DataToScreen_Checkbox(view("record_to_riverlet"), fRecordToRiverlet);
    DataToScreen_Title(view("riverlet_dialog_title_text"), ePatois::Lookup("rv_channel_selection"));
    DataToScreen_Title(view("riverlet_username_text"), ePatois::Lookup("p_dynamic_dest_glass_channel"));
    DataToScreen_Title(view("riverlet_password_text"), ePatois::Lookup("rv_stream_encoding"));
    for (const char* name : {"riverlet_rec_encodings", "riverlet_record_text_space", "riverlet_record_text"})
        DataToScreen_SetVisibility(view(name), true);
    if (!fRequestLogin && view("riverlet_stream_delay")) {
        DataToScreen_TextInt32(view("riverlet_stream_delay_field"),
                               moOutputAccessor(Broadcast()).FlashStreamingDelay());
        DataToScreen_SetVisibility(view("riverlet_stream_delay"), true);
    }
    UnlockWrite();
    fit_window();
}

void RiverletLoginDialog::fit_window() {
    LockWrite();
    eView* request = ViewFindByName("gui_request");
    auto* window = Sash() ? dynamic_cast<eWindow*>(Sash()->Window()) : nullptr;
    zRect resized;
    if (request) {
        request->ForceReLayout(0, 0);
        if (window) {
            // The request's smallest size is the size the shown panel needs.
            const zRect& minMax = request->MinMax();
            resized = window->WindowRect();
            if (minMax.left > 0) resized.right = resized.left + minMax.left - 1;
            if (minMax.top > 0) resized.bottom = resized.top + minMax.top - 1;
        }
    }
    UnlockWrite();
    if (request && window) window->ResizeWindow(resized);
}

void RiverletLoginDialog::confirm() {
    zRecord& broadcast = Broadcast();
    zRecord& recording = Recording();
    LockRead();
    const int index = ScreenToData_Popup(view("riverlet_channels"), -1);
    const std::string broadcastPreset = shown_title(ViewFindByName("riverlet_encodings"));
    const std::string recordingPreset = shown_title(ViewFindByName("riverlet_rec_encodings"));
    UnlockRead();
    const zRecord* channels = fSession.Channels();
    const zRecord* channel = channels && index >= 0 && index < fSession.ChannelCount()
                                 ? channels->Child(unsigned(index))
                                 : nullptr;
    if (channel) {
        fChosenCode = channel->AsCString("channelCode", "");
        fSession.SelectChannel(fChosenCode.Str());
        broadcast.SetCString("selected_channel_title",
                             fSession.SelectedChannelTitle() ? fSession.SelectedChannelTitle() : "");
        broadcast.SetCString("selected_channel_code",
                             fSession.SelectedChannelCode() ? fSession.SelectedChannelCode() : "");
        gxRiverletAPI::GetServer(Sash() ? SashObserverID() : 0, kServerAnswer, fSession.BrandID(),
                                 fChosenCode.Str(), fSession.SessionID());
    }
    moOutputAccessor(broadcast).SetPresetName(broadcastPreset.c_str());
    moOutputAccessor(recording).SetPresetName(broadcastPreset.c_str());
    moOutputAccessor(recording).SetPresetName(recordingPreset.c_str());
    moOutputAccessor out(broadcast);
    out.SetOutputType(moOutputAccessor::kNetworkStream);
    out.SetOutputEnabled(true);
    out.SetOutputBranding("riverlet");
    out.SetOutputDisplayGroupName("Riverlet");
    const char* title = fSession.SelectedChannelTitle();
    out.SetOutputDisplayName(filled(title) ? title : ePatois::Lookup("p_output_settings_msg_not_configured"));
    moOutputAccessor rec(recording);
    rec.SetOutputType(moOutputAccessor::kFileRecording);
    rec.SetOutputEnabled(true);
    rec.SetOutputBranding("riverlet");
    rec.SetOutputDisplayName(ePatois::Lookup("p_output_record_to_disk_mp4"));
    rec.SetOutputDisplayGroupName(ePatois::Lookup("p_output_record_to_disk_group"));
    rec.SetAutoIncrementFileName(true);
    zString desktop;
    eResources* resources = eResources::Default();
    if (resources && resources->GetDesktopDirectory(desktop) == 0 && desktop.Length() > 0)
        rec.SetURL((std::string(desktop.Str()) + "/MyMovie.mp4").c_str());
    else
        rec.SetURL("MyMovie");
    if (!fHasChannels) close();
}

void RiverletLoginDialog::on_server(zRecord* message) {
    zRecord answer;
    eDialogOptions options(0, "", "", true);
    if (message && gxRiverletAPI::ParseResponse(*message, answer, options)) {
        const char* url = answer.AsCString("serverUrl", "");
        zString key;
        fSession.AddServer(gxRiverletAPI::ServerKey(key, url), url);
        zRecord& broadcast = Broadcast();
        const std::string code = broadcast.AsCString("selected_channel_code", "");
        const std::string preset =
            moOutputAccessor(broadcast).PresetName() ? moOutputAccessor(broadcast).PresetName() : "";
        int delay = moOutputAccessor(broadcast).FlashStreamingDelay();
        broadcast.MakeEmpty();
        broadcast.RemoveAndDeleteAllChildren();
        fSession.Write(broadcast, true);
        moOutputAccessor out(broadcast);
        out.SetURL(url);
        FlashAuthAdobe().StoreUsernamePassword(broadcast, fUser.Str() ? fUser.Str() : "",
                                               fPassword.Str() ? fPassword.Str() : "");
        out.SetPresetName(preset.c_str());
        broadcast.SetCString("selected_channel_code", code.c_str());
        out.SetOutputDisplayName(fSession.SelectedChannelTitle() ? fSession.SelectedChannelTitle() : "");
        out.SetOutputDisplayGroupName("Riverlet");
        if (!fRequestLogin) {
            LockRead();
            delay = ScreenToData_TextInt32(view("riverlet_stream_delay_field"), delay);
            UnlockRead();
        }
        out.SetFlashStreamingDelay(delay);
    }
    close();
}

bool RiverletLoginDialog::HandleCommand(const char* command) {
    if (!command) return false;
    if (same(command, "cmd_riverlet_login") || same(command, "cmd_enter_key") ||
        same(command, "cmd_return_key")) {
        char buffer[64];
        LockRead();
        const std::string user = ScreenToData_Text(view("auth_user"), "", &buffer);
        const std::string password = ScreenToData_Text(view("auth_pwd"), "", &buffer);
        UnlockRead();
        zRecord& broadcast = Broadcast();
        if (user != (fUser.Str() ? fUser.Str() : "")) {
            for (zRecord* child : broadcast.ChildList())
                if (same(child->AsCString(zRecord::kXMLTagID, ""), "channels"))
                    child->RemoveAndDeleteAllChildren();
            fHasStoredCredentials = false;
        }
        FlashAuthAdobe().StoreUsernamePassword(broadcast, user.c_str(), password.c_str());
        fUser = user.c_str();
        fPassword = password.c_str();
        login();
        return true;
    }
    if (same(command, "cmd_riverlet_select_channel")) {
        confirm();
        return true;
    }
    const struct {
        const char* command;
        const char* variable;
    } pages[] = {{"cmd_riverlet_login_signup", "HALVANE_RIVERLET_SIGNUP_URL"},
                 {"cmd_riverlet_forgot_password", "HALVANE_RIVERLET_FORGOT_PASSWORD_URL"},
                 {"cmd_riverlet_forgot_username", "HALVANE_RIVERLET_FORGOT_USERNAME_URL"}};
    for (const auto& p : pages)
        if (same(command, p.command)) {
            open_url(setting(p.variable).c_str());
            return true;
        }
    if (same(command, "cmd_riverlet_login_close")) {
        close();
        return true;
    }
    return eDialogGlass::HandleCommand(command);
}

bool RiverletLoginDialog::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (what == kServerAnswer) {
        on_server(message);
        return true;
    }
    if (what != kLoginAnswer && what != kEventsAnswer)
        return eDialogGlass::handle_Default(what, message, child0, child1);
    zRecord answer;
    eDialogOptions options(0, "", "", true);
    options.button1 = "dialog_ok";
    const bool ok = message && gxRiverletAPI::ParseResponse(*message, answer, options);
    if (what == kEventsAnswer) {
        if (ok && answer.ChildCount() > 0) fSession.SetEventsRecord(*answer.Child(0));
        show_channel_panel();
        return true;
    }
    if (ok && answer.ExistsName("sessionId")) {
        fSession.SetRecord(answer);
        if (fSession.HasValidUserID()) {
            fCancelled = false;
            gxRiverletAPI::GetAvailableEventsOfUser(Sash() ? SashObserverID() : 0, kEventsAnswer,
                                                    fSession.UserID());
        } else {
            close();
        }
        return true;
    }
    if (options.message.Length() == 0) {
        options.message = "rv_cannot_login";
        options.informative = "rv_cannot_login2";
    }
    show_alert(options);
    return true;
}

zRecord* RiverletLoginDialog::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (!result) return result;
    result->SetBool("riverlet_logout", false);
    const bool loggedIn = !fCancelled;
    result->SetBool("riverlet_loggedin", loggedIn || (fChannelSelectionShown && !fRequestLogin));
    result->SetBool("riverlet_cancelled", fCancelled);
    if (loggedIn) {
        result->SetBool("riverlet_request_login", fRequestLogin);
        LockRead();
        result->SetBool("record_to_riverlet",
                        ScreenToData_Checkbox(view("record_to_riverlet"), fRecordToRiverlet));
        UnlockRead();
        result->SetBool("riverlet_is_streaming", fIsStreaming);
        result->SetCString("riverlet_channel_code", fChosenCode.Str() ? fChosenCode.Str() : "");
    }
    return result;
}
