#include "clMacFont.h"

#include "clFont.h"

#include "graphics/grFont.h"

#include <cstring>
#include <string>

clMacFont::clMacFont(const char* family, int size, const char* style) : fSize(size), fStyle(style) {
    if (!family) family = "";
    const float points = static_cast<float>(size);
    zString face = FaceName(style);
    if (face.Length() > 0) fFont = grFontCreateWithFamilyAndFace(family, face.Str(), points);
    if (!fFont) fFont = grFontCreateWithName(family, points);
    if (!fFont) fFont = grFontCreateWithFamily(family, points);
}

clMacFont::~clMacFont() {
    grFontRelease(fFont);
}

zString clMacFont::FaceName(const char* style) {
    zString face;
    if (!style) return face;
    if (strchr(style, 'b')) face += "Bold";
    if (strchr(style, 'i')) face += "Italic";
    if (strchr(style, 'u')) face += "Underline";
    if (strchr(style, 'o')) face += "Outline";
    return face;
}

int clMacFont::FontPixelHeight(bool) const {
    if (!fFont) return 0;
    return static_cast<int>(grFontGetAscender(fFont) + grFontGetDescender(fFont) + grFontGetXHeight(fFont));
}

void clMacFont::ToNure(clFont& font) const {
    std::string family = grFontCopyFamilyName(fFont);
    font.SetRequiredUTF8(family.c_str(), fStyle.Str(), fSize);
}
