#include "dlDeckLinkAPI.h"

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char kDriverName[] = "libhvdecklink.so";

// The driver is looked for along the search path of the object this code is built into. A plain
// dlopen searches along its caller's, and a sanitizer's runtime that wraps dlopen becomes that
// caller, with no search path of ours.
std::string DriverPath() {
    Dl_info info{};
    link_map* self = nullptr;
    // The link map is the loader's handle of the object, so it is not loaded again to be asked.
    if (!dladdr1(reinterpret_cast<void*>(&CreateDeckLinkIteratorInstance), &info,
                 reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) ||
        !self)
        return kDriverName;
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_cnt == 0) return kDriverName;
    // The paths' text follows the table in the same block, so the block is aligned for it.
    std::vector<Dl_serpath> block(size.dls_size / sizeof(Dl_serpath) + 1);
    auto* paths = reinterpret_cast<Dl_serinfo*>(block.data());
    paths->dls_size = size.dls_size;
    paths->dls_cnt = size.dls_cnt;
    if (dlinfo(self, RTLD_DI_SERINFO, paths) != 0) return kDriverName;
    for (unsigned i = 0; i < paths->dls_cnt; ++i) {
        const char* dir = paths->dls_serpath[i].dls_name;
        if (!dir || !*dir) continue;
        std::string candidate = std::string(dir) + "/" + kDriverName;
        if (access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    // Not on our path: the loader's cache of system libraries may still know it.
    return kDriverName;
}

dlCreateIteratorFn LoadDriver() {
    const char* named = std::getenv("HALVANE_DECKLINK_DRIVER");
    const std::string path = named && *named ? std::string(named) : DriverPath();
    void* driver = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
