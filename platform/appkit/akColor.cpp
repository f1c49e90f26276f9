#include "appkit/akColor.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <atomic>
#include <cmath>

struct akColorSpace {
    std::atomic<int> references{1};
};

struct akColorObject {
    std::atomic<int> references{1};
    akColorSpace* space;
    akColor color;
};

namespace {

unsigned byte_of(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return unsigned(std::lround(v * 255.0));
}

} // namespace

unsigned akColor::ToARGB() const {
    return (byte_of(alpha) << 24) | (byte_of(red) << 16) | (byte_of(green) << 8) | byte_of(blue);
}

akColorSpace* akColorSpaceCreateSRGB() {
    // Made once; the process keeps one reference of its own for good.
    static akColorSpace* shared = new akColorSpace;
    return akColorSpaceRetain(shared);
}

akColorSpace* akColorSpaceRetain(akColorSpace* space) {
    if (space) space->references.fetch_add(1, std::memory_order_relaxed);
    return space;
}

void akColorSpaceRelease(akColorSpace* space) {
    if (space && space->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete space;
}

int akColorSpaceRetainCount(const akColorSpace* space) {
    return space ? space->references.load(std::memory_order_relaxed) : 0;
}

akColorRef akColorCreate(akColorSpace* space, const double components[4]) {
    if (!space || !components) return nullptr;
    auto* c = new akColorObject;
    c->space = akColorSpaceRetain(space);
    c->color = akColor{components[0], components[1], components[2], components[3]};
    return c;
}

akColorRef akColorRetain(akColorRef color) {
    if (color) color->references.fetch_add(1, std::memory_order_relaxed);
    return color;
}

void akColorRelease(akColorRef color) {
    if (color && color->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        akColorSpaceRelease(color->space);
        delete color;
    }
}

akColor akColorGetComponents(akColorRef color) {
    return color ? color->color : akColor{};
}

akColorSpace* akColorGetColorSpace(akColorRef color) {
    return color ? color->space : nullptr;
}

akColor akColorSelectedHighlight() {
    QColor c = qApp ? QApplication::palette().color(QPalette::Highlight) : QColor(48, 140, 198);
    return akColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}
