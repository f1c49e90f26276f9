#pragma once

#include "eMenuItemActionProxy.h"
#include "eOSMenu.h"
#include "eOSMenuBar.h"

class akMenu;
class akMenuBar;
class akWindow;
class zString;
class eWindow;
class eWindowManager;

// The target and menu delegate of a menu bar: chosen commands go to the
// window manager (through the window's glasses, its parents, then the
// application); a menu about to open is first brought up to date by its
// window.
class eMenuBarActionProxy : public eMenuItemActionProxy, public akMenuDelegate {
public:
    eMenuBarActionProxy(eWindowManager* manager = nullptr, eWindow* window = nullptr)
        : _orimWinMgr(manager), _orimWindow(window) {}
    void HandleCommand(const char* command) override;
    void MenuNeedsUpdate(akMenu* menu) override;
    eWindowManager* orimWinMgr() const { return _orimWinMgr; }
    void setOrimWinMgr(eWindowManager* manager) { _orimWinMgr = manager; }
    eWindow* orimWindow() const { return _orimWindow; }
    void setOrimWindow(eWindow* window) { _orimWindow = window; }

private:
    eWindowManager* _orimWinMgr; // not owned
    eWindow* _orimWindow;        // not owned; null for the application's bar
};

// One platform menu kept in step with its menu record.
class eOSMenu_cocoa : public eOSMenu {
public:
    eOSMenu_cocoa() = default;
    ~eOSMenu_cocoa() override;

    void CreateMenu(int menuID, const char* title) override;
    void EmptyMenu() override;
    void ApplyFontID(ePurse& purse, const char* fontID) override;
    void AddMenuItem(int index, const char* command, const char* selector, short commandID, int menuID,
                     const char* title, bool dimmed, bool checked, bool bold, eOSMenu* submenu) override;
    void SetItemData(int index, bool dimmed, bool checked) override;
    void SetMenuItem(int index, const char* title, bool dimmed, bool checked, bool bold) override;
    void InstallHierarchical() override;
    void item_sethotkey(int index, const char* title, int key, int modifiers, const char* text) override;
    void item_settitle(int index, const char* title) override;
    void menu_settitle(const char* title) override;
    // Connects the menu tree to the proxy (not owned; it outlives the menu).
    virtual void setMenuResponder(eMenuItemActionProxy* proxy);

    void SetTitle(const char* title) { menu_settitle(title); }
    akMenu* MacMenuRef() const { return fMenu; }
    // The command of the item at the index: 0, or -1 for a missing item or one without framework data.
    static int GetOrimCommand(akMenu* menu, int index, zString& out);
    static akMenuItem* findMenuItemForSubMenu(akMenu* menu);

private:
    void connect_item(akMenuItem* item);

    akMenu* fMenu = nullptr;
    eMenuItemActionProxy* fResponder = nullptr;
    bool fBold = false;
};

// A menu bar shown across the top of its window (and, for the
// application's own bar, kept as the main menu with the application menu in
// front).
class eOSMenuBar_cocoa : public eOSMenuBar {
public:
    explicit eOSMenuBar_cocoa(eOSData* osData);
    ~eOSMenuBar_cocoa() override;

    void registerWindowManager(eWindowManager* manager) override;
    int CreateMenuBar() override;
    int AddMenu(eOSMenu* menu, int index, const char* title) override;
    void Install(eWindow* window) override;

    // The main menu (null until installed).
    akMenu* AppleMenuRef() const { return fMainMenu; }
    // The bar shown in the window (null without one).
    akMenuBar* WindowMenuBar() const { return fWindowBar; }
    eMenuBarActionProxy* ActionProxy() const { return fProxy; }

private:
    void install_apple_menu();
    void drop_main_menu();

    akWindow* fNativeWindow = nullptr;
    akMenu* fMainMenu = nullptr;
    akMenuBar* fWindowBar = nullptr;
    eMenuBarActionProxy* fProxy = nullptr;
};
