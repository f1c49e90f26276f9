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

zStrStr::zStrStr() : fTree(new zBonsai(new zStrStr_zOki, 32)), fLock(zCritical::Factory(1)) {}

zStrStr::~zStrStr() {
    fTree->InOrderWalk(free_entry, nullptr);
}

int zStrStr::Add(const char* key, const char* value) {
    if (!key || !value) return -1;
    Entry entry{strdup(key), strdup(value)};
    if (entry.key && entry.value) {
        fLock->Begin();
        const int result = fTree->Add(&entry, false);
        fLock->End();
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
    fLock->Begin();
    const int result = fTree->Find(&probe, &found);
    fLock->End();
    return result == 0 ? found.value : def;
}

// The tree's debug print, which prints nothing.
void zStrStr::DEBUG_Print() {
    fTree->Print();
}
