#pragma once

#include <memory>

#include "zColor.h"
#include "zRecord.h"
#include "zRect.h"

class eResources;

// The icon groups of "icons.xml": per control, the picture of each visual
// state. Loaded on first use.
class eIconGroups {
public:
    explicit eIconGroups(eResources* resources);
    ~eIconGroups();
    eIconGroups(const eIconGroups&) = delete;
    eIconGroups& operator=(const eIconGroups&) = delete;

    // (Re)reads "icons.xml": -1 when it cannot be located, 0 when it cannot be
    // opened, the parse result otherwise; the table is empty after a failure.
    int LoadIconGroupsFromDisk();
    // Appends a copy of each child of the record; false only when loading failed.
    bool AddIcons(const zRecord& icons);
    // The picture name of a state (0 normal, 1 over, 2 down, 3 disabled, 4 on,
    // 5 off, 6 down_over; larger: the attribute of that id), or the default.
    const char* GetIconName(const char* group, unsigned state, const char* def);
    // The text colour of a state: the state's own attribute, else the normal
    // one, else opaque black. The disabled state (3) halves the normal colour.
    zColor GetIconFontColor(const char* group, unsigned state);
    float GetDisabledAlpha(const char* group, float def);
    zColor GetDisabledColor(const char* group, const zColor& def);
    zRect GetTextBorder(const char* group, const zRect& def);
    const zRecord* Table();

private:
    const zRecord* find_group(const char* group);

    eResources* fResources;
    std::unique_ptr<zRecord> fTable;
    int fLoadResult = 0;
};
