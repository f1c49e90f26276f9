#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appkit/akTypes.h"

class QMenu;
class QMenuBar;
class QAction;
class akMenu;
class akMenuItem;
class akView;
class akWindow;

// Told before a menu opens, so that its items can be brought up to date.
class akMenuDelegate {
public:
    virtual ~akMenuDelegate() = default;
    virtual void MenuNeedsUpdate(akMenu* menu) = 0;
};

// The receiver of menu item actions (not owned by the items).
class akMenuTarget {
public:
    virtual ~akMenuTarget() = default;
    virtual void PerformAction(akMenuItem* item) = 0;
};

// One item of a menu: a title, a state, an optional submenu (owned) and the
// target its action goes to when chosen (through the shared application's
// SendAction).
class akMenuItem {
public:
    akMenuItem(const akMenuItem&) = delete;
    akMenuItem& operator=(const akMenuItem&) = delete;

    void SetTitle(const char* utf8);
    std::string Title() const;
    bool IsSeparator() const { return fSeparator; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    // Checked (on) or not.
    void SetState(bool on);
    bool State() const;
    void SetBold(bool bold);
    bool IsBold() const;
    // A one-character key equivalent with akModifierFlags; "" for none.
    void SetKeyEquivalent(const char* key, unsigned modifierFlags);
    // The item takes ownership of the submenu (null removes and deletes an owned one).
    void SetSubmenu(akMenu* submenu);
    // The submenu stays its owner's; deleting it takes it out of this item.
    void SetSubmenuNotOwned(akMenu* submenu);
    akMenu* Submenu() const { return fSubmenu; }
    akMenu* Menu() const { return fMenu; }
    void SetTarget(akMenuTarget* target) { fTarget = target; }
    akMenuTarget* Target() const { return fTarget; }
    // Any data of the owner's, kept alive with the item.
    void SetRepresentedObject(std::shared_ptr<akObject> object) { fRepresented = std::move(object); }
    akObject* RepresentedObject() const { return fRepresented.get(); }
    int Tag() const { return fTag; }
    void SetTag(int tag) { fTag = tag; }

    // As if the user chose the item: the action goes to the target.
    void PerformAction();

    QAction* Action() const { return fAction; }

private:
    friend class akMenu;
    akMenuItem(akMenu* menu, bool separator);
    ~akMenuItem();

    void release_submenu();

    akMenu* fMenu;
    QAction* fAction;
    akMenu* fSubmenu = nullptr;
    bool fOwnsSubmenu = false;
    akMenuTarget* fTarget = nullptr;
    std::shared_ptr<akObject> fRepresented;
    int fTag = 0;
    bool fSeparator;
};

// A menu of items over a toolkit menu. Main thread only.
class akMenu {
public:
    explicit akMenu(const char* title = "");
    ~akMenu();
    akMenu(const akMenu&) = delete;
    akMenu& operator=(const akMenu&) = delete;

    void SetTitle(const char* utf8);
    std::string Title() const;

    // Inserts at the index (clamped to the ends).
    akMenuItem* InsertItem(int index, const char* title);
    akMenuItem* InsertSeparator(int index);
    akMenuItem* AddItem(const char* title) { return InsertItem(ItemCount(), title); }
    void RemoveItemAt(int index);
    void RemoveAllItems();
    int ItemCount() const { return int(fItems.size()); }
    akMenuItem* ItemAt(int index) const;
    int IndexOfItem(const akMenuItem* item) const;
    // The menu whose item holds this one as submenu, or null.
    akMenu* Supermenu() const { return fSupermenu; }
    // The item of the supermenu that holds this menu, or null.
    akMenuItem* SupermenuItem() const;
    void SetDelegate(akMenuDelegate* delegate) { fDelegate = delegate; }
    akMenuDelegate* Delegate() const { return fDelegate; }
    void SetFontBold(bool bold);
    // The menu's font: a family, a size in points, bold and italic.
    void SetFont(const char* family, double size, bool bold, bool italic);
    std::string FontFamily() const;
    double FontSize() const;

    // Sends an action message by name ("copy:", "undo:") to the widget with
    // the keyboard focus, or "terminate:" to the application: true when
    // someone took it.
    static bool SendToFirstResponder(const char* selector);

    // Shows the menu as a pop-up with `positioned` (or the first item) at
    // the screen location (bottom-left screen coordinates) and returns when
    // it closes: the chosen item (its action already sent), or null.
    akMenuItem* PopUp(akMenuItem* positioned, const akPoint& screenLocation);

    // For tests: when set, PopUp hands the menu to this function instead of
    // showing it, and takes its answer as the user's choice.
    typedef akMenuItem* (*PopUpResponder)(akMenu& menu, const akPoint& screenLocation);
    static void SetPopUpResponderForTesting(PopUpResponder responder);

    QMenu* NativeMenu() const { return fMenu; }

private:
    friend class akMenuItem;
    void item_triggered(akMenuItem* item);

    QMenu* fMenu;
    akMenu* fSupermenu = nullptr;
    akMenuDelegate* fDelegate = nullptr;
    std::vector<akMenuItem*> fItems;
    akMenuItem* fChosen = nullptr; // the item chosen during a pop-up
};

// A bar of menus across the top of a window. The menus stay their owners'
// (a menu deleted leaves the bar). Hand Widget() to akWindow::SetMenuBarWidget,
// which then owns the bar's widget; the object itself stays the caller's.
class akMenuBar {
public:
    akMenuBar();
    ~akMenuBar();
    akMenuBar(const akMenuBar&) = delete;
    akMenuBar& operator=(const akMenuBar&) = delete;

    void AddMenu(akMenu* menu);
    void RemoveAllMenus();
    int MenuCount() const;
    // The window takes the bar's widget (replacing its old bar).
    void InstallInWindow(akWindow* window);
    bool IsInWindow(const akWindow* window) const;
    // Null once the window that holds it deleted it.
    QMenuBar* Widget() const;

private:
    struct Holder;
    std::unique_ptr<Holder> fHolder;
};
