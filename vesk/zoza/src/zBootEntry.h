#pragma once

#include <cstdint>

// One registered boot module, owned by the boot registry.
struct zBootEntry {
    enum : uint32_t {
        kPending = 0x7072655F,  // 'pre_' registered, not started
        kStarting = 0x73747274, // 'strt' its start function is running
        kRunning = 0x72756E5F,  // 'run_' started
    };

    void (*start)();
    void (*stop)();
    uint32_t state;
    uint32_t code;
    int32_t order; // 0 until started, then the position in which it finished starting, from 1
};
