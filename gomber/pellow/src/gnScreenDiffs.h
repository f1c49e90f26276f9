#pragma once

#include "zRect.h"

#include <mutex>

// Collects the screen areas that changed between two grabs of the
// by-differences executor. Two lists alternate: the change source fills one
// while the grab thread reads the other, which it borrows and returns.
class gnScreenDiffs {
public:
    static constexpr int kGrowBy = 128;
    // Changes this close to an entry (in both directions) join it.
    static constexpr int kMergeDistance = 256;

    // The platform's collector.
    static gnScreenDiffs* Factory();

    gnScreenDiffs();
    virtual ~gnScreenDiffs();
    gnScreenDiffs(const gnScreenDiffs&) = delete;
    gnScreenDiffs& operator=(const gnScreenDiffs&) = delete;

    // False while changes cannot be told: every grab must then be whole.
    virtual bool CanDoDiffs() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;

    // Hands out the list that was being filled (with its count) and starts
    // filling the other one. Read it without the lock, then return it.
    const zRect* RectList_Borrow(int* count);
    void RectList_Return();
    void add_rect(const zRect& rect);

private:
    int fCount[2] = {0, 0};
    int fCapacity[2] = {kGrowBy, kGrowBy};
    zRect* fRects[2];
    int fFilling = 0;
    int fBorrowed = 0;
    std::recursive_mutex fLock;
};
