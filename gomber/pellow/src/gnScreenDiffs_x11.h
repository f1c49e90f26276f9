#pragma once

#include "gnScreenDiffs.h"

struct scRect;

// Changed areas as the X server reports them (its DAMAGE extension). When the
// server cannot report them, CanDoDiffs is false and every grab is whole.
class gnScreenDiffs_x11 : public gnScreenDiffs {
public:
    ~gnScreenDiffs_x11() override;
    bool CanDoDiffs() override;
    void Start() override;
    void Stop() override;

    // The change report: each area (global, width and height) becomes a rectangle.
    static void screen_changed(void* self, const scRect* areas, int count);

private:
    bool fWatching = false;
};
