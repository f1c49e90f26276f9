#pragma once

// Geometry of the window layer: doubles, as the toolkit the framework was
// written against measures them. Screen rectangles have their origin at the
// bottom-left corner of the first screen with y growing upwards; a view's
// rectangles follow the view (a flipped view grows downwards).
struct akPoint {
    double x = 0;
    double y = 0;
};

struct akSize {
    double width = 0;
    double height = 0;
};

struct akRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const akRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const akRect& o) const { return !(*this == o); }
    bool Contains(const akPoint& p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    bool IsEmpty() const { return !(width > 0) || !(height > 0); }
};

// A value that rides in notifications and menu items; kept alive by shared
// pointers, so a sender need not manage who frees it.
class akObject {
public:
    virtual ~akObject() = default;
};
