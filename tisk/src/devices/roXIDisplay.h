#pragma once

#include "xIUnknown.h"

#include <cstdint>

class oglContext;
class oglPbuffer;
class oglPixelFormat;
class zRect;

// Answered (as "roXIDisplay") by a video view: what output devices draw into.
class roXIDisplay : public xIUnknown {
public:
    // The display flag (and context flag) asking for presentation in step with the screen.
    static constexpr uint32_t kSyncToScreen = 4;

    virtual int ResizeInternalBacking(int width, int height) = 0;
    virtual void Display() = 0;
    virtual void ChangeDisplayFlags(uint32_t set, uint32_t clear) = 0;
    virtual void InitalizeHeadlessDisplay() = 0;
    // 0 when a buffer of the size is given.
    virtual int GetHeadlessRGBADisplayBuffer(int width, int height, int rowBytes, void** out) = 0;
    virtual void CommitHeadlessRGBADisplayBuffer(void* buffer) = 0;
};

// Answered (as "roXIDOutputView_oglmac") by an OpenGL video view: its context
// and the pbuffer it renders into. Rectangles have their edges included.
class roXIDOutputView_oglmac : public xIUnknown {
public:
    // 0 on success, with the view's context in *out. Flag 4 asks for
    // presentation in step with the screen (swap interval 1).
    virtual int InitializeContext(int width, int height, int flags, oglContext** out,
                                  oglPixelFormat* surfaceFormat) = 0;
    virtual oglPbuffer* GetDisplayPBuffer() = 0;
    virtual oglContext* GetScreenContext() = 0;
    virtual int GetDisplayVirtualScreen() = 0;
    // Where the video goes in the window: the view's frame, inside its border.
    virtual void Get3DContentFrame(zRect& out) = 0;
    virtual void SetContextBufferRectToFrame(const zRect& rect, oglContext* context) = 0;
    // The context's viewport for the content frame inside a drawing that
    // covers the total rectangle.
    virtual void SetViewportBasedOnTotalFrame(const zRect& total, oglContext* context) = 0;
    virtual void SetPBufferBlittedToDisplay(bool blitted) = 0;
    virtual void GetPBufferSize(float* width, float* height) = 0;
    // Whether the view is shown.
    virtual bool MakeContextVisible() = 0;
    // Applies the swap interval asked for since the last drawing.
    virtual void DrawContext() = 0;
    virtual void SwapContext() = 0;
    virtual void LockContext() = 0;
    virtual void UnlockContext() = 0;
};
