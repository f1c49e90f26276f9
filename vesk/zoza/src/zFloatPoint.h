#pragma once

// Point with float coordinates.
class zFloatPoint {
public:
    float x = 0.0f;
    float y = 0.0f;

    zFloatPoint() = default;
    zFloatPoint(float x_, float y_) : x(x_), y(y_) {}
    zFloatPoint(const zFloatPoint& other) = default;
    zFloatPoint& operator=(const zFloatPoint& other) = default;
    bool operator==(const zFloatPoint& other) const = default;

    void Set(float x_, float y_);
    void Print() const;
};
