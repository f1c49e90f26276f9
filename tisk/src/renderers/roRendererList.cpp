#include "roRendererList.h"

#include "roRenderer.h"
#include "zBonsai.h"
#include "zCriticalRW.h"
#include "zList.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTime.h"

#include <atomic>

struct roRendererList::_ro_rl_entry {
    roRenderer* renderer;
    int assetID;
    // Stamped by borrowers that hold only the read lock.
    std::atomic<long long> lastBorrowed;
    bool asleepOnRemoval;
};

namespace {

typedef zOki_idt<void*, int> EntryOki;

} // namespace

roRendererList::roRendererList() : m_index(new zBonsai(new EntryOki, 32)), m_lock(new zCriticalRW) {}

roRendererList::~roRendererList() {
    // Renderers still listed keep the list's reference (their owners call
    // RemoveAndDeleteAll first); only the list's own bookkeeping goes.
    for (int i = 0;; ++i) {
        _ro_rl_entry* entry = entry_at(i, nullptr);
        if (!entry) break;
        delete entry;
    }
    delete m_lock;
    delete m_index;
}

void roRendererList::destroy(_ro_rl_entry* entry) {
    if (entry->asleepOnRemoval) entry->renderer->Sleep();
    entry->renderer->Release();
    delete entry;
}

roRendererList::_ro_rl_entry* roRendererList::entry_at(int position, int* key) {
    EntryOki::Entry found;
    if (m_index->EntryByIndex(position, &found) != 0) return nullptr;
    if (key) *key = found.key;
    return static_cast<_ro_rl_entry*>(found.item);
}

bool roRendererList::BorrowRenderer(int key, roRenderer** out) {
    if (out) *out = nullptr;
    zAutoCriticalRead lock(m_lock);
    EntryOki::Entry found;
    if (m_index->Find(&key, &found) != 0) return false;
    _ro_rl_entry* entry = static_cast<_ro_rl_entry*>(found.item);
    if (out) *out = entry->renderer;
    entry->lastBorrowed.store(zTime::MicroNow());
    return true;
}

int roRendererList::CreateAndBorrowRenderer(int, roRenderer** out, int) {
    if (out) *out = nullptr;
    return -28;
}

bool roRendererList::InstallRenderer(roRenderer* renderer, int key, int assetID, bool wake) {
    if (!renderer || key == 0) return false;
    _ro_rl_entry* entry = new _ro_rl_entry{renderer, assetID, {zTime::MicroNow()}, wake};
    EntryOki::Entry item{key, entry};
    int added;
    {
        zAutoCriticalWrite lock(m_lock);
        added = m_index->Add(&item);
    }
    if (added != 0) {
        delete entry;
        return false;
    }
    if (wake) renderer->Wake();
    return true;
}

roRenderer* roRendererList::RemoveRenderer(int key) {
    zAutoCriticalWrite lock(m_lock);
    EntryOki::Entry found;
    if (m_index->Delete(&key, &found) != 0) return nullptr;
    _ro_rl_entry* entry = static_cast<_ro_rl_entry*>(found.item);
    roRenderer* renderer = entry->renderer;
    renderer->AddRef();
    destroy(entry);
    return renderer;
}

void roRendererList::ReturnRenderer(int) {}

bool roRendererList::RendererAt(unsigned index, roRenderer** renderer, int* key, int* assetID) {
    zAutoCriticalRead lock(m_lock);
    if (index > 0x7FFFFFFFu) return false;
    _ro_rl_entry* entry = entry_at(static_cast<int>(index), key);
    if (!entry) return false;
    if (renderer) *renderer = entry->renderer;
    if (assetID) *assetID = entry->assetID;
    return true;
}

void roRendererList::RemoveAndDeleteAll() {
    zAutoCriticalWrite lock(m_lock);
    for (int i = 0;; ++i) {
        _ro_rl_entry* entry = entry_at(i, nullptr);
        if (!entry) break;
        destroy(entry);
    }
    m_index->DeleteAll();
}

void roRendererList::AttachAllToGroup(roBufferGroup* group, zRecord* errors) {
    zAutoCriticalWrite lock(m_lock);
    for (int i = 0;; ++i) {
        _ro_rl_entry* entry = entry_at(i, nullptr);
        if (!entry) break;
        const int result = entry->renderer->AttachedToBufferGroup(group);
        if (result == 0 || !errors) continue;
        zRecord* child = new zRecord;
        entry->renderer->DescribeReference(*child, false);
        child->SetInt32("error", result);
        errors->AddChild(child);
    }
}

void roRendererList::DetachAllFromGroup() {
    zAutoCriticalWrite lock(m_lock);
    for (int i = 0;; ++i) {
        _ro_rl_entry* entry = entry_at(i, nullptr);
        if (!entry) break;
        entry->renderer->DetachFromBufferGroup();
    }
}

void roRendererList::NotifyOutputDeviceIsGoingAway(roOutputDevice& device) {
    zAutoCriticalRead lock(m_lock);
    for (int i = 0;; ++i) {
        _ro_rl_entry* entry = entry_at(i, nullptr);
        if (!entry) break;
        entry->renderer->OutputDeviceGoingAway(device);
    }
}

void roRendererList::recycle_during_lock(long long cutoff, zTable* table) {
    zList<_ro_rl_entry*> taken;
    m_lock->LockWrite(false);
    int i = 0;
    for (;;) {
        int key = 0;
        _ro_rl_entry* entry = entry_at(i, &key);
        if (!entry) break;
        if (entry->lastBorrowed.load() < cutoff) {
            // The next entry moves into this position.
            m_index->Delete(&key);
            taken.Append(entry);
        } else {
            ++i;
        }
    }
    m_lock->UnlockWrite();
    if (taken.IsEmpty()) return;
    // A renderer is never destroyed while a render session reads the show.
    if (table) table->LockWrite();
    while (!taken.IsEmpty())
        destroy(taken.RemoveFirst());
    if (table) table->UnlockWrite();
}

int roRendererList::Count() {
    zAutoCriticalRead lock(m_lock);
    return m_index->Count();
}
