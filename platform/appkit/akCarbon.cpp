#include "appkit/akCarbon.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<uint32_t (*)()> gTickSource{nullptr};

} // namespace

OSErr FSPathMakeRef(const char* path, FSRef* ref) {
    if (!path || !*path || !ref) return paramErr;
    char resolved[PATH_MAX];
    if (!realpath(path, resolved)) return fnfErr;
    ref->path = resolved;
    return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, char* path, uint32_t size) {
    if (!ref || !path || ref->path.empty()) return paramErr;
    if (ref->path.size() + 1 > size) return paramErr;
    std::memcpy(path, ref->path.c_str(), ref->path.size() + 1);
    return noErr;
}

OSErr FSGetCatalogInfoSpec(const FSRef* ref, FSSpec* spec) {
    if (!ref || !spec || ref->path.empty()) return paramErr;
    struct stat self;
    if (stat(ref->path.c_str(), &self) != 0) return fnfErr;
    std::string leaf = ref->path;
    std::string parent = "/";
    size_t slash = leaf.find_last_of('/');
    if (slash != std::string::npos) {
        parent = slash == 0 ? "/" : leaf.substr(0, slash);
        leaf = leaf.substr(slash + 1);
    }
    if (leaf.size() > 63) return bdNamErr;
    struct stat folder;
    if (stat(parent.c_str(), &folder) != 0) return fnfErr;
    spec->vRefNum = int16_t(self.st_dev);
    spec->parID = int32_t(folder.st_ino);
    spec->name[0] = (unsigned char)leaf.size();
    std::memcpy(spec->name + 1, leaf.data(), leaf.size());
    return noErr;
}

uint32_t TickCount() {
    if (auto source = gTickSource.load(std::memory_order_acquire)) return source();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    unsigned long long ticks =
        (unsigned long long)ts.tv_sec * 60ull + (unsigned long long)ts.tv_nsec * 60ull / 1000000000ull;
    return uint32_t(ticks);
}

void akSetTickCountSourceForTesting(uint32_t (*source)()) {
    gTickSource.store(source, std::memory_order_release);
}
