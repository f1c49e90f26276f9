#pragma once

#include "xIUnknown.h"

class zRecord;

// "roXIRPC_Settings": answered by the renderer that receives the companion
// program's screen; takes the settings shared by every such source
// ("quality", "fps").
class roXIRPC_Settings : public xIUnknown {
public:
    virtual void SetGlobalSettings(const zRecord& settings) = 0;
};
