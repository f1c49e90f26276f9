#pragma once

#include <memory>

#include "clPictureProvider.h"
#include "zList.h"

class zBonsai;
class zString;

// Finds pictures by file name in an ordered list of folders, loads each name
// once and keeps it, with a use count, until the provider goes: every title
// and frame that names the same file shares one picture. A file changed on
// disk after its first load is not read again. No lock: callers serialise.
class clPathPictureProvider : public clPictureProvider {
public:
    explicit clPathPictureProvider(const char* folder);
    // One folder for each non-null entry, in order.
    explicit clPathPictureProvider(const zList<zString*>& folders);
    ~clPathPictureProvider() override;
    clPathPictureProvider(const clPathPictureProvider&) = delete;
    clPathPictureProvider& operator=(const clPathPictureProvider&) = delete;

    void AddPath(const char* folder);

    // Always null: pictures are found by file name only.
    clPicture* GetByName(const char* name) override;
    // The cached picture of that name (its use count goes up), or the first
    // folder's file of that name, or the name itself as a path to an existing
    // file; null for a null or empty name or when nothing can be read.
    clPicture* GetByURL(const char* name) override;
    // Lowers the use count of the cached picture; it stays cached.
    void Return(clPicture* picture) override;

    // The use count of a cached name; -1 when the name is not cached.
    int UseCount(const char* name);

private:
    zList<zString*> fFolders;
    std::unique_ptr<zBonsai> fCache;
};
