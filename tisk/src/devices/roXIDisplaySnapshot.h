#pragma once

#include "xIUnknown.h"

// Offered by a video device that can save the picture it shows.
class roXIDisplaySnapshot : public xIUnknown {
public:
    // 0, or an error when the file could not be written.
    virtual int SaveSnapshot(const char* path) = 0;
};
