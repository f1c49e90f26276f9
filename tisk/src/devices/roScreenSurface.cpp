#include "roScreenSurface.h"

#include <atomic>

namespace {
std::atomic<roScreenSurfaceMaker> g_maker{nullptr};
}

void roSetScreenSurfaceMaker(roScreenSurfaceMaker maker) {
    g_maker.store(maker);
}

roXIScreenSurface* roMakeScreenSurface() {
    const roScreenSurfaceMaker maker = g_maker.load();
    return maker ? maker() : nullptr;
}
