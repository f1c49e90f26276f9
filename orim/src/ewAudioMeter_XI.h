#pragma once

#include "xIUnknown.h"

// What a level meter view offers (asked of the view with
// QueryInterface("ewAudioMeter_XI"); the holder releases it). Both
// operations may be called from any thread; the meter shows the change on
// the main thread. The interface stays safe to call after the view is gone.
class ewAudioMeter_XI : public xIUnknown {
public:
    static constexpr const char* kName = "ewAudioMeter_XI";

    // Clears the level, the held peak and the clip mark.
    virtual void Reset() = 0;
    // The level as a meter position (0 to 1, clamped); over lights the clip mark.
    virtual void SetLevel(bool over, float level) = 0;
};
