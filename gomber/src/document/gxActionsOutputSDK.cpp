// The outputs output plug-ins announce at run time, their menus, and the
// per-output start/stop items of the broadcast and recording menus.
#include "gxActions.h"

#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "bEncoderFormatOutputSDK.h"
#include "bOutputManager.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"
#include "zString.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kOutputMenuPrefix = "cmd_output_sdk_menu";
constexpr const char* kOutputItemPrefix = "cmd_output_sdk_item";
constexpr const char* kActionSeparator = " action ";
constexpr const char* kTogglePrefix = "cmd_broadcast_toggle_";
// Both plug-in command prefixes are followed by one separator character.
constexpr size_t kGuidOffset = 20;
constexpr unsigned kCommandKey = z4CC("cmd.");

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* user_language() {
    const char* language = ePatois::Default()->GetUserLanguage("en");
    return language && *language ? language : "en";
}

// The output plug-in format of an output's preset and its loaded library.
bEncoderFormatOutputSDK* plugin_format(const moOutputAccessor& output, OutputSDKLibrary** library) {
    const char* preset = output.PresetName();
    if (!preset || !*preset) return nullptr;
    auto* format =
        dynamic_cast<bEncoderFormatOutputSDK*>(gxEncoderPresets::Default()->GetEncoderPresetForName(preset));
    OutputSDKManager* manager = OutputSDKManager::Default();
    if (!format || !manager) return nullptr;
    *library = manager->GetLibraryByPluginName(format->OutputSystem());
    return *library ? format : nullptr;
}

int create_output(const char* guid, const char* displayName, const char* presetXML, const char* description,
                  void* context) {
    auto* rec = static_cast<gxActions::OutputSDKCreateRec*>(context);
    if (!rec || !rec->actions || !rec->library || !guid) return 0;
    return rec->actions->OutputSDKCreateOutput(guid, displayName, presetXML, description, *rec->library) == 0
               ? 1
               : 0;
}

// Announced outputs stay in the document: a plug-in's delete removes nothing.
int delete_output(const char*, void* context) {
    return context ? 0 : -1;
}

} // namespace

void gxActions::add_output_sdk_error(const moOutputAccessor& output, zRecord& error) {
    if (output.OutputType() != ToOutputType(gx_output_sdk)) return;
    OutputSDKLibrary* library = nullptr;
    if (!plugin_format(output, &library)) return;
    zString message;
    library->GetErrorMessage(output.OutputGUID() ? output.OutputGUID() : "", user_language(),
                             library->LastError(), message);
    if (!message.Str() || !*message.Str()) return;
    error.SetCString("output_sdk_error", ePatois::Lookup(message.Str()));
}

void gxActions::LoadOutputSDKOutputs() {
    OutputSDKManager* manager = OutputSDKManager::Default();
    if (!manager) return;
    for (const auto& entry : manager->GetLibraries()) {
        OutputSDKLibrary* library = entry.second.get();
        if (!library || !library->IsLoaded() || !library->HasDynamicOutputs()) continue;
        fOutputSDKContexts.push_back(
            std::make_unique<OutputSDKCreateRec>(OutputSDKCreateRec{this, library, {}}));
        library->RegisterDynamicOutputs(user_language(), create_output, delete_output,
                                        fOutputSDKContexts.back().get());
    }
}

int gxActions::OutputSDKCreateOutput(const char* guid, const char* displayName, const char* presetXML,
                                     const char* description, OutputSDKLibrary& library) {
    if (!fDocument || !guid || !*guid) return -1;
    zRecord list;
    fDocument->GetAdvancedOutputSettings(list);

    auto* made = new zRecord("output");
    moOutputAccessor output(made);
    output.SetOutputType(ToOutputType(gx_output_sdk));
    output.SetOutputEnabled(true);
    output.SetOutputSDKDescription(description ? description : "");
    zString group;
    library.GetOutputGroupDisplayName(user_language(), group);
    output.SetOutputDisplayGroupName(group.Str());
    output.SetOutputDisplayName(displayName ? displayName : "");
    output.SetOutputGUID(guid);

    gxEncoderPresets* presets = gxEncoderPresets::Default();
    gxEncoderFormatPreset* preset = nullptr;
    if (presets->CreateNewUserPreset(library.PluginName(), guid) == 0)
        preset = presets->GetPresetForName(guid);
    if (!preset) {
        delete made;
        return -1;
    }
    preset->SetShowGui(false);
    preset->SetSaveToDisk(false);
    preset->SetGroupName(library.PluginName());
    auto* format = dynamic_cast<bEncoderFormatOutputSDK*>(preset->GetFormat());
    auto* video = format ? dynamic_cast<bEncoderFormatVideoOutputSDK*>(format->GetVideoFormat(0)) : nullptr;
    auto* audio = format ? dynamic_cast<bEncoderFormatAudioOutputSDK*>(format->GetAudioFormat(0)) : nullptr;
    if (!format || !video || !audio) {
        delete made;
        return -1;
    }
    format->SetDynamic(true);
    format->SetPresetSettings(presetXML ? presetXML : "");
    format->SetOutputSystem(library.PluginName());
    video->SetSize(100, 100);
    audio->SetAudioEnabled(true);
    presets->SetEncoderPresetForName(guid, preset);
    output.SetPresetName(guid);
    list.AddChild(made);
    fDocument->SetAdvancedOutputSettings(list);
    return 0;
}

void gxActions::OutputSDKRebuildOutputMenus(zRecord& menu) {
    for (int i = menu.ChildCount() - 1; i >= 0; --i) {
        zRecord* item = menu.Child(static_cast<unsigned>(i));
        if (item && starts_with(item->AsCString(kCommandKey, ""), kOutputMenuPrefix))
            delete menu.RemoveChild(static_cast<unsigned>(i));
    }
    zRecord list;
    if (!GetOutputList(list)) return;
    eMenuRecord items(menu);
    bool first = true;
    for (const zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (!output.OutputEnabled() || output.OutputType() != ToOutputType(gx_output_sdk)) continue;
        if (first) items.Item_Add("---", false, "", nullptr);
        first = false;
        const std::string command =
            std::string(kOutputMenuPrefix) + "-" + (output.OutputGUID() ? output.OutputGUID() : "");
        items.Item_Add(output.OutputDisplayName() ? output.OutputDisplayName() : "", false, command.c_str(),
                       nullptr);
    }
}

bool gxActions::OutputForOutputSDKMenuCommand(zRecord& out, const char* command, zString& action) {
    if (starts_with(command, kOutputMenuPrefix)) {
        action = "";
        if (std::strlen(command) < kGuidOffset) return false;
        return OutputForGUID(out, command + kGuidOffset);
    }
    if (!starts_with(command, kOutputItemPrefix) || std::strlen(command) < kGuidOffset) return false;
    const std::string rest = command + kGuidOffset;
    const size_t at = rest.find(kActionSeparator);
    if (at == std::string::npos) return false;
    action = rest.substr(at + std::strlen(kActionSeparator)).c_str();
    return OutputForGUID(out, rest.substr(0, at).c_str());
}

int gxActions::OutputSDKRebuildMenuForOutput(zRecord& menu, const char* guid) {
    menu.RemoveAndDeleteAllChildren();
    zRecord found;
    if (!OutputForGUID(found, guid)) return -1;
    moOutputAccessor output(&found);
    OutputSDKLibrary* library = nullptr;
    bEncoderFormatOutputSDK* format = plugin_format(output, &library);
    if (!format) return -1;
    zString answer;
    const char* description = output.OutputSDKDescription();
    if (library->GetUpdatedMenu(guid, format->PresetSettings(), description ? description : "", answer) != 0)
        return -1;
    zRecord parsed;
    if (!answer.Str() || zXML::ParseBuffer(zXML::kAttributes, &parsed, answer.Str()) != 0) return 0;
    eMenuRecord items(menu);
    for (const zRecord* child : parsed.ChildList()) {
        const char* tag = child->AsCString(zXML::kTagID, "");
        if (std::strcmp(tag, "menu_sep") == 0) {
            items.Item_Add("---", false, "", nullptr);
        } else if (std::strcmp(tag, "menu_item") == 0) {
            const zRecord* title = zXML::LocateTag(*child, zXML::kTagID, "title");
            const std::string command = std::string(kOutputItemPrefix) + "-" + guid + kActionSeparator +
                                        child->AsCString("action", "");
            items.Item_Add(title ? title->AsCString("value", "") : "", child->AsBool("checked", false),
                           command.c_str(), nullptr);
        }
    }
    return 0;
}

void gxActions::HandleOutputSDKMenuCommand(const char* command, zRecord& error, moOutputAccessor* failed,
                                           int observer) {
    zRecord found;
    zString action;
    if (!OutputForOutputSDKMenuCommand(found, command, action)) return;
    moOutputAccessor output(&found);
    const char* what = action.Str() ? action.Str() : "";
    if (std::strcmp(what, "start") == 0) {
        if (IsOutputting(static_cast<const moOutputAccessor&>(output)))
            StopOutputting(output, error, failed);
        else
            StartOutputting(static_cast<const moOutputAccessor&>(output), error, failed, observer);
        return;
    }
    if (std::strcmp(what, "disabled") == 0) return;
    OutputSDKLibrary* library = nullptr;
    bEncoderFormatOutputSDK* format = plugin_format(output, &library);
    if (!format) return;
    const char* description = output.OutputSDKDescription();
    library->HandleMenuItemAction(output.OutputGUID(), what, format->PresetSettings(),
                                  description ? description : "", nullptr, nullptr);
}

void gxActions::RebuildBroadcastSubMenu(zRecord& menu, gx_output_type type, zList<unsigned>& reconnecting) {
    while (menu.ChildCount() > 1)
        delete menu.RemoveChild(static_cast<unsigned>(menu.ChildCount() - 1));
    zRecord list;
    if (!GetOutputList(list)) return;
    // Kept over the whole rebuild: one for RTMP streams, one for everything else.
    std::vector<moDestination*> rtmpDestinations, otherDestinations;
    eMenuRecord items(menu);
    bool first = true;
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    for (const zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (!output.OutputEnabled() || output.OutputType() != ToOutputType(type)) continue;
        zString format, summary;
        const char* preset = output.PresetName();
        if (!preset || presets->GetFormatNameForEncoderPreset(preset, format) != 0) continue;
        const auto& destinations = output.StreamingTransport() == 5 ? rtmpDestinations : otherDestinations;
        if (bOutputManager::CreateOneLineDestinationSummaryString(summary, format.Str(), output, nullptr,
                                                                  destinations, false) != 0)
            continue;
        const unsigned id = output.OutputUniqueID();
        const char* key = IsOutputting(output) ? "output_stop_one" : "output_start_one";
        bool waiting = false;
        for (unsigned r : reconnecting)
            if (r == id) waiting = true;
        if (waiting)
            key = "output_stop_reconnecting";
        else if (IsStarting(output))
            key = "output_connecting_to";
        if (first) items.Item_Add("---", false, "", nullptr);
        first = false;
        const std::string title =
            std::string(ePatois::Lookup(key)) + " " + (summary.Str() ? summary.Str() : "");
        const std::string command = kTogglePrefix + std::to_string(static_cast<long>(id));
        items.Item_Add(title.c_str(), false, command.c_str(), nullptr);
    }
}

bool gxActions::OutputForMenuCommand(zRecord& out, const char* command) {
    if (!starts_with(command, kTogglePrefix)) return false;
    long id = 0;
    if (std::sscanf(command + std::strlen(kTogglePrefix), "%ld", &id) != 1 || id <= 0) return false;
    return OutputForUniqueID(out, static_cast<int>(id));
}
