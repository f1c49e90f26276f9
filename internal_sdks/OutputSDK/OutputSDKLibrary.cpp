#include "OutputSDKLibrary.h"

#include "SDKCore.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zIDGenerator.h"
#include "zLibrary.h"
#include "zRecord.h"
#include "zXML.h"

#include <type_traits>
#include <vector>

namespace {

const char* const kLabel = "OutputSDKLibrary";
const char* const kWrapperLabel = "roOutputSDKLibrary";
const char* const kInitFunctions = "InitFunctions";

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

zString record_text(const zRecord& record) {
    zBuffer buffer;
    zString text;
    if (zXML::RecordToBuffer(buffer, record, zXML::kAttributes, true) == 0 && buffer.GetData())
        text = reinterpret_cast<const char*>(buffer.GetData());
    return text;
}

} // namespace

OutputSDKLibrary::OutputSDKLibrary(const char* folder)
    : fFolder(text_or_empty(folder)), fLibrary(zLibrary::Factory()),
      fFormatType(1000 + static_cast<int32_t>(zIDGenerator::Generate('o'))) {}

// The library is closed without HVPO_UninitializeLibrary: plug-ins are only
// ever closed when the program ends.
OutputSDKLibrary::~OutputSDKLibrary() = default;

int OutputSDKLibrary::InitFunctions(const char*) {
    zString descriptionPath(fFolder);
    descriptionPath += "/output_description.xml";
    SDKCore::LogMsg(kLabel, kInitFunctions, "Loading description file=%s\n", descriptionPath.Str());
    if (const int read = SDKCore::ReadDescriptionFile(kLabel, descriptionPath.Str(), fTemplate)) return read;
    fPluginName = fTemplate.GetPluginName();
    zString libraryPath(fFolder);
    libraryPath += "/";
    libraryPath += fTemplate.GetLibraryName();
    SDKCore::LogMsg(kLabel, kInitFunctions, "roOutputSDKLibrary::InitFunctions> lib path=%s\n",
                    libraryPath.Str());
    // A bundle's code loads at the first look-up: the loader's reason is told either way.
    const auto load_failed = [&] {
        SDKCore::LogLoadFailure(kLabel, libraryPath.Str(), fLibrary->LoadProblem());
    };
    const int opened = fLibrary->Open(libraryPath.Str());
    if (opened != 0) {
        load_failed();
        return opened;
    }

    enum Binding { kRequired, kOptional, kOptionalReported };
    auto bind = [this](const char* name, auto& slot, Binding binding) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(fLibrary->Find(name));
        if (slot) return true;
        if (binding == kOptional) {
            SDKCore::LogMsg(kLabel, kInitFunctions, "Missing %s\n", name);
            return true;
        }
        SDKCore::LogErr(kLabel, kInitFunctions, "Missing %s\n", name);
        return binding == kOptionalReported;
    };
    // Code that does not load has none of them: that is the one failure to tell.
    if (!fLibrary->Find("HVPO_InitializeLibrary") && *fLibrary->LoadProblem()) {
        load_failed();
        return -1;
    }
    if (!bind("HVPO_InitializeLibrary", fInitializeLibrary, kRequired) ||
        !bind("HVPO_UninitializeLibrary", fUninitializeLibrary, kRequired) ||
        !bind("HVPO_ConnectOutput", fConnectOutput, kRequired) ||
        !bind("HVPO_DisconnectOutput", fDisconnectOutput, kRequired) ||
        !bind("HVPO_GetOutputGroupDisplayName", fGetOutputGroupDisplayName, kRequired) ||
        !bind("HVPO_RequestVideoFormatsForPreset", fRequestVideoFormatsForPreset, kRequired) ||
        !bind("HVPO_RequestAudioFormatsForPreset", fRequestAudioFormatsForPreset, kRequired))
        return -1;
    bind("HVPO_GetValidParameterValues", fGetValidParameterValues, kOptional);
    bind("HVPO_QueryParameterOptions", fQueryParameterOptions, kOptional);
    bind("HVPO_GetErrorMessage", fGetErrorMessage, kOptionalReported);
    bind("HVPO_ShowCustomDialog", fShowCustomDialog, kOptional);
    fRegisterDynamicOutputs =
        reinterpret_cast<HVO_RegisterDynamicOutputsFn>(fLibrary->Find("HVO_RegisterDynamicOutputs"));
    if (fRegisterDynamicOutputs) {
        fHasDynamicOutputs = true;
        if (!bind("HVO_GetUpdatedMenu", fGetUpdatedMenu, kRequired) ||
            !bind("HVO_HandleMenuItemAction", fHandleMenuItemAction, kRequired)) {
            fHasDynamicOutputs = false;
            return -1;
        }
    }
    SDKCore::LogMsg(kLabel, kInitFunctions, "Sucessfully Loaded: %s\n", libraryPath.Str());
    fLoaded = true;
    return 0;
}

template <class Call> bool OutputSDKLibrary::returned_text(Call&& call, zString& out) {
    int32_t size = 0;
    if (!call(nullptr, &size)) return false;
    if (size <= 0 || size > kMaxReturnedText) return false;
    // Twice the asked size, and the text ends inside the buffer whatever was written.
    std::vector<char> buffer(static_cast<size_t>(size) * 2, 0);
    int32_t filled = size;
    if (!call(buffer.data(), &filled)) return false;
    buffer.back() = 0;
    out = buffer.data();
    return true;
}

int OutputSDKLibrary::InitializeLibrary() {
    return fInitializeLibrary && fInitializeLibrary() == 1 ? 0 : -1;
}

int OutputSDKLibrary::UnitializeLibrary() {
    if (fUninitializeLibrary) fUninitializeLibrary();
    return 0;
}

int OutputSDKLibrary::SetSettings(const char* id, const zRecord& settings) {
    SetSettings(id, record_text(settings).Str());
    return 0;
}

void OutputSDKLibrary::SetSettings(const char* id, const char* text) {
    fSettings[zString(text_or_empty(id))] = zString(text_or_empty(text));
}

zString OutputSDKLibrary::GetSettings(const char* id) const {
    auto it = fSettings.find(zString(text_or_empty(id)));
    return it == fSettings.end() ? zString() : it->second;
}

int OutputSDKLibrary::GetSettings(const char* id, zRecord& settings) {
    const zString text = GetSettings(id);
    settings.MakeEmpty();
    if (text.Length() == 0) return 0;
    if (zXML::ParseBuffer(255, &settings, text.Str()) != 0) {
        SDKCore::LogErr(kLabel, "GetSourceSettings", "String=%s\n", text.Str());
        SDKCore::PrintRecord(settings);
    }
    return 0;
}

int OutputSDKLibrary::GetParameterOptionsXml(const char*, const char*, zRecord&) {
    return fQueryParameterOptions ? 0 : -1;
}

int OutputSDKLibrary::GetValidParameterValues(const char* id, zRecord& validValues) {
    if (!fGetValidParameterValues) return -1;
    const char* output = text_or_empty(id);
    zString text;
    if (!returned_text(
            [&](char* buffer, int32_t* size) {
                fGetValidParameterValues(output, "", buffer, size);
                return true;
            },
            text))
        return zXML::ParseBuffer(255, &validValues, "");
    return zXML::ParseBuffer(255, &validValues, text.Str());
}

int OutputSDKLibrary::GetErrorMessage(const char* id, const char* language, int code, zString& text) {
    if (!fGetErrorMessage) return 0;
    const char* output = text_or_empty(id);
    const char* lang = text_or_empty(language);
    zString message;
    if (returned_text(
            [&](char* buffer, int32_t* size) {
                fGetErrorMessage(output, lang, code, buffer, size);
                return true;
            },
            message))
        text = message;
    return 0;
}

int OutputSDKLibrary::ConnectOutput(const char* id, const char* presetSettings,
                                    const char* destinationSettings, OutputSDKOutputNotification notify) {
    if (!fConnectOutput) return -1;
    const char* output = text_or_empty(id);
    SDKCore::LogMsg(kWrapperLabel, "ConnectOutput", "Calling: output=%s\n", output);
    const int result =
        fConnectOutput(output, text_or_empty(presetSettings), text_or_empty(destinationSettings), notify);
    if (result == 1) return 0;
    fLastError = result;
    SDKCore::LogErr(kWrapperLabel, "ConnectOutput", "Call to Lib Failed.  output=%s\n", output);
    return -1;
}

void OutputSDKLibrary::DisconnectOutput(const char* id) {
    if (fDisconnectOutput) fDisconnectOutput(text_or_empty(id));
}

void OutputSDKLibrary::GetOutputGroupDisplayName(const char* language, zString& out) {
    out = zString();
    if (!fGetOutputGroupDisplayName) return;
    const char* lang = text_or_empty(language);
    returned_text(
        [&](char* buffer, int32_t* size) {
            fGetOutputGroupDisplayName(lang, buffer, size);
            return true;
        },
        out);
}

int OutputSDKLibrary::RequestVideoFormatsForPreset(const char* id, const char* presetSettings,
                                                   HVPO_VideoFormatCallback callback, void* context) {
    if (!fRequestVideoFormatsForPreset) return -1;
    const int result =
        fRequestVideoFormatsForPreset(text_or_empty(id), text_or_empty(presetSettings), callback, context);
    if (result == 1) return 0;
    fLastError = result;
    SDKCore::LogErr(kWrapperLabel, "RequestVideoFormatsForPreset", "Call to Lib Failed.  error=%d\n", result);
    return -1;
}

int OutputSDKLibrary::RequestAudioFormatsForPreset(const char* id, const char* presetSettings,
                                                   HVPO_AudioFormatCallback callback, void* context) {
    if (!fRequestAudioFormatsForPreset) return -1;
    const int result =
        fRequestAudioFormatsForPreset(text_or_empty(id), text_or_empty(presetSettings), callback, context);
    if (result == 1) return 0;
    fLastError = result;
    SDKCore::LogErr(kWrapperLabel, "RequestAudioFormatsForPreset", "Call to Lib Failed.  error=%d\n", result);
    return -1;
}

void OutputSDKLibrary::RegisterDynamicOutputs(const char* language, HVO_CreateOutputCallback create,
                                              HVO_DeleteOutputCallback remove, void* context) {
    if (fHasDynamicOutputs && fRegisterDynamicOutputs)
        fRegisterDynamicOutputs(text_or_empty(language), create, remove, context);
}

int OutputSDKLibrary::GetUpdatedMenu(const char* id, const char* presetSettings,
                                     const char* destinationSettings, zString& out) {
    out = zString();
    if (!fGetUpdatedMenu) return -1;
    const char* output = text_or_empty(id);
    const char* preset = text_or_empty(presetSettings);
    const char* destination = text_or_empty(destinationSettings);
    int result = 1;
    returned_text(
        [&](char* buffer, int32_t* size) {
            result = fGetUpdatedMenu(output, preset, destination, buffer, size);
            return result == 1;
        },
        out);
    if (result == 1) return 0;
    out = zString();
    fLastError = result;
    SDKCore::LogErr(kWrapperLabel, "GetUpdatedMenu", "Call to Lib Failed.  error=%d\n", result);
    return -1;
}

void OutputSDKLibrary::HandleMenuItemAction(const char* id, const char* action, const char* presetSettings,
                                            const char* destinationSettings, HVO_MenuActionCallback callback,
                                            void* context) {
    if (fHandleMenuItemAction)
        fHandleMenuItemAction(text_or_empty(id), text_or_empty(action), text_or_empty(presetSettings),
                              text_or_empty(destinationSettings), callback, context);
}
