#pragma once

// The C interface between the host and a source-SDK plug-in: the callbacks the host hands over and
// the types of the plug-in's exported HVP_ entry points. Entry points answering an int status
// answer 1 for success and any other value as the plug-in's error code. Text is returned in two
// calls: with a null buffer the plug-in stores the length it needs (terminating zero included),
// then it fills a buffer of at least that length.

#include <cstdint>

extern "C" {

struct HVP_VideoBuffer;
struct HVP_AudioBuffer;

// What the host tells a source about the shots that use it.
enum HVP_ShotEvent : int {
    HVP_ShotEventLive = 1,
    HVP_ShotEventPreview = 2,
    HVP_ShotEventBuildOut = 3,
    HVP_ShotEventOff = 4,
    HVP_ShotEventRemoved = 5,
};

typedef void (*HVP_DeviceStateChangedCallback)(void* userData, int code);
typedef void (*HVP_SourceChangedCallback)(void* userData, int code);
typedef void (*HVP_VideoDataArrivedCallback)(void* userData, HVP_VideoBuffer* buffer);
typedef void (*HVP_AudioDataArrivedCallback)(void* userData, HVP_AudioBuffer* buffer);
typedef void (*HVP_LogCallback)(void* userData, int level, const char* format, ...);
typedef const char* (*HVP_LocalizeStringCallback)(const char* key);
typedef void (*HVP_GetPreferenceCallback)(void* userData, const char* key, char* buffer, int* length);
typedef void (*HVP_SetPreferenceCallback)(void* userData, const char* key, const char* value);

typedef int (*HVP_IntitializeLibraryFn)();
typedef void (*HVP_UninitializeLibraryFn)();
typedef int (*HVP_ConnectDeviceFn)(const char* deviceId);
typedef void (*HVP_DisconnectDeviceFn)(const char* deviceId);
typedef void (*HVP_RegisterDeviceStateChangedCallbackFn)(const char* deviceId,
                                                         HVP_DeviceStateChangedCallback callback,
                                                         void* userData);
typedef int (*HVP_GetDeviceCountFn)();
typedef void (*HVP_GetDeviceIdFn)(int index, char* buffer, int* length);
typedef int (*HVP_GetSourceCountFn)(const char* deviceId);
typedef void (*HVP_GetSourceIdFn)(const char* deviceId, int index, char* buffer, int* length);
typedef void (*HVP_GetDeviceGroupDisplayNameFn)(const char* language, char* buffer, int* length);
typedef void (*HVP_GetSourceDisplayNameFn)(const char* deviceId, const char* sourceId, const char* language,
                                           char* buffer, int* length);
typedef int (*HVP_SourceSupportsPropertyFn)(const char* deviceId, const char* sourceId, const char* property);
typedef int (*HVP_CreateSourceFn)(const char* deviceId, char** newSourceId);
typedef int (*HVP_CreateNamedSourceFn)(const char* deviceId, const char* sourceId);
typedef void (*HVP_DeleteStringFn)(char* text);
typedef int (*HVP_RemoveSourceFn)(const char* deviceId, const char* sourceId);
typedef void (*HVP_RegisterSourceChangedCallbackFn)(const char* deviceId, const char* sourceId,
                                                    HVP_SourceChangedCallback callback, void* userData);
typedef void (*HVP_GetSourceSettingsFn)(const char* deviceId, const char* sourceId, char* buffer,
                                        int* length);
typedef void (*HVP_GetValidParameterValuesFn)(const char* deviceId, const char* sourceId, char* buffer,
                                              int* length);
typedef void (*HVP_QueryParameterOptionsFn)(const char* deviceId, const char* sourceId,
                                            const char* parameterName, char* buffer, int* length);
typedef int (*HVP_SetSourceSettingsFn)(const char* deviceId, const char* sourceId, const char* settings,
                                       int length);
typedef int (*HVP_SetSourceSettingFn)(const char* deviceId, const char* sourceId, const char* settings,
                                      int length);
typedef int (*HVP_ShowCustomConfigDialogFn)(const char* deviceId, const char* sourceId, int dialogIndex,
                                            void* parameterValues);
typedef void (*HVP_RegisterVideoDataArrivedCallbackFn)(const char* deviceId, const char* sourceId,
                                                       HVP_VideoDataArrivedCallback callback, void* userData);
typedef void (*HVP_RegisterAudioDataArrivedCallbackFn)(const char* deviceId, const char* sourceId,
                                                       HVP_AudioDataArrivedCallback callback, void* userData);
typedef void (*HVP_GetErrorMessageFn)(const char* deviceId, const char* language, int code, char* buffer,
                                      int* length);
typedef void (*HVP_RegisterLogCallbackFn)(const char* deviceId, HVP_LogCallback callback, void* userData);
typedef void (*HVP_RegisterLocalizeStringCallbackFn)(HVP_LocalizeStringCallback callback);
typedef void (*HVP_RegisterPreferenceCallbackFn)(HVP_GetPreferenceCallback get, HVP_SetPreferenceCallback set,
                                                 void* userData);
typedef void (*HVP_PreferenceChangedFn)(const char* key, const char* value);
typedef void (*HVP_ShotEventReceivedFn)(const char* deviceId, const char* sourceId, int event);
typedef int64_t (*HVP_GetBuildOutDurationFn)(const char* deviceId, const char* sourceId);
typedef int (*HVP_GetSourceSupportsSavingToDocumentFn)(const char* deviceId, const char* sourceId);
}

// Codes the plug-in passes to the device-state and source-changed callbacks.
constexpr int kHVP_DeviceSourcesAdded = 0x6B647361;    // 'kdsa'
constexpr int kHVP_DeviceSourcesRemoved = 0x6B647372;  // 'kdsr'
constexpr int kHVP_SourceFormatChanged = 0x6B666F72;   // 'kfor'
constexpr int kHVP_SourceSettingsChanged = 0x6B736574; // 'kset'
constexpr int kHVP_SourceDelivers = 0x6B736176;        // 'ksav'
constexpr int kHVP_SourceStopped = 0x6B756E6E;         // 'kunn'
