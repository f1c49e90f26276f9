#include "gxRtmpPartnerDestinationGlass.h"

#include "eResources.h"
#include "eView.h"
#include "ePatois.h"
#include "gxEncoderPresets.h"
#include "gxServiceTexts.h"
#include "keychain/Keychain.h"
#include "moOutputAccessor.h"
#include "zMD5.h"
#include "zObserverRouterFunctor.h"
#include "zString.h"
#include "zXML.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr const char* kKeychainPrefix = "keychain:";
constexpr const char* kPasswordShown = "********";

bool filled(const char* t) {
    return t && *t;
}

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

gxRtmpPartnerDestinationGlass::gxRtmpPartnerDestinationGlass(ePurse& purse, const Member& member)
    : gxRtmpDestination(purse), fMember(member), fHelp(member.help) {
    LoadGuiRecord();
}

const char* gxRtmpPartnerDestinationGlass::AffiliateID() {
    const char* id = std::getenv(fMember.affiliateVariable);
    static thread_local std::string fallback;
    if (filled(id)) return id;
    fallback = std::string(fMember.brand) + "_FLASH_AFFILIATE_ID";
    for (char& c : fallback)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return fallback.c_str();
}

std::string gxRtmpPartnerDestinationGlass::Digest(const char* user, const char* password) {
    const std::string a1 = std::string(user ? user : "") + ":live:" + (password ? password : "");
    char hex[33] = {0};
    md5_make_hash_return_hex(a1.data(), unsigned(a1.size()), hex);
    std::string out = hex;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool gxRtmpPartnerDestinationGlass::AddWriterDigest(zRecord& record) {
    const char* reference = record.AsCString(kDigestReferenceKey, "");
    if (std::strncmp(reference, kKeychainPrefix, std::strlen(kKeychainPrefix)) != 0) return false;
    std::string digest;
    if (!hkeychain::FindGenericPassword(kDigestService, reference + std::strlen(kKeychainPrefix), digest))
        return false;
    record.SetCString(kDigestKey, digest.c_str());
    return true;
}

bool gxRtmpPartnerDestinationGlass::load_store() {
    if (fStore.ChildCount() == 0 && fStore.VariableCount() == 0) LoadGuiResource(fStore, fMember.guiFile);
    return fStore.ChildCount() > 0;
}

int gxRtmpPartnerDestinationGlass::LoadGuiRecord() {
    GuiRecord().MakeEmpty();
    GuiRecord().RemoveAndDeleteAllChildren();
    if (!load_store()) return 0;
    const zRecord* parent =
        fStore.FindChildByStrVariable(eView::kName, fMember.parentView, true, UINT_MAX, zRecord::kMatchWhole);
    if (!parent) return 0;
    GuiRecord().Copy(*parent, true, false);
    return 1;
}

void gxRtmpPartnerDestinationGlass::SetGlassSettings(const zRecord& settings) {
    fSettings.MakeEmpty();
    fSettings.RemoveAndDeleteAllChildren();
    fSettings.Copy(settings, true, false);
    // A digest written in the clear by an earlier version goes to the keychain.
    if (const char* digest = fSettings.AsCString(kDigestKey, nullptr); filled(digest)) {
        const std::string reference = gxServiceTexts::NewKeychainAccount("dg-");
        if (hkeychain::SetGenericPassword(kDigestService, reference, digest))
            fSettings.SetCString(kDigestReferenceKey, (kKeychainPrefix + reference).c_str());
    }
    fSettings.RemoveVariable(kDigestKey);
    DataToScreen();
}

void gxRtmpPartnerDestinationGlass::GetGlassSettings(zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    out.Copy(fSettings, true, false);
    moOutputAccessor output(out);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding(fMember.brand);
    output.SetOutputDisplayGroupName(fMember.name);
    const char* location = output.LocationOnServer();
    output.SetOutputDisplayName(filled(location) ? location
                                                 : ePatois::Lookup("p_output_settings_msg_not_configured"));
}

bool gxRtmpPartnerDestinationGlass::GenerateGUIStatusLine(zString& out) {
    moOutputAccessor output(fSettings);
    if (!filled(output.LocationOnServer())) return false;
    out = output.URL() ? output.URL() : "";
    out += " : ";
    out += output.LocationOnServer();
    return true;
}

bool gxRtmpPartnerDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    return gxRtmpDestination::SupportsSettings(output, kModeBranded);
}

bool gxRtmpPartnerDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!gxRtmpDestination::SupportsPreset(preset)) return false;
    for (const char* group : fMember.presetGroups)
        if (same(preset->GroupName(), group)) return true;
    return fMember.userPresets && gxEncoderPresets::Default() &&
           gxEncoderPresets::Default()->IsUserPreset(preset->Name());
}

void gxRtmpPartnerDestinationGlass::UpdateConfigState() {
    gxRtmpDestination::UpdateConfigState();
    const moOutputAccessor output(fSettings);
    updateStateViews(filled(output.URL()) && filled(output.LocationOnServer()), false);
}

void gxRtmpPartnerDestinationGlass::InstallHandlers() {
    using Router = zObserverRouterFunctor<gxRtmpPartnerDestinationGlass>;
    for (const char* suffix : {"_rtmp", "_stream", "_username", "_password"})
        if (int id = AddViewHandler(new Router(this, &gxRtmpPartnerDestinationGlass::handle_change),
                                    view(suffix).c_str(), kText))
            fHandlers.push_back(id);
    DataToScreen_SetVisibility(ViewIDByName(fMember.parentView), true);
}

void gxRtmpPartnerDestinationGlass::RemoveHandlers() {
    for (int id : fHandlers)
        RemoveViewHandlerByID(id);
    fHandlers.clear();
    DataToScreen_SetVisibility(ViewIDByName(fMember.parentView), false);
}

bool gxRtmpPartnerDestinationGlass::handle_change(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

void gxRtmpPartnerDestinationGlass::DataToScreen() {
    if (Sash()) {
        moOutputAccessor output(fSettings);
        zString password;
        const bool kept = FlashAuthAdobe::GetPassword(fSettings, password);
        LockWrite();
        DataToScreen_Text(ViewIDByName(view("_rtmp").c_str()), output.URL() ? output.URL() : "");
        DataToScreen_Text(ViewIDByName(view("_stream").c_str()),
                          output.LocationOnServer() ? output.LocationOnServer() : "");
        DataToScreen_Text(ViewIDByName(view("_username").c_str()),
                          fSettings.AsCString(FlashAuthAdobe::kUserKey, ""));
        // The password is never shown; a kept one shows as dots.
        DataToScreen_Text(ViewIDByName(view("_password").c_str()), kept ? kPasswordShown : "");
        UnlockWrite();
    }
    UpdateConfigState();
}

void gxRtmpPartnerDestinationGlass::ScreenToData() {
    moOutputAccessor output(fSettings);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding(fMember.brand);
    if (Sash()) {
        char buffer[64];
        LockRead();
        const std::string url = ScreenToData_Text(ViewIDByName(view("_rtmp").c_str()), "", &buffer);
        const std::string stream = ScreenToData_Text(ViewIDByName(view("_stream").c_str()), "", &buffer);
        UnlockRead();
        output.SetURL(url.c_str());
        output.SetLocationOnServer(stream.c_str());
    }
    UpdateConfigState();
    SendChangeNotification();
}

void gxRtmpPartnerDestinationGlass::open_dialog() {
    if (!Purse() || !load_store()) return;
    FlashAuthDialogGlass* dialog =
        fMember.dialogID == gxBrightcoveDestinationGlass::kAuthDialog
            ? static_cast<FlashAuthDialogGlass*>(new BrightcoveAuthDialogGlass(*Purse(), SashObserverID()))
            : new LimelightAuthDialogGlass(*Purse(), SashObserverID());
    if (WindowModalCustom_Request(fMember.dialogID, fMember.dialogWindow, "gui_request", dialog, &fStore) !=
        0)
        delete dialog;
}

bool gxRtmpPartnerDestinationGlass::HandleCommand(const char* command) {
    if (HandleDestinationCommand(command)) return true;
    if (!fMember.authCommand || !same(command, fMember.authCommand)) return false;
    open_dialog();
    return true;
}

void gxRtmpPartnerDestinationGlass::WindowModalCustom_Response(int kind, const zRecord& result) {
    if (!fMember.authCommand || kind != fMember.dialogID) return;
    if (!result.ExistsName("username") || !result.ExistsName("password")) return;
    const char* user = result.AsCString("username", "");
    const char* password = result.AsCString("password", "");
    fSettings.SetCString("limelight_username", user);
    const char* reference = fSettings.AsCString(kDigestReferenceKey, "");
    const std::string account = std::strncmp(reference, kKeychainPrefix, std::strlen(kKeychainPrefix)) == 0
                                    ? std::string(reference + std::strlen(kKeychainPrefix))
                                    : gxServiceTexts::NewKeychainAccount("dg-");
    if (hkeychain::SetGenericPassword(kDigestService, account, Digest(user, password)))
        fSettings.SetCString(kDigestReferenceKey, (kKeychainPrefix + account).c_str());
    if (fMember.credentialsToo) {
        fAuth.StoreUsernamePassword(fSettings, user, password);
        ScreenToData();
    }
    SendChangeNotification();
}

// --------------------------------------------------------------------------- the members

gxBrightcoveDestinationGlass::gxBrightcoveDestinationGlass(ePurse& purse)
    : gxRtmpPartnerDestinationGlass(purse, {"Brightcove",
                                            "brightcove",
                                            "HALVANE_BRIGHTCOVE_AFFILIATE_ID",
                                            "flash_brightcove",
                                            "brightcove_destination_gui.xml",
                                            "flash_brightcove_parent",
                                            "brightcove",
                                            {"Flash", "Brightcove"},
                                            false,
                                            "cmd_flash_brightcove_authenticate",
                                            kAuthDialog,
                                            "dialog_request",
                                            true}) {}

gxLimelightDestinationGlass::gxLimelightDestinationGlass(ePurse& purse)
    : gxRtmpPartnerDestinationGlass(purse, {"Limelight",
                                            "limelight",
                                            "HALVANE_LIMELIGHT_AFFILIATE_ID",
                                            "flash_limelight",
                                            "limelight_destination_gui.xml",
                                            "flash_limelight_parent",
                                            "limelight",
                                            {"Limelight"},
                                            true,
                                            "cmd_flash_limelight_authenticate",
                                            kAuthDialog,
                                            "dialog_alert",
                                            false}) {}

gxSermonNetDestinationGlass::gxSermonNetDestinationGlass(ePurse& purse)
    : gxRtmpPartnerDestinationGlass(purse, {"SermonNet",
                                            "sermonnet",
                                            "HALVANE_SERMONNET_AFFILIATE_ID",
                                            "flash_sermonnet",
                                            "sermon_net_destination_gui.xml",
                                            "flash_sermonnet_parent",
                                            "sermonnet",
                                            {"Flash", "SermonNet"},
                                            true,
                                            nullptr,
                                            0,
                                            nullptr,
                                            false}) {}
