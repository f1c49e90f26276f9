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
// the entry. A key to look up by is an entry without icon whose key field
// holds the text itself, so that a lookup copies nothing.
struct icon_entry {
    void* key;
    bIcon* icon;
};
static_assert(sizeof(icon_entry) == 16, "icon entries are 16 bytes");

class _ro_icon_oki : public zOki {
public:
    int Compare(void const* a, void const* b, int) override { return std::strcmp(key_text(a), key_text(b)); }
    bool IsStaticSize() override { return true; }
    unsigned int EntrySize(void const*) override { return sizeof(icon_entry); }
    void Print(int, void*) override {}

private:
    static const char* key_text(const void* entry) {
        const auto* key = Read<void*>(entry);
        if (!key) return "";
        if (!Read<bIcon*>(entry, sizeof(void*))) return static_cast<const char*>(key);
        return static_cast<const zString*>(key)->Str();
    }
};

icon_entry lookup(const char* key) {
    return icon_entry{const_cast<char*>(key), nullptr};
}

int free_entry(void* bytes, void*) {
    icon_entry entry;
    std::memcpy(&entry, bytes, sizeof entry);
    delete static_cast<zString*>(entry.key);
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
    const icon_entry wanted = lookup(key);
    icon_entry found{};
    zAutoCriticalRead lock(fLock);
    const int status = fTree->Find(&wanted, &found);
    if (status == 0 && found.icon) {
        found.icon->AddRef();
        *icon = found.icon;
    }
    return status;
}

int bIconCache::Remove(const char* key) {
    if (!key) return -1;
    const icon_entry wanted = lookup(key);
    icon_entry found{};
    int status = -1;
    {
        zAutoCriticalWrite lock(fLock);
        status = fTree->Delete(&wanted, &found);
    }
    if (status == 0) free_entry(&found, nullptr);
    return status;
}

int bIconCache::Count() {
    zAutoCriticalRead lock(fLock);
    return fTree->Count();
}
