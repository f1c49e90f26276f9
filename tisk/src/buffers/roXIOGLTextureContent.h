#pragma once

#include "xIUnknown.h"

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
