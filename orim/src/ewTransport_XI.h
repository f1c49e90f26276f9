#pragma once

#include "xIUnknown.h"

class bDecibelConverter;

// What a volume slider view offers (asked of the view with
// QueryInterface("ewTransport_XI"); the caller releases it). The slider shows
// and writes 'dBvl' (decibels, a float) and writes 'trkB' / 'trkE' when the
// user starts and ends a drag.
class ewTransport_XI : public xIUnknown {
public:
    static constexpr const char* kName = "ewTransport_XI";

    // The converter that maps decibels to the slider's travel; the slider
    // keeps a reference. Null goes back to the standard scale. Main thread.
    virtual void SetDecibelConverter(bDecibelConverter* converter) = 0;
};
