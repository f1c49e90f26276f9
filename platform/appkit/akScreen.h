#pragma once

#include "appkit/akTypes.h"

class akWindow;

// The screens, in the window layer's screen coordinates (origin at the
// bottom-left corner of the first screen, y upwards). The first screen is the
// one the toolkit calls primary. Main thread only.
class akScreen {
public:
    struct Info {
        akRect frame;        // the whole screen
        akRect visibleFrame; // less the panels the desktop keeps for itself
    };

    static int Count();
    // False (and `out` untouched) for an index with no screen.
    static bool Get(int index, Info* out);
    // The screen of the key window, else the first screen; false when there is none.
    static bool Main(Info* out);
    // The screen that holds most of the window; false when it has none.
    static bool ForWindow(const akWindow* window, Info* out);
    // The first screen's height, which every flip between the toolkit's
    // top-left coordinates and screen coordinates uses; 0 without a screen.
    static double FirstScreenHeight();
    // Between the toolkit's global top-left rectangles and screen rectangles
    // (the same flip both ways).
    static akRect Flip(const akRect& r);
    // Where the mouse is, in screen coordinates.
    static akPoint MouseLocation();
};
