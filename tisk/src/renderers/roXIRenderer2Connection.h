#pragma once

#include "xIUnknown.h"

class roBuffer2;
struct ro_render_settings;

// Offered by a renderer that wraps a plug-in renderer built on the version-2
// bases: the processor asks it for the frame of each pass before buffers are
// bound, and copies that frame into a render buffer.
class roXIRenderer2Connection : public xIUnknown {
public:
    // *out: the frame with a reference for the caller, or null when there is none.
    virtual void CueRenderer2(const ro_render_settings& settings, roBuffer2** out) = 0;
};
