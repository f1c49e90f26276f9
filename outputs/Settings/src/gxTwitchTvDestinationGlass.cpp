#include "gxTwitchTvDestinationGlass.h"

#include "bJSON.h"
#include "bLauncher.h"
#include "bSilentHttpSession.h"
#include "cHttpSession.h"
#include "eDialog.h"
#include "ePatois.h"
#include "gxEncoderPresets.h"
#include "gxServiceTexts.h"
#include "keychain/Keychain.h"
#include "moOutputAccessor.h"
#include "zBuffer.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zURLString.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr const char* kKeychainPrefix = "keychain:";
constexpr int kTokenTimeout = 5;
constexpr int kChannelTimeout = 20;

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

std::string encoded(const char* text) {
    zString out;
    zURLString::Encode(out, text ? text : "");
    return out.Str() ? out.Str() : "";
}

} // namespace

// --------------------------------------------------------------------------- the session

std::string gxTwitchAPISession::GetSetting(Setting setting) {
    static const struct {
        const char* variable;
        const char* fallback;
    } kSettings[] = {{"HALVANE_TWITCH_API_URL", ""},
                     {"HALVANE_TWITCH_CLIENT_ID", "k7m2wq9tz4hx8rb3nv6jy1pdc"},
                     {"HALVANE_TWITCH_CLIENT_SECRET", "p4kw7zq2mt9xh3bj6rc8ey5gd1ls0fa"},
                     {"HALVANE_TWITCH_INGEST_URL", ""},
                     {"HALVANE_TWITCH_HOME_URL", ""},
                     {"HALVANE_TWITCH_INGEST_LIST_URL", ""}};
    if (setting < kAPIEndpoint || setting > kIngestListPage) return {};
    const char* value = std::getenv(kSettings[setting].variable);
    return value && *value ? value : kSettings[setting].fallback;
}

gxTwitchAPISession::gxTwitchAPISession() : fRTMP(GetSetting(kDefaultIngest).c_str()) {}

bool gxTwitchAPISession::TokenFromAnswer(const std::string& answer, std::string& token) {
    const std::string name = "\"access_token\"";
    size_t at = answer.find(name);
    if (at == std::string::npos) return false;
    at += name.size();
    while (at < answer.size() &&
           (answer[at] == ' ' || answer[at] == '\t' || answer[at] == '\r' || answer[at] == '\n'))
        ++at;
    if (at >= answer.size() || answer[at] != ':') return false;
    ++at;
    while (at < answer.size() &&
           (answer[at] == ' ' || answer[at] == '\t' || answer[at] == '\r' || answer[at] == '\n'))
        ++at;
    if (at >= answer.size() || answer[at] != '"') return false;
    const size_t end = answer.find('"', at + 1);
    if (end == std::string::npos) return false;
    token = answer.substr(at + 1, end - at - 1);
    return true;
}

int gxTwitchAPISession::Authenticate(const char* password) {
    std::unique_ptr<cHttpSession> http(cHttpSession::Factory());
    if (!http) return -1;
    const std::string url = GetSetting(kAPIEndpoint) + "/kraken" + "/oauth2/token";
    http->Configure(cHttpSession::kPost, url.c_str(), double(kTokenTimeout));
    // Every value is percent-encoded, the user name too, so that a name
    // holding "&" or "=" cannot add members to the form.
    const std::string body = "client_id=" + encoded(GetSetting(kClientID).c_str()) +
                             "&client_secret=" + encoded(GetSetting(kClientSecret).c_str()) +
                             "&username=" + encoded(Username()) + "&password=" + encoded(password) +
                             "&scope=channel_read&grant_type=password";
    zBuffer answer;
    if (http->Request_Begin(&answer, nullptr, body.data(), int(body.size())) != 0) {
        http->Request_End();
        return kErrAuthFailed;
    }
    http->Request_BlockUntilComplete();
    const int status = http->Response_StatusCode(nullptr);
    unsigned length = http->Request_ContentBytesRead();
    unsigned declared = 0;
    if (http->Response_ContentLength(&declared) == 0 && declared < length) length = declared;
    if (length > answer.GetSize()) length = answer.GetSize();
    const char* bytes = reinterpret_cast<const char*>(answer.GetData());
    const std::string text(bytes ? bytes : "", bytes ? length : 0);
    http->Request_End();
    if (status == cHttpSession::kErrTimeout) return -14;
    if (status != 0) return kErrAuthFailed;
    std::string token;
    if (!TokenFromAnswer(text, token)) return kErrAuthFailed;
    fToken = token.c_str();
    return 0;
}

void gxTwitchAPISession::GetStreamID(int observerID) {
    zRecord request;
    request.SetUInt32(zRecord::kWhatID, kStreamAnswer);
    const std::string url =
        GetSetting(kAPIEndpoint) + "/kraken" + "/channel" + "?oauth_token=" + encoded(Token());
    auto* session = new bSilentHttpSession(true);
    session->Start(url.c_str(), observerID, request, kChannelTimeout);
}

int gxTwitchAPISession::SetStreamResponse(const zRecord& message) {
    const zRecord* result = message.ChildCount() > 0 ? message.Child(0) : nullptr;
    if (!result || !result->ExistsName("response")) {
        zTrace::Default()->TraceNote("gxTwitchAPISession::SetStreamResponse> Request Failed\n");
        return kErrStreamFailed;
    }
    zRecord answer;
    bJSON::RecordFromUTF8(answer, result->AsCString("response", ""));
    fStreamKey = answer.AsCString("stream_key", "");
    return 0;
}

int gxTwitchAPISession::Read(const zRecord& record, unsigned int) {
    const zRecord* twitch = nullptr;
    for (const zRecord* child : record.ChildList())
        if (same(child->AsCString(zRecord::kXMLTagID, ""), "twitch")) {
            twitch = child;
            break;
        }
    if (!twitch) return 0;
    zRecord copy(record);
    moOutputAccessor output(copy);
    fUsername = copy.AsCString("output_username", "");
    fRTMP = output.URL() ? output.URL() : "";
    std::string kept;
    const char* key = twitch->AsCString(kStreamKeyKey, "");
    if (std::strncmp(key, kKeychainPrefix, std::strlen(kKeychainPrefix)) == 0) {
        fStreamKeyReference = key + std::strlen(kKeychainPrefix);
        fStreamKey =
            hkeychain::FindGenericPassword(kKeychainService, fStreamKeyReference, kept) ? kept.c_str() : "";
    } else {
        // Written in the clear by an earlier version; the next Write moves it to the keychain.
        fStreamKey = output.LocationOnServer() ? output.LocationOnServer() : "";
    }
    kept.clear();
    const char* token = twitch->AsCString("token", nullptr);
    if (!token)
        fToken = "no token";
    else if (std::strncmp(token, kKeychainPrefix, std::strlen(kKeychainPrefix)) == 0) {
        fTokenReference = token + std::strlen(kKeychainPrefix);
        fToken = hkeychain::FindGenericPassword(kKeychainService, fTokenReference, kept) ? kept.c_str() : "";
    } else
        fToken = token; // written in the clear by an earlier version
    return 0;
}

int gxTwitchAPISession::Write(zRecord& record, bool) {
    record.MakeEmpty();
    record.RemoveAndDeleteAllChildren();
    moOutputAccessor output(record);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding("Twitch");
    record.SetCString("output_username", Username());
    output.SetURL(RTMP());
    auto* twitch = new zRecord("twitch");
    // The stream key is a credential: the record keeps a keychain reference, and only the
    // movie writer's copy of the record gets the key itself (AddWriterStreamKey).
    if (fStreamKey.Length() > 0) {
        if (fStreamKeyReference.empty()) fStreamKeyReference = gxServiceTexts::NewKeychainAccount("tk-");
        if (hkeychain::SetGenericPassword(kKeychainService, fStreamKeyReference, fStreamKey.Str()))
            twitch->SetCString(kStreamKeyKey, (kKeychainPrefix + fStreamKeyReference).c_str());
    }
    if (fToken.Length() > 0 && !same(fToken.Str(), "no token")) {
        if (fTokenReference.empty()) fTokenReference = gxServiceTexts::NewKeychainAccount("tw-");
        if (hkeychain::SetGenericPassword(kKeychainService, fTokenReference, fToken.Str()))
            twitch->SetCString("token", (kKeychainPrefix + fTokenReference).c_str());
    }
    record.AddChild(twitch);
    return 0;
}

bool gxTwitchAPISession::AddWriterStreamKey(zRecord& record) {
    const zRecord* twitch = nullptr;
    for (const zRecord* child : record.ChildList())
        if (same(child->AsCString(zRecord::kXMLTagID, ""), "twitch")) {
            twitch = child;
            break;
        }
    if (!twitch) return false;
    const char* reference = twitch->AsCString(kStreamKeyKey, "");
    if (std::strncmp(reference, kKeychainPrefix, std::strlen(kKeychainPrefix)) != 0) return false;
    std::string key;
    if (!hkeychain::FindGenericPassword(kKeychainService, reference + std::strlen(kKeychainPrefix), key))
        return false;
    moOutputAccessor(record).SetLocationOnServer(key.c_str());
    return true;
}

// --------------------------------------------------------------------------- the destination

gxTwitchTvDestinationGlass::gxTwitchTvDestinationGlass(ePurse& purse) : gxRtmpDestination(purse) {
    LoadGuiRecord();
}

const char* gxTwitchTvDestinationGlass::AffiliateID() {
    const char* id = std::getenv("HALVANE_TWITCH_AFFILIATE_ID");
    return id && *id ? id : "TWITCH_FLASH_AFFILIATE_ID";
}

int gxTwitchTvDestinationGlass::LoadGuiRecord() {
    return LoadGuiResource(GuiRecord(), kGuiFile) == 0 ? 1 : 0;
}

void gxTwitchTvDestinationGlass::show_alert(eDialogOptions& options) {
    WindowModalAlert(options);
}

void gxTwitchTvDestinationGlass::ask_password(eDialogOptions& options) {
    WindowModalRequest(options);
}

void gxTwitchTvDestinationGlass::SetGlassSettings(const zRecord& settings) {
    fSession.Read(settings, 0);
    DataToScreen();
}

void gxTwitchTvDestinationGlass::GetGlassSettings(zRecord& out) {
    fSession.Write(out, true);
    moOutputAccessor output(out);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding("Twitch");
    output.SetOutputDisplayGroupName("Twitch");
    const char* key = fSession.StreamID();
    output.SetOutputDisplayName(*key ? gxServiceTexts::Mask(key).c_str()
                                     : ePatois::Lookup("p_output_settings_msg_not_configured"));
}

bool gxTwitchTvDestinationGlass::GenerateGUIStatusLine(zString& out) {
    out = fSession.RTMP();
    out += " : ";
    out += gxServiceTexts::Mask(fSession.StreamID()).c_str();
    return true;
}

bool gxTwitchTvDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    return gxRtmpDestination::SupportsSettings(output, kModeBranded);
}

bool gxTwitchTvDestinationGlass::FullyConfigured(const moOutputAccessor& output) {
    if (!output.Record()) return gxRtmpDestination::FullyConfigured(output);
    zRecord copy(*output.Record());
    gxTwitchAPISession::AddWriterStreamKey(copy);
    return gxRtmpDestination::FullyConfigured(moOutputAccessor(copy));
}

bool gxTwitchTvDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!gxRtmpDestination::SupportsPreset(preset)) return false;
    return same(preset->GroupName(), "Twitch") ||
           (gxEncoderPresets::Default() && gxEncoderPresets::Default()->IsUserPreset(preset->Name()));
}

void gxTwitchTvDestinationGlass::UpdateConfigState() {
    gxRtmpDestination::UpdateConfigState();
    updateStateViews(*fSession.StreamID() != '\0', false);
}

void gxTwitchTvDestinationGlass::InstallHandlers() {
    using Router = zObserverRouterFunctor<gxTwitchTvDestinationGlass>;
    fUserHandler = AddViewHandler(new Router(this, &gxTwitchTvDestinationGlass::handle_change),
                                  "twitch_tv_username", kText);
    fRTMPHandler =
        AddViewHandler(new Router(this, &gxTwitchTvDestinationGlass::handle_change), "twitch_tv_rtmp", kText);
    DataToScreen_SetVisibility(ViewIDByName("flash_twitch_tv_parent"), true);
}

void gxTwitchTvDestinationGlass::RemoveHandlers() {
    if (fUserHandler) RemoveViewHandlerByID(fUserHandler);
    if (fRTMPHandler) RemoveViewHandlerByID(fRTMPHandler);
    fUserHandler = fRTMPHandler = 0;
    DataToScreen_SetVisibility(ViewIDByName("flash_twitch_tv_parent"), false);
}

bool gxTwitchTvDestinationGlass::handle_change(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

void gxTwitchTvDestinationGlass::DataToScreen() {
    if (Sash()) {
        LockWrite();
        DataToScreen_Text(ViewIDByName("twitch_tv_username"), fSession.Username());
        DataToScreen_Text(ViewIDByName("twitch_tv_rtmp"), fSession.RTMP());
        UnlockWrite();
    }
    UpdateConfigState();
}

void gxTwitchTvDestinationGlass::ScreenToData() {
    if (Sash()) {
        char buffer[64];
        LockWrite();
        fSession.SetUsername(ScreenToData_Text(ViewIDByName("twitch_tv_username"), "", &buffer));
        if (const int rtmp = ViewIDByName("twitch_tv_rtmp"))
            fSession.SetRTMP(ScreenToData_Text(rtmp, "", &buffer));
        UnlockWrite();
    }
    UpdateConfigState();
    SendChangeNotification();
}

void gxTwitchTvDestinationGlass::auth_alert() {
    const std::string message = gxServiceTexts::Format("flash_generic_auth_error", {"Twitch"});
    const std::string informative = gxServiceTexts::Format("flash_generic_auth_error2", {"Twitch"});
    eDialogOptions options(0, message.c_str(), informative.c_str(), true);
    show_alert(options);
}

bool gxTwitchTvDestinationGlass::HandleCommand(const char* command) {
    if (HandleDestinationCommand(command)) return true;
    if (same(command, "cmd_twitch_tv_fetch_configuration")) {
        eDialogOptions options(unsigned(kPasswordRequest), "enter_password", "", true);
        options.button2 = "dialog_cancel";
        options.password = true;
        ask_password(options);
        return true;
    }
    const struct {
        const char* command;
        gxTwitchAPISession::Setting page;
    } pages[] = {{"cmd_open_twitch_url", gxTwitchAPISession::kHomePage},
                 {"cmd_open_ingest_url", gxTwitchAPISession::kIngestListPage}};
    for (const auto& p : pages)
        if (same(command, p.command)) {
            const std::string url = gxTwitchAPISession::GetSetting(p.page);
            if (!url.empty()) HandleDestinationCommand((std::string(kOpenURLCommand) + url).c_str());
            return true;
        }
    return false;
}

void gxTwitchTvDestinationGlass::WindowModalRequest_Response(int kind, int button, const char* text) {
    if (kind != kPasswordRequest || button != 1) return;
    if (!*fSession.Username() || !text || !*text) {
        eDialogOptions options(0, "flash_invalid_chan_user_pwd", "flash_invalid_chan_user_pwd2", true);
        show_alert(options);
        return;
    }
    if (fSession.Authenticate(text) != 0) {
        auth_alert();
        return;
    }
    fSession.GetStreamID(Sash() ? SashObserverID() : 0);
}

bool gxTwitchTvDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0,
                                                zRecord* child1) {
    if (what != gxTwitchAPISession::kStreamAnswer || !message || !child0)
        return gxRtmpDestination::handle_Default(what, message, child0, child1);
    if (fSession.SetStreamResponse(*message) != 0) auth_alert();
    DataToScreen();
    SendChangeNotification();
    return true;
}
