#include "eCarbonCocoaFont.h"

#include <cstring>

#include "clFont.h"
#include "graphics/grFont.h"

grFont* eCarbonCocoaFont::createNSFontFromCLFont(clFont* font) {
    if (!font) return nullptr;
    float size = float(font->Size());
    grFont* base = grFontCreateWithFamily(font->Family(), size);
    if (!base) base = grFontCreateSystem(size);
    if (!base) return nullptr;
    unsigned traits = convertStyleToTrait(font->Style());
    grFont* styled = grFontCreateCopyWithTraits(base, traits, grFontTraitBold | grFontTraitItalic);
    if (!styled) return base;
    grFontRelease(base);
    return styled;
}

unsigned eCarbonCocoaFont::convertStyleToTrait(const char* style) {
    if (!style) return 0;
    unsigned traits = 0;
    if (std::strchr(style, 'b')) traits |= grFontTraitBold;
    if (std::strchr(style, 'i')) traits |= grFontTraitItalic;
    return traits;
}
