#pragma once

#include "zRect.h"

// The control window's arithmetic between the capture focus's regions
// (display pixels, y downwards, inclusive edges) and the region chooser's
// rectangles (x, y, width, height with y upwards).
namespace gnRegionMath {

struct ChooserRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// A custom size as stored: a width below 2 or beyond the display's becomes
// the display's, likewise the height; the position is kept.
zRect CorrectedFocusRect(zRect rect, const zRect& display);

// The region offered to the chooser: the preset's region when it meets the
// display, is at least 11 x 11 and is not the whole display; else 800 x 600
// centred on it. Without a grabber: (0, 0, 1024, 1024).
zRect ScreenRegionRect(bool hasGrabber, const zRect& display, const zRect& preset);

// A region in the chooser's coordinates on a screen `screenHeight` high.
ChooserRect ToChooser(const zRect& region, int screenHeight);

// The chooser's answer on the display; false when it is empty (cancelled).
// An odd width is made even by one more pixel.
bool FromChooser(const ChooserRect& chosen, const zRect& display, zRect* region);

// The sound and picture switches keep one of the two on: the answer for a
// box the user just set, given the other box: 1 enable, 0 disable, -1 turn
// the box back on and change nothing.
int SwitchAnswer(bool boxOn, bool otherBoxOn);

} // namespace gnRegionMath
