#pragma once

#include "gnScreenDiffs.h"

#include <atomic>
#include <mutex>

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
    // Started and stopped on the session's thread, read by the grabbing thread.
    std::mutex fStartLock;
    std::atomic<bool> fWatching{false};
};
