#include "eGridDrawCellManager.h"

#include "eGridDrawCell.h"

eGridDrawCellManager::~eGridDrawCellManager() {
    fEntries.RemoveAndDeleteAll();
}

const eGridDrawCellManager::Entry* eGridDrawCellManager::find(const char* name) const {
    if (!name) return nullptr;
    for (const Entry* e : fEntries)
        if (e->name == name) return e;
    return nullptr;
}

int eGridDrawCellManager::Register(const char* name, CellFactory factory) {
    fEntries.Append(new Entry{zString(name), factory, nullptr});
    return 0;
}

int eGridDrawCellManager::Register(const char* name, BackFactory factory) {
    fEntries.Append(new Entry{zString(name), nullptr, factory});
    return 0;
}

eGridDrawCell* eGridDrawCellManager::NewDrawCell(const char* name, const zRecord& config,
                                                 ePurse& purse) const {
    const Entry* e = find(name);
    return e && e->cell ? e->cell(config, purse) : nullptr;
}

eGridDrawBack* eGridDrawCellManager::NewDrawBack(const char* name, const zRecord& config,
                                                 ePurse& purse) const {
    const Entry* e = find(name);
    return e && e->back ? e->back(config, purse) : nullptr;
}

void eGridDrawCellManager::RegisterBuiltIns() {
    Register("eGridDrawCell_Text", eGridDrawCell_Text::Factory);
    Register("eGridDrawCell_Pict", eGridDrawCell_Pict::Factory);
    Register("eGridDrawCell_PictText", eGridDrawCell_PictText::Factory);
    Register("eGridDrawCell_Button", eGridDrawCell_Button::Factory);
    Register("eGridDrawBack_Alternating", eGridDrawBack_Alternating::Factory);
    Register("eGridDrawBack_Plain", eGridDrawBack_Plain::Factory);
}
