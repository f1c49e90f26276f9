#include "zDirectory_posix.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

zDirectory_posix::zDirectory_posix() = default;

zDirectory_posix::~zDirectory_posix() {
    Close();
}

int zDirectory_posix::Create(const char* path) {
    if (!path || !*path) return -1;
    return mkdir(path, 0777) == 0 ? 0 : -1;
}

int zDirectory_posix::Delete(const char* path) {
    if (!path || !*path) return -1;
    return rmdir(path) == 0 ? 0 : -1;
}

int zDirectory_posix::Open(const char* path) {
    Close();
    fPath = path;
    if (!path || !*path) return -1;
    fDir = opendir(path);
    return fDir ? 0 : -1;
}

int zDirectory_posix::Restart() {
    Close();
    zString path(fPath);
    return Open(path.Str());
}

int zDirectory_posix::GetNextFile(zString& name, unsigned* attributes, bool fullPath) {
    if (attributes) *attributes = 0;
    if (!fDir) return -1;
    const dirent* entry = readdir(fDir);
    if (!entry) return -1;
    zString full(fPath);
    full += "/";
    full += entry->d_name;
    bool dots = entry->d_name[0] == '.' &&
                (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0));
    if (attributes && (dots || zDirectory::Exists(full.Str()))) *attributes |= kIsDirectory;
    if (fullPath)
        name = full;
    else
        name = entry->d_name;
    return 0;
}

int zDirectory_posix::Close() {
    if (fDir) {
        closedir(fDir);
        fDir = nullptr;
    }
    return 0;
}
