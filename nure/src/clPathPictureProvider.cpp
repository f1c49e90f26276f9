#include "clPathPictureProvider.h"

#include "clPicture.h"

#include "zBonsai.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zOki.h"
#include "zString.h"

#include <cstring>

namespace {

// One cached picture.
struct CacheEntry {
    zString* name;
    clPicture* picture;
    int* count;
};

// Orders cache entries byte-wise by name (a missing name reads as empty).
class _clpath_cache : public zOki {
public:
    int Compare(void const* a, void const* b, int) override { return strcmp(NameOf(a), NameOf(b)); }
    bool IsStaticSize() override { return true; }
    unsigned int EntrySize(void const*) override { return sizeof(CacheEntry); }

private:
    static const char* NameOf(void const* entry) {
        zString* name = Read<zString*>(entry, offsetof(CacheEntry, name));
        return name ? name->Str() : "";
    }
};

int delete_entry(void* entry, void*) {
    CacheEntry e;
    memcpy(&e, entry, sizeof e);
    delete e.name;
    delete e.picture;
    delete e.count;
    return 0;
}

bool find(zBonsai& cache, const char* name, CacheEntry* out) {
    zString key(name);
    CacheEntry probe{&key, nullptr, nullptr};
    return cache.Find(&probe, out) == 0;
}

} // namespace

clPathPictureProvider::clPathPictureProvider(const char* folder)
    : fFolders(nullptr), fCache(new zBonsai(new _clpath_cache, 32)) {
    AddPath(folder);
}

clPathPictureProvider::clPathPictureProvider(const zList<zString*>& folders)
    : fFolders(nullptr), fCache(new zBonsai(new _clpath_cache, 32)) {
    for (zString* folder : folders)
        if (folder) AddPath(folder->Str());
}

clPathPictureProvider::~clPathPictureProvider() {
    fCache->InOrderWalk(delete_entry, nullptr);
    fCache->DeleteAll();
    fFolders.RemoveAndDeleteAll();
}

void clPathPictureProvider::AddPath(const char* folder) {
    fFolders.Append(new zString(folder));
}

clPicture* clPathPictureProvider::GetByName(const char*) {
    return nullptr;
}

clPicture* clPathPictureProvider::GetByURL(const char* name) {
    if (!name || !*name) return nullptr;
    CacheEntry cached;
    if (find(*fCache, name, &cached)) {
        ++*cached.count;
        return cached.picture;
    }
    clPicture* picture = new clPicture;
    bool read = false;
    for (zString* folder : fFolders) {
        zFSPath path(*folder);
        path.GoChild(name);
        if (picture->ReadFromFile(path.Str()) == 0) {
            read = true;
            break;
        }
    }
    if (!read && zFileStream::Exists(name)) read = picture->ReadFromFile(name) == 0;
    if (!read) {
        delete picture;
        return nullptr;
    }
    picture->SetUniqueID(name);
    CacheEntry entry{new zString(name), picture, new int(1)};
    if (fCache->Add(&entry) != 0) {
        delete_entry(&entry, nullptr);
        return nullptr;
    }
    return picture;
}

void clPathPictureProvider::Return(clPicture* picture) {
    if (!picture) return;
    CacheEntry cached;
    // Only the cached picture itself counts, not another of the same name.
    if (find(*fCache, picture->UniqueID(), &cached) && cached.picture == picture && *cached.count > 0)
        --*cached.count;
}

int clPathPictureProvider::UseCount(const char* name) {
    CacheEntry cached;
    if (!name || !find(*fCache, name, &cached)) return -1;
    return *cached.count;
}
