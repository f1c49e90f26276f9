#pragma once

#include "zRecord.h"

class eCmd16ID;
class eWindow;
class eWindowManager;
struct eOSData;

// A menu bar as data: the menu-bar record it was built from and the key map
// assigned to it. The platform's menus are built from these later; Install
// records where the bar went.
class eOSMenuBar {
public:
    // A new menu bar; null OS data means the application's own bar.
    static eOSMenuBar* Factory(eOSData* osData);

    explicit eOSMenuBar(eWindow* window = nullptr) : fWindow(window) {}
    virtual ~eOSMenuBar() = default;
    eOSMenuBar(const eOSMenuBar&) = delete;
    eOSMenuBar& operator=(const eOSMenuBar&) = delete;

    virtual void registerWindowManager(eWindowManager* manager) { fManager = manager; }
    // Keeps a copy of the bar and gives every item command its 16-bit id. 0.
    virtual int FromRecord(const zRecord& menuBar, eCmd16ID& commands);
    // Keeps a copy of the key map (unchanged when it has the same non-empty
    // name and entry count and no output is asked for). 0.
    virtual int Hotkey_Assign(const zRecord& keymap, eCmd16ID& commands, zRecord* unassigned);
    virtual int SwitchLanguage(const char* language, eCmd16ID& commands);
    // Makes this the menu bar shown for the window (null: the application's).
    virtual void Install(eWindow* window);
    // Replaces the menu with that 'mnID' by the given record. 0.
    int RebuildMenu(int menuID, const zRecord& menu, eCmd16ID& commands);

    eWindow* window() const { return fWindow; }
    eWindowManager* WindowManager() const { return fManager; }
    const zRecord& MenuBarRecord() const { return fMenuBar; }
    const zRecord& KeymapRecord() const { return fKeymap; }
    int InstallCount() const { return fInstallCount; }
    int MenuCount() const { return fMenuBar.ChildCount(); }

private:
    eWindow* fWindow;
    eWindowManager* fManager = nullptr;
    zRecord fMenuBar;
    zRecord fKeymap;
    int fInstallCount = 0;
};
