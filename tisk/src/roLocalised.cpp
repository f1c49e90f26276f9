#include "roLocalised.h"

#include <atomic>

namespace {
std::atomic<roLocaliseFunction> g_lookup{nullptr};
}

void roSetLocaliser(roLocaliseFunction lookup) {
    g_lookup.store(lookup);
}

std::string roLocalised(const char* key) {
    if (!key) return std::string();
    const roLocaliseFunction lookup = g_lookup.load();
    const char* text = lookup ? lookup(key) : nullptr;
    return text && *text ? text : key;
}
