#pragma once

#include "zList.h"
#include "zString.h"

class eGridDrawBack;
class eGridDrawCell;
class zRecord;
struct ePurse;

// The factories of draw cells and grid backgrounds, by name, in
// registration order. The first entry of a name answers for it.
class eGridDrawCellManager {
public:
    typedef eGridDrawCell* (*CellFactory)(const zRecord& config, ePurse& purse);
    typedef eGridDrawBack* (*BackFactory)(const zRecord& config, ePurse& purse);

    eGridDrawCellManager() = default;
    ~eGridDrawCellManager();
    eGridDrawCellManager(const eGridDrawCellManager&) = delete;
    eGridDrawCellManager& operator=(const eGridDrawCellManager&) = delete;

    // Appends an entry: 0.
    int Register(const char* name, CellFactory factory);
    int Register(const char* name, BackFactory factory);
    // A new object (the caller's) from the first entry of the name; null when
    // there is none or it has no factory of that kind.
    eGridDrawCell* NewDrawCell(const char* name, const zRecord& config, ePurse& purse) const;
    eGridDrawBack* NewDrawBack(const char* name, const zRecord& config, ePurse& purse) const;

    // The cells and backgrounds every application has.
    void RegisterBuiltIns();

private:
    struct Entry {
        zString name;
        CellFactory cell;
        BackFactory back;
    };
    const Entry* find(const char* name) const;

    zList<Entry*> fEntries;
};
