// Array with room for N values inside its owner; it moves to the heap only
// when a position beyond N is asked for.
#pragma once

#include <cstdint>
#include <utility>

// Process-wide counters of stacker allocations, shared by every thread.
class zStackerDebugStats {
public:
    static void Startup();
    static void Shutdown();
    static void ResetStatistics();
    static void PrintStatistics();

    static void AllocateStack(unsigned int bytes);
    static void AllocateHeap(unsigned int bytes, unsigned int wastedStackBytes);
    static void FreeHeap();
    static void ReallocateHeap(unsigned int bytes);

    static uint32_t TotalStackAllocated();
    static uint32_t TotalStackAllocCount();
    static uint32_t TotalHeapAllocated();
    static uint32_t TotalHeapAllocCount();
    static uint32_t TotalHeapFreeCount();
    static uint32_t TotalHeapReallocated();
    static uint32_t TotalHeapReallocCount();
    static uint32_t TotalStackWasted();
};

template <class T, unsigned int N> class zStacker {
    static_assert(N > 0, "a stacker needs inline room");

public:
    explicit zStacker(unsigned int growBy = 0) : fGrowBy(growBy) {
        zStackerDebugStats::AllocateStack(sizeof(fInline));
    }
    zStacker(const zStacker&) = delete;
    zStacker& operator=(const zStacker&) = delete;
    ~zStacker() {
        if (fData != fInline) {
            delete[] fData;
            zStackerDebugStats::FreeHeap();
        }
    }

    // The element at a position, growing the storage to position + 1 first
    // when the position is at or past the capacity.
    T& operator[](unsigned int position) {
        if (position >= fCapacity) do_reallocate(position + 1, true);
        return fData[position];
    }

    unsigned int Capacity() const { return fCapacity; }
    unsigned int GrowBy() const { return fGrowBy; }
    bool OnHeap() const { return fData != fInline; }
    T* Data() { return fData; }
    const T* Data() const { return fData; }

    // Makes room for at least `needed` values: the capacity becomes
    // capacity + step, or step + needed when that is still too small. The
    // values kept move along; new slots are zeroed.
    void do_reallocate(unsigned int needed, bool keep = true) {
        if (needed <= fCapacity) return;
        unsigned int capacity = fCapacity + fGrowBy;
        if (capacity < needed) capacity = fGrowBy + needed;
        T* data = new T[capacity]();
        if (keep)
            for (unsigned int i = 0; i < fCapacity; ++i)
                data[i] = std::move(fData[i]);
        if (fData == fInline) {
            zStackerDebugStats::AllocateHeap(capacity * sizeof(T), sizeof(fInline));
        } else {
            delete[] fData;
            zStackerDebugStats::ReallocateHeap(capacity * sizeof(T));
        }
        fData = data;
        fCapacity = capacity;
    }

private:
    T fInline[N]{};
    T* fData = fInline;
    unsigned int fCapacity = N;
    unsigned int fGrowBy;
};
