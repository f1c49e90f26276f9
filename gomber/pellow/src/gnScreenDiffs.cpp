#include "gnScreenDiffs.h"

#include <algorithm>

gnScreenDiffs::gnScreenDiffs() : fRects{new zRect[kGrowBy], new zRect[kGrowBy]} {}

gnScreenDiffs::~gnScreenDiffs() {
    delete[] fRects[0];
    delete[] fRects[1];
}

const zRect* gnScreenDiffs::RectList_Borrow(int* count) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    ++fBorrowed;
    const int handed = fFilling;
    fFilling = 1 - fFilling;
    if (count) *count = fCount[handed];
    return fRects[handed];
}

void gnScreenDiffs::RectList_Return() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (fBorrowed > 0) --fBorrowed;
    fCount[1 - fFilling] = 0;
}

void gnScreenDiffs::add_rect(const zRect& r) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    const int list = fFilling;
    zRect* rects = fRects[list];
    for (int i = 0; i < fCount[list]; ++i) {
        zRect& p = rects[i];
        if (p.left - kMergeDistance <= r.right && r.left - kMergeDistance <= p.right &&
            p.top - kMergeDistance <= r.bottom && r.top - kMergeDistance <= p.bottom) {
            p.Union(r);
            return;
        }
    }
    if (fCount[list] == fCapacity[list]) {
        const int capacity = fCapacity[list] + kGrowBy;
        auto* grown = new zRect[size_t(capacity)];
        std::copy(rects, rects + fCount[list], grown);
        delete[] rects;
        fRects[list] = rects = grown;
        fCapacity[list] = capacity;
    }
    rects[fCount[list]++] = r;
}
