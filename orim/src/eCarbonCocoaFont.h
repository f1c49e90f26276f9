#pragma once

class clFont;
struct grFont;

// Turns the picture library's font descriptions into platform fonts.
class eCarbonCocoaFont {
public:
    // The font's family at its point size with the traits of its style
    // letters; a family that is not installed gives the interface font with
    // those traits. The caller releases it (grFontRelease); null for a null font.
    static grFont* createNSFontFromCLFont(clFont* font);
    // 0 for null; bold (2) when the text holds a 'b' anywhere, plus italic
    // (1) when it holds an 'i' anywhere.
    static unsigned convertStyleToTrait(const char* style);
};
