#pragma once

#include "xIUnknown.h"

class zRect;

// Answered (as "roXIScreenSurface") by the surface a window's video view
// draws through: it also answers "roXIDisplay" and "roXIDOutputView_oglmac",
// and hands every presented frame to the view's sink (BGRA words, rows
// bottom-up). The sink runs on the presenting thread.
class roXIScreenSurface : public xIUnknown {
public:
    using FrameSink = void (*)(void* context, const void* bgra, int width, int height, int rowBytes);
    // A null sink stops the hand-over; after the call returns the old sink is not called again.
    virtual void SetFrameSink(FrameSink sink, void* context) = 0;
    // The view's full-screen mirror on another screen, answered as
    // "roXIExternalDisplay" (one reference kept); null when the view goes.
    virtual void SetExternalDisplay(xIUnknown* display) = 0;
    // Where the view sits in its window (edges included), whether it draws
    // a one-pixel border round the video, and whether it is shown: what
    // "roXIDOutputView_oglmac" answers for the content frame and visibility.
    virtual void SetViewState(const zRect& frame, bool borders, bool visible) = 0;
};

// Video view modules make their surfaces through the render engine that the
// program runs: the engine registers its maker when it loads. Null (and the
// view shows nothing) in a program without the engine.
using roScreenSurfaceMaker = roXIScreenSurface* (*)();
void roSetScreenSurfaceMaker(roScreenSurfaceMaker maker);
roXIScreenSurface* roMakeScreenSurface();
