#pragma once

class roBufferGroup;
class roOutputDevice;
class roRenderer;
class zBonsai;
class zCriticalRW;
class zRecord;
class zTable;

// The renderers of one show, keyed by an integer id, under a reader/writer
// lock. Render sessions borrow them at every tick (no reference taken); the
// recycle manager releases those nobody borrowed for a while.
class roRendererList {
public:
    roRendererList();
    // Entries still present are not released: owners call RemoveAndDeleteAll.
    virtual ~roRendererList();
    roRendererList(const roRendererList&) = delete;
    roRendererList& operator=(const roRendererList&) = delete;

    // Lends the renderer (no reference) and stamps the entry as borrowed now.
    virtual bool BorrowRenderer(int key, roRenderer** out);
    // -28 in the base; nothing created.
    virtual int CreateAndBorrowRenderer(int key, roRenderer** out, int unused);

    // Takes over the caller's reference on success. False for null, key 0 or
    // a key in use (the caller keeps its reference then).
    bool InstallRenderer(roRenderer* renderer, int key, int assetID, bool wake);
    // The renderer with a new reference for the caller, or null.
    roRenderer* RemoveRenderer(int key);
    void ReturnRenderer(int key);
    // In key order; false past the end.
    bool RendererAt(unsigned index, roRenderer** renderer, int* key, int* assetID);
    void RemoveAndDeleteAll();
    // Errors, when given, get one child per renderer that refused the group:
    // its description and "error".
    void AttachAllToGroup(roBufferGroup* group, zRecord* errors);
    void DetachAllFromGroup();
    void NotifyOutputDeviceIsGoingAway(roOutputDevice& device);
    // Releases, under the table's write lock when a table is given, every
    // renderer last borrowed before the cutoff (microseconds).
    void recycle_during_lock(long long cutoff, zTable* table);
    int Count();

private:
    struct _ro_rl_entry;
    static void destroy(_ro_rl_entry* entry);
    // The entry's item at a position in key order, or null.
    _ro_rl_entry* entry_at(int position, int* key);

    zBonsai* m_index;
    zCriticalRW* m_lock;
};
