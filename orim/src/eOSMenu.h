#pragma once

#include <vector>

#include "zRecord.h"

class eCmd16ID;
class ePurse;

// The platform-neutral half of one operating-system menu: the copy of the
// menu record it was built from and one submenu slot per item (null for items
// without children), so a slot's position is its item's. The platform class
// makes and updates the menu itself. Main thread only.
class eOSMenu {
public:
    enum : unsigned { kReuseMenu = 1, kNumberItems = 2 };

    // A new platform menu object.
    static eOSMenu* Factory();

    eOSMenu() = default;
    virtual ~eOSMenu();
    eOSMenu(const eOSMenu&) = delete;
    eOSMenu& operator=(const eOSMenu&) = delete;

    // Builds the menu from the record (flags kReuseMenu empties the existing
    // menu instead of making one; kNumberItems numbers items without a
    // command id from the id base). 0.
    virtual int FromRecord(const zRecord& menu, eCmd16ID* commands, unsigned flags, unsigned idBase);
    // Updates titles and states in place: 0, or non-zero when the structure
    // changed (item count, a command at a position, a new submenu).
    virtual int Rebuild(const zRecord& menu);
    virtual int SwitchLanguage(const char* language);
    virtual void CreateMenu(int menuID, const char* title) = 0;
    virtual void EmptyMenu() = 0;
    virtual void ApplyFontID(ePurse& purse, const char* fontID) = 0;
    virtual void AddMenuItem(int index, const char* command, const char* selector, short commandID,
                             int menuID, const char* title, bool dimmed, bool checked, bool bold,
                             eOSMenu* submenu) = 0;
    // Gives the first item (depth first) carrying the command the shortcut: 0, or -1.
    virtual int Hotkey_Add(const char* command, short commandID, int key, int modifiers, const char* text);
    virtual void SetItemData(int index, bool dimmed, bool checked) = 0;
    virtual void SetMenuItem(int index, const char* title, bool dimmed, bool checked, bool bold) = 0;
    virtual int InstalledIntoMenuBar();
    virtual void InstallHierarchical() {}
    virtual void item_sethotkey(int index, const char* title, int key, int modifiers, const char* text) = 0;
    virtual void item_settitle(int index, const char* title) = 0;
    virtual void menu_settitle(const char* title) = 0;

    // This menu or the first submenu (depth first) whose 'mnID' is the id.
    eOSMenu* FindByMenuID(int menuID);
    int ItemCount() const { return fRecord.ChildCount(); }
    // The item's 'cmd.', or null.
    const char* GetItemCommand(int index) const;
    // The localised title of the menu.
    const char* CurrentTitle() const;
    const zRecord& Record() const { return fRecord; }
    eOSMenu* Submenu(int index) const;
    void DEBUG_Print() const;

protected:
    const std::vector<eOSMenu*>& Submenus() const { return fSubmenus; }

private:
    void delete_submenus();

    zRecord fRecord;
    std::vector<eOSMenu*> fSubmenus;
};
