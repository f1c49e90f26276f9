#include "SourceSDKLibrary.h"

#include "bVersionUtils.h"
#include "ePatois.h"
#include "zBuffer.h"
#include "zDirectory.h"
#include "zFileStream.h"
#include "zKeyValueRecord.h"
#include "zLibrary.h"
#include "zObserverHandler.h"
#include "zXML.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace {

const char* const kLabel = "SourceSDKLibrary";
const char* const kInitFunctions = "InitFunctions";

// The plug-in's 1 is success (0); any other value is its own error code, except 0, which would
// read as success here and becomes -1.
int status(int result) {
    return result == 1 ? 0 : result == 0 ? -1 : result;
}

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

const char* localize(const char* key) {
    return ePatois::Lookup(key);
}

void get_preference_callback(void* userData, const char* key, char* buffer, int* length) {
    if (!userData || !key) return;
    static_cast<SourceSDKLibrary*>(userData)->GetPreference(key, buffer, length);
}

void set_preference_callback(void* userData, const char* key, const char* value) {
    if (!userData || !key || !value) return;
    static_cast<SourceSDKLibrary*>(userData)->SetPreference(key, value);
}

// The record as the XML text that the plug-in receives.
zString settings_text(const zRecord& record) {
    zBuffer buffer;
    zString text;
    if (zXML::RecordToBuffer(buffer, record, zXML::kAttributes, true) == 0 && buffer.GetData())
        text = reinterpret_cast<const char*>(buffer.GetData());
    return text;
}

} // namespace

SourceSDKLibrary::SourceSDKLibrary(const char* folder, int observerID)
    : fFolder(text_or_empty(folder)), fObserverID(observerID), fLibrary(zLibrary::Factory()) {}

SourceSDKLibrary::~SourceSDKLibrary() {
    if (fLoaded && fUninitializeLibrary) fUninitializeLibrary();
    fLibrary.reset();
    fPreferences.reset();
    clear_entry_points();
    fConnections.clear();
}

void SourceSDKLibrary::clear_entry_points() {
    fIntitializeLibrary = nullptr;
    fUninitializeLibrary = nullptr;
    fConnectDevice = nullptr;
    fDisconnectDevice = nullptr;
    fGetDeviceState = nullptr;
    fRegisterDeviceStateChangedCallback = nullptr;
    fGetDeviceCount = nullptr;
    fGetDeviceId = nullptr;
    fGetSourceCount = nullptr;
    fGetSourceId = nullptr;
    fGetDeviceGroupDisplayName = nullptr;
    fGetSourceDisplayName = nullptr;
    fGetSourceState = nullptr;
    fSourceSupportsProperty = nullptr;
    fCreateSource = nullptr;
    fCreateNamedSource = nullptr;
    fDeleteString = nullptr;
    fRemoveSource = nullptr;
    fRegisterSourceChangedCallback = nullptr;
    fGetSourceSettings = nullptr;
    fGetValidParameterValues = nullptr;
    fQueryParameterOptions = nullptr;
    fSetSourceSettings = nullptr;
    fSetSourceSetting = nullptr;
    fShowCustomConfigDialog = nullptr;
    fRegisterVideoDataArrivedCallback = nullptr;
    fRegisterAudioDataArrivedCallback = nullptr;
    fGetTimescaleTicksPerSec = nullptr;
    fGetErrorMessage = nullptr;
    fRegisterLogCallback = nullptr;
    fRegisterLocalizeStringCallback = nullptr;
    fRegisterPreferenceCallback = nullptr;
    fPreferenceChanged = nullptr;
    fShotEventReceived = nullptr;
    fGetBuildOutDuration = nullptr;
    fGetSourceSupportsSavingToDocument = nullptr;
}

int SourceSDKLibrary::InitFunctions(const char* hostVersion) {
    // 1. A 64-bit host takes the plug-in's "x64" sub-folder when there is one.
    zString platformFolder(fFolder);
    platformFolder += sizeof(void*) == 8 ? "/x64" : "/x86";
    if (zDirectory::Exists(platformFolder.Str())) fFolder = platformFolder;

    // 2-4. The description.
    zString descriptionPath(fFolder);
    descriptionPath += "/device_description.xml";
    if (const int read = SDKCore::ReadDescriptionFile(kLabel, descriptionPath.Str(), fTemplate)) return read;

    // 5. The library.
    fPluginName = fTemplate.GetPluginName();
    fPreferenceGroupName = fPluginName;
    fPreferenceGroupName.ReplaceChar(' ', '_');
    zString libraryPath(fFolder);
    libraryPath += "/";
    libraryPath += fTemplate.GetLibraryName();
    // A bundle's code loads at the first look-up: the loader's reason is told either way.
    const auto load_failed = [&] {
        SDKCore::LogLoadFailure(kLabel, libraryPath.Str(), fLibrary->LoadProblem());
    };
    const int opened = fLibrary->Open(libraryPath.Str());
    if (opened != 0) {
        load_failed();
        return opened;
    }

    // 6. The host versions the plug-in accepts.
    const char* host = text_or_empty(hostVersion);
    const char* maximum = fTemplate.GetMaximumHalvaneVersion();
    if (*maximum && *host && bVersionUtils::Compare(host, maximum) > 0) {
        SDKCore::LogErr(kLabel, kInitFunctions, "Halvane version %s greater than plugin max version %s\n",
                        host, maximum);
        return -1;
    }
    const char* minimum = fTemplate.GetMinimumHalvaneVersion();
    if (*minimum && *host && bVersionUtils::Compare(host, minimum) < 0) {
        SDKCore::LogErr(kLabel, kInitFunctions, "Halvane version %s less than plugin min version %s\n", host,
                        minimum);
        return -1;
    }

    // 7. The entry points, in the order of the contract.
    enum Binding { kRequired, kReported, kOptional };
    auto bind = [this](const char* name, auto& slot, Binding binding) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(fLibrary->Find(name));
        if (slot) return true;
        if (binding == kOptional) {
            SDKCore::LogMsg(kLabel, kInitFunctions, "Missing %s - Optional\n", name);
            return true;
        }
        SDKCore::LogErr(kLabel, kInitFunctions, "Missing %s\n", name);
        return binding == kReported;
    };
    // Code that does not load has none of them: that is the one failure to tell.
    if (!fLibrary->Find("HVP_IntitializeLibrary") && *fLibrary->LoadProblem()) {
        load_failed();
        return -1;
    }
    if (!bind("HVP_IntitializeLibrary", fIntitializeLibrary, kRequired) ||
        !bind("HVP_UninitializeLibrary", fUninitializeLibrary, kRequired) ||
        !bind("HVP_ConnectDevice", fConnectDevice, kRequired) ||
        !bind("HVP_DisconnectDevice", fDisconnectDevice, kRequired) ||
        !bind("HVP_GetDeviceState", fGetDeviceState, kReported) ||
        !bind("HVP_RegisterDeviceStateChangedCallback", fRegisterDeviceStateChangedCallback, kRequired) ||
        !bind("HVP_GetDeviceCount", fGetDeviceCount, kRequired) ||
        !bind("HVP_GetDeviceId", fGetDeviceId, kRequired) ||
        !bind("HVP_GetSourceCount", fGetSourceCount, kRequired) ||
        !bind("HVP_GetSourceId", fGetSourceId, kRequired) ||
        !bind("HVP_GetDeviceGroupDisplayName", fGetDeviceGroupDisplayName, kRequired) ||
        !bind("HVP_GetSourceDisplayName", fGetSourceDisplayName, kRequired) ||
        !bind("HVP_GetSourceState", fGetSourceState, kReported))
        return -1;
    bind("HVP_SourceSupportsProperty", fSourceSupportsProperty, kOptional);
    bind("HVP_CreateSource", fCreateSource, kOptional);
    bind("HVP_CreateNamedSource", fCreateNamedSource, kOptional);
    bind("HVP_DeleteString", fDeleteString, kOptional);
    bind("HVP_RemoveSource", fRemoveSource, kOptional);
    if (fCreateSource) {
        if (!fDeleteString) {
            SDKCore::LogErr(kLabel, kInitFunctions, "Missing %s\n", "HVP_DeleteString");
            return -1;
        }
        const char* lacking = !fCreateNamedSource ? "HVP_CreateNamedSource"
                              : !fRemoveSource    ? "HVP_RemoveSource"
                                                  : nullptr;
        if (lacking) {
            SDKCore::LogErr(kLabel, kInitFunctions, "Using HVP_CreateSource without %s\n", lacking);
            return -1;
        }
    }
    if (!bind("HVP_RegisterSourceChangedCallback", fRegisterSourceChangedCallback, kRequired) ||
        !bind("HVP_GetSourceSettings", fGetSourceSettings, kRequired) ||
        !bind("HVP_GetValidParameterValues", fGetValidParameterValues, kRequired) ||
        !bind("HVP_QueryParameterOptions", fQueryParameterOptions, kOptional) ||
        !bind("HVP_SetSourceSettings", fSetSourceSettings, kRequired) ||
        !bind("HVP_SetSourceSetting", fSetSourceSetting, kOptional) ||
        !bind("HVP_ShowCustomConfigDialog", fShowCustomConfigDialog, kRequired) ||
        !bind("HVP_RegisterVideoDataArrivedCallback", fRegisterVideoDataArrivedCallback, kRequired) ||
        !bind("HVP_RegisterAudioDataArrivedCallback", fRegisterAudioDataArrivedCallback, kRequired))
        return -1;
    bind("HVP_GetTimescaleTicksPerSec", fGetTimescaleTicksPerSec, kOptional);
    bind("HVP_GetErrorMessage", fGetErrorMessage, kReported);
    bind("HVP_RegisterLogCallback", fRegisterLogCallback, kReported);
    // Plug-ins built for SDK 1.1 do not have these two in the form the host calls.
    if (fTemplate.GetSdkVersion() < 1.2f) {
        if (fGetErrorMessage) {
            SDKCore::LogErr(kLabel, kInitFunctions, "V 1.1 Functions - Skipping %s\n", "HVP_GetErrorMessage");
            fGetErrorMessage = nullptr;
        }
        if (fRegisterLogCallback) {
            SDKCore::LogErr(kLabel, kInitFunctions, "V 1.1 Functions - Skipping %s\n",
                            "HVP_RegisterLogCallback");
            fRegisterLogCallback = nullptr;
        }
    }
    if (bind("HVP_RegisterLocalizeStringCallback", fRegisterLocalizeStringCallback, kOptional) &&
        fRegisterLocalizeStringCallback)
        fRegisterLocalizeStringCallback(localize);
    bind("HVP_RegisterPreferenceCallback", fRegisterPreferenceCallback, kOptional);
    if (fRegisterPreferenceCallback) bind("HVP_PreferenceChanged", fPreferenceChanged, kOptional);
    bind("HVP_ShotEventReceived", fShotEventReceived, kOptional);
    bind("HVP_GetBuildOutDuration", fGetBuildOutDuration, kOptional);
    bind("HVP_GetSourceSupportsSavingToDocument", fGetSourceSupportsSavingToDocument, kOptional);

    // 8.
    SDKCore::LogMsg(kLabel, kInitFunctions, "Sucessfully Loaded: %s\n", libraryPath.Str());
    fLoaded = true;
    return 0;
}

template <class Call> bool SourceSDKLibrary::returned_text(Call&& call, zString& out) {
    int length = 0;
    call(nullptr, &length);
    if (length <= 0 || length > kMaxReturnedText) return false;
    // Twice the asked size, and the text always ends inside the buffer whatever was written.
    std::vector<char> buffer(static_cast<size_t>(length) * 2, 0);
    int filled = length;
    call(buffer.data(), &filled);
    buffer[static_cast<size_t>(length)] = 0;
    buffer.back() = 0;
    out = buffer.data();
    return true;
}

int SourceSDKLibrary::InitializeLibrary() {
    return fIntitializeLibrary ? status(fIntitializeLibrary()) : -1;
}

int SourceSDKLibrary::UnitializeLibrary() {
    if (fUninitializeLibrary) fUninitializeLibrary();
    return 0;
}

void SourceSDKLibrary::RegisterLogCallback(const char* id, void* callback, void* userData) {
    if (!fRegisterLogCallback) return;
    fRegisterLogCallback(GetDeviceIdFromUid(id).Str(), reinterpret_cast<HVP_LogCallback>(callback), userData);
}

int SourceSDKLibrary::SetSettings(const char* uid, const zRecord& settings) {
    if (!fSetSourceSettings) return -1;
    const zString text = settings_text(settings);
    return status(fSetSourceSettings(GetDeviceIdFromUid(uid).Str(), GetSourceIdFromUid(uid).Str(), text.Str(),
                                     static_cast<int>(text.Length())));
}

int SourceSDKLibrary::SetSetting(const char* uid, const zRecord& settings) {
    if (!fSetSourceSetting) return -1;
    const zString text = settings_text(settings);
    return status(fSetSourceSetting(GetDeviceIdFromUid(uid).Str(), GetSourceIdFromUid(uid).Str(), text.Str(),
                                    static_cast<int>(text.Length())));
}

int SourceSDKLibrary::GetSettings(const char* uid, zRecord& settings) {
    if (!fGetSourceSettings) return 0;
    const zString device = GetDeviceIdFromUid(uid), source = GetSourceIdFromUid(uid);
    zString text;
    if (!returned_text([&](char* buffer,
                           int* length) { fGetSourceSettings(device.Str(), source.Str(), buffer, length); },
                       text))
        return 0;
    if (zXML::ParseBuffer(255, &settings, text.Str()) != 0) {
        SDKCore::LogErr(kLabel, "GetSourceSettings", "String=%s\n", text.Str());
        SDKCore::PrintRecord(settings);
    }
    return 0;
}

int SourceSDKLibrary::GetParameterOptionsXml(const char* uid, const char* parameterName, zRecord& options) {
    if (!fQueryParameterOptions) return -1;
    const zString device = GetDeviceIdFromUid(uid), source = GetSourceIdFromUid(uid);
    const char* name = text_or_empty(parameterName);
    zString text;
    if (!returned_text(
            [&](char* buffer, int* length) {
                fQueryParameterOptions(device.Str(), source.Str(), name, buffer, length);
            },
            text))
        return -1;
    if (zXML::ParseBuffer(255, &options, text.Str()) != 0) {
        SDKCore::LogErr("roSourceSDKLibrary", "GetSourceSettings", "String=%s\n", text.Str());
        SDKCore::PrintRecord(options);
    }
    return 0;
}

int SourceSDKLibrary::GetValidParameterValues(const char* uid, zRecord& validValues) {
    if (!fGetValidParameterValues) return -1;
    const zString device = GetDeviceIdFromUid(uid), source = GetSourceIdFromUid(uid);
    zString text;
    if (!returned_text(
            [&](char* buffer, int* length) {
                fGetValidParameterValues(device.Str(), source.Str(), buffer, length);
            },
            text))
        return 0;
    return zXML::ParseBuffer(255, &validValues, text.Str());
}

int SourceSDKLibrary::ShowCustomConfigDialog(const char* uid, int dialogIndex, void*, void*,
                                             SDKParameterValues* values) {
    if (!fShowCustomConfigDialog) return -1;
    return status(fShowCustomConfigDialog(GetDeviceIdFromUid(uid).Str(), GetSourceIdFromUid(uid).Str(),
                                          dialogIndex, values));
}

int SourceSDKLibrary::GetErrorMessage(const char* uid, const char* language, int code, zString& text) {
    if (!fGetErrorMessage) return 0;
    const zString device = GetDeviceIdFromUid(uid);
    const char* lang = text_or_empty(language);
    zString message;
    if (returned_text(
            [&](char* buffer, int* length) { fGetErrorMessage(device.Str(), lang, code, buffer, length); },
            message))
        text = message;
    return 0;
}

bool SourceSDKLibrary::SourceSupportsProperty(const char* uid, const char* property) {
    if (!fSourceSupportsProperty) return false;
    return fSourceSupportsProperty(GetDeviceIdFromUid(uid).Str(), GetSourceIdFromUid(uid).Str(),
                                   text_or_empty(property)) == 1;
}

bool SourceSDKLibrary::SourceSupportsSavingToDocument(const char* uid) {
    if (!fGetSourceSupportsSavingToDocument) return true;
    return fGetSourceSupportsSavingToDocument(GetDeviceIdFromUid(uid).Str(), GetSourceIdFromUid(uid).Str()) ==
           1;
}

int SourceSDKLibrary::ConnectDevice(const char* deviceId) {
    if (!fConnectDevice) return -1;
    auto& counter = fConnections[zString(text_or_empty(deviceId))];
    if (!counter) counter = std::make_unique<std::atomic<int32_t>>(0);
    if (counter->load() == 0 && fConnectDevice(text_or_empty(deviceId)) != 1) {
        SDKCore::LogErr("roSourceSDKLibrary", "ConnectDevice", "Call to Lib Failed.  deviceId=%s\n",
                        text_or_empty(deviceId));
        return -1;
    }
    counter->fetch_add(1);
    return 0;
}

void SourceSDKLibrary::DisconnectDevice(const char* deviceId, bool force) {
    auto it = fConnections.find(zString(text_or_empty(deviceId)));
    if (it == fConnections.end() || !it->second) return;
    if ((it->second->load() == 1 || force) && fDisconnectDevice) fDisconnectDevice(text_or_empty(deviceId));
    it->second->fetch_sub(1);
}

int SourceSDKLibrary::ConnectionCount(const char* deviceId) const {
    auto it = fConnections.find(zString(text_or_empty(deviceId)));
    return it == fConnections.end() || !it->second ? -1 : it->second->load();
}

void SourceSDKLibrary::RegisterDeviceStateChangedCallback(const char* deviceId,
                                                          HVP_DeviceStateChangedCallback callback,
                                                          void* userData) {
    if (fRegisterDeviceStateChangedCallback)
        fRegisterDeviceStateChangedCallback(text_or_empty(deviceId), callback, userData);
}

int SourceSDKLibrary::GetDeviceCount() {
    return fGetDeviceCount ? fGetDeviceCount() : 0;
}

int SourceSDKLibrary::GetDeviceId(int index, zString& out) {
    if (!fGetDeviceId) return -1;
    return returned_text([&](char* buffer, int* length) { fGetDeviceId(index, buffer, length); }, out) ? 0
                                                                                                       : -1;
}

int SourceSDKLibrary::GetSourceCount(const char* deviceId) {
    return fGetSourceCount ? fGetSourceCount(text_or_empty(deviceId)) : 0;
}

int SourceSDKLibrary::GetSourceId(const char* deviceId, int index, zString& out) {
    if (!fGetSourceId) return -1;
    const char* device = text_or_empty(deviceId);
    return returned_text([&](char* buffer, int* length) { fGetSourceId(device, index, buffer, length); }, out)
               ? 0
               : -1;
}

int SourceSDKLibrary::GetSourceDisplayName(const char* deviceId, const char* sourceId, const char* language,
                                           zString& out) {
    const char* device = text_or_empty(deviceId);
    const char* source = text_or_empty(sourceId);
    const char* lang = text_or_empty(language);
    if (!fGetSourceDisplayName ||
        !returned_text(
            [&](char* buffer, int* length) { fGetSourceDisplayName(device, source, lang, buffer, length); },
            out))
        out = source;
    return 0;
}

int SourceSDKLibrary::GetDeviceGroupDisplayName(const char* language, zString& out) {
    const char* lang = text_or_empty(language);
    if (!fGetDeviceGroupDisplayName ||
        !returned_text([&](char* buffer, int* length) { fGetDeviceGroupDisplayName(lang, buffer, length); },
                       out))
        out = fPluginName;
    return 0;
}

int SourceSDKLibrary::CreateSource(const char* deviceId, zString& sourceId) {
    if (!fCreateSource) return 0;
    char* created = nullptr;
    const int result = fCreateSource(text_or_empty(deviceId), &created);
    sourceId = text_or_empty(created);
    if (fDeleteString) fDeleteString(created);
    return status(result);
}

int SourceSDKLibrary::CreateNamedSource(const char* deviceId, const char* sourceId) {
    if (!fCreateNamedSource) return 0;
    return status(fCreateNamedSource(text_or_empty(deviceId), text_or_empty(sourceId)));
}

int SourceSDKLibrary::RemoveSource(const char* deviceId, const char* sourceId) {
    if (!fRemoveSource) return -1;
    return fRemoveSource(text_or_empty(deviceId), text_or_empty(sourceId));
}

void SourceSDKLibrary::RegisterSourceChangedCallback(const char* deviceId, const char* sourceId,
                                                     HVP_SourceChangedCallback callback, void* userData) {
    if (fRegisterSourceChangedCallback)
        fRegisterSourceChangedCallback(text_or_empty(deviceId), text_or_empty(sourceId), callback, userData);
}

void SourceSDKLibrary::RegisterVideoDataArrivedCallback(const char* deviceId, const char* sourceId,
                                                        HVP_VideoDataArrivedCallback callback,
                                                        void* userData) {
    if (fRegisterVideoDataArrivedCallback)
        fRegisterVideoDataArrivedCallback(text_or_empty(deviceId), text_or_empty(sourceId), callback,
                                          userData);
}

void SourceSDKLibrary::RegisterAudioDataArrivedCallback(const char* deviceId, const char* sourceId,
                                                        HVP_AudioDataArrivedCallback callback,
                                                        void* userData) {
    if (fRegisterAudioDataArrivedCallback)
        fRegisterAudioDataArrivedCallback(text_or_empty(deviceId), text_or_empty(sourceId), callback,
                                          userData);
}

const char* SourceSDKLibrary::GetUid(const char* deviceId, const char* sourceId, zString& out) {
    out = text_or_empty(deviceId);
    out += "~";
    out += text_or_empty(sourceId);
    return out.Str();
}

zString SourceSDKLibrary::GetDeviceIdFromUid(const char* uid) {
    const char* text = text_or_empty(uid);
    const char* tilde = std::strchr(text, '~');
    return tilde ? zString(text, static_cast<unsigned>(tilde - text)) : zString(text);
}

zString SourceSDKLibrary::GetSourceIdFromUid(const char* uid) {
    const char* tilde = std::strchr(text_or_empty(uid), '~');
    return zString(tilde ? tilde + 1 : "");
}

void SourceSDKLibrary::LoadPreferences(const zRecord& group) {
    if (!fRegisterPreferenceCallback) return;
    if (!group.IsEmpty()) preferences(true)->Read(group, 0);
    fRegisterPreferenceCallback(get_preference_callback, set_preference_callback, this);
}

zKeyValueRecord* SourceSDKLibrary::preferences(bool make) {
    std::lock_guard<std::mutex> hold(fPreferencesLock);
    if (!fPreferences && make) fPreferences = std::make_unique<zKeyValueRecord>();
    return fPreferences.get();
}

void SourceSDKLibrary::GetPreference(const char* key, char* buffer, int* length) {
    if (!length) return;
    // A plug-in that hands over a buffer with its size is never written past it.
    const int capacity = buffer ? *length : 0;
    *length = 0;
    zKeyValueRecord* store = preferences(false);
    if (!store) return;
    zString value;
    store->AsCString(key, value, "");
    const int needed = static_cast<int>(value.Length()) + 1;
    if (!buffer) {
        *length = needed;
        return;
    }
    int copied = needed;
    if (capacity > 0 && capacity < needed) copied = capacity;
    std::memcpy(buffer, value.Str(), static_cast<size_t>(copied - 1));
    buffer[copied - 1] = 0;
    *length = needed;
}

void SourceSDKLibrary::SetPreference(const char* key, const char* value) {
    zKeyValueRecord* store = preferences(true);
    store->SetCString(key, value);
    auto* group = new zRecord;
    store->Write(*group, true);
    auto* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("SDKP")));
    message->SetCString("PluginName", fPreferenceGroupName.Str());
    message->AddChild(group);
    zObserverHandler::PostNotification(fObserverID, message, 0);
}

void SourceSDKLibrary::PreferenceChanged(const char* key, const char* value) {
    if (fPreferenceChanged) fPreferenceChanged(text_or_empty(key), text_or_empty(value));
}

void SourceSDKLibrary::SendShotEvent(const char* deviceId, const char* sourceId, int event) {
    if (fShotEventReceived) fShotEventReceived(text_or_empty(deviceId), text_or_empty(sourceId), event);
}

int64_t SourceSDKLibrary::GetBuildOutDuration(const char* deviceId, const char* sourceId) {
    return fGetBuildOutDuration ? fGetBuildOutDuration(text_or_empty(deviceId), text_or_empty(sourceId)) : 0;
}
