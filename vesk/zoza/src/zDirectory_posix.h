#pragma once

#include "zDirectory.h"
#include "zString.h"

#include <dirent.h>

// The directory lister over the POSIX directory functions.
class zDirectory_posix : public zDirectory {
public:
    zDirectory_posix();
    ~zDirectory_posix() override;
    zDirectory_posix(const zDirectory_posix&) = delete;
    zDirectory_posix& operator=(const zDirectory_posix&) = delete;

    int Create(const char* path) override;
    int Delete(const char* path) override;
    int Open(const char* path) override;
    int Restart() override;
    // Lists "." and ".." too, both marked as directories.
    int GetNextFile(zString& name, unsigned* attributes, bool fullPath) override;
    int Close() override;

private:
    zString fPath;
    DIR* fDir = nullptr;
};
