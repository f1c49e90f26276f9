#pragma once

#include "xIUnknown.h"

class oglContext;
class oglPixelFormat;

// Answered (as "roXIOGLGroupResources") by the OpenGL buffer group.
class roXIOGLGroupResources : public xIUnknown {
public:
    // The context of the group's first on-screen device (null before there is one).
    virtual oglContext* SharedContext() = 0;
    virtual oglPixelFormat* PixelFormat() = 0;
};
