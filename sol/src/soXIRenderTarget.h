#pragma once

#include "xIUnknown.h"

// Answered (as "soXIRenderTarget") by buffers a scene can be drawn into on the GPU.
class soXIRenderTarget : public xIUnknown {
public:
    // mode 2: the target is drawn whole; 3: drawn over what it holds.
    virtual void BeginRenderTarget(int mode) = 0;
    virtual void EndRenderTarget() = 0;
    virtual bool IsRenderTargetInitialized() = 0;
};
