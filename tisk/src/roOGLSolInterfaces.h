#pragma once

#include "xIUnknown.h"

class soObjectManager;
class soTextureManager;

// The texture side of a GPU picture buffer (asked for as "roXIOGLTexture").
class roXIOGLTextureExtensions : public xIUnknown {
public:
    virtual unsigned GetTextureID() = 0;
    virtual bool HasTextureID() = 0;
    virtual unsigned GetSurfaceTextureID() = 0;
    virtual int GetSurfaceFormat() = 0;
    virtual bool isGPUBuffer() = 0;
    virtual void SetGPUBuffer(bool gpu) = 0;
    virtual void SetTextureUpsideDown(bool upsideDown) = 0;
    virtual bool IsTextureUpsideDown() = 0;
    virtual unsigned GetUpdatedYUVasRGBTexture() = 0;
};

// The scene managers a GPU buffer group keeps for its devices ("roXISolAssets").
class roXISolAssets : public xIUnknown {
public:
    virtual soObjectManager* GetObjectManager() = 0;
    virtual soTextureManager* GetTextureManager() = 0;
};
