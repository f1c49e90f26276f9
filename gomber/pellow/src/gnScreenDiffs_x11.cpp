#include "gnScreenDiffs_x11.h"

#include "scScreen.h"

gnScreenDiffs* gnScreenDiffs::Factory() {
    return new gnScreenDiffs_x11;
}

gnScreenDiffs_x11::~gnScreenDiffs_x11() {
    Stop();
}

bool gnScreenDiffs_x11::CanDoDiffs() {
    return fWatching;
}

void gnScreenDiffs_x11::Start() {
    std::lock_guard<std::mutex> hold(fStartLock);
    if (!fWatching) fWatching = scWatchChanges(&gnScreenDiffs_x11::screen_changed, this) == 0;
}

void gnScreenDiffs_x11::Stop() {
    std::lock_guard<std::mutex> hold(fStartLock);
    if (fWatching) scUnwatchChanges(&gnScreenDiffs_x11::screen_changed, this);
    fWatching = false;
}

void gnScreenDiffs_x11::screen_changed(void* self, const scRect* areas, int count) {
    auto* diffs = static_cast<gnScreenDiffs_x11*>(self);
    for (int i = 0; i < count; ++i) {
        const scRect& a = areas[i];
        if (a.width <= 0 || a.height <= 0) continue;
        diffs->add_rect(zRect(a.x, a.y, a.x + a.width - 1, a.y + a.height - 1));
    }
}
