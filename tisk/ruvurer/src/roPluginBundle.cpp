#include "roPluginBundle.h"

#include "akBundle.h"

#include <dlfcn.h>

#include <string>

bool roRegisterOwnBundle(const char* identifier, const void* addressInside) {
    Dl_info info{};
    if (!identifier || !addressInside || dladdr(addressInside, &info) == 0 || !info.dli_fname) return false;
    std::string path(info.dli_fname);
    // .../Name.bundle/Contents/Linux/Name.so -> .../Name.bundle/Contents
    for (int level = 0; level < 2; ++level) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return false;
        path.erase(slash);
    }
    if (path.size() < 9 || path.compare(path.size() - 9, 9, "/Contents") != 0) return false;
    akBundle::RegisterLoadedBundle(identifier, path.c_str());
    return true;
}
