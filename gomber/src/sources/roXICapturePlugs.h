#pragma once

#include "xIUnknown.h"

// Asked of a capture asset's renderer (as "roXICapturePlugs"): the device's
// own configuration, when it offers one.
class roXICapturePlugs : public xIUnknown {
public:
    virtual bool HasConfiguration() = 0;
    // Runs the device's configuration; true when anything changed.
    virtual bool Configure() = 0;
};
