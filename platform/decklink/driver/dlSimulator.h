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
    // Capture side.
    int inputEnabled;          // 1 while video input is on
    uint32_t inputMode;        // display mode of the last EnableVideoInput
    uint32_t inputFlags;       // its video input flags
    int audioInputEnabled;
    int streaming;             // between StartStreams and StopStreams
    int hasCallback;
    int framesDelivered;
};

// A card; canPlay 0 makes an input-only card (no output interface).
__attribute__((visibility("default"))) void dlSimulator_AddDevice(const char* name, const dlSimulatedMode* modes,
                                                                  int modeCount, int canPlay);
__attribute__((visibility("default"))) void dlSimulator_RemoveAll();
// The next EnableVideoOutput of that card fails (another program holds it).
__attribute__((visibility("default"))) void dlSimulator_SetBusy(const char* name, int busy);
// Capture side of a card (on by default, without format detection).
__attribute__((visibility("default"))) void dlSimulator_SetInput(const char* name, int hasInput, int detectsFormat);
// The card's model name (the card's name by default); null makes it unreadable.
__attribute__((visibility("default"))) void dlSimulator_SetModelName(const char* name, const char* model);
// Unplugs one card: its objects stay valid but it is no longer found.
__attribute__((visibility("default"))) void dlSimulator_Remove(const char* name);
// Delivers one captured frame (pixels may be null for sound only) and
// sound (interleaved 16-bit stereo, may be null) to the card's callback on
// the calling thread: 0, or -1 when the card is not streaming to a callback.
__attribute__((visibility("default"))) int dlSimulator_Feed(const char* name, int32_t width, int32_t height,
                                                            int32_t rowBytes, const void* pixels,
                                                            const int16_t* sound, int32_t soundFrames);
// The signal changes to that display mode: a card with format detection
// enabled tells its callback. 0, or -1 when nothing was told.
__attribute__((visibility("default"))) int dlSimulator_ChangeFormat(const char* name, uint32_t displayMode);

// 0 and the card's state, or -1 for no such card.
__attribute__((visibility("default"))) int dlSimulator_GetState(const char* name, dlSimulatedState* out);
}
