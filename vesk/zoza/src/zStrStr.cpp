#include "zStrStr.h"

#include "zBonsai.h"
#include "zCritical.h"
#include "zOki.h"

#include <cstdlib>
#include <cstring>

namespace {

typedef zStrStr_zOki::Entry Entry;

int free_entry(void* entry, void*) {
    Entry e;
    std::memcpy(&e, entry, sizeof e);
    std::free(e.key);
    std::free(e.value);
    return 0;
}

} // namespace

zStrStr::zStrStr() : m_tree(new zBonsai(new zStrStr_zOki, 32)), m_lock(zCritical::Factory(1)) {}

zStrStr::~zStrStr() {
    m_tree->InOrderWalk(free_entry, nullptr);
}

int zStrStr::Add(const char* key, const char* value) {
    if (!key || !value) return -1;
    Entry entry{strdup(key), strdup(value)};
    if (entry.key && entry.value) {
        m_lock->Begin();
        const int result = m_tree->Add(&entry, false);
        m_lock->End();
        if (result == 0) return 0;
    }
    std::free(entry.key);
    std::free(entry.value);
    return -1;
}

const char* zStrStr::Lookup(const char* key, const char* def) {
    if (!key) return def;
    Entry probe{const_cast<char*>(key), nullptr};
    Entry found;
    m_lock->Begin();
    const int result = m_tree->Find(&probe, &found);
    m_lock->End();
    return result == 0 ? found.value : def;
}

// The tree's debug print, which prints nothing.
void zStrStr::DEBUG_Print() {
    m_tree->Print();
}
