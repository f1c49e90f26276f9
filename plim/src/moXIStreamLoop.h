#pragma once

#include "xIUnknown.h"

// "moXIStreamLoop": a read stream told that its reader plays [start, end) of
// its time over and over (the stream's timescale; an end not after the start:
// it no longer loops), so that it can prepare the loop's start before the
// reader goes back to it. 0, or -1 when the stream cannot use it.
class moXIStreamLoop : public xIUnknown {
public:
    virtual ~moXIStreamLoop() = default;
    virtual int SetLoop(long long start, long long end) = 0;
};
