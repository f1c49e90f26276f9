#pragma once

#include "xIUnknown.h"

class zRecord;

// "roXIRendererFactoryPrecedence": offered by a source factory that serves
// some capture devices of the render engine itself. A device it wants to
// handle is not listed as a built-in capture device.
class roXIRendererFactoryPrecedence : public xIUnknown {
public:
    // The render engine's description of a capture device.
    virtual bool DoesThisFactoryWantToHandle(const zRecord& description) = 0;
};
