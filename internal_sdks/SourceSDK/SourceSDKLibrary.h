#pragma once

#include "HVPSourceSDK.h"
#include "SDKILibrary.h"
#include "SourceSDKParameterTemplate.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class zKeyValueRecord;
class zLibrary;

// One source-SDK plug-in: its folder's description, its library and the bound HVP_ entry points,
// each wrapped in a host operation. Statuses: the plug-in's 1 becomes 0, other codes pass on.
class SourceSDKLibrary : public SDKILibrary {
public:
    // Nothing is opened yet; preference changes are posted to the observer id.
    SourceSDKLibrary(const char* folder, int observerID);
    ~SourceSDKLibrary() override;
    SourceSDKLibrary(const SourceSDKLibrary&) = delete;
    SourceSDKLibrary& operator=(const SourceSDKLibrary&) = delete;

    int InitializeLibrary() override;
    int UnitializeLibrary() override;
    SDKParameterTemplate* GetTemplate() override { return &fTemplate; }
    void RegisterLogCallback(const char* id, void* callback, void* userData) override;
    int SetSettings(const char* uid, const zRecord& settings) override;
    int SetSetting(const char* uid, const zRecord& settings) override;
    int GetSettings(const char* uid, zRecord& settings) override;
    int GetParameterOptionsXml(const char* uid, const char* parameterName, zRecord& options) override;
    int GetValidParameterValues(const char* uid, zRecord& validValues) override;
    int ShowCustomConfigDialog(const char* uid, int dialogIndex, void* function, void* context,
                               SDKParameterValues* values) override;
    int GetErrorMessage(const char* uid, const char* language, int code, zString& text) override;
    virtual bool SourceSupportsProperty(const char* uid, const char* property);
    // Reads the description, opens the library, checks the host version against the plug-in's
    // limits and binds the entry points. 0, or the failure (the library is then not loaded).
    virtual int InitFunctions(const char* hostVersion);

    bool IsLoaded() const { return fLoaded; }
    const char* Folder() const { return fFolder.Str(); }
    const char* PluginName() const { return fPluginName.Str(); }
    const char* PreferenceGroupName() const { return fPreferenceGroupName.Str(); }

    bool SupportsDynamicSources() const { return fTemplate.SupportsDynamicSources(); }
    int GetBufferingTimeMs() const { return fTemplate.BufferingTimeMs(); }
    int GetBufferingAudioOverrun() const { return fTemplate.AudioOverrun(); }
    // The plug-in is connected when a device's count goes from 0 to 1, and disconnected when it
    // is released from 1 or by force.
    int ConnectDevice(const char* deviceId);
    void DisconnectDevice(const char* deviceId, bool force);
    void RegisterDeviceStateChangedCallback(const char* deviceId, HVP_DeviceStateChangedCallback callback,
                                            void* userData);
    int GetDeviceCount();
    int GetDeviceId(int index, zString& out);
    int GetSourceCount(const char* deviceId);
    int GetSourceId(const char* deviceId, int index, zString& out);
    int GetSourceDisplayName(const char* deviceId, const char* sourceId, const char* language, zString& out);
    int GetDeviceGroupDisplayName(const char* language, zString& out);
    bool SourceSupportsSavingToDocument(const char* uid);
    int CreateSource(const char* deviceId, zString& sourceId);
    int CreateNamedSource(const char* deviceId, const char* sourceId);
    int RemoveSource(const char* deviceId, const char* sourceId);
    void RegisterSourceChangedCallback(const char* deviceId, const char* sourceId,
                                       HVP_SourceChangedCallback callback, void* userData);
    void RegisterVideoDataArrivedCallback(const char* deviceId, const char* sourceId,
                                          HVP_VideoDataArrivedCallback callback, void* userData);
    void RegisterAudioDataArrivedCallback(const char* deviceId, const char* sourceId,
                                          HVP_AudioDataArrivedCallback callback, void* userData);

    // A source's unique id: device id, "~", source id; split again at the first "~".
    static const char* GetUid(const char* deviceId, const char* sourceId, zString& out);
    static zString GetDeviceIdFromUid(const char* uid);
    static zString GetSourceIdFromUid(const char* uid);

    // The plug-in's own preferences, kept by the host.
    void SetPreference(const char* key, const char* value);
    void GetPreference(const char* key, char* buffer, int* length);
    // The stored preference group; registers the preference callbacks with the plug-in.
    void LoadPreferences(const zRecord& group);
    void PreferenceChanged(const char* key, const char* value);
    void SendShotEvent(const char* deviceId, const char* sourceId, int event);
    bool SupportsShotEvents() const { return fShotEventReceived != nullptr; }
    int64_t GetBuildOutDuration(const char* deviceId, const char* sourceId);
    // The device's connection count (-1 for a device never connected).
    int ConnectionCount(const char* deviceId) const;

    // Texts longer than this from a plug-in are refused.
    static constexpr int kMaxReturnedText = 16 * 1024 * 1024;

private:
    template <class Call> bool returned_text(Call&& call, zString& out);
    // The preference store, made when asked to; null when there is none.
    zKeyValueRecord* preferences(bool make);
    void clear_entry_points();

    zString fFolder;
    zString fPluginName;
    zString fPreferenceGroupName;
    std::unique_ptr<zKeyValueRecord> fPreferences;
    // Plug-ins set and get preferences on threads of their own: the store is made only once.
    std::mutex fPreferencesLock;
    int fObserverID;
    std::unique_ptr<zLibrary> fLibrary;
    bool fLoaded = false;
    std::map<zString, std::unique_ptr<std::atomic<int32_t>>> fConnections;

    HVP_IntitializeLibraryFn fIntitializeLibrary = nullptr;
    HVP_UninitializeLibraryFn fUninitializeLibrary = nullptr;
    HVP_ConnectDeviceFn fConnectDevice = nullptr;
    HVP_DisconnectDeviceFn fDisconnectDevice = nullptr;
    void* fGetDeviceState = nullptr;
    HVP_RegisterDeviceStateChangedCallbackFn fRegisterDeviceStateChangedCallback = nullptr;
    HVP_GetDeviceCountFn fGetDeviceCount = nullptr;
    HVP_GetDeviceIdFn fGetDeviceId = nullptr;
    HVP_GetSourceCountFn fGetSourceCount = nullptr;
    HVP_GetSourceIdFn fGetSourceId = nullptr;
    HVP_GetDeviceGroupDisplayNameFn fGetDeviceGroupDisplayName = nullptr;
    HVP_GetSourceDisplayNameFn fGetSourceDisplayName = nullptr;
    void* fGetSourceState = nullptr;
    HVP_SourceSupportsPropertyFn fSourceSupportsProperty = nullptr;
    HVP_CreateSourceFn fCreateSource = nullptr;
    HVP_CreateNamedSourceFn fCreateNamedSource = nullptr;
    HVP_DeleteStringFn fDeleteString = nullptr;
    HVP_RemoveSourceFn fRemoveSource = nullptr;
    HVP_RegisterSourceChangedCallbackFn fRegisterSourceChangedCallback = nullptr;
    HVP_GetSourceSettingsFn fGetSourceSettings = nullptr;
    HVP_GetValidParameterValuesFn fGetValidParameterValues = nullptr;
    HVP_QueryParameterOptionsFn fQueryParameterOptions = nullptr;
    HVP_SetSourceSettingsFn fSetSourceSettings = nullptr;
    HVP_SetSourceSettingFn fSetSourceSetting = nullptr;
    HVP_ShowCustomConfigDialogFn fShowCustomConfigDialog = nullptr;
    HVP_RegisterVideoDataArrivedCallbackFn fRegisterVideoDataArrivedCallback = nullptr;
    HVP_RegisterAudioDataArrivedCallbackFn fRegisterAudioDataArrivedCallback = nullptr;
    void* fGetTimescaleTicksPerSec = nullptr;
    HVP_GetErrorMessageFn fGetErrorMessage = nullptr;
    HVP_RegisterLogCallbackFn fRegisterLogCallback = nullptr;
    HVP_RegisterLocalizeStringCallbackFn fRegisterLocalizeStringCallback = nullptr;
    HVP_RegisterPreferenceCallbackFn fRegisterPreferenceCallback = nullptr;
    HVP_PreferenceChangedFn fPreferenceChanged = nullptr;
    HVP_ShotEventReceivedFn fShotEventReceived = nullptr;
    HVP_GetBuildOutDurationFn fGetBuildOutDuration = nullptr;
    HVP_GetSourceSupportsSavingToDocumentFn fGetSourceSupportsSavingToDocument = nullptr;

    SourceSDKParameterTemplate fTemplate;
};
