#include "zFloatPoint.h"

void zFloatPoint::Set(float x_, float y_) {
    x = x_;
    y = y_;
}

// Kept for callers that dump values while debugging; prints nothing.
void zFloatPoint::Print() const {}
