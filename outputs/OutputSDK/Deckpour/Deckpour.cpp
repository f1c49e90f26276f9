// The card output plug-in: one dynamic output per card that can play out,
// with a menu to start it and choose the card's display mode.
#include "DeckpourDevice.h"
#include "HVPOutputSDK.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define DECKPOUR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kErrDeviceInUse = -1001;
constexpr int32_t kMenuSize = 3000;
const char* const kGroupName = "BlackMagic";

std::vector<std::unique_ptr<DeckpourDevice>> gBlackMagicDevices;
std::map<std::string, DeckpourDevice*> gBlackDeviceOutputMap;

DeckpourDevice* Find(const char* outputId) {
    auto it = gBlackDeviceOutputMap.find(outputId ? outputId : "");
    return it == gBlackDeviceOutputMap.end() ? nullptr : it->second;
}

// Writes text with its NUL when the buffer holds it.
void Answer(const std::string& text, char* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return;
    const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
}

bool OutputVideoData(const char* outputId, void*, const HVPO_VideoOutputBuffer* buffer) {
    DeckpourDevice* device = Find(outputId);
    if (!device || !buffer) return false;
    return device->DisplayFrame(buffer->data, buffer->size, buffer->bytesPerRow);
}

bool OutputAudioData(const char* outputId, void*, const HVPO_AudioOutputBuffer* buffer) {
    DeckpourDevice* device = Find(outputId);
    if (!device || !buffer) return false;
    return device->PlayAudio(buffer->data, buffer->size);
}

} // namespace

DECKPOUR_EXPORT int HVPO_InitializeLibrary() {
    gBlackMagicDevices.clear();
    return DeckpourDevice::GetOutputDevices(gBlackMagicDevices) ? 1 : 0;
}

DECKPOUR_EXPORT int HVPO_UninitializeLibrary() {
    gBlackDeviceOutputMap.clear();
    gBlackMagicDevices.clear(); // each device disconnects as it goes
    std::printf("Deckpour:HVP_UninitializeLibrary> Done - returning\n");
    return 1;
}

DECKPOUR_EXPORT void HVO_RegisterDynamicOutputs(const char*, HVO_CreateOutputCallback create,
                                                HVO_DeleteOutputCallback, void* context) {
    for (const auto& device : gBlackMagicDevices) {
        const std::string& name = device->Name();
        const int made = create ? create(name.c_str(), name.c_str(), (name + "presetSettings").c_str(),
                                         (name + "destinationSettings").c_str(), context)
                                : 0;
        if (made == 1) {
            gBlackDeviceOutputMap[name] = device.get();
            std::printf("Deckpour:Created Output ID %s\n", name.c_str());
        } else {
            std::printf("Deckpour:Could NOT create  Output ID %s\n", name.c_str());
        }
    }
}

DECKPOUR_EXPORT void HVPO_GetOutputGroupDisplayName(const char*, char* buffer, int32_t* size) {
    if (!size) return;
    const int32_t capacity = *size * 2;
    *size = static_cast<int32_t>(std::strlen(kGroupName));
    if (buffer) Answer(kGroupName, buffer, capacity);
}

DECKPOUR_EXPORT void HVPO_GetErrorMessage(const char*, const char*, int code, char* buffer, int32_t* size) {
    if (!size) return;
    if (!buffer) {
        *size = 1000;
        return;
    }
    Answer(code == kErrDeviceInUse
               ? "BlackMagic output is not possible with selected device because it is already in use. Please use "
                 "Asset Manager to verify device is not being used as a source."
               : "BlackMagic Output unknown error",
           buffer, *size * 2);
}

DECKPOUR_EXPORT int HVPO_RequestVideoFormatsForPreset(const char* outputId, const char* presetSettings,
                                                      HVPO_VideoFormatCallback callback, void* context) {
    std::printf("Deckpour:HVPO_RequestVideoFormatsForPreset is %s\n", presetSettings ? presetSettings : "");
    DeckpourDevice* device = Find(outputId);
    // A card without display modes offers no picture format, so the output cannot start.
    const DeckpourDisplayMode* mode = device ? device->CurrentMode() : nullptr;
    if (mode && callback) {
        HVPO_VideoFormatDescription format{};
        format.formatCode = dlFourCC("rgoy");
        format.width = mode->width;
        format.height = mode->height;
        format.timescale = mode->timeScale;
        format.frameDuration = mode->frameDuration;
        format.dataFunction = OutputVideoData;
        callback(&format, context);
    }
    return 1;
}

DECKPOUR_EXPORT int HVPO_RequestAudioFormatsForPreset(const char*, const char*, HVPO_AudioFormatCallback callback,
                                                      void* context) {
    if (callback) {
        HVPO_AudioFormatDescription format{};
        format.formatCode = dlFourCC("lpcm");
        format.sampleRate = 48000;
        format.channels = 2;
        format.bitsPerSample = 16;
        format.dataFunction = OutputAudioData;
        callback(&format, context);
    }
    return 1;
}

DECKPOUR_EXPORT int HVPO_ConnectOutput(const char* outputId, const char* presetSettings,
                                       const char* destinationSettings, OutputSDKOutputNotification) {
    std::printf("Deckpour:Connect output id: %s\npresetSettings:%s\n destinationSettings:%s\n",
                outputId ? outputId : "", presetSettings ? presetSettings : "",
                destinationSettings ? destinationSettings : "");
    DeckpourDevice* device = Find(outputId);
    return device && device->ConnectOutput() ? 1 : kErrDeviceInUse;
}

DECKPOUR_EXPORT int HVPO_DisconnectOutput(const char* outputId) {
    if (DeckpourDevice* device = Find(outputId)) device->DisconnectOutput();
    std::printf("Deckpour:Disconnect output id: %s\n", outputId ? outputId : "");
    return 1;
}

DECKPOUR_EXPORT int HVO_GetUpdatedMenu(const char* outputId, const char* presetSettings,
                                       const char* destinationSettings, char* buffer, int32_t* size) {
    if (!size) return 0;
    DeckpourDevice* device = Find(outputId);
    const std::string menu = device ? device->Menu() : std::string("<menu>\n</menu>");
    if (!buffer) {
        // Room for the whole menu, however many modes the card has.
        *size = std::max(kMenuSize, static_cast<int32_t>(menu.size() + 1));
        return 1;
    }
    Answer(menu, buffer, *size * 2);
    *size = static_cast<int32_t>(menu.size());
    std::printf("Deckpour:GetUpdatedMenu output id: %s\npresetSettings:%s\n destinationSettings:%s menuOutput: \n%s\n",
                outputId ? outputId : "", presetSettings ? presetSettings : "",
                destinationSettings ? destinationSettings : "", menu.c_str());
    return 1;
}

DECKPOUR_EXPORT void HVO_HandleMenuItemAction(const char* outputId, const char* action, const char*, const char*,
                                              HVO_MenuActionCallback, void*) {
    DeckpourDevice* device = Find(outputId);
    int index = 0;
    if (!device || !action || std::sscanf(action, "displaymode_%d", &index) != 1) return;
    device->SetDisplayMode(index);
}
