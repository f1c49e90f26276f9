#include "zPoint.h"

void zPoint::Set(int x_, int y_) {
    x = x_;
    y = y_;
}

// Kept for callers that dump values while debugging; prints nothing.
void zPoint::Print() const {}
