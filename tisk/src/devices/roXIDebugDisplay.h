#pragma once

#include "xIUnknown.h"

// Answered (as "roXIDebugDisplay") by devices that can show a line of debug text.
class roXIDebugDisplay : public xIUnknown {
public:
    virtual void SetDebugDisplayString(const char* text) = 0;
};
