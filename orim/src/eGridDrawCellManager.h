#pragma once

#include "zList.h"
#include "zString.h"

struct ePurse;

// A cell or background made by name. The drawing itself belongs to the
// concrete classes; this base keeps the name it was made under.
class eGridDrawObject {
public:
    explicit eGridDrawObject(const char* typeName) : fTypeName(typeName) {}
    virtual ~eGridDrawObject() = default;
    const char* TypeName() const { return fTypeName.Str(); }

private:
    zString fTypeName;
};

// The factory table of draw cells and grid backgrounds, by name.
class eGridDrawCellManager {
public:
    typedef eGridDrawObject* (*Factory)(ePurse* purse, const char* name);

    eGridDrawCellManager() = default;
    ~eGridDrawCellManager();
    eGridDrawCellManager(const eGridDrawCellManager&) = delete;
    eGridDrawCellManager& operator=(const eGridDrawCellManager&) = delete;

    // A later registration of a name never wins over the first. 0.
    int RegisterCell(const char* name, Factory factory);
    int RegisterBackground(const char* name, Factory factory);
    bool HasCell(const char* name) const;
    bool HasBackground(const char* name) const;
    // A new object of that name, or null when none is registered.
    eGridDrawObject* NewCell(ePurse* purse, const char* name) const;
    eGridDrawObject* NewBackground(ePurse* purse, const char* name) const;

private:
    struct Entry {
        zString name;
        Factory factory;
    };
    static const Entry* find(const zList<Entry*>& list, const char* name);

    zList<Entry*> fCells;
    zList<Entry*> fBackgrounds;
};
