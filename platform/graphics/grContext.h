#pragma once

#include <functional>

#include "graphics/grImage.h"

class QPaintDevice;
class QPainter;

// Drawing contexts of the graphics layer: a painter over 32-bit pixels
// (premultiplied 0xAARRGGBB little-endian words, top row first) that someone
// else owns. Coordinates have their origin at the top-left corner with y
// growing downwards, in user units that the transform maps to pixels (a
// context over a 144-dpi image draws in points, two pixels a point).
struct grContext;

// A rectangle in user units, origin at its top-left corner.
struct grRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// A context over memory of width x height pixels, rowBytes a row (at least
// width * 4). Null for a bad size or a null address.
grContext* grContextCreateBitmap(void* pixels, int width, int height, int rowBytes);
// A context over an image's own pixels in its point coordinates; the context
// keeps a reference on the image. Null for a null image.
grContext* grContextCreateForImage(grImageRef image);
// A width x height context whose target is picked when it is first drawn
// into or its transform or clip first changes: `open` is asked once for the
// device to draw onto (a painter over it is begun then), with `covered` true
// when that first drawing is an opaque fill of the whole context, so nothing
// that was on the device beneath can show through it. Nothing is opened when
// nothing is drawn; a null device draws nothing.
grContext* grContextCreateDeferred(int width, int height, std::function<QPaintDevice*(bool covered)> open);
void grContextRelease(grContext* context); // null is ignored

int grContextGetWidth(grContext* context); // pixels
int grContextGetHeight(grContext* context);

// The state: transform, clip, shadow, font smoothing. Save and restore nest.
void grContextSaveGState(grContext* context);
void grContextRestoreGState(grContext* context);
void grContextScaleCTM(grContext* context, float sx, float sy);
void grContextTranslateCTM(grContext* context, float dx, float dy);
// Narrows the clip to the rectangle (in user units).
void grContextClipToRect(grContext* context, const grRect& rect);
// Everything drawn afterwards casts a shadow: moved dx pixels right and dy
// down, blurred by `blur` pixels (a Gaussian of deviation blur / 2), in the
// colour 0xAARRGGBB (not premultiplied). An alpha of 0 turns the shadow off.
void grContextSetShadow(grContext* context, float dx, float dy, float blur, unsigned argb);
void grContextSetShouldSmoothFonts(grContext* context, bool smooth);
bool grContextShouldSmoothFonts(grContext* context);

// Fills the rectangle with the colour 0xAARRGGBB (not premultiplied),
// blended over what is there.
void grContextFillRect(grContext* context, const grRect& rect, unsigned argb);
// Draws the image, or the part `source` of it (in the image's points),
// scaled into the rectangle, blended over what is there at `opacity` (0..1).
void grContextDrawImage(grContext* context, const grRect& rect, grImageRef image,
                        const grRect* source = nullptr, float opacity = 1.0f);
// Runs `draw` with the context's painter in the context's state, for drawing
// the layer offers no call for (text). With a shadow set, the drawing goes to
// a layer first, and the shadow of that layer is laid beneath it. `bounds`
// (user units; null: the whole context) holds all that `draw` will touch and
// keeps that layer small.
void grContextDraw(grContext* context, const grRect* bounds, const std::function<void(QPainter&)>& draw);

// The current context of the calling thread (what views and cells draw into
// without being handed a context): a stack, null when empty.
void grContextPushCurrent(grContext* context);
void grContextPopCurrent();
grContext* grContextGetCurrent();
