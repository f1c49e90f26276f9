#pragma once

#include "zPoint.h"

class zRecord;

// Integer rectangle whose right and bottom edges are inclusive: the width is
// right - left + 1, so the default rectangle is one pixel at the origin.
class zRect {
public:
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    zRect() = default;
    zRect(int left_, int top_, int right_, int bottom_);
    // (0, 0, width - 1, height - 1)
    zRect(int width, int height);
    zRect(const zRect& other) = default;
    // From a record's integers "left", "top", "right", "bottom" (each with its
    // default; all defaults for a null record); "width" and "height", when
    // present, win over "right" and "bottom".
    zRect(const zRecord* record, int defLeft, int defTop, int defRight, int defBottom);
    // From a floating-point rectangle of the graphics layer (origin.x/y,
    // size.width/height); every value is truncated toward zero on its own.
    template <class CGRectLike>
    requires requires(const CGRectLike& r) {
        double(r.origin.x);
        double(r.origin.y);
        double(r.size.width);
        double(r.size.height);
    }
    explicit zRect(const CGRectLike& r) {
        SetFromFloat(double(r.origin.x), double(r.origin.y), double(r.size.width), double(r.size.height));
    }

    zRect& operator=(const zRect& other) = default;
    bool operator==(const zRect& other) const = default;

    void Set(int left_, int top_, int right_, int bottom_);
    void SetFromFloat(double x, double y, double width, double height);

    // True when the two share at least one pixel.
    bool Intersects(const zRect& other) const;
    bool Contains(const zPoint& p) const;
    // This becomes the smallest rectangle holding both.
    void Union(const zRect& other);
    // This becomes the overlap; without one the result is not Valid().
    void Intersection(const zRect& other);
    // Keeps the size, moves the rectangle to the middle of the parent.
    void CenterInParent(const zRect& parent);
    bool Valid() const;
    void Print() const;
};
