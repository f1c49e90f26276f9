#include "gxPartnerDestinationGlass.h"

#include "bLauncher.h"
#include "BrandingInfo.h"
#include "DestinationChannel.h"
#include "eDialog.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gxDynamicGUIInput.h"
#include "gxEncoderPresets.h"
#include "keychain/Keychain.h"
#include "moOutputAccessor.h"
#include "zMD5.h"
#include "zObserverRouterFunctor.h"
#include "zString.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kNumeric = z4CC("numb");
constexpr unsigned kTextLimit = z4CC("tLim");
constexpr unsigned kWidth = z4CC("wdth");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kIcon = z4CC("icon");
constexpr const char* kKeychainPrefix = "keychain:";

using Handler = zObserverRouterFunctor<gxDynamicDestinationGlass>;

bool same(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

std::string input_view(const char* format, int n) {
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

} // namespace

gxDynamicDestinationGlass::gxDynamicDestinationGlass(ePurse& purse, gxDynamicDestination* partner)
    : gxRtmpDestination(purse), fPartner(partner) {
    LoadGuiRecord();
}

gxDynamicDestinationGlass::~gxDynamicDestinationGlass() {
    fRequest.Stop();
}

gxDestination* gxDynamicDestinationGlass::Make(ePurse& purse, gxDynamicDestination* partner) {
    return partner ? new gxDynamicDestinationGlass(purse, partner) : nullptr;
}

int gxDynamicDestinationGlass::LoadGuiRecord() {
    return LoadGuiResource(GuiRecord(), kGuiFile);
}

const char* gxDynamicDestinationGlass::DestinationName() {
    BrandingInfo* branding = fPartner && fPartner->ContainsDocument()
                                 ? fPartner->GetBrandingInfo(BrandingInfo::kLocationDestination)
                                 : nullptr;
    return branding ? branding->GetTitle() : kUnnamed;
}

const char* gxDynamicDestinationGlass::DestinationBrand() {
    BrandingInfo* branding = fPartner && fPartner->ContainsDocument()
                                 ? fPartner->GetBrandingInfo(BrandingInfo::kLocationDestination)
                                 : nullptr;
    return branding ? branding->GetTitle() : kUnbranded;
}

const char* gxDynamicDestinationGlass::AffiliateID() {
    return fPartner ? fPartner->GetAffiliateID() : "";
}

bool gxDynamicDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    return gxRtmpDestination::SupportsSettings(output, kModeBranded);
}

bool gxDynamicDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!preset) return false;
    const bool ours = same(preset->GroupName(), DestinationName());
    if (fPartner && fPartner->RestrictFormatList()) return ours;
    if (!fPartner || fPartner->FormatCount() == 0) return gxRtmpDestination::SupportsPreset(preset) || ours;
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    return ours || (presets && presets->IsUserPreset(preset->Name()));
}

bool gxDynamicDestinationGlass::SupportsCustomPresets() {
    return !fPartner || !fPartner->RestrictFormatList();
}

std::string gxDynamicDestinationGlass::keychain_account() const {
    return std::string(fPartner ? fPartner->GetAffiliateID() : "") + ":" +
           (fPartner ? fPartner->GetChannelDiscoveryUsername() : "");
}

std::string gxDynamicDestinationGlass::createLimelightUsernamePasswordHash(const char* user, const char* password) {
    char joined[1024];
    const int n = std::snprintf(joined, sizeof joined, "%s:live:%s", user ? user : "", password ? password : "");
    const unsigned length = unsigned(n < 0 ? 0 : (n >= int(sizeof joined) ? int(sizeof joined) - 1 : n));
    char hex[33] = {0};
    md5_make_hash_return_hex(joined, length, hex);
    for (char& c : hex)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

bool gxDynamicDestinationGlass::IsInputValid(zString& message) {
    const char* missing = nullptr;
    if (fPartner && fPartner->UsernameRequired() && !*fPartner->GetChannelDiscoveryUsername())
        missing = fPartner->GetChannelDiscoveryUsernameTitle();
    else if (fPartner && fPartner->PasswordRequired() && !*fPartner->GetChannelDiscoveryPassword())
        missing = "enc_password";
    for (int i = 0; !missing && fPartner && i < fPartner->GUIInputCount(); ++i) {
        gxDynamicGUIInput* input = fPartner->GetGUIInput(i);
        if (input && input->IsRequired() && !*input->GetValue()) missing = input->GetTitle();
    }
    if (!missing) return true;
    std::string text(localised("p_warn_app_required"));
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, localised(missing));
    else
        text += std::string(" ") + localised(missing);
    message = text.c_str();
    return false;
}

// ---- records

void gxDynamicDestinationGlass::SetGlassSettings(const zRecord& output) {
    moOutputAccessor access(const_cast<zRecord&>(output));
    if (!same(access.OutputBranding(), DestinationBrand()) || !fPartner) return;
    fSelected = output.ExistsName("selected_channel_code") ? int(output.AsUInt32("selected_channel_code", 0)) : -1;
    fPartner->SetChannelDiscoveryUsername(output.AsCString("dd_username", ""));
    const char* stored = output.AsCString("dd_password", "");
    if (std::strncmp(stored, kKeychainPrefix, std::strlen(kKeychainPrefix)) == 0) {
        std::string password;
        if (!hkeychain::FindGenericPassword(kKeychainService, stored + std::strlen(kKeychainPrefix), password))
            password.clear();
        fPartner->SetChannelDiscoveryPassword(password.c_str());
    } else {
        // Written in the clear by an earlier version.
        fPartner->SetChannelDiscoveryPassword(stored);
    }
    for (int i = 0; i < fPartner->GUIInputCount(); ++i) {
        gxDynamicGUIInput* input = fPartner->GetGUIInput(i);
        const std::string key = std::string("dd_input_") + input->GetName();
        input->SetValue(output.ExistsName(key.c_str()) ? output.AsCString(key.c_str(), "") : input->GetDefaultValue());
    }
    zString message;
    if (fPartner->PasswordRequired() && fPartner->ChannelCount() == 0 && IsInputValid(message))
        fPartner->RequestUserData();
    DataToScreen();
}

void gxDynamicDestinationGlass::GetGlassSettings(zRecord& output) {
    moOutputAccessor out(output);
    if (!same(out.OutputBranding(), DestinationBrand())) {
        output.MakeEmpty();
        output.RemoveAndDeleteAllChildren();
        moOutputAccessor fresh(output);
        fresh.SetOutputType(moOutputAccessor::kNetworkStream);
        fresh.SetOutputBranding(DestinationBrand());
        fresh.SetOutputDisplayGroupName(DestinationName());
        fresh.SetOutputDisplayName(localised("p_output_settings_msg_not_configured"));
        if (fPartner) fPartner->ResetUserData();
        return;
    }
    moOutputAccessor settings(fSettings);
    if (fPartner && !fPartner->ShowChannelList()) fSelected = 0;
    DestinationChannel* channel = fPartner && fPartner->ChannelCount() > 0 ? fPartner->GetChannel(fSelected) : nullptr;
    if (channel) {
        settings.SetLocationOnServer(channel->GetStream());
        settings.SetURL(channel->GetRTMP());
        std::string agent = channel->GetUserAgent();
        if (!agent.empty()) {
            for (size_t at = agent.find("CURRENTVERSION"); at != std::string::npos;
                 at = agent.find("CURRENTVERSION", at))
                agent.replace(at, std::strlen("CURRENTVERSION"), kVersionedAgent);
            fSettings.SetBool("flash_auth_keep_user_agent", true);
        } else {
            agent = kDefaultUserAgent;
        }
        fSettings.SetCString("flash_user_agent", agent.c_str());
        fSettings.SetUInt32("selected_channel_code", unsigned(fSelected));
        settings.SetOutputDisplayName(channel->GetTitle());
        if (channel->GetAuthenticationType() != DestinationChannel::kAuthNone && channel->HasAuthenticationCredentials()) {
            if (channel->GetAuthenticationType() == DestinationChannel::kAuthAdobe) {
                fAuth.StoreUsernamePassword(fSettings, channel->GetUsername(), channel->GetPassword());
            } else if (channel->GetAuthenticationType() == DestinationChannel::kAuthLimelight) {
                fSettings.SetCString("limelight_username", channel->GetUsername());
                fSettings.SetCString("limelight_A1",
                                     createLimelightUsernamePasswordHash(channel->GetUsername(), channel->GetPassword())
                                         .c_str());
            }
        }
    } else {
        settings.SetOutputDisplayName(localised("p_output_settings_msg_not_configured"));
    }
    fSettings.SetCString("dynamic_partner", "yes");
    settings.SetOutputType(moOutputAccessor::kNetworkStream);
    settings.SetOutputBranding(DestinationBrand());
    settings.SetOutputDisplayGroupName(DestinationName());
    if (fPartner) {
        fSettings.SetCString("dd_username", fPartner->GetChannelDiscoveryUsername());
        const char* password = fPartner->GetChannelDiscoveryPassword();
        const std::string account = keychain_account();
        if (*password && hkeychain::SetGenericPassword(kKeychainService, account, password))
            fSettings.SetCString("dd_password", (kKeychainPrefix + account).c_str());
        else
            fSettings.SetCString("dd_password", "");
        for (int i = 0; i < fPartner->GUIInputCount(); ++i) {
            gxDynamicGUIInput* input = fPartner->GetGUIInput(i);
            fSettings.SetCString((std::string("dd_input_") + input->GetName()).c_str(), input->GetValue());
        }
    }
    output.MakeEmpty();
    output.RemoveAndDeleteAllChildren();
    output.Copy(fSettings, true, false);
}

bool gxDynamicDestinationGlass::GenerateGUIStatusLine(zString& out) {
    DestinationChannel* channel =
        fPartner && fPartner->ChannelCount() > 0 && fSelected >= 0 ? fPartner->GetChannel(fSelected) : nullptr;
    if (!channel) return false;
    out = channel->GetRTMP();
    out += "/";
    out += channel->GetStream();
    return true;
}

void gxDynamicDestinationGlass::SelectedDestinationChanged() {
    zString message;
    if (fPartner && IsInputValid(message)) fPartner->RequestUserData();
}

// ---- views

void gxDynamicDestinationGlass::InstallHandlers() {
    fUserView = AddViewHandler(new Handler(this, &gxDynamicDestinationGlass::handleChange), "partner_username", kText);
    fURLView = AddViewHandler(new Handler(this, &gxDynamicDestinationGlass::handleChange), "partner_url", kText);
    fPopupView = AddViewHandler(new Handler(this, &gxDynamicDestinationGlass::handleChange), "partner_popup", kSelected);
    fPasswordView = AddViewHandler(new Handler(this, &gxDynamicDestinationGlass::handleChange),
                                   "partner_optional_password_val", kText);
    fInputViews.clear();
    const int inputs = fPartner ? std::min(fPartner->GUIInputCount(), kInputRows) : 0;
    for (int n = 1; n <= inputs; ++n) {
        gxDynamicGUIInput* input = fPartner->GetGUIInput(n - 1);
        const std::string name = input_view("input_%d_value", n);
        LockWrite();
        if (eView* view = ViewFindByName(name.c_str())) {
            view->SetBool(kNumeric, input->IsNumeric());
            view->SetInt32(kTextLimit, input->TextLimit());
            if (input->Width() != 0) {
                view->SetInt32(kWidth, input->Width());
                view->ForceReLayout(0, 0);
            }
        }
        UnlockWrite();
        fInputViews.push_back(AddViewHandler(new Handler(this, &gxDynamicDestinationGlass::handleChange), name.c_str(), kText));
    }
    const bool required = fPartner && fPartner->PasswordRequired();
    LockWrite();
    DataToScreen_Title(ViewIDByName("sel_user"),
                       localised(fPartner ? fPartner->GetChannelDiscoveryUsernameTitle() : "enc_username"));
    DataToScreen_SetVisibility(ViewIDByName("apply_btn"), !required);
    DataToScreen_SetVisibility(ViewIDByName("optional_password"), !required);
    DataToScreen_SetVisibility(ViewIDByName("authenticate_btn"), required);
    DataToScreen_SetVisibility(ViewIDByName("flash_partner_parent"), true);
    UnlockWrite();
    buildGUI();
    UpdateConfigState();
}

void gxDynamicDestinationGlass::UpdateConfigState() {
    updateStateViews(fPartner && fPartner->ChannelCount() > 0, false);
}

void gxDynamicDestinationGlass::RemoveHandlers() {
    LockWrite();
    DataToScreen_SetVisibility(ViewIDByName("flash_partner_parent"), false);
    UnlockWrite();
    for (int id : {fUserView, fURLView, fPopupView, fPasswordView})
        if (id) RemoveViewHandlerByID(id);
    for (int id : fInputViews)
        if (id) RemoveViewHandlerByID(id);
    fUserView = fURLView = fPopupView = fPasswordView = 0;
    fInputViews.clear();
}

void gxDynamicDestinationGlass::DataToScreen() {
    if (!Sash() || !fPartner) return;
    LockWrite();
    DataToScreen_Text(ViewIDByName("partner_username"), fPartner->GetChannelDiscoveryUsername());
    if (!fPartner->PasswordRequired())
        DataToScreen_Text(ViewIDByName("partner_optional_password_val"), fPartner->GetChannelDiscoveryPassword());
    for (int n = 1; n <= std::min(fPartner->GUIInputCount(), kInputRows); ++n)
        DataToScreen_Text(ViewIDByName(input_view("input_%d_value", n).c_str()), fPartner->GetGUIInput(n - 1)->GetValue());
    UnlockWrite();
    buildGUI();
}

void gxDynamicDestinationGlass::ScreenToData() {
    if (!fPartner) return;
    char buffer[64];
    fPartner->SetChannelDiscoveryUsername(ScreenToData_Text(ViewIDByName("partner_username"), "", &buffer));
    for (int n = 1; n <= std::min(fPartner->GUIInputCount(), kInputRows); ++n)
        fPartner->GetGUIInput(n - 1)->SetValue(
            ScreenToData_Text(ViewIDByName(input_view("input_%d_value", n).c_str()), "", &buffer));
    if (!fPartner->PasswordRequired())
        fPartner->SetChannelDiscoveryPassword(
            ScreenToData_Text(ViewIDByName("partner_optional_password_val"), "", &buffer));
    if (fPartner->ShowChannelList()) {
        const int selected = ScreenToData_Popup(ViewIDByName("partner_popup"), -1);
        if (selected >= 0) fSelected = selected;
    } else {
        fSelected = 0;
    }
    UpdateConfigState();
    SendChangeNotification();
}

void gxDynamicDestinationGlass::buildGUI() {
    if (!Sash() || !fPartner) return;
    LockWrite();
    fChannelMenu.RemoveAndDeleteAllChildren();
    const int channels = fPartner->ChannelCount();
    for (int i = 0; i < channels; ++i) {
        auto* item = new zRecord;
        item->SetCString(kTitle, fPartner->GetChannel(i)->GetTitle());
        item->SetBool(z4CC("chk."), i == fSelected);
        fChannelMenu.AddChild(item);
    }
    if (channels == 0) {
        auto* item = new zRecord;
        item->SetCString(kTitle, "");
        item->SetBool(z4CC("dim."), true);
        fChannelMenu.AddChild(item);
    }
    BrandingInfo* branding = fPartner->ContainsDocument()
                                 ? fPartner->GetBrandingInfo(BrandingInfo::kLocationDestination)
                                 : nullptr;
    if (branding)
        if (eView* icon = ViewFindByName("partner_icon")) {
            icon->SetCString(kIcon, branding->GetImagePath(), 2);
            icon->SetVisibility(true);
        }
    if (eView* popup = ViewFindByName("partner_popup")) {
        void* xi = nullptr;
        if (popup->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
            static_cast<ePopup_XI*>(xi)->SetItems(fChannelMenu);
            static_cast<ePopup_XI*>(xi)->Release();
        }
        popup->SetGhosted(channels == 0);
        popup->SetInt32(kSelected, fSelected, 2);
    }
    for (int n = 1; n <= kInputRows; ++n) {
        const bool shown = fPartner->GUIInputCount() >= n;
        DataToScreen_SetVisibility(ViewIDByName(input_view("input_%d", n).c_str()), shown);
        if (shown)
            DataToScreen_Title(ViewIDByName(input_view("input_%d_label", n).c_str()),
                               fPartner->GetGUIInput(n - 1)->GetTitle());
    }
    DataToScreen_SetVisibility(ViewIDByName("channel"), fPartner->ShowChannelList());
    UnlockWrite();
}

bool gxDynamicDestinationGlass::handleChange(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    ScreenToData();
    UnlockRead();
    return true;
}

// ---- commands

void gxDynamicDestinationGlass::show_alert(const char* title, const char* text) {
    eDialogOptions options(0, title, text, true);
    WindowModalAlert(options);
}

void gxDynamicDestinationGlass::start_discovery() {
    zString message;
    if (!IsInputValid(message)) {
        show_alert(message.Str(), message.Str());
        return;
    }
    fRequest.Start(RequestWrapper::kChannelDiscovery, fPartner, SashObserverID(), kDiscoveryDone);
}

bool gxDynamicDestinationGlass::HandleCommand(const char* command) {
    if (HandleDestinationCommand(command)) return true;
    if (!command) return false;
    if (same(command, "cmd_fetch_partner_configuration")) {
        start_discovery();
        return true;
    }
    if (same(command, "cmd_fetch_partner_configuration_pass")) {
        eDialogOptions options(unsigned(kPasswordRequest), "enter_password", "", true);
        options.button2 = "dialog_cancel";
        options.password = true;
        WindowModalRequest(options);
        return true;
    }
    if (same(command, "cmd_open_url")) {
        BrandingInfo* branding = fPartner && fPartner->ContainsDocument()
                                     ? fPartner->GetBrandingInfo(BrandingInfo::kLocationDestination)
                                     : nullptr;
        if (branding) bLauncher::OpenURL(branding->GetClickUrl());
        return true;
    }
    return false;
}

void gxDynamicDestinationGlass::WindowModalRequest_Response(int what, int button, const char* text) {
    if (what != kPasswordRequest || button != 1 || !fPartner) return;
    if (text && *text) {
        fPartner->SetChannelDiscoveryPassword(text);
        start_discovery();
    } else {
        show_alert("flash_invalid_chan_user_pwd", "flash_invalid_chan_user_pwd2");
    }
}

bool gxDynamicDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (what != kDiscoveryDone || !message) return eGlass::handle_Default(what, message, child0, child1);
    const int status = fRequest.GetStatus();
    if (status == 0) {
        if (fPartner && !fPartner->ShowChannelList()) fSelected = 0;
        buildGUI();
        SendChangeNotification();
        return true;
    }
    if (status == 1)
        show_alert("dynamic_dest_http_error", "dynamic_dest_http_error2");
    else
        show_alert("flash_invalid_chan_user_pwd", "flash_invalid_chan_user_pwd2");
    fRequest.ResetState();
    return true;
}
