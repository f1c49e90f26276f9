#pragma once

// The card driver of this build: simulated cards that tests (and a user
// without a card) register by name. What a card was asked to play is kept and
// can be read back.

#include <cstdint>

extern "C" {

struct dlSimulatedMode {
    const char* name;
    int32_t width;
    int32_t height;
    int64_t frameDuration;
    int64_t timeScale;
    uint32_t displayMode; // four-character code
};

struct dlSimulatedState {
    int videoEnabled;       // 1 while video output is on
    int audioEnabled;
    uint32_t enabledMode;   // display mode of the last EnableVideoOutput
    int64_t conversionMode; // 'vocm'
    int fieldFlickerRemoval;
    int lowLatency;
    int framesShown;
    int framesCreated;
    int32_t frameWidth, frameHeight, frameRowBytes;
    uint8_t firstBytes[8]; // of the last frame shown
    int64_t audioFramesWritten;
};

// A card; canPlay 0 makes an input-only card (no output interface).
__attribute__((visibility("default"))) void dlSimulator_AddDevice(const char* name, const dlSimulatedMode* modes,
                                                                  int modeCount, int canPlay);
__attribute__((visibility("default"))) void dlSimulator_RemoveAll();
// The next EnableVideoOutput of that card fails (another program holds it).
__attribute__((visibility("default"))) void dlSimulator_SetBusy(const char* name, int busy);
// 0 and the card's state, or -1 for no such card.
__attribute__((visibility("default"))) int dlSimulator_GetState(const char* name, dlSimulatedState* out);
}
