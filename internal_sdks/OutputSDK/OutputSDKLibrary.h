#pragma once

#include "HVPOutputSDK.h"
#include "SDKILibrary.h"
#include "SourceSDKParameterTemplate.h"
#include "zString.h"

#include <map>
#include <memory>

class zLibrary;

// One output plug-in: its folder's "output_description.xml", its library and
// the bound HVPO_/HVO_ entry points, each wrapped in a host operation. Wrappers
// answer 0 for the plug-in's 1 and -1 otherwise, keeping the plug-in's own
// code as the last error.
class OutputSDKLibrary : public SDKILibrary {
public:
    explicit OutputSDKLibrary(const char* folder);
    ~OutputSDKLibrary() override;
    OutputSDKLibrary(const OutputSDKLibrary&) = delete;
    OutputSDKLibrary& operator=(const OutputSDKLibrary&) = delete;

    int InitializeLibrary() override;
    int UnitializeLibrary() override;
    SDKParameterTemplate* GetTemplate() override { return &fTemplate; }
    void RegisterLogCallback(const char*, void*, void*) override {}
    int SetSettings(const char* id, const zRecord& settings) override;
    int SetSetting(const char*, const zRecord&) override { return 0; }
    int GetSettings(const char* id, zRecord& settings) override;
    int GetParameterOptionsXml(const char* id, const char* parameterName, zRecord& options) override;
    int GetValidParameterValues(const char* id, zRecord& validValues) override;
    int ShowCustomConfigDialog(const char*, int, void*, void*, SDKParameterValues*) override { return -1; }
    int GetErrorMessage(const char* id, const char* language, int code, zString& text) override;
    // Reads the description, opens the library and binds the entry points:
    // 0, or the failure (the library is then not loaded).
    virtual int InitFunctions(const char* appVersion);

    // The settings text of an output, kept in memory only.
    void SetSettings(const char* id, const char* text);
    zString GetSettings(const char* id) const;

    int ConnectOutput(const char* id, const char* presetSettings, const char* destinationSettings,
                      OutputSDKOutputNotification notify);
    void DisconnectOutput(const char* id);
    void GetOutputGroupDisplayName(const char* language, zString& out);
    int RequestVideoFormatsForPreset(const char* id, const char* presetSettings,
                                     HVPO_VideoFormatCallback callback, void* context);
    int RequestAudioFormatsForPreset(const char* id, const char* presetSettings,
                                     HVPO_AudioFormatCallback callback, void* context);
    void RegisterDynamicOutputs(const char* language, HVO_CreateOutputCallback create,
                                HVO_DeleteOutputCallback remove, void* context);
    int GetUpdatedMenu(const char* id, const char* presetSettings, const char* destinationSettings, zString& out);
    void HandleMenuItemAction(const char* id, const char* action, const char* presetSettings,
                              const char* destinationSettings, HVO_MenuActionCallback callback, void* context);

    bool IsLoaded() const { return fLoaded; }
    const char* Folder() const { return fFolder.Str(); }
    const char* PluginName() const { return fPluginName.Str(); }
    bool HasDynamicOutputs() const { return fHasDynamicOutputs; }
    int32_t FormatType() const { return fFormatType; }
    int32_t LastError() const { return fLastError; }
    // Expires when the library is deleted: what keeps a pointer to it can tell it is gone.
    std::weak_ptr<const bool> Lifetime() const { return fAlive; }

    // Texts longer than this from a plug-in are refused.
    static constexpr int32_t kMaxReturnedText = 16 * 1024 * 1024;

private:
    template <class Call> bool returned_text(Call&& call, zString& out);

    zString fFolder;
    std::unique_ptr<zLibrary> fLibrary;
    bool fLoaded = false;
    SourceSDKParameterTemplate fTemplate;
    zString fPluginName;
    bool fHasDynamicOutputs = false;
    std::map<zString, zString> fSettings;
    int32_t fFormatType;
    int32_t fLastError = 0;
    std::shared_ptr<const bool> fAlive = std::make_shared<const bool>(true);

    HVPO_InitializeLibraryFn fInitializeLibrary = nullptr;
    HVPO_UninitializeLibraryFn fUninitializeLibrary = nullptr;
    HVPO_ConnectOutputFn fConnectOutput = nullptr;
    HVPO_DisconnectOutputFn fDisconnectOutput = nullptr;
    HVPO_GetOutputGroupDisplayNameFn fGetOutputGroupDisplayName = nullptr;
    HVPO_RequestVideoFormatsForPresetFn fRequestVideoFormatsForPreset = nullptr;
    HVPO_RequestAudioFormatsForPresetFn fRequestAudioFormatsForPreset = nullptr;
    HVPO_GetValidParameterValuesFn fGetValidParameterValues = nullptr;
    HVPO_QueryParameterOptionsFn fQueryParameterOptions = nullptr;
    HVPO_GetErrorMessageFn fGetErrorMessage = nullptr;
    HVPO_ShowCustomDialogFn fShowCustomDialog = nullptr;
    HVO_RegisterDynamicOutputsFn fRegisterDynamicOutputs = nullptr;
    HVO_GetUpdatedMenuFn fGetUpdatedMenu = nullptr;
    HVO_HandleMenuItemActionFn fHandleMenuItemAction = nullptr;
};
