#include "OutputSDKDestinationGlass.h"

#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "SDKCore.h"
#include "bEncoderFormat.h"
#include "gxEncoderPresets.h"
#include "SDKParameterValidValues.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResources.h"
#include "moOutputAccessor.h"
#include "zXML.h"

#include <cstring>

int OutputSDKLoadGuiRecord(SDKBaseGlass& glass, const char* resourceName) {
    eResources* resources = glass.Purse() ? glass.Purse()->resources : nullptr;
    zString path;
    if (!resources || resources->GetResourcePath(resourceName, path) != 0) return -1;
    glass.GuiRecord().RemoveAndDeleteAllChildren();
    if (zXML::ParseFile(zXML::kAttributes, &glass.GuiRecord(), path.Str()) != 0) return -1;
    if (glass.loadGlobalParameterXml() != 0 || glass.loadSpecificParameterXml() != 0 ||
        glass.loadExternalDialogXml() != 0)
        SDKCore::LogErr("OutputSDKGlass", "LoadGuiRecord", "%s lacks a place for the generated settings\n",
                        resourceName);
    return 0;
}

// ---- the destination

void OutputSDKDestinationGlass::AppendDestinations(ePurse& purse, std::vector<gxDestination*>& out) {
    OutputSDKManager* manager = OutputSDKManager::Default();
    if (!manager) return;
    // A plug-in with dynamic outputs makes its outputs itself: it is no destination to choose.
    for (const auto& entry : manager->GetLibraries())
        if (entry.second && entry.second->IsLoaded() && !entry.second->HasDynamicOutputs())
            out.push_back(new OutputSDKDestinationGlass(purse, *entry.second));
}

OutputSDKDestinationGlass::OutputSDKDestinationGlass(ePurse& purse, OutputSDKLibrary& library)
    : fPurse(purse), fLibrary(library) {
    GetDefaultDestinationSettings(fSettings, 1);
}

OutputSDKDestinationGlass::~OutputSDKDestinationGlass() {
    // The glasses use the values.
    fCurrent = nullptr;
    fGlasses.clear();
    fValues.clear();
}

const char* OutputSDKDestinationGlass::DestinationName() {
    return fLibrary.PluginName();
}

int OutputSDKDestinationGlass::FormatType() const {
    return fLibrary.FormatType();
}

zString OutputSDKDestinationGlass::localized_name() {
    const char* name = ePatois::Lookup(fLibrary.PluginName());
    return zString(name ? name : fLibrary.PluginName());
}

int OutputSDKDestinationGlass::GetDefaultDestinationSettings(zRecord& output, int outputType) {
    moOutputAccessor accessor(output);
    accessor.SetOutputEnabled(true);
    accessor.SetOutputType(outputType);
    accessor.SetOutputBranding(fLibrary.PluginName());
    accessor.SetOutputDisplayName(fLibrary.PluginName());
    accessor.SetOutputDisplayGroupName(localized_name().Str());
    if (outputType == moOutputAccessor::kFileRecording) accessor.SetAutoIncrementFileName(true);
    if (outputType == moOutputAccessor::kNetworkStream) {
        accessor.SetStreamingTransport(7);
        accessor.SetURL("");
        accessor.SetLocationOnServer("");
    }
    return 0;
}

SDKParameterValidValues* OutputSDKDestinationGlass::ValuesFor(const char* id) {
    auto found = fValues.find(zString(id));
    return found == fValues.end() ? nullptr : found->second.get();
}

void OutputSDKDestinationGlass::LoadDataGlassBeforeEmbed(const zRecord& output) {
    const char* guid = moOutputAccessor(output).OutputGUID();
    const zString id(guid && *guid ? guid : kEmptyID);
    if (fValues.count(id)) {
        fCurrent = fGlasses[id].get();
        return;
    }
    auto values = std::make_unique<SDKParameterValidValues>(&fLibrary, id.Str());
    values->QueryDynamicParameters();
    auto glass = std::make_unique<OutputSDKDestinationOutputGlass>(*this, fPurse, *values, id.Str());
    fCurrent = glass.get();
    fValues[id] = std::move(values);
    fGlasses[id] = std::move(glass);
}

SDKBaseGlass* OutputSDKDestinationGlass::GetDataGlass() {
    return fCurrent;
}

void OutputSDKDestinationGlass::SetGlassSettings(const zRecord& output) {
    fSettings.Copy(output, true, false);
    moOutputAccessor accessor(fSettings);
    const zString guid(accessor.OutputGUID() ? accessor.OutputGUID() : "");
    const char* description = accessor.OutputSDKDescription();
    fLibrary.SetSettings(guid.Str(), description ? description : "");
    accessor.SetURL(guid.Str());
    accessor.SetLocationOnServer(guid.Str());
    accessor.SetOutputEnabled(true);
    accessor.SetOutputType(moOutputAccessor::kFileRecording);
    accessor.SetOutputBranding(fLibrary.PluginName());
    accessor.SetOutputDisplayName(fLibrary.PluginName());
    accessor.SetOutputDisplayGroupName(localized_name().Str());
    if (fCurrent) fCurrent->DataToScreen();
}

void OutputSDKDestinationGlass::GetGlassSettings(zRecord& output) {
    moOutputAccessor accessor(fSettings);
    const char* guid = accessor.OutputGUID();
    if (guid && *guid) accessor.SetOutputSDKDescription(fLibrary.GetSettings(guid).Str());
    output.Copy(fSettings, true, false);
}

bool OutputSDKDestinationGlass::GenerateDestinationSummaryString(zString&, const char*, const moOutputAccessor&,
                                                                 const zRecord*, bool) {
    return false;
}

bool OutputSDKDestinationGlass::GenerateGUIStatusLine(zString& out) {
    const char* url = moOutputAccessor(fSettings).URL();
    if (!url || !*url) return false;
    out = url;
    return true;
}

bool OutputSDKDestinationGlass::SupportsPreset(const bEncoderFormat& format) {
    return static_cast<int32_t>(format.FormatType()) == fLibrary.FormatType();
}

bool OutputSDKDestinationGlass::SupportsSettings(const moOutputAccessor& output, int) {
    // An output whose preset is of another format is not one of this plug-in's, whatever its branding.
    const char* presetName = output.PresetName();
    if (presetName && *presetName) {
        gxEncoderPresets* presets = gxEncoderPresets::Default();
        const gxEncoderFormatPreset* preset = presets ? presets->GetPresetForName(presetName) : nullptr;
        if (preset && !gxDestination::SupportsPreset(preset)) return false;
    }
    const char* branding = output.OutputBranding();
    return branding && std::strcmp(branding, fLibrary.PluginName()) == 0;
}

// ---- the output's glass

OutputSDKDestinationOutputGlass::OutputSDKDestinationOutputGlass(OutputSDKDestinationGlass& destination, ePurse& purse,
                                                                 SDKParameterValidValues& values, const char* outputID)
    : SDKBaseGlass(purse, values, outputID, "destination"), fDestination(destination) {
    fLoadResult = LoadGuiRecord();
}

int OutputSDKDestinationOutputGlass::LoadGuiRecord() {
    return OutputSDKLoadGuiRecord(*this, kResourceName);
}

bool OutputSDKDestinationOutputGlass::HandleCommand(const char* command) {
    if (SDKBaseGlass::HandleCommand(command)) {
        fDestination.SendChangeNotification();
        return true;
    }
    return command && std::strcmp(command, "source_sdk_gui_save") == 0;
}

bool OutputSDKDestinationOutputGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    return SDKBaseGlass::handle_Default(what, message, child0, child1);
}

void OutputSDKDestinationOutputGlass::ScreenToData() {
    SDKBaseGlass::ScreenToData();
    fDestination.SendChangeNotification();
}
