#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// The exported face of leak tracking. Without a tracker both do nothing.
class Leaks {
public:
    // Starts a tracking period (mode 1 objects, 2 also their creation stacks;
    // a non-zero type tracks only objects of that type).
    static void Mark(int mode, uint32_t type);
    // Ends the period, logs what is still alive and returns its number; 0 without a tracker.
    static int ShowLeaksSinceMark();
};

} // namespace Orvelle::Kiv
