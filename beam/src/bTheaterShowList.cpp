#include "bTheaterShowList.h"

#include <algorithm>
#include <mutex>
#include <vector>

struct bTheaterShowList::_shows {
    mutable std::mutex lock;
    std::vector<bTheaterShow*> list;
};

namespace {

// Guards the pointer to the list: Get and Free may race at program end.
std::mutex& list_pointer_lock() {
    static std::mutex lock;
    return lock;
}

bTheaterShowList*& the_list() {
    static bTheaterShowList* list = nullptr;
    return list;
}

} // namespace

bTheaterShowList::bTheaterShowList() : fShows(new _shows) {}

bTheaterShowList::~bTheaterShowList() {
    delete fShows;
}

bTheaterShowList* bTheaterShowList::Get(bool create) {
    std::lock_guard<std::mutex> guard(list_pointer_lock());
    bTheaterShowList*& list = the_list();
    if (!list && create) list = new bTheaterShowList;
    return list;
}

void bTheaterShowList::Free() {
    std::lock_guard<std::mutex> guard(list_pointer_lock());
    bTheaterShowList*& list = the_list();
    if (!list) return;
    {
        std::lock_guard<std::mutex> shows(list->fShows->lock);
        list->fShows->list.clear();
    }
    delete list;
    list = nullptr;
}

bool bTheaterShowList::Add(bTheaterShow* show) {
    if (!show) return false;
    std::lock_guard<std::mutex> guard(fShows->lock);
    std::vector<bTheaterShow*>& list = fShows->list;
    if (std::find(list.begin(), list.end(), show) != list.end()) return false;
    list.push_back(show);
    return true;
}

bool bTheaterShowList::Remove(bTheaterShow* show) {
    std::lock_guard<std::mutex> guard(fShows->lock);
    std::vector<bTheaterShow*>& list = fShows->list;
    auto found = std::find(list.begin(), list.end(), show);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

bool bTheaterShowList::Contains(bTheaterShow* show) const {
    std::lock_guard<std::mutex> guard(fShows->lock);
    const std::vector<bTheaterShow*>& list = fShows->list;
    return std::find(list.begin(), list.end(), show) != list.end();
}

int bTheaterShowList::Count() const {
    std::lock_guard<std::mutex> guard(fShows->lock);
    return static_cast<int>(fShows->list.size());
}

void bTheaterShowList::ForEach(void (*visit)(bTheaterShow*, void*), void* context) const {
    if (!visit) return;
    // Under the lock, so no show leaves the list (and is deleted) mid-visit.
    std::lock_guard<std::mutex> guard(fShows->lock);
    for (bTheaterShow* show : fShows->list)
        visit(show, context);
}
