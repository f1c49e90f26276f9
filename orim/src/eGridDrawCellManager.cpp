#include "eGridDrawCellManager.h"

eGridDrawCellManager::~eGridDrawCellManager() {
    fCells.RemoveAndDeleteAll();
    fBackgrounds.RemoveAndDeleteAll();
}

const eGridDrawCellManager::Entry* eGridDrawCellManager::find(const zList<Entry*>& list, const char* name) {
    if (!name) return nullptr;
    for (const Entry* e : list)
        if (e->name == name) return e;
    return nullptr;
}

int eGridDrawCellManager::RegisterCell(const char* name, Factory factory) {
    fCells.Append(new Entry{zString(name), factory});
    return 0;
}

int eGridDrawCellManager::RegisterBackground(const char* name, Factory factory) {
    fBackgrounds.Append(new Entry{zString(name), factory});
    return 0;
}

bool eGridDrawCellManager::HasCell(const char* name) const {
    return find(fCells, name) != nullptr;
}

bool eGridDrawCellManager::HasBackground(const char* name) const {
    return find(fBackgrounds, name) != nullptr;
}

eGridDrawObject* eGridDrawCellManager::NewCell(ePurse* purse, const char* name) const {
    const Entry* e = find(fCells, name);
    return e && e->factory ? e->factory(purse, name) : nullptr;
}

eGridDrawObject* eGridDrawCellManager::NewBackground(ePurse* purse, const char* name) const {
    const Entry* e = find(fBackgrounds, name);
    return e && e->factory ? e->factory(purse, name) : nullptr;
}
