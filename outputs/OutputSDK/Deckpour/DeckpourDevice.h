#pragma once

#include "dlDeckLinkAPI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One display mode a card can play out. Modes that show fields one by one at
// 50, 59.94 and 60 fields per second are offered at the field rate.
struct DeckpourDisplayMode {
    std::string name; // UTF-8, at most 62 bytes
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pixelFormat = dlPixelFormat8BitYUV;
    int32_t timeScale = 0;
    dlDisplayModeID displayModeId = 0;
    int32_t frameDuration = 0;
};

// One card that can play out; its name is also the output id the host knows it by.
class DeckpourDevice {
public:
    // Holds a reference to the device.
    explicit DeckpourDevice(dlDevice* device);
    ~DeckpourDevice();
    DeckpourDevice(const DeckpourDevice&) = delete;
    DeckpourDevice& operator=(const DeckpourDevice&) = delete;

    // The cards that can play out, in the driver's order; false when no driver is installed.
    static bool GetOutputDevices(std::vector<std::unique_ptr<DeckpourDevice>>& out);

    // Reads the name and the display modes: true when the card can play out.
    bool Initialize();
    bool ConnectOutput();
    void DisconnectOutput();
    bool IsConnected() const { return fOutput != nullptr; }
    bool OutputAvailable() const { return true; }
    // 1-based; false (and nothing changes) outside the modes.
    bool SetDisplayMode(int32_t index);
    bool DisplayFrame(const void* data, int32_t size, int32_t rowBytes);
    bool PlayAudio(const void* data, int32_t size);

    const std::string& Name() const { return fName; }
    const std::vector<std::unique_ptr<DeckpourDisplayMode>>& DisplayModes() const { return fModes; }
    int32_t DisplayModeIndex() const { return fDisplayMode; }
    // The current mode, or null for a card without modes.
    const DeckpourDisplayMode* CurrentMode() const;

    // The output's menu: start or stop, then one item per display mode.
    std::string Menu() const;

private:
    std::vector<std::unique_ptr<DeckpourDisplayMode>> fModes;
    std::string fName;
    dlDevice* fDevice;
    dlOutput* fOutput = nullptr;
    dlVideoFrame* fFrame = nullptr;
    int32_t fDisplayMode = 0;
};

// A text cut to at most `limit` bytes without splitting a UTF-8 character.
std::string DeckpourCut(const char* text, size_t limit);
