#include "zStringID.h"

#include "zBonsai.h"
#include "zBootIncludeModule.h"
#include "zZoza.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zOki.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Every program that uses string ids boots the core module.
static zBootIncludeModule s_includeZoza(zZoza::boot_Module);

namespace {

typedef zStringID_zOki::Entry Entry;

constexpr int kGeneratedHigh = 0x73000000; // 's' in the high byte
constexpr unsigned kGeneratedMask = 0x00FFFFFF;

int free_name(void* entry, void*) {
    const char* name;
    std::memcpy(&name, static_cast<unsigned char*>(entry) + offsetof(Entry, name), sizeof name);
    std::free(const_cast<char*>(name));
    return 0;
}

} // namespace

zStringID::zStringID()
    : fByName(new zBonsai(new zStringID_zOki(kzOkiStringKey), 32)),
      fByID(new zBonsai(new zStringID_zOki(kzOkiIDKey), 32)), fLock(zCritical::Factory(1)) {}

zStringID::~zStringID() {
    // Both trees point to the same name copies: free them once, through one tree.
    fByName->InOrderWalk(free_name, nullptr);
}

zStringID* zStringID::Default() {
    // Made on first use and never freed: Shutdown only empties it, so a
    // thread still asking for a name never finds the registry gone.
    static zStringID* const registry = new zStringID;
    return registry;
}

void zStringID::Startup() {
    Default();
}

void zStringID::Shutdown() {
    Default()->forget_all();
}

void zStringID::forget_all() {
    zAutoCritical lock(fLock.get());
    fByName->InOrderWalk(free_name, nullptr);
    fByName.reset(new zBonsai(new zStringID_zOki(kzOkiStringKey), 32));
    fByID.reset(new zBonsai(new zStringID_zOki(kzOkiIDKey), 32));
    fCounter = 1;
}

int zStringID::ID(const char* name) {
    return Default()->IDForString(name, false);
}

bool zStringID::has_id(int id) {
    Entry key{id, nullptr};
    Entry found;
    return fByID->Find(&key, &found) == 0;
}

int zStringID::Add(int id, const char* name, bool) {
    if (!name) return -1;
    if (id == 0) return 0;
    zAutoCritical lock(fLock.get());
    const int existing = IDForString(name, true);
    if (existing == id) return 0;
    if (existing != 0 || has_id(id)) return -1;
    char* copy = strdup(name);
    if (!copy) return -1;
    const Entry entry{id, copy};
    if (fByName->Add(&entry, false) != 0) {
        std::free(copy);
        return -1;
    }
    if (fByID->Add(&entry, false) != 0) {
        fByName->Delete(&entry);
        std::free(copy);
        return -1;
    }
    return 0;
}

int zStringID::IDForString(const char* name, bool lookupOnly) {
    if (!name) return 0;
    zAutoCritical lock(fLock.get());
    const Entry key{0, name};
    Entry found;
    if (fByName->Find(&key, &found) == 0) return found.id;
    if (lookupOnly) return 0;
    const int id = generate_unique_id(name);
    return Add(id, name) == 0 ? id : 0;
}

const char* zStringID::StringForID(int id, const char* def) {
    zAutoCritical lock(fLock.get());
    Entry key{id, nullptr};
    Entry found;
    return fByID->Find(&key, &found) == 0 ? found.name : def;
}

int zStringID::generate_unique_id(const char*) {
    zAutoCritical lock(fLock.get());
    for (;;) {
        // Only the low 24 bits carry the counter; 0x73000000 itself is skipped.
        const unsigned low = fCounter++ & kGeneratedMask;
        if (low == 0) continue;
        const int id = kGeneratedHigh | int(low);
        if (!has_id(id)) return id;
    }
}
