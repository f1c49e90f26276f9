#pragma once

#include "SDKParameterString.h"

// The "buffering" element of a source plug-in's description: how long its sources are buffered.
// Read as a string parameter without the "parameter" element's own checks.
class SourceSDKParameterBuffering : public SDKParameterString {
public:
    SourceSDKParameterBuffering();

    // "default" milliseconds (0 when absent) and "audio-overrun" (7 when absent).
    int ReadDescription(const zRecord& record, bool fromPlugin) override;
    // Adds nothing: buffering is not a setting sent to the plug-in.
    int Write(zRecord& record, bool asChild) override;
    SDKParameter* Clone() const override { return new SourceSDKParameterBuffering(*this); }

    int BufferingTimeMs() const { return fBufferingTimeMs; }
    int AudioOverrunAmount() const { return fAudioOverrun; }

private:
    int fBufferingTimeMs = 0;
    int fAudioOverrun = 7;
};
