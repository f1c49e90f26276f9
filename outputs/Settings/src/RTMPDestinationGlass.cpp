#include "RTMPDestinationGlass.h"

#include "bEncoderFormat.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "eResources.h"
#include "FlashAuthDialogGlass.h"
#include "FlashUtils.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"
#include "zObserverRouterFunctor.h"
#include "zString.h"
#include "zXML.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kAddressView = "flash_server_address";
constexpr const char* kStreamView = "flash_stream_name";
constexpr const char* kAgentView = "flash_user_agent_popup";
constexpr const char* kAgentKey = "flash_user_agent";
constexpr const char* kAgents[] = {RTMPDestinationGlass::kDefaultUserAgent, "FME/2.5", "FMLE/3.0"};

// The element's text without the white space around it; null when it has none.
bool element_text(const zRecord* element, std::string& out) {
    if (!element) return false;
    std::string text = zXML::GetText(*element, 0);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        out.clear();
        return true;
    }
    out = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    return true;
}

const zRecord* below(const zRecord* record, const char* tag) {
    return record ? zXML::LocateTag(*record, zXML::kTagID, tag) : nullptr;
}

} // namespace

// --- the generic RTMP server

RTMPDestinationGlass::RTMPDestinationGlass(ePurse& purse, bool initialise) : gxRtmpDestination(purse) {
    if (initialise) initialize();
}

int RTMPDestinationGlass::FormatType() const {
    return kEncoderFormatFlash;
}

RTMPDestinationGlass::~RTMPDestinationGlass() {
    delete fPanel;
}

const char* RTMPDestinationGlass::DestinationName() {
    return ePatois::Lookup("p_output_rtmp_name");
}

const char* RTMPDestinationGlass::DestinationBrand() {
    return ePatois::Lookup("p_output_rtmp_brand");
}

void RTMPDestinationGlass::initialize() {
    getDefaultDestinationSettings(fSettings);
    LoadGuiRecord();
}

int RTMPDestinationGlass::LoadGuiRecord() {
    return LoadGuiResource(GuiRecord(), gui_file());
}

void RTMPDestinationGlass::getDefaultDestinationSettings(zRecord& record) {
    moOutputAccessor output(record);
    output.SetOutputEnabled(true);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetStreamingTransport(kRtmpTransport);
    output.SetLocationOnServer("myStream");
    output.SetURL("rtmp://localhost:1935/live");
}

void RTMPDestinationGlass::complete_settings() {
    moOutputAccessor settings(fSettings);
    settings.SetOutputType(moOutputAccessor::kNetworkStream);
    settings.SetOutputBranding(DestinationBrand());
    settings.SetOutputDisplayName(DestinationName());
    settings.SetOutputDisplayGroupName(DestinationName());
}

void RTMPDestinationGlass::CreateEmptyDestinationRecord(zRecord& record) {
    getDefaultDestinationSettings(record);
    moOutputAccessor output(record);
    output.SetOutputType(moOutputAccessor::kNetworkStream);
    output.SetOutputBranding(DestinationBrand());
    output.SetOutputDisplayName(DestinationName());
    output.SetOutputDisplayGroupName(DestinationName());
}

void RTMPDestinationGlass::SetGlassSettings(const zRecord& output) {
    fSettings.MakeEmpty();
    fSettings.Copy(output, true, false);
    DataToScreen();
}

void RTMPDestinationGlass::GetGlassSettings(zRecord& output) {
    complete_settings();
    output.MakeEmpty();
    output.Copy(fSettings, true, false);
}

bool RTMPDestinationGlass::GenerateGUIStatusLine(zString& out) {
    moOutputAccessor settings(fSettings);
    const char* url = settings.URL();
    const char* stream = settings.LocationOnServer();
    if ((!url || !*url) && (!stream || !*stream)) return false;
    out = url ? url : "";
    out += "/";
    out += stream ? stream : "";
    return true;
}

bool RTMPDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!gxRtmpDestination::SupportsPreset(preset)) return false;
    return std::strcmp(preset->GroupName(), preset_group()) == 0 ||
           gxEncoderPresets::Default()->IsUserPreset(preset->Name());
}

bool RTMPDestinationGlass::SupportsSettings(const moOutputAccessor& output, int mode) {
    const char* url = output.URL();
    return gxRtmpDestination::SupportsSettings(output, mode) && url && std::strncmp(url, "rtmp:", 5) == 0;
}

void RTMPDestinationGlass::InstallHandlers() {
    const struct {
        const char* view;
        unsigned kind;
    } views[] = {{kAddressView, kChangeText}, {kStreamView, kChangeText}, {kAgentView, kChangeSelection}};
    for (const auto& v : views)
        if (int id = AddViewHandler(
                new zObserverRouterFunctor<RTMPDestinationGlass>(this, &RTMPDestinationGlass::handle_Change),
                v.view, v.kind))
            fHandlers.push_back(id);
}

void RTMPDestinationGlass::RemoveHandlers() {
    for (int id : fHandlers)
        RemoveViewHandlerByID(id);
    fHandlers.clear();
}

bool RTMPDestinationGlass::handle_Change(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    ScreenToData();
    UnlockRead();
    return true;
}

void RTMPDestinationGlass::DataToScreen() {
    moOutputAccessor settings(fSettings);
    const char* agent = fSettings.AsCString(kAgentKey, "");
    const int item = std::strcmp(agent, "FME/2.5") == 0 ? 1 : std::strcmp(agent, "FMLE/3.0") == 0 ? 2 : 0;
    LockWrite();
    DataToScreen_Text(ViewIDByName(kAddressView), settings.URL() ? settings.URL() : "");
    DataToScreen_Text(ViewIDByName(kStreamView),
                      settings.LocationOnServer() ? settings.LocationOnServer() : "");
    DataToScreen_Popup(ViewIDByName(kAgentView), item);
    UnlockWrite();
    UpdateConfigState();
}

void RTMPDestinationGlass::UpdateConfigState() {
    const moOutputAccessor settings(fSettings);
    const char* url = settings.URL();
    const char* stream = settings.LocationOnServer();
    updateStateViews(url && *url && stream && *stream, false);
}

void RTMPDestinationGlass::ScreenToData() {
    fSettings.SetBool("impersonate_fme_2_5", false);
    moOutputAccessor settings(fSettings);
    settings.SetOutputType(moOutputAccessor::kNetworkStream);
    char buffer[64];
    const std::string address = ScreenToData_Text(ViewIDByName(kAddressView), "", &buffer);
    if (address.empty()) getDefaultDestinationSettings(fSettings);
    settings.SetURL(address.c_str());
    if (const char* stream = ScreenToData_Text(ViewIDByName(kStreamView), nullptr, &buffer))
        settings.SetLocationOnServer(stream);
    const int item = ScreenToData_Popup(ViewIDByName(kAgentView), 0);
    fSettings.SetCString(kAgentKey, kAgents[item == 1 || item == 2 ? item : 0]);
    UpdateConfigState();
    SendChangeNotification();
}

void RTMPDestinationGlass::open_file_panel(unsigned replyKind) {
    if (!fPanel) fPanel = eFilePanel::Factory(SashObserverID(), nullptr);
    if (!fPanel) return;
    fPanel->EmptyFilters();
    fPanel->AddFilter("FME Configuration", "xml");
    zRecord reply;
    eFilePanelRecord::SetWhat(reply, replyKind);
    fPanel->OpenFile(reply, nullptr, nullptr, nullptr);
}

bool RTMPDestinationGlass::HandleCommand(const char* command) {
    if (HandleDestinationCommand(command)) return true;
    if (!command) return false;
    if (std::strcmp(command, "cmd_flash_destination_authenticate") == 0) {
        show_auth_dialog();
        return true;
    }
    if (std::strcmp(command, "cmd_open_fme_config_file") == 0) {
        open_file_panel(kOpenFMEReply);
        return true;
    }
    return false;
}

bool RTMPDestinationGlass::ImportProfile(const char* path, const char* profileTag, const char* alternativeTag,
                                         bool credentials) {
    zRecord file;
    if (!path || zXML::ParseFile(zXML::kAttributes | zXML::kText, &file, path) != 0) return false;
    const zRecord* profile = below(&file, profileTag);
    if (!profile && alternativeTag) profile = below(&file, alternativeTag);
    const zRecord* rtmp = below(below(profile, "output"), "rtmp");
    moOutputAccessor settings(fSettings);
    std::string text;
    if (element_text(below(rtmp, "url"), text)) settings.SetURL(text.c_str());
    if (element_text(below(rtmp, "stream"), text)) settings.SetLocationOnServer(text.c_str());
    std::string user, password;
    if (credentials && element_text(below(rtmp, "username"), user) &&
        element_text(below(rtmp, "password"), password))
        fAuth.StoreUsernamePassword(fSettings, user.c_str(), password.c_str());
    return true;
}

bool RTMPDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (what != kOpenFMEReply) return gxRtmpDestination::handle_Default(what, message, child0, child1);
    const char* path = message ? eFilePanelRecord::GetFile(*message, 0, nullptr) : nullptr;
    if (path && ImportProfile(path, "flashmediaencoder_profile", "flashmedialiveencoder_profile", false)) {
        DataToScreen();
        SendChangeNotification();
    }
    return true;
}

void RTMPDestinationGlass::show_auth_dialog() {
    zString plugins;
    eResources* resources = eResources::Default();
    if (!resources || resources->GetPluginPath(plugins) != 0) return;
    std::unique_ptr<zRecord> gui(FlashUtils::LoadGUI(plugins.Str(), FlashAuthDialogGlass::kGuiFile));
    if (!gui || !Purse()) return;
    auto* dialog = new FlashAuthDialogGlass(*Purse(), SashObserverID());
    if (WindowModalCustom_Request(FlashAuthDialogGlass::kRequestKind, "dialog_alert", "gui_request", dialog,
                                  gui.get()) != 0)
        delete dialog;
}

void RTMPDestinationGlass::WindowModalCustom_Response(int kind, const zRecord& result) {
    if (kind != FlashAuthDialogGlass::kRequestKind) return;
    if (!result.ExistsName("username") || !result.ExistsName("password")) return;
    if (moOutputAccessor(fSettings).OutputType() != moOutputAccessor::kNetworkStream) return;
    if (fAuth.StoreUsernamePassword(fSettings, result.AsCString("username", ""),
                                    result.AsCString("password", "")) != 0)
        return;
    DataToScreen();
    SendChangeNotification();
}
