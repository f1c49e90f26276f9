#pragma once

#include <string>

#include "clFont.h"
#include "graphics/grText.h"

class zRect;
struct grContext;

// Text measured and drawn with the graphics layer's text layout: one string
// at a time, set out in a clFont's family, size, style letters and glyph
// colour. The layout made for a string and font is kept until either changes.
class clCoreText {
public:
    clCoreText();
    ~clCoreText();
    clCoreText(const clCoreText&) = delete;
    clCoreText& operator=(const clCoreText&) = delete;

    // Replaces the string by the whole zero-terminated text when it differs
    // from the current one; a length of 0 leaves everything as it is.
    void SetText(const char* text, int length);
    const char* Text() const { return fText.c_str(); }

    // A new layout of the current string in the font (the caller releases
    // it): the family at the size (a family that is not installed gives the
    // system family), bold for 'b', italic for 'i', underlined for 'u',
    // outlined for 'o', in the glyph colour.
    grFramesetter* createFrameSetter(const clFont& font);

    // Measures the text within wrapWidth x wrapHeight (0: no limit): left
    // and top of `bounds` stay, right and bottom take the size. 0.
    int StringBounds(const clFont& font, const char* text, zRect& bounds, int wrapWidth, int wrapHeight);
    // Draws the text with its top-left corner at (x, y), broken to wrapWidth
    // (0: no limit), in a frame `height` tall (0: the measured height); lines
    // that do not fit the frame whole are left out. -1 without a context, else 0.
    int DrawString(grContext* context, const clFont& font, int x, int y, const char* text, int length,
                   int height, int wrapWidth);

    // Style letters of a font's traits and attributes: 'b' for bold (trait
    // 2), 'i' for italic (trait 1), 'u' when the attributes underline.
    static void StringForFontStyle(char* buffer, unsigned traits, const grTextAttributes* attributes);

private:
    // The cached layout for the string in this font, made when missing.
    grFramesetter* framesetter_for(const clFont& font);
    void drop_framesetter();

    std::string fText;
    // What the string is set in: the attributes of the last layout made.
    grTextAttributes fAttributes;
    grFramesetter* fFramesetter = nullptr;
    clFont fFramesetterFont;
};
