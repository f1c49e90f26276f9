#pragma once

#include <map>
#include <string>
#include <vector>

#include "zRecord.h"

class eCmd16ID;
class eOSMenu;
class eWindow;
class eWindowManager;
struct eOSData;

// The platform-neutral half of a menu bar: its menus (built from a menu-bar
// record), the shortcut texts of its commands and the last key map assigned.
// The platform class shows the bar. Main thread only.
class eOSMenuBar {
public:
    // A new platform menu bar; OS data naming a window makes it that window's
    // bar, null the application's own. Before there is an application the
    // bar and its menus are kept as data only.
    static eOSMenuBar* Factory(eOSData* osData);

    explicit eOSMenuBar(eWindow* window = nullptr) : fWindow(window) {}
    virtual ~eOSMenuBar();
    eOSMenuBar(const eOSMenuBar&) = delete;
    eOSMenuBar& operator=(const eOSMenuBar&) = delete;

    virtual void registerWindowManager(eWindowManager* manager) { fManager = manager; }
    // Builds every menu of the bar record. 0.
    virtual int FromRecord(const zRecord& menuBar, eCmd16ID& commands);
    // Assigns the key map's shortcuts (nothing changes when the stored map has
    // the same non-empty name and entry count and no output is asked for);
    // entries whose command no item carries go to `unassigned`. 0.
    virtual int Hotkey_Assign(const zRecord& keymap, eCmd16ID& commands, zRecord* unassigned);
    virtual int SwitchLanguage(const char* language, eCmd16ID& commands);
    // Shows the bar for the window (null: the application's).
    virtual void Install(eWindow* window);
    virtual int CreateMenuBar();
    // Takes ownership of the menu.
    virtual int AddMenu(eOSMenu* menu, int index, const char* title);
    virtual void hotkey_begin(int) {}
    // Asks the menus in bar order: 0 at the first that has an item with the command, else -1.
    virtual int hotkey_add(const char* command, short commandID, int key, int modifiers, const char* text);
    virtual void hotkey_end() {}
    // The key-map variable holding this platform's hotkey text.
    virtual const char* hotkey_platformID() const { return "mac"; }

    // Updates the menu with that 'mnID' in place, or builds it again when its
    // structure changed (then the shortcuts are assigned again). 0 when the
    // bar has no such menu.
    int RebuildMenu(int menuID, const zRecord& menu, eCmd16ID& commands);
    eOSMenu* FindByMenuID(int menuID);
    int MenuCount() const { return int(fMenus.size()); }
    eOSMenu* Menu(int index) const;
    eWindow* window() const { return fWindow; }
    eWindowManager* WindowManager() const { return fManager; }
    // The shortcut text shown for a command ("" for none).
    std::string ShortcutText(const char* command) const;
    // The menu-bar record last built from, the key map last assigned and how often Install ran.
    const zRecord& MenuBarRecord() const { return fMenuBar; }
    const zRecord& KeymapRecord() const { return fKeymap; }
    int InstallCount() const { return fInstallCount; }

protected:
    int hotkey_assign(eCmd16ID& commands, zRecord* unassigned);
    void set_window(eWindow* window) { fWindow = window; }

private:
    void delete_menus();

    eWindow* fWindow;
    eWindowManager* fManager = nullptr;
    std::vector<eOSMenu*> fMenus;
    std::map<std::string, std::string> fShortcuts;
    zRecord fKeymap;
    bool fHasKeymap = false;
    zRecord fMenuBar;
    int fInstallCount = 0;
};
