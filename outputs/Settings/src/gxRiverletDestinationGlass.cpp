#include "gxRiverletDestinationGlass.h"

#include "RiverletSession.h"
#include "eDialog.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gxEncoderPresets.h"
#include "gxRiverletAPI.h"
#include "gxServiceTexts.h"
#include "gxRtmpCredentials.h"
#include "moOutputAccessor.h"
#include "zObserverRouterFunctor.h"
#include "zString.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kDimmed = z4CC("dim.");

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool filled(const char* t) {
    return t && *t;
}

} // namespace

gxRiverletDestinationGlass::gxRiverletDestinationGlass(ePurse& purse)
    : gxRtmpDestination(purse), fCommitted(new RiverletSession()), fWorking(new RiverletSession()) {
    LoadGuiRecord();
}

gxRiverletDestinationGlass::~gxRiverletDestinationGlass() {
    fCommitted->Release();
    fWorking->Release();
}

const char* gxRiverletDestinationGlass::AffiliateID() {
    const char* id = std::getenv("HALVANE_RIVERLET_AFFILIATE_ID");
    return filled(id) ? id : "RIVERLET_FLASH_AFFILIATE_ID";
}

int gxRiverletDestinationGlass::LoadGuiRecord() {
    return LoadGuiResource(GuiRecord(), kGuiFile) == 0 ? 1 : 0;
}

void gxRiverletDestinationGlass::show_alert(eDialogOptions& options) {
    WindowModalAlert(options);
}

void gxRiverletDestinationGlass::ask_password(eDialogOptions& options) {
    WindowModalRequest(options);
}

// --------------------------------------------------------------------------- the destination

bool gxRiverletDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    return gxRtmpDestination::SupportsSettings(output, kModeBranded);
}

bool gxRiverletDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!gxRtmpDestination::SupportsPreset(preset)) return false;
    return same(preset->GroupName(), gxEncoderFormatPreset::kGroupRiverlet) ||
           (gxEncoderPresets::Default() && gxEncoderPresets::Default()->IsUserPreset(preset->Name()));
}

void gxRiverletDestinationGlass::UpdateConfigState() {
    gxRtmpDestination::UpdateConfigState();
    RiverletSession& session = Committed();
    const char* id = session.SessionID();
    updateStateViews(session.ChannelCount() > 0, id && *id);
}

void gxRiverletDestinationGlass::login(RiverletSession& session, const char* user, const char* password) {
    gxRiverletAPI::GetChannelsByLogin(Sash() ? SashObserverID() : 0, kLoginAnswer, session.BrandID(), user,
                                      password);
}

void gxRiverletDestinationGlass::SetGlassSettings(const zRecord& settings) {
    if (!filled(settings.AsCString("selected_channel_code", nullptr))) return;
    RiverletSession* scratch = new RiverletSession();
    scratch->Read(settings, 0);
    const int scratchChannels = scratch->ChannelCount();
    scratch->Release();
    if (fCommitted->ChannelCount() != scratchChannels) {
        const std::string oldUser = fSettings.AsCString(FlashAuthAdobe::kUserKey, "");
        zString oldPassword, newPassword;
        FlashAuthAdobe::GetPassword(fSettings, oldPassword);
        fSettings.MakeEmpty();
        fSettings.RemoveAndDeleteAllChildren();
        fSettings.Copy(settings, true, false);
        // A password written in the clear by an earlier version goes to the keychain.
        if (fSettings.ExistsName(FlashAuthAdobe::kPasswordKey)) {
            zString clear;
            FlashAuthAdobe::GetPassword(fSettings, clear);
            FlashAuthAdobe::RemoveWriterPassword(fSettings);
            if (clear.Length() > 0)
                FlashAuthAdobe().StoreUsernamePassword(
                    fSettings, fSettings.AsCString(FlashAuthAdobe::kUserKey, ""), clear.Str());
        }
        fCommitted->Read(fSettings, 0);
        const char* user = fSettings.AsCString(FlashAuthAdobe::kUserKey, "");
        fCommitted->SetCredentials(user);
        FlashAuthAdobe::GetPassword(fSettings, newPassword);
        const bool sameUser = filled(user) && oldUser == user;
        const bool samePassword = newPassword.Length() > 0 && oldPassword.Length() > 0 &&
                                  std::strcmp(oldPassword.Str(), newPassword.Str()) == 0;
        if (!(sameUser && samePassword)) login(*fCommitted, user, newPassword.Str() ? newPassword.Str() : "");
    }
    fCommitted->SelectChannel(settings.AsCString("selected_channel_code", ""));
    DataToScreen();
}

void gxRiverletDestinationGlass::GetGlassSettings(zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    out.Copy(fSettings, true, false);
    moOutputAccessor output(out);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding("riverlet");
    output.SetOutputDisplayGroupName("Riverlet");
    const char* title = fCommitted->SelectedChannelTitle();
    output.SetOutputDisplayName(filled(title) ? title
                                              : ePatois::Lookup("p_output_settings_msg_not_configured"));
    fCommitted->Write(out, true);
}

bool gxRiverletDestinationGlass::GenerateGUIStatusLine(zString& out) {
    out = "";
    if (fCommitted->ServerCount() == 0) {
        moOutputAccessor output(fSettings);
        if (filled(output.URL()) && filled(output.LocationOnServer())) {
            out = output.URL();
            out += " : ";
            out += output.LocationOnServer();
        }
        return true;
    }
    zString server;
    fCommitted->GetServer(server);
    const char* session = fCommitted->SessionID();
    if (server.Length() > 0 && filled(session)) {
        out = server;
        out += " : ";
        out += gxServiceTexts::Mask(session).c_str();
    }
    return true;
}

// --------------------------------------------------------------------------- views

void gxRiverletDestinationGlass::InstallHandlers() {
    using Router = zObserverRouterFunctor<gxRiverletDestinationGlass>;
    fUserHandler = AddViewHandler(new Router(this, &gxRiverletDestinationGlass::handle_change),
                                  "riverlet_username", kText);
    fPopupHandler = AddViewHandler(new Router(this, &gxRiverletDestinationGlass::handle_change),
                                   "riverlet_popup", kSelected);
    DataToScreen_SetVisibility(ViewIDByName("flash_riverlet_parent"), true);
    build_popup();
}

void gxRiverletDestinationGlass::RemoveHandlers() {
    if (fUserHandler) RemoveViewHandlerByID(fUserHandler);
    if (fPopupHandler) RemoveViewHandlerByID(fPopupHandler);
    fUserHandler = fPopupHandler = 0;
    DataToScreen_SetVisibility(ViewIDByName("flash_riverlet_parent"), false);
}

bool gxRiverletDestinationGlass::handle_change(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    build_popup();
    UpdateConfigState();
    SendChangeNotification();
    return true;
}

void gxRiverletDestinationGlass::DataToScreen() {
    if (Sash()) {
        LockWrite();
        DataToScreen_Text(ViewIDByName("riverlet_username"),
                          fSettings.AsCString(FlashAuthAdobe::kUserKey, ""));
        UnlockWrite();
    }
    build_popup();
    UpdateConfigState();
}

void gxRiverletDestinationGlass::build_popup() {
    fMenu.RemoveAndDeleteAllChildren();
    int selected = 0;
    const zRecord* channels = fCommitted->Channels();
    const int count = fCommitted->ChannelCount();
    for (int i = 0; channels && i < count; ++i) {
        const zRecord* channel = channels->Child(unsigned(i));
        const char* title = channel->AsCString("title", nullptr);
        const char* code = channel->AsCString("channelCode", nullptr);
        if (!filled(title) || !filled(code)) continue;
        auto* item = new zRecord();
        item->SetCString(kTitle, title);
        fMenu.AddChild(item);
        if (same(code, fCommitted->SelectedChannelCode())) selected = i;
    }
    if (count == 0) {
        auto* item = new zRecord();
        const char* title = fSettings.AsCString("riverlet_title", nullptr);
        item->SetCString(kTitle, filled(title) ? title : ePatois::Lookup("riverlet_auth_for_access"));
        item->SetBool(kDimmed, true);
        fMenu.AddChild(item);
    }
    if (!Sash()) return;
    LockWrite();
    if (eView* popup = ViewFindByName("riverlet_popup")) {
        void* xi = nullptr;
        if (popup->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
            static_cast<ePopup_XI*>(xi)->SetItems(fMenu);
            static_cast<ePopup_XI*>(xi)->Release();
        }
        popup->SetInt32(kSelected, selected, 2);
        popup->SetGhosted(count == 0);
    }
    UnlockWrite();
}

void gxRiverletDestinationGlass::ScreenToData() {
    if (Sash()) {
        char buffer[64];
        LockRead();
        const std::string user = ScreenToData_Text(ViewIDByName("riverlet_username"), "", &buffer);
        const int index = ScreenToData_Popup(ViewIDByName("riverlet_popup"), 0);
        UnlockRead();
        fCommitted->SetCredentials(user.c_str());
        fSettings.SetCString(FlashAuthAdobe::kUserKey, user.c_str());
        const zRecord* channels = fCommitted->Channels();
        const zRecord* channel = channels && index >= 0 && index < fCommitted->ChannelCount()
                                     ? channels->Child(unsigned(index))
                                     : nullptr;
        fCommitted->SelectChannel(channel ? channel->AsCString("channelCode", "") : "");
    }
    fSettings.SetCString("selected_channel_title",
                         fCommitted->SelectedChannelTitle() ? fCommitted->SelectedChannelTitle() : "");
    fSettings.SetCString("selected_channel_code",
                         fCommitted->SelectedChannelCode() ? fCommitted->SelectedChannelCode() : "");
}

// --------------------------------------------------------------------------- commands and answers

bool gxRiverletDestinationGlass::HandleCommand(const char* command) {
    if (HandleDestinationCommand(command)) return true;
    if (!same(command, "cmd_riverlet_fetch_configuration")) return false;
    eDialogOptions options(unsigned(kPasswordRequest), "enter_password", "", true);
    options.button2 = "dialog_cancel";
    options.password = true;
    ask_password(options);
    return true;
}

void gxRiverletDestinationGlass::WindowModalRequest_Response(int kind, int button, const char* text) {
    if (kind != kPasswordRequest || button != 1) return;
    const char* user = fSettings.AsCString(FlashAuthAdobe::kUserKey, "");
    if (!filled(user) || !filled(text) ||
        FlashAuthAdobe().StoreUsernamePassword(fSettings, user, text) != 0) {
        eDialogOptions options(0, "flash_invalid_chan_user_pwd", "flash_invalid_chan_user_pwd2", true);
        show_alert(options);
        return;
    }
    fWorking->SetCredentials(user);
    login(*fWorking, user, text);
}

void gxRiverletDestinationGlass::request_servers() {
    fWorking->ClearServers();
    const zRecord* channels = fWorking->Channels();
    for (int i = 0; channels && i < fWorking->ChannelCount(); ++i)
        gxRiverletAPI::GetServer(Sash() ? SashObserverID() : 0, kServerAnswer, fWorking->BrandID(),
                                 channels->Child(unsigned(i))->AsCString("channelCode", ""),
                                 fWorking->SessionID());
}

bool gxRiverletDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0,
                                                zRecord* child1) {
    if ((what != kLoginAnswer && what != kServerAnswer) || !message)
        return gxRtmpDestination::handle_Default(what, message, child0, child1);
    zRecord answer;
    eDialogOptions options(0, "", "", true);
    options.button1 = "dialog_ok";
    const bool ok = gxRiverletAPI::ParseResponse(*message, answer, options);
    if (what == kLoginAnswer) {
        if (ok && answer.ExistsName("sessionId")) {
            answer.SetCString("selected_channel_title",
                              fCommitted->SelectedChannelTitle() ? fCommitted->SelectedChannelTitle() : "");
            answer.SetCString("selected_channel_code",
                              fCommitted->SelectedChannelCode() ? fCommitted->SelectedChannelCode() : "");
            fWorking->SetRecord(answer);
            if (filled(fCommitted->SelectedChannelCode()))
                fWorking->SelectChannel(fCommitted->SelectedChannelCode());
            request_servers();
            build_popup();
            ScreenToData();
        } else {
            if (options.message.Length() == 0) {
                options.message = "rv_cannot_login";
                options.informative = "rv_cannot_login2";
            }
            show_alert(options);
        }
        return true;
    }
    if (ok) {
        zString key;
        const char* url = answer.AsCString("serverUrl", "");
        fWorking->AddServer(gxRiverletAPI::ServerKey(key, url), url);
    } else {
        show_alert(options);
    }
    if (fWorking->ChannelCount() > 0 && fWorking->ServerCount() == fWorking->ChannelCount()) {
        *fCommitted = *fWorking;
        build_popup();
        ScreenToData();
        UpdateConfigState();
        SendChangeNotification();
    }
    return true;
}
