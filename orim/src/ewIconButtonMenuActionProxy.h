#pragma once

#include "appkit/akMenu.h"

// The target of the items of a pop-up menu: notes which item was chosen.
class ewIconButtonMenuActionProxy : public akMenuTarget {
public:
    // Records the item's menu, the menu holding that one, the index of the
    // item's menu within its parent (-1 without parent) and the item's index.
    void PerformAction(akMenuItem* item) override;

    int selectedItem = -1;
    int parentIndex = -1;
    akMenu* itemMenu = nullptr;   // not owned
    akMenu* parentMenu = nullptr; // not owned
};
