#pragma once

#include "appkit/akMenu.h"

// The target of the framework's menu items: the chosen item's command goes
// to HandleCommand.
class eMenuItemActionProxy : public akMenuTarget {
public:
    // HandleCommand with the command of the item's eMenuItemInfo (nothing without one).
    void PerformAction(akMenuItem* item) override;
    // Does nothing here; menu bars route the command to the window manager.
    virtual void HandleCommand(const char* command);
    // The item's own enabled state.
    virtual bool validateMenuItem(akMenuItem* item);
};
