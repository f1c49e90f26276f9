#include "bIcon.h"

#include "clPicture.h"
#include "zAutoCriticalRead.h"
#include "zAutoCriticalWrite.h"
#include "zBonsai.h"
#include "zCritical.h"
#include "zCriticalRW.h"
#include "zString.h"

#include <cstring>

// ---------------------------------------------------------------------------
// bIcon

bIcon::bIcon(clPicture* picture) : fPicture(picture), fLock(zCritical::Factory('i')) {}

bIcon::~bIcon() {
    if (!fBorrowed) delete fPicture;
    delete fLock;
}

void bIcon::AddRef() {
    fCount.fetch_add(1, std::memory_order_acq_rel);
}

int bIcon::Release() {
    const int count = fCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

clPicture* bIcon::LockPicture() {
    fLock->Begin();
    return fPicture;
}

void bIcon::UnlockPicture() {
    fLock->End();
}

// ---------------------------------------------------------------------------
// bIconCache

namespace {

// An entry as the tree keeps it: the key string and the icon, both owned by
// the entry.
struct icon_entry {
    zString* key;
    bIcon* icon;
};
static_assert(sizeof(icon_entry) == 16, "icon entries are 16 bytes");

const char* key_text(const zString* key) {
    return key ? key->Str() : "";
}

class _ro_icon_oki : public zOki {
public:
    int Compare(void const* a, void const* b, int) override {
        return std::strcmp(key_text(Read<zString*>(a)), key_text(Read<zString*>(b)));
    }
    bool IsStaticSize() override { return true; }
    unsigned int EntrySize(void const*) override { return sizeof(icon_entry); }
    void Print(int, void*) override {}
};

// A key to look up by: the tree compares entries, so the text goes in as a
// (not owned) string in an entry of its own.
struct lookup {
    zString text;
    icon_entry entry;
    explicit lookup(const char* key) : text(key), entry{&text, nullptr} {}
};

int free_entry(void* bytes, void*) {
    icon_entry entry;
    std::memcpy(&entry, bytes, sizeof entry);
    delete entry.key;
    if (entry.icon) entry.icon->Release();
    return 0;
}

} // namespace

bIconCache::bIconCache() : fTree(new zBonsai(new _ro_icon_oki, 32)), fLock(new zCriticalRW) {}

bIconCache::~bIconCache() {
    fTree->InOrderWalk(free_entry, nullptr);
    delete fLock;
    delete fTree;
}

void bIconCache::Add(clPicture* picture, const char* key, bIcon** icon) {
    if (icon) *icon = nullptr;
    if (!picture || !key) return;
    icon_entry entry{new zString(key), new bIcon(picture)};
    int added = -1;
    {
        zAutoCriticalWrite lock(fLock);
        added = fTree->Add(&entry);
        if (added == 0 && icon) {
            entry.icon->AddRef();
            *icon = entry.icon;
        }
    }
    // The key was taken: the new entry goes, picture and all.
    if (added != 0) free_entry(&entry, nullptr);
}

int bIconCache::Get(const char* key, bIcon** icon) {
    if (!icon) return -1;
    *icon = nullptr;
    if (!key) return -1;
    lookup wanted(key);
    icon_entry found{};
    zAutoCriticalRead lock(fLock);
    const int status = fTree->Find(&wanted.entry, &found);
    if (status == 0 && found.icon) {
        found.icon->AddRef();
        *icon = found.icon;
    }
    return status;
}

int bIconCache::Remove(const char* key) {
    if (!key) return -1;
    lookup wanted(key);
    icon_entry found{};
    int status = -1;
    {
        zAutoCriticalWrite lock(fLock);
        status = fTree->Delete(&wanted.entry, &found);
    }
    if (status == 0) free_entry(&found, nullptr);
    return status;
}

int bIconCache::Count() {
    zAutoCriticalRead lock(fLock);
    return fTree->Count();
}
