#include "bIcon.h"

#include "clPicture.h"
#include "zCritical.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Keys hash to their entry; a lookup by a caller's text copies nothing.
struct bIconCache::Entries {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };
    // Each entry holds one reference of its icon.
    std::unordered_map<std::string, bIcon*, Hash, Equal> icons;
    std::shared_mutex lock;
};

bIconCache::bIconCache() : fEntries(new Entries) {}

bIconCache::~bIconCache() {
    for (auto& entry : fEntries->icons)
        entry.second->Release();
    delete fEntries;
}

void bIconCache::Add(clPicture* picture, const char* key, bIcon** icon) {
    if (icon) *icon = nullptr;
    if (!picture || !key) return;
    bIcon* made = new bIcon(picture);
    bool added = false;
    {
        std::unique_lock<std::shared_mutex> hold(fEntries->lock);
        added = fEntries->icons.try_emplace(key, made).second;
        if (added && icon) {
            made->AddRef();
            *icon = made;
        }
    }
    // The key was taken: the new icon goes, picture and all.
    if (!added) made->Release();
}

int bIconCache::Get(const char* key, bIcon** icon) {
    if (!icon) return -1;
    *icon = nullptr;
    if (!key) return -1;
    std::shared_lock<std::shared_mutex> hold(fEntries->lock);
    const auto found = fEntries->icons.find(std::string_view(key));
    if (found == fEntries->icons.end()) return -1;
    found->second->AddRef();
    *icon = found->second;
    return 0;
}

int bIconCache::Remove(const char* key) {
    if (!key) return -1;
    bIcon* removed = nullptr;
    {
        std::unique_lock<std::shared_mutex> hold(fEntries->lock);
        const auto found = fEntries->icons.find(std::string_view(key));
        if (found == fEntries->icons.end()) return -1;
        removed = found->second;
        fEntries->icons.erase(found);
    }
    removed->Release();
    return 0;
}

int bIconCache::Count() {
    std::shared_lock<std::shared_mutex> hold(fEntries->lock);
    return static_cast<int>(fEntries->icons.size());
}
