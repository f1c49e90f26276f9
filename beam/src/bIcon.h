#pragma once

#include <atomic>

class clPicture;
class zCritical;

// A reference-counted icon picture. The picture is owned (deleted with the
// icon) unless marked as borrowed. Draw or copy the picture only between
// LockPicture and UnlockPicture.
class bIcon {
public:
    // One reference, the caller's.
    explicit bIcon(clPicture* picture);
    bIcon(const bIcon&) = delete;
    bIcon& operator=(const bIcon&) = delete;

    void AddRef();
    // The new count; the icon is deleted at 0.
    int Release();
    clPicture* LockPicture();
    void UnlockPicture();
    // The icon leaves its picture alone when it goes.
    void DontDeletePicture() { fBorrowed = true; }

private:
    ~bIcon();

    std::atomic<int> fCount{1};
    clPicture* fPicture;
    bool fBorrowed = false;
    zCritical* fLock;
};

// Icons by key (an asset's unique id). Each entry owns a copy of its key and
// one reference of its icon. Get is safe from any thread.
class bIconCache {
public:
    bIconCache();
    ~bIconCache();
    bIconCache(const bIconCache&) = delete;
    bIconCache& operator=(const bIconCache&) = delete;

    // Wraps the picture in a new icon kept under the key; the icon goes out
    // (one reference, the caller's) when asked for. When the key is taken
    // already, the picture is deleted, the cached icon stays and nothing goes
    // out. A null picture or key does nothing.
    void Add(clPicture* picture, const char* key, bIcon** icon);
    // 0 with the icon (one reference, the caller's), else -1 and null.
    int Get(const char* key, bIcon** icon);
    // 0 once the entry and its reference are gone, else -1.
    int Remove(const char* key);
    int Count();

private:
    // The entries and their reader/writer lock, kept out of this header.
    struct Entries;
    Entries* fEntries;
};
