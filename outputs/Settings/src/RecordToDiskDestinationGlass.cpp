#include "RecordToDiskDestinationGlass.h"

#include "bEncoderFormat.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"
#include "zObserverRouterFunctor.h"
#include "zString.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr unsigned kChangeText = 0x74657874;  // 'text'
constexpr unsigned kChangeValue = 0x76616C75; // 'valu'
constexpr const char* kFileView = "output_local_file";
constexpr const char* kNumberView = "output_auto_increment";

std::string leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int RecordToDiskDestinationGlass::FormatType() const {
    return kEncoderFormatFlash;
}

RecordToDiskDestinationGlass::~RecordToDiskDestinationGlass() {
    delete fPanel;
}

void RecordToDiskDestinationGlass::initialize() {
    GetDefaultDestinationSettings(fSettings);
    LoadGuiRecord();
}

int RecordToDiskDestinationGlass::LoadGuiRecord() {
    return LoadGuiResource(GuiRecord(), "record_to_disk_flash_gui.xml");
}

void RecordToDiskDestinationGlass::GetDefaultRecordPath(zString& out) {
    const std::string name = std::string("MyStream.") + GetDefaultExtension();
    zString movies;
    eResources* resources = eResources::Default();
    if (resources && resources->GetMoviesDirectory(movies) == 0 && movies.Length() > 0)
        out = (std::string(movies.Str()) + "/" + name).c_str();
    else
        out = name.c_str();
}

void RecordToDiskDestinationGlass::GetDefaultDestinationSettings(zRecord& record) {
    moOutputAccessor output(record);
    output.SetOutputEnabled(true);
    output.SetOutputType(moOutputAccessor::kFileRecording);
    zString path;
    GetDefaultRecordPath(path);
    output.SetURL(path.Str());
    output.SetAutoIncrementFileName(true);
}

void RecordToDiskDestinationGlass::CreateEmptyDestinationRecord(zRecord& record) {
    GetDefaultDestinationSettings(record);
    moOutputAccessor output(record);
    output.SetOutputType(moOutputAccessor::kFileRecording);
    output.SetOutputBranding(DestinationBrand());
    output.SetOutputDisplayName(ePatois::Lookup(DestinationName()));
    output.SetOutputDisplayGroupName(ePatois::Lookup(DestinationName()));
}

bool RecordToDiskDestinationGlass::SupportsPreset(const gxEncoderFormatPreset* preset) {
    if (!gxDestination::SupportsPreset(preset)) return false;
    const bEncoderFormat* format = preset->GetFormat();
    const bEncoderFormatVideo* video = format ? format->GetVideoFormat(0) : nullptr;
    return video && takes_codec(video->CodecName());
}

bool RecordToDiskDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    const char* presetName = output.PresetName();
    if (presetName && *presetName) {
        const gxEncoderFormatPreset* preset = gxEncoderPresets::Default()->GetPresetForName(presetName);
        if (preset && !SupportsPreset(preset)) return false;
    }
    const char* url = output.URL();
    return url && std::strncmp(url, "rtmp:", 5) != 0;
}

void RecordToDiskDestinationGlass::SetGlassSettings(const zRecord& output) {
    fSettings.MakeEmpty();
    fSettings.Copy(output, true, false);
    DataToScreen();
}

void RecordToDiskDestinationGlass::GetGlassSettings(zRecord& output) {
    moOutputAccessor settings(fSettings);
    settings.SetOutputType(moOutputAccessor::kFileRecording);
    settings.SetOutputBranding(DestinationBrand());
    settings.SetOutputDisplayName(ePatois::Lookup(DestinationName()));
    settings.SetOutputDisplayGroupName(ePatois::Lookup(DestinationName()));
    output.MakeEmpty();
    output.Copy(fSettings, true, false);
}

bool RecordToDiskDestinationGlass::GenerateGUIStatusLine(zString& out) {
    const char* url = moOutputAccessor(fSettings).URL();
    if (!url || !*url) return false;
    out = url;
    return true;
}

void RecordToDiskDestinationGlass::InstallHandlers() {
    const struct {
        const char* view;
        unsigned kind;
    } views[] = {{kFileView, kChangeText}, {kNumberView, kChangeValue}};
    for (const auto& v : views)
        if (int id = AddViewHandler(new zObserverRouterFunctor<RecordToDiskDestinationGlass>(
                                        this, &RecordToDiskDestinationGlass::handle_Change),
                                    v.view, v.kind))
            fHandlers.push_back(id);
    GetDefaultDestinationSettings(fSettings);
}

void RecordToDiskDestinationGlass::RemoveHandlers() {
    for (int id : fHandlers)
        RemoveViewHandlerByID(id);
    fHandlers.clear();
}

bool RecordToDiskDestinationGlass::handle_Change(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    ScreenToData();
    UnlockRead();
    return true;
}

void RecordToDiskDestinationGlass::DataToScreen() {
    moOutputAccessor settings(fSettings);
    LockWrite();
    DataToScreen_Text(ViewIDByName(kFileView), settings.URL() ? settings.URL() : "");
    DataToScreen_Checkbox(ViewIDByName(kNumberView), settings.AutoIncrementFileName());
    UnlockWrite();
}

void RecordToDiskDestinationGlass::ScreenToData() {
    moOutputAccessor settings(fSettings);
    char buffer[64];
    const char* path = ScreenToData_Text(ViewIDByName(kFileView), "", &buffer);
    if (path && *path) {
        settings.SetURL(path);
    } else {
        zString fallback;
        GetDefaultRecordPath(fallback);
        settings.SetURL(fallback.Str());
    }
    settings.SetAutoIncrementFileName(
        ScreenToData_Checkbox(ViewIDByName(kNumberView), settings.AutoIncrementFileName()));
    SendChangeNotification();
}

std::string RecordToDiskDestinationGlass::WithExtension(const std::string& path, const char* extension) {
    const std::string last = leaf(path);
    if (last.find('.') == std::string::npos) return path + "." + extension;
    if (!last.empty() && last.back() == '.') return path + extension;
    return path;
}

bool RecordToDiskDestinationGlass::HandleCommand(const char* command) {
    if (HandleDestinationCommand(command)) return true;
    if (!command || std::strcmp(command, "cmd_browse") != 0) return false;
    if (!fPanel) fPanel = eFilePanel::Factory(SashObserverID(), nullptr);
    if (!fPanel) return true;
    fPanel->EmptyFilters();
    fPanel->AddFilter(GetDefaultExtension(), GetDefaultExtension());
    char buffer[64];
    const std::string shown = ScreenToData_Text(ViewIDByName(kFileView), "", &buffer);
    zRecord reply;
    eFilePanelRecord::SetWhat(reply, kSaveReply);
    const std::string name = leaf(shown);
    fPanel->SaveFile(reply, name.empty() ? nullptr : name.c_str(), nullptr, nullptr);
    return true;
}

bool RecordToDiskDestinationGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0,
                                                  zRecord* child1) {
    if (what != kSaveReply) return eDataGlass::handle_Default(what, message, child0, child1);
    const char* path = message ? eFilePanelRecord::GetFile(*message, 0, nullptr) : nullptr;
    if (!path || !*path) return true;
    moOutputAccessor(fSettings).SetURL(WithExtension(path, GetDefaultExtension()).c_str());
    DataToScreen();
    SendChangeNotification();
    return true;
}

RecordToDiskMP4DestinationGlass::RecordToDiskMP4DestinationGlass(ePurse& purse)
    : RecordToDiskDestinationGlass(purse) {
    initialize();
}

bool RecordToDiskMP4DestinationGlass::takes_codec(const char* codec) const {
    return codec && (strcasecmp(codec, "x264") == 0 || strcasecmp(codec, "H.264") == 0);
}

RecordToDiskMOVDestinationGlass::RecordToDiskMOVDestinationGlass(ePurse& purse)
    : RecordToDiskDestinationGlass(purse) {
    initialize();
}

bool RecordToDiskMOVDestinationGlass::takes_codec(const char* codec) const {
    return codec && std::strcmp(codec, "ProRes") == 0;
}
