#include "dlDeckLinkAPI.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {

dlCreateIteratorFn LoadDriver() {
    const char* named = std::getenv("HALVANE_DECKLINK_DRIVER");
    void* driver = dlopen(named && *named ? named : "libhvdecklink.so", RTLD_NOW | RTLD_LOCAL);
    if (!driver) return nullptr;
    // The driver stays loaded: its objects outlive any caller.
    return reinterpret_cast<dlCreateIteratorFn>(dlsym(driver, "CreateDeckLinkIteratorInstance_0002"));
}

} // namespace

dlIterator* CreateDeckLinkIteratorInstance() {
    static std::once_flag once;
    static dlCreateIteratorFn create = nullptr;
    std::call_once(once, [] { create = LoadDriver(); });
    return create ? create() : nullptr;
}
