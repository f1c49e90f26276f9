#pragma once

#include "xIUnknown.h"

#include <cstdint>

class oglContext;
class oglPbuffer;
class oglPixelFormat;

// Answered (as "roXIDisplay") by a video view: what output devices draw into.
class roXIDisplay : public xIUnknown {
public:
    virtual int ResizeInternalBacking(int width, int height) = 0;
    virtual void Display() = 0;
    virtual void ChangeDisplayFlags(uint32_t set, uint32_t clear) = 0;
    virtual void InitalizeHeadlessDisplay() = 0;
    // 0 when a buffer of the size is given.
    virtual int GetHeadlessRGBADisplayBuffer(int width, int height, int rowBytes, void** out) = 0;
    virtual void CommitHeadlessRGBADisplayBuffer(void* buffer) = 0;
};

// Answered (as "roXIDOutputView_oglmac") by an OpenGL video view: its context
// and the pbuffer it renders into.
class roXIDOutputView_oglmac : public xIUnknown {
public:
    // 0 on success, with the view's context in *out.
    virtual int InitializeContext(int width, int height, int flags, oglContext** out,
                                  oglPixelFormat* surfaceFormat) = 0;
    virtual oglPbuffer* GetDisplayPBuffer() = 0;
    virtual oglContext* GetScreenContext() = 0;
    virtual int GetDisplayVirtualScreen() = 0;
    virtual void GetPBufferSize(float* width, float* height) = 0;
    virtual void MakeContextVisible() = 0;
    virtual void DrawContext() = 0;
    virtual void SwapContext() = 0;
};
