#include "zBoot.h"

#include "zBootEntry.h"
#include "zList.h"

#include <cstdint>

namespace {

constexpr uint32_t kInitialised = 0x177ACA34;

// Plain data, zero before any static constructor runs: libraries register
// from their static objects in whatever order the loader runs them.
struct Registry {
    zList<zBootEntry*>* list;
    int32_t nextOrder;
    int32_t started; // how many times Startup ran on this registry
    uint32_t mark;
};
Registry g_registry;

zList<zBootEntry*>& registry() {
    if (g_registry.mark != kInitialised || !g_registry.list) {
        g_registry.list = new zList<zBootEntry*>(nullptr);
        g_registry.nextOrder = 1;
        g_registry.started = 0;
        g_registry.mark = kInitialised;
    }
    return *g_registry.list;
}

zBootEntry* find_entry(zList<zBootEntry*>& list, uint32_t code) {
    for (zList<zBootEntry*>::Entry* node = list.Head(); node; node = node->Next())
        if (node->Value()->code == code) return node->Value();
    return nullptr;
}

// The order is taken when the start function returns, so every module it
// depended on has the lower order and is stopped after it.
void start_entry(zBootEntry* entry) {
    entry->state = zBootEntry::kStarting;
    if (entry->start) entry->start();
    entry->order = g_registry.nextOrder++;
    entry->state = zBootEntry::kRunning;
}

} // namespace

zBoot::zBoot(void (*start)(), void (*stop)(), int code) {
    zList<zBootEntry*>& list = registry();
    uint32_t key = static_cast<uint32_t>(code);
    if (find_entry(list, key)) return;
    zBootEntry* entry = new zBootEntry{start, stop, zBootEntry::kPending, key, 0};
    list.Append(entry);
    // A library loaded after the boot: its module starts now.
    if (g_registry.started != 0) start_entry(entry);
}

void zBoot::Startup() {
    zList<zBootEntry*>& list = registry();
    // Counted first, so a module registered while this runs starts at once.
    ++g_registry.started;
    // Entries appended during the walk are reached in turn.
    for (zList<zBootEntry*>::Entry* node = list.Head(); node; node = node->Next()) {
        zBootEntry* entry = node->Value();
        if (entry->state == zBootEntry::kPending) start_entry(entry);
    }
}

void zBoot::Depends(int code, void (*module)()) {
    if (module) module();
    zBootEntry* entry = find_entry(registry(), static_cast<uint32_t>(code));
    // Already running, or starting further up this very chain: a dependency
    // cycle ends here instead of recursing without end.
    if (!entry || entry->state != zBootEntry::kPending) return;
    start_entry(entry);
}

void zBoot::Shutdown() {
    zList<zBootEntry*>* list = g_registry.mark == kInitialised ? g_registry.list : nullptr;
    // Detached first: a registration from a stop function makes a new registry.
    g_registry.list = nullptr;
    g_registry.mark = 0;
    g_registry.nextOrder = 0;
    g_registry.started = 0;
    if (!list) return;
    int count = static_cast<int>(list->Count());
    for (int order = count; order >= 1; --order) {
        zList<zBootEntry*>::Entry* node = list->Head();
        while (node && node->Value()->order != order)
            node = node->Next();
        if (!node) continue;
        zBootEntry* entry = node->Value();
        if (entry->stop) entry->stop();
        list->RemoveEntry(node);
        delete entry;
    }
    // Modules never started are not stopped.
    list->RemoveAndDeleteAll();
    delete list;
}
