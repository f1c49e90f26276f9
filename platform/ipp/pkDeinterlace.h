#pragma once

#include "ipp/pkTypes.h"

#include <cstdint>

// Deinterlacing of one 8-bit plane. Rows of one parity form the kept field, the
// others are rebuilt; steps are in bytes and hold the row. On any error nothing
// is written.

// Median with threshold on one frame. fieldNumber 0 keeps the even rows, 1 the
// odd ones; kept rows are copied. A rebuilt row with rows above and below takes,
// per pixel, m = median(above, pixel, below) when |pixel - m| > threshold and
// keeps the pixel otherwise. A rebuilt row missing a neighbour (the first or last
// row) is copied when copyBorder is 1 and left unwritten when it is 0.
int pkDeinterlaceMedianThreshold(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                                 int threshold, int fieldNumber, int copyBorder);

// Motion-adaptive deinterlacing over four frames, src[0] the oldest and src[3] the
// current one (all with srcStep). topField 1 keeps the even rows (the top field)
// of the current frame and rebuilds the odd ones; 0 the reverse. Kept rows are
// copied when copyField is 1 (left unwritten when 0). For a rebuilt pixel (x, y),
// with a and b the current frame's pixels above and below (the one that exists
// at the first or last row standing for both):
//   motion = max(|f3(y) - f1(y)|, |f2(y) - f0(y)|, |f3(y-1) - f2(y-1)|, |f3(y+1) - f2(y+1)|)
//   (fk(r) the pixel of frame k in row r, same edge rule);
//   moving (motion > threshold): (a + b + 1) >> 1;
//   still: the current frame's own pixel, which artifactProtection 1 clamps to
//   [min(a, b) - threshold, max(a, b) + threshold] (0..255).
// topFirst (1: top field first in time) names the temporal order; in the still
// case the current frame's own line is the nearest in time whichever it is, so
// the result does not depend on it.
int pkDeinterlaceMotionAdaptive(const uint8_t* const src[4], int srcStep, uint8_t* dst, int dstStep,
                                pkSize size, int threshold, int topFirst, int topField, int copyField,
                                int artifactProtection);
