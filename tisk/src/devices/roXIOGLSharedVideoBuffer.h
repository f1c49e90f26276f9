#pragma once

#include "xIUnknown.h"

class oglContext;
class roBuffer;

// Answered (as "roXIOGLSharedVideoBuffer") by plug-in frames that live on the GPU.
class roXIOGLSharedVideoBuffer : public xIUnknown {
public:
    virtual int CopySurfaceToTexture(roBuffer& destination, oglContext* context) = 0;
};
