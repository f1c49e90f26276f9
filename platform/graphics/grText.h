#pragma once

#include "graphics/grContext.h"
#include "graphics/grFont.h"

// Text layout of the graphics layer: a text in one set of attributes broken
// into lines and drawn into a context. Lines break at word boundaries to fit
// a width (inside a word only when the word alone is wider), and at every
// line break in the text ("\n", "\r\n", "\r"). A frame holds the lines that
// fit whole in its height, the first one at its top.
struct grTextAttributes {
    grFontRef font = nullptr;     // not owned; null draws in the system font
    unsigned colour = 0xFF000000; // 0xAARRGGBB, not premultiplied
    bool underline = false;
    // Percent of the font size; above 0 the glyphs are outlined at that
    // width and not filled.
    float strokeWidth = 0;
};

struct grFramesetter;

// Lays out UTF-8 text (bad sequences show as replacement characters) in the
// attributes; the framesetter keeps its own reference on the font. Null only
// when no text layout can be had (no graphics application).
grFramesetter* grFramesetterCreate(const char* text, const grTextAttributes& attributes);
void grFramesetterRelease(grFramesetter* framesetter); // null is ignored

// The size a frame needs for the lines broken to fit maxWidth, counting only
// the lines that fit whole in maxHeight: the widest line's width and the sum
// of the line heights. A limit of 0 or less means none. 0 x 0 for no text.
void grFramesetterSuggestFrameSize(grFramesetter* framesetter, float maxWidth, float maxHeight, float* width,
                                   float* height);
// Draws the lines broken to fit the frame's width (0 or less: no limit) that
// fit whole in its height, from its top-left corner, in the context's state
// (shadow and clip included; glyphs unsmoothed when the context says so).
void grFramesetterDraw(grFramesetter* framesetter, grContext* context, const grRect& frame);
