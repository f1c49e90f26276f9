#include "eCmd16ID.h"

#include "zStringID.h"

eCmd16ID::eCmd16ID() : fRegistry(new zStringID) {}

eCmd16ID::~eCmd16ID() = default;

short eCmd16ID::ID(const char* command) {
    if (!command || !*command) return 0;
    int id = fRegistry->IDForString(command, true);
    if (id > 0 && id <= 0x7FFF) return static_cast<short>(id);
    // A new command; a racing registration of the same text keeps the first id.
    int next = ++fCounter;
    if (next > 0x7FFF) return 0;
    if (fRegistry->Add(next, command) != 0)
        id = fRegistry->IDForString(command, true);
    else
        id = next;
    return static_cast<short>(id > 0 && id <= 0x7FFF ? id : 0);
}

const char* eCmd16ID::String(short id) {
    if (id <= 0) return nullptr;
    return fRegistry->StringForID(id, nullptr);
}
