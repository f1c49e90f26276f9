// Quick sort of a zList in place: the values move between the entries, the
// entries themselves stay. Each range's first value is its pivot, so the sort
// is not stable; a sorter that needs a total order breaks ties in compare.
#pragma once

#include <utility>
#include <vector>

#include "zList.h"

template <class T> class zListQuickSort {
public:
    explicit zListQuickSort(zList<T>* list) : fList(list) {}
    explicit zListQuickSort(zList<T>& list) : fList(&list) {}
    virtual ~zListQuickSort() {}

    // Negative, 0 or positive; above 0 puts the first value after the second.
    virtual int compare(T a, T b) = 0;

    void Sort() {
        fCount = static_cast<int>(Collect());
        if (fCount > 1) sort_range(0, fCount - 1);
        fEntries.clear();
    }

    // Sorts the positions lo to hi (clamped to the list).
    void quick_sort(int lo, int hi) {
        int n = static_cast<int>(Collect());
        if (lo < 0) lo = 0;
        if (hi > n - 1) hi = n - 1;
        sort_range(lo, hi);
        fEntries.clear();
    }

    int Count() const { return fCount; }

protected:
    void sort_range(int lo, int hi) {
        // Recurse into the smaller part and loop on the larger, so a list that
        // is already in reverse order cannot exhaust the stack.
        while (lo < hi) {
            int p = do_partition(lo, hi);
            if (p - lo < hi - p) {
                sort_range(lo, p - 1);
                lo = p + 1;
            } else {
                sort_range(p + 1, hi);
                hi = p - 1;
            }
        }
    }

    int do_partition(int lo, int hi) {
        T pivot = At(lo);
        int left = lo;
        int right = hi;
        for (;;) {
            while (left < hi && compare(At(left), pivot) <= 0)
                ++left;
            while (right > lo && compare(At(right), pivot) > 0)
                --right;
            if (right <= left) {
                std::swap(At(lo), At(right));
                return right;
            }
            std::swap(At(left), At(right));
            // The exchanged values already stand on the right sides; stepping
            // past them keeps an inconsistent compare from looping forever.
            ++left;
            --right;
        }
    }

    zList<T>* fList;
    int fCount = 0;

private:
    size_t Collect() {
        fEntries.clear();
        if (fList)
            for (typename zList<T>::Entry* e = fList->Head(); e; e = e->fNext)
                fEntries.push_back(e);
        return fEntries.size();
    }
    T& At(int position) { return fEntries[static_cast<size_t>(position)]->fValue; }

    std::vector<typename zList<T>::Entry*> fEntries;
};
