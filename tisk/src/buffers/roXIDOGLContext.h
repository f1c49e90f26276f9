#pragma once

#include "xIUnknown.h"

class oglContext;

// Answered (as "roXIDOGLContext") by devices that own the context buffers share.
class roXIDOGLContext : public xIUnknown {
public:
    virtual void AcquireCurrent() = 0;
    virtual void ReleaseCurrent() = 0;
    virtual void SwapBuffers() = 0;
    virtual oglContext* GetContext() = 0;
};
