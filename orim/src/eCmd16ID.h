#pragma once

#include <atomic>
#include <memory>

class zStringID;

// Command strings and their 16-bit ids, shared by every menu bar: ids are
// handed out 1, 2, 3 ... in the order commands are first seen and never
// change during the run.
class eCmd16ID {
public:
    eCmd16ID();
    ~eCmd16ID();
    eCmd16ID(const eCmd16ID&) = delete;
    eCmd16ID& operator=(const eCmd16ID&) = delete;

    // The command's id, registered now when new; 0 for a null or empty command.
    short ID(const char* command);
    // The command of an id, or null.
    const char* String(short id);

private:
    std::unique_ptr<zStringID> fRegistry;
    std::atomic<int> fCounter{0};
};
