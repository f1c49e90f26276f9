#pragma once

#include "appkit/akTypes.h"
#include "zString.h"

class akMenuItem;

// The framework's data on one platform menu item: its command, command id,
// optional selector name and the id of the menu it belongs to.
class eMenuItemInfo : public akObject {
public:
    eMenuItemInfo(akMenuItem* item, const char* command, short commandID, const char* selector, int menuID)
        : mpMenuItem(item), mpCommand(command ? command : ""), mCommandID(commandID), mMenuID(menuID) {
        setSelector(selector);
    }

    const char* Command() const { return mpCommand.Str(); }
    void setCommand(const char* command) { mpCommand = command ? command : ""; }
    short CommandID() const { return mCommandID; }
    void setCommandID(short id) { mCommandID = id; }
    int MenuID() const { return mMenuID; }
    void setMenuID(int id) { mMenuID = id; }
    akMenuItem* MenuItem() const { return mpMenuItem; }
    void setMenuItem(akMenuItem* item) { mpMenuItem = item; }
    // The selector's name, or null.
    const char* getSelector() const { return fHasSelector ? _pSelector.Str() : nullptr; }
    void setSelector(const char* name) {
        fHasSelector = name != nullptr;
        _pSelector = name ? name : "";
    }

private:
    akMenuItem* mpMenuItem; // not owned
    zString mpCommand;
    short mCommandID;
    zString _pSelector;
    bool fHasSelector = false;
    int mMenuID;
};
