#pragma once

#include "xIUnknown.h"

class zString;

// Asked of a video output device (as "roXIExternalDisplay"): the program
// shown full screen on another display.
class roXIExternalDisplay : public xIUnknown {
public:
    // The display at the index: 0 with its name and id, -1 past the last.
    virtual int GetDisplayAt(int index, zString& name, unsigned& displayID) = 0;
    virtual int ActivateDisplay(unsigned displayID) = 0;
    virtual void DisableDisplay() = 0;
};
