#pragma once

#include "xIUnknown.h"

class zString;

// "roXISourceSDKPlugs": answered by the video renderers of source-SDK
// plug-ins, which may ask to hear whether their shot is on air.
class roXISourceSDKPlugs : public xIUnknown {
public:
    virtual bool isHDVSource() = 0;
    virtual void GetSourceSDKUniqueID(zString& out) = 0;
    virtual bool WantShotEvents() = 0;
};
