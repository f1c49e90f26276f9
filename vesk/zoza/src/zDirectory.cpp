#include "zDirectory.h"

#include "zDirectory_posix.h"
#include "zString.h"

#include <dirent.h>
#include <memory>

zDirectory::~zDirectory() = default;

zDirectory* zDirectory::Factory() {
    return new zDirectory_posix;
}

bool zDirectory::Exists(const char* path) {
    if (!path || !*path) return false;
    DIR* dir = opendir(path);
    if (!dir) return false;
    closedir(dir);
    return true;
}

int zDirectory::MakeSureExists(const char* path) {
    if (Exists(path)) return 0;
    if (!path || !*path) return -1;
    std::unique_ptr<zDirectory> lister(Factory());
    if (lister->Create(path) != 0) return -1;
    return Exists(path) ? 0 : -1;
}

int zDirectory::EntryForIndex(int index, zString& name, bool fullPath, unsigned skipMask) {
    if (index < 0) return -1;
    int seen = 0;
    for (;;) {
        unsigned attributes = 0;
        if (GetNextFile(name, &attributes, fullPath) != 0) return -1;
        if (attributes & skipMask) continue;
        if (seen++ == index) return 0;
    }
}
