#pragma once

#include "xIUnknown.h"

class oglContext;
class oglPixelFormat;
class soObjectManager;
class soTextureManager;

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

// Answered (as "roXIOGLTextureContent") by buffers that know where their
// premultiplied picture holds anything: outside that rectangle every texel is 0,
// so drawing it there changes nothing.
class roXIOGLTextureContent : public xIUnknown {
public:
    // The rectangle (x, y, width, height; rows as stored, the first at the top);
    // false when the whole picture may hold colour.
    virtual bool GetContentRect(int rect[4]) = 0;
    // True when the texture's alpha is 255 at every texel (a 4:2:2 picture gone up as RGB, or a
    // picture with alpha opaque throughout): blended at full opacity it leaves its own colours,
    // so it may be drawn without blending.
    virtual bool IsOpaque() { return false; }
};

// Answered (as "roXIDOGLContext") by devices that own the context buffers share.
class roXIDOGLContext : public xIUnknown {
public:
    virtual void AcquireCurrent() = 0;
    virtual void ReleaseCurrent() = 0;
    virtual void SwapBuffers() = 0;
    virtual oglContext* GetContext() = 0;
};

// Answered (as "roXIOGLGroupResources") by the OpenGL buffer group.
class roXIOGLGroupResources : public xIUnknown {
public:
    // The context of the group's first on-screen device (null before there is one).
    virtual oglContext* SharedContext() = 0;
    virtual oglPixelFormat* PixelFormat() = 0;
};

// Answered (as "roXISolAssets") by the OpenGL buffer group: the scene managers
// its devices' scene renderers draw with.
class roXISolAssets : public xIUnknown {
public:
    virtual soObjectManager* GetObjectManager() = 0;
    // The object manager's texture manager, or none.
    virtual soTextureManager* GetTextureManager() = 0;
};
