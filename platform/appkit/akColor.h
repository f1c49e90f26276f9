#pragma once

// Colours of the window layer: components 0..1 in the sRGB space.
struct akColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // 0xAARRGGBB, not premultiplied, each component rounded.
    unsigned ToARGB() const;
};

// The sRGB colour space: one object for the process; each holder takes and
// drops its own reference.
struct akColorSpace;
akColorSpace* akColorSpaceCreateSRGB();
akColorSpace* akColorSpaceRetain(akColorSpace* space);
void akColorSpaceRelease(akColorSpace* space); // null is ignored
int akColorSpaceRetainCount(const akColorSpace* space);

// A reference-counted colour in a colour space (it keeps a reference on the space).
struct akColorObject;
typedef akColorObject* akColorRef;
akColorRef akColorCreate(akColorSpace* space, const double components[4]);
akColorRef akColorRetain(akColorRef color);
void akColorRelease(akColorRef color); // null is ignored
akColor akColorGetComponents(akColorRef color);
akColorSpace* akColorGetColorSpace(akColorRef color);

// The desktop's selection colour.
akColor akColorSelectedHighlight();
