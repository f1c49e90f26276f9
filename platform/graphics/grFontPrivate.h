#pragma once

#include <QFont>

#include <atomic>

#include "graphics/grFont.h"

// What a font is inside the layer: a Qt font sized in pixels, so it draws at
// one pixel a unit on every paint device whatever resolution it reports.
struct grFont {
    std::atomic<int> refs{1};
    QFont font;
    float size = kgrFontDefaultSize;
    // The face's traits as the font database describes it (what Qt reports of
    // a font made by style name is only what was asked for).
    unsigned traits = 0;
};

// A size the layer accepts: the default for none, at most the largest.
float grFontCleanSize(float size);
// Settings every font of the layer shares, so text draws alike on every
// machine whatever its font configuration says about hinting.
void grFontApplyCommonSettings(QFont& font, float size);
