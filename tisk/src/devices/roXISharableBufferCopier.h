#pragma once

#include "xIUnknown.h"

class roBuffer;
class roBuffer2;

// Offered by a video device that can copy a plug-in renderer's frame into a
// render buffer itself (on the GPU, say).
class roXISharableBufferCopier : public xIUnknown {
public:
    static constexpr int kErrCannotCopy = -2155;

    // 0, or kErrCannotCopy when the caller must copy the bytes.
    virtual int CopySharableBuffer(roBuffer2& from, roBuffer& to) = 0;
};
