#include "ComponentCatalogue.h"

#include <mutex>
#include <vector>

namespace Orvelle::Kiv {

namespace {

struct CatalogueEntry {
    ComponentKind kind;
    uint32_t id;
    ComponentRegistration registration;
};

// Components add themselves from static initialisers of any translation
// unit, so the table is made on first use rather than at load.
struct Catalogue {
    std::mutex lock;
    std::vector<CatalogueEntry> entries;
};

Catalogue& TheCatalogue() {
    static Catalogue catalogue;
    return catalogue;
}

} // namespace

void ComponentCatalogue::Add(ComponentKind kind, uint32_t id, ComponentRegistration registration) {
    Catalogue& catalogue = TheCatalogue();
    std::lock_guard<std::mutex> guard(catalogue.lock);
    for (auto entry = catalogue.entries.begin(); entry != catalogue.entries.end(); ++entry) {
        if (entry->kind == kind && entry->id == id) {
            if (registration != nullptr)
                entry->registration = registration;
            else
                catalogue.entries.erase(entry);
            return;
        }
    }
    if (registration != nullptr) catalogue.entries.push_back({kind, id, registration});
}

ComponentRegistration ComponentCatalogue::Find(ComponentKind kind, uint32_t id) {
    Catalogue& catalogue = TheCatalogue();
    std::lock_guard<std::mutex> guard(catalogue.lock);
    for (const CatalogueEntry& entry : catalogue.entries) {
        if (entry.kind == kind && entry.id == id) return entry.registration;
    }
    return nullptr;
}

bool ComponentCatalogue::Register(ComponentKind kind, uint32_t id, const char* name) {
    // Called outside the lock: the registration runs the component's own code.
    const ComponentRegistration registration = Find(kind, id);
    if (registration == nullptr) return false;
    registration(name);
    return true;
}

} // namespace Orvelle::Kiv
