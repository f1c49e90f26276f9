#pragma once

#include "zString.h"

class clFont;
struct grFont;

// A platform font made from a family, a size and style letters, for views
// and menus that draw with the platform's own text calls. When no installed
// font answers, Font() is null.
class clMacFont {
public:
    // Tries, in order: the family's face named by the style ("Bold",
    // "Italic", "Underline", "Outline" run together in that order, for the
    // letters 'b', 'i', 'u', 'o'); the font whose name is `family`; the
    // family's regular face.
    clMacFont(const char* family, int size, const char* style);
    ~clMacFont();
    clMacFont(const clMacFont&) = delete;
    clMacFont& operator=(const clMacFont&) = delete;

    // The face name the style letters ask for ("" for none).
    static zString FaceName(const char* style);

    // Ascender + descender (negative) + x-height, truncated; 0 without a
    // font. The flag has no effect.
    int FontPixelHeight(bool unused = false) const;
    // The font's family name with this object's style letters and size.
    void ToNure(clFont& font) const;

    grFont* Font() const { return fFont; }
    int Size() const { return fSize; }
    const char* Style() const { return fStyle.Str(); }

private:
    int fSize;
    zString fStyle;
    grFont* fFont = nullptr;
};
