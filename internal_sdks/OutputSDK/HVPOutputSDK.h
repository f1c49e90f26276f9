#pragma once

// The contract between the host and an output plug-in: plain functions with
// unmangled names, texts as NUL-terminated 8-bit strings owned by the caller,
// sizes as signed 32-bit integers passed by address. A plug-in answers 1 for
// success; any other answer is its own error code.

#include <cstdint>

extern "C" {

// The records the host fills on its stack for each frame and block of a
// running output; valid for the data function's call only.
struct HVPO_VideoOutputBuffer {
    uint32_t pixelFormat; // 'rgb3' or 'uyvy'
    int32_t width;
    int32_t height;
    int32_t bytesPerRow;
    uint64_t time;
    int32_t timescale;
    int32_t reserved1;
    const void* data;
    int32_t size;
    int32_t padding;
    void* reserved2;
};

struct HVPO_AudioOutputBuffer {
    uint32_t sampleFormat; // 'fpcm'
    int32_t reserved1;
    int32_t channels;
    int32_t bitsPerSample;
    uint64_t time;
    int32_t timescale;
    int32_t size;
    const void* data;
    void* reserved2;
};

// Data functions answer whether the output took the frame or block; the host does not look.
typedef bool (*HVPO_VideoDataFn)(const char* outputId, void* context, const HVPO_VideoOutputBuffer* buffer);
typedef bool (*HVPO_AudioDataFn)(const char* outputId, void* context, const HVPO_AudioOutputBuffer* buffer);

// One video format the plug-in accepts for a preset (48 bytes). The host
// copies it during the format callback.
struct HVPO_VideoFormatDescription {
    uint32_t formatCode; // 'rgb3', 'uyvy' or 'H264'
    int32_t width;
    int32_t height;
    int32_t timescale;
    int32_t frameDuration; // in timescale units
    int32_t padding;
    HVPO_VideoDataFn dataFunction;
    void* dataContext;
    const void* compressedExtra; // 16 bytes, required for 'H264'
};

// One audio format (40 bytes).
struct HVPO_AudioFormatDescription {
    uint32_t formatCode; // 'AAC.' or PCM
    int32_t sampleRate;
    int32_t channels;
    int32_t bitsPerSample;
    HVPO_AudioDataFn dataFunction;
    void* dataContext;
    const void* compressedExtra; // 16 bytes, required for 'AAC.'
};

static_assert(sizeof(HVPO_VideoOutputBuffer) == 56, "the video buffer record is 56 bytes");
static_assert(sizeof(HVPO_AudioOutputBuffer) == 48, "the audio buffer record is 48 bytes");
static_assert(sizeof(HVPO_VideoFormatDescription) == 48, "the video format description is 48 bytes");
static_assert(sizeof(HVPO_AudioFormatDescription) == 40, "the audio format description is 40 bytes");

typedef int HVP_OutputNotificationLevel;

// Callbacks the host hands to the plug-in.
typedef int (*HVPO_VideoFormatCallback)(const HVPO_VideoFormatDescription* format, void* context);
typedef int (*HVPO_AudioFormatCallback)(const HVPO_AudioFormatDescription* format, void* context);
typedef void (*OutputSDKOutputNotification)(const char* outputId, const char* text, HVP_OutputNotificationLevel level);
typedef int (*HVO_CreateOutputCallback)(const char* outputId, const char* displayName, const char* presetSettings,
                                        const char* destinationSettings, void* context);
typedef int (*HVO_DeleteOutputCallback)(const char* outputId, void* context);
typedef void (*HVO_MenuActionCallback)(const char* outputId, const char* action, void* context);

// Entry points.
typedef int (*HVPO_InitializeLibraryFn)();
typedef int (*HVPO_UninitializeLibraryFn)();
typedef int (*HVPO_ConnectOutputFn)(const char* outputId, const char* presetSettings,
                                    const char* destinationSettings, OutputSDKOutputNotification notify);
typedef int (*HVPO_DisconnectOutputFn)(const char* outputId);
typedef void (*HVPO_GetOutputGroupDisplayNameFn)(const char* language, char* buffer, int32_t* size);
typedef int (*HVPO_RequestVideoFormatsForPresetFn)(const char* outputId, const char* presetSettings,
                                                   HVPO_VideoFormatCallback callback, void* context);
typedef int (*HVPO_RequestAudioFormatsForPresetFn)(const char* outputId, const char* presetSettings,
                                                   HVPO_AudioFormatCallback callback, void* context);
typedef void (*HVPO_GetValidParameterValuesFn)(const char* outputId, const char* secondId, char* buffer,
                                               int32_t* size);
typedef int (*HVPO_QueryParameterOptionsFn)(const char* outputId, const char* parameterName, char* buffer,
                                            int32_t* size);
typedef void (*HVPO_GetErrorMessageFn)(const char* outputId, const char* language, int code, char* buffer,
                                       int32_t* size);
typedef int (*HVPO_ShowCustomDialogFn)(const char* outputId, int dialogIndex, void* callback, void* context);
typedef void (*HVO_RegisterDynamicOutputsFn)(const char* language, HVO_CreateOutputCallback create,
                                             HVO_DeleteOutputCallback remove, void* context);
typedef int (*HVO_GetUpdatedMenuFn)(const char* outputId, const char* presetSettings,
                                    const char* destinationSettings, char* buffer, int32_t* size);
typedef void (*HVO_HandleMenuItemActionFn)(const char* outputId, const char* action, const char* presetSettings,
                                           const char* destinationSettings, HVO_MenuActionCallback callback,
                                           void* context);
}
