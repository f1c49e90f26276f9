#pragma once

#include "xIUnknown.h"

class oglPixelFormat;

// Answered (as "roXIOGLTexture" and "roXIOGLTextureExtensions") by buffers whose
// picture lives in an OpenGL rectangle texture of the shared object namespace.
class roXIOGLTexture : public xIUnknown {
public:
    // The texture to draw from (made on demand); 0 when there is none.
    virtual unsigned GetTextureID() = 0;
    virtual bool HasTextureID() = 0;
    // The texture after everything drawn into the buffer as a render target
    // has landed in it.
    virtual unsigned GetSurfaceTextureID() = 0;
    virtual oglPixelFormat* GetSurfaceFormat() = 0;
    // True while the picture was last made on the GPU (memory is stale).
    virtual bool isGPUBuffer() = 0;
    virtual void SetGPUBuffer(bool gpu) = 0;
    virtual void SetTextureUpsideDown(bool upsideDown) = 0;
    virtual bool IsTextureUpsideDown() = 0;
    // A 4:2:2 picture as an RGBA texture of width/2 texels, one per pixel pair.
    virtual int GetUpdatedYUVasRGBTexture(unsigned* out) = 0;
};

// Both names give the same interface.
using roXIOGLTextureExtensions = roXIOGLTexture;
