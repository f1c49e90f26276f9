#pragma once

#include "xIUnknown.h"

class soObjectManager;
class soTextureManager;

// Answered (as "roXISolAssets") by the OpenGL buffer group: the scene managers
// its devices' scene renderers draw with.
class roXISolAssets : public xIUnknown {
public:
    virtual soObjectManager* GetObjectManager() = 0;
    // The object manager's texture manager, or none.
    virtual soTextureManager* GetTextureManager() = 0;
};
