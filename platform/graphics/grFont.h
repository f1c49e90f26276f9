#pragma once

#include <string>

// Fonts of the graphics layer: reference-counted handles on an installed
// face at a size. Sizes are user units of a drawing context (one pixel a
// unit at scale 1), so text looks the same whatever resolution the machine's
// screen reports. Fonts are picked among the installed ones only: a name that
// no installed font carries gives no font, never a look-alike, so callers can
// tell a missing font from a present one.
struct grFont;
typedef grFont* grFontRef;

// Traits of a face.
enum : unsigned {
    grFontTraitItalic = 1,
    grFontTraitBold = 2,
};

// The size a font gets when asked for none (0 or less, or not a number).
constexpr float kgrFontDefaultSize = 12.0f;
// The largest size the layer draws: larger sizes are cut to it.
constexpr float kgrFontMaxSize = 4096.0f;

// A face of an installed family: `face` names a style of the family ("Bold
// Oblique", blanks and case not counted), or is made only of the words
// "Bold" and "Italic" ("BoldItalic"), which pick the face with exactly those
// traits. Null when the family is not installed or has no such face.
grFontRef grFontCreateWithFamilyAndFace(const char* family, const char* face, float size);
// A font by its full name: a family's name gives its regular face, a
// family's name, a blank and a style name that face ("DejaVu Sans Bold").
// Null when no installed font has the name.
grFontRef grFontCreateWithName(const char* name, float size);
// The regular face of an installed family; null when it is not installed.
grFontRef grFontCreateWithFamily(const char* family, float size);
// The user interface's font at the size (the system size for 0); never null.
grFontRef grFontCreateSystem(float size);
// The same family and size with the traits in `mask` set as in `traits`;
// a family without such a face shows the traits drawn slanted or heavier.
grFontRef grFontCreateCopyWithTraits(grFontRef font, unsigned traits, unsigned mask);

grFontRef grFontRetain(grFontRef font);
void grFontRelease(grFontRef font); // null is ignored

// The user interface font's family and size.
std::string grFontSystemFamily();
float grFontSystemSize();
// Whether a family of that name (case not counted) is installed.
bool grFontFamilyIsInstalled(const char* family);

// Facts of a font; 0, "" or no traits for null.
std::string grFontCopyFamilyName(grFontRef font);
float grFontGetSize(grFontRef font);
unsigned grFontGetTraits(grFontRef font);
// Above the baseline (positive), below it (negative, as the platform counts
// it), the height of a lower-case x, the gap between lines.
float grFontGetAscender(grFontRef font);
float grFontGetDescender(grFontRef font);
float grFontGetXHeight(grFontRef font);
float grFontGetLeading(grFontRef font);
