#pragma once

// Integer point of screen geometry.
class zPoint {
public:
    int x = 0;
    int y = 0;

    zPoint() = default;
    zPoint(int x_, int y_) : x(x_), y(y_) {}
    zPoint(const zPoint& other) = default;
    zPoint& operator=(const zPoint& other) = default;
    bool operator==(const zPoint& other) const = default;

    void Set(int x_, int y_);
    void Print() const;
};
