#include "eOSMenu_desktop.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "appkit/akApplication.h"
#include "appkit/akEvent.h"
#include "appkit/akMenu.h"
#include "appkit/akWindow.h"
#include "clFontManager.h"
#include "eKeyBoard.h"
#include "ePurse.h"
#include "eMenuItemInfo.h"
#include "eOSData.h"
#include "ePatois.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eWindow_desktop.h"
#include "zString.h"
#include "zTrace.h"

namespace {

eMenuItemInfo* info_of(const akMenuItem* item) {
    return item ? dynamic_cast<eMenuItemInfo*>(item->RepresentedObject()) : nullptr;
}

// The action an item sends to whoever has the keyboard focus: its selector,
// or the standard undo and redo of the framework's undo items.
const char* first_responder_action(const eMenuItemInfo* info) {
    if (!info) return nullptr;
    if (info->getSelector()) return info->getSelector();
    if (strcmp(info->Command(), "cmd_undo") == 0) return "undo:";
    if (strcmp(info->Command(), "cmd_redo") == 0) return "redo:";
    return nullptr;
}

class FirstResponderTarget : public akMenuTarget {
public:
    void PerformAction(akMenuItem* item) override {
        const char* action = first_responder_action(info_of(item));
        if (action && !akMenu::SendToFirstResponder(action))
            zTrace::Default()->TraceNote("menu: nobody takes '%s'", action);
    }
};

FirstResponderTarget gFirstResponder;

bool is_undo_redo(const eMenuItemInfo* info) {
    return info && !info->getSelector() &&
           (strcmp(info->Command(), "cmd_undo") == 0 || strcmp(info->Command(), "cmd_redo") == 0);
}

std::string without_ampersands(const char* text) {
    std::string s;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != '&') s += *p;
    return s;
}

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text ? text : key;
}

akMenuItem* add_app_item(akMenu* menu, const char* title, const char* selector, const char* key,
                         unsigned modifiers) {
    akMenuItem* item = menu->AddItem(title);
    if (selector) {
        item->SetRepresentedObject(std::make_shared<eMenuItemInfo>(item, "", 0, selector, 0));
        item->SetTarget(&gFirstResponder);
    }
    if (key) item->SetKeyEquivalent(key, modifiers);
    return item;
}

} // namespace

// ---- factories

namespace {

// Menus kept as data only: without an application there is nothing to show them on.
class eOSMenu_none : public eOSMenu {
public:
    void CreateMenu(int, const char*) override {}
    void EmptyMenu() override {}
    void ApplyFontID(ePurse&, const char*) override {}
    void AddMenuItem(int, const char*, const char*, short, int, const char*, bool, bool, bool,
                     eOSMenu*) override {}
    void SetItemData(int, bool, bool) override {}
    void SetMenuItem(int, const char*, bool, bool, bool) override {}
    void item_sethotkey(int, const char*, int, int, const char*) override {}
    void item_settitle(int, const char*) override {}
    void menu_settitle(const char*) override {}
};

} // namespace

eOSMenu* eOSMenu::Factory() {
    if (!akApplication::Shared()) return new eOSMenu_none;
    return new eOSMenu_cocoa;
}

eOSMenuBar* eOSMenuBar::Factory(eOSData* osData) {
    if (!akApplication::Shared()) return new eOSMenuBar(nullptr);
    return new eOSMenuBar_cocoa(osData);
}

// ---- proxy

void eMenuBarActionProxy::HandleCommand(const char* command) {
    if (_orimWinMgr && command) _orimWinMgr->Cmd_Execute(_orimWindow, command);
}

void eMenuBarActionProxy::MenuNeedsUpdate(akMenu* menu) {
    if (!_orimWindow || !menu || menu->ItemCount() == 0) return;
    if (const eMenuItemInfo* info = info_of(menu->ItemAt(0))) _orimWindow->Menu_Rebuild(info->MenuID());
}

// ---- one menu

eOSMenu_cocoa::~eOSMenu_cocoa() {
    delete fMenu;
}

void eOSMenu_cocoa::CreateMenu(int, const char* title) {
    delete fMenu;
    fMenu = new akMenu("");
    if (auto* delegate = dynamic_cast<akMenuDelegate*>(fResponder)) fMenu->SetDelegate(delegate);
    menu_settitle(title);
}

void eOSMenu_cocoa::EmptyMenu() {
    if (fMenu) fMenu->RemoveAllItems();
}

void eOSMenu_cocoa::ApplyFontID(ePurse& purse, const char* fontID) {
    if (!fMenu || !fontID || !*fontID || !purse.fontManager) return;
    zRecord font;
    if (purse.fontManager->GetFontRecord(fontID, font) != 0) return;
    zString family;
    int size = 0;
    purse.fontManager->FindFontFaceSize(fontID, &family, &size);
    std::string style = font.AsCString(z4CC("FSty"), "");
    fMenu->SetFont(family.Str(), size, style.find('b') != std::string::npos,
                   style.find('i') != std::string::npos);
}

void eOSMenu_cocoa::menu_settitle(const char* title) {
    if (fMenu) fMenu->SetTitle(without_ampersands(title).c_str());
}

void eOSMenu_cocoa::connect_item(akMenuItem* item) {
    const eMenuItemInfo* info = info_of(item);
    if (info && info->getSelector()) {
        if (!item->Target()) item->SetTarget(&gFirstResponder);
    } else if (fResponder && !item->Target()) {
        item->SetTarget(fResponder);
    }
}

void eOSMenu_cocoa::AddMenuItem(int index, const char* command, const char* selector, short commandID,
                                int menuID, const char* title, bool dimmed, bool checked, bool bold,
                                eOSMenu* submenu) {
    if (!fMenu) CreateMenu(menuID, "");
    akMenuItem* item = fMenu->InsertItem(index, "");
    item->SetRepresentedObject(std::make_shared<eMenuItemInfo>(item, command, commandID, selector, menuID));
    if (selector)
        item->SetTarget(&gFirstResponder);
    else if (fResponder)
        item->SetTarget(fResponder);
    SetItemData(index, dimmed, checked);
    fBold = bold;
    item_settitle(index, title);
    if (auto* sub = dynamic_cast<eOSMenu_cocoa*>(submenu)) {
        if (akMenuItem* holder = fMenu->ItemAt(index)) holder->SetSubmenuNotOwned(sub->MacMenuRef());
        if (fResponder) sub->setMenuResponder(fResponder);
    }
}

void eOSMenu_cocoa::SetItemData(int index, bool dimmed, bool checked) {
    akMenuItem* item = fMenu ? fMenu->ItemAt(index) : nullptr;
    if (!item || item->IsSeparator()) return;
    const eMenuItemInfo* info = info_of(item);
    if (is_undo_redo(info)) {
        // Dimmed: the framework has nothing to undo, so the focused field's own undo runs.
        if (dimmed) {
            item->SetTarget(&gFirstResponder);
            item->SetEnabled(true);
        } else {
            item->SetTarget(fResponder);
            item->SetEnabled(true);
        }
    } else if (!info || !info->getSelector()) {
        item->SetEnabled(!dimmed);
    }
    item->SetState(checked);
}

void eOSMenu_cocoa::SetMenuItem(int index, const char* title, bool dimmed, bool checked, bool bold) {
    fBold = bold;
    item_settitle(index, title);
    SetItemData(index, dimmed, checked);
}

void eOSMenu_cocoa::item_settitle(int index, const char* title) {
    akMenuItem* item = fMenu ? fMenu->ItemAt(index) : nullptr;
    if (!item) return;
    if (title && strcmp(title, "---") == 0) {
        if (item->IsSeparator()) return;
        fMenu->RemoveItemAt(index);
        fMenu->InsertSeparator(index);
        return;
    }
    item->SetTitle(without_ampersands(title).c_str());
    item->SetBold(fBold);
}

void eOSMenu_cocoa::item_sethotkey(int index, const char*, int key, int modifiers, const char*) {
    akMenuItem* item = fMenu ? fMenu->ItemAt(index) : nullptr;
    if (!item || item->IsSeparator()) return;
    // Keys beyond one character (the function keys) have no key equivalent.
    if (key <= 0 || key > 127) {
        item->SetKeyEquivalent("", 0);
        return;
    }
    char text[2] = {char(tolower(key)), 0};
    unsigned flags = 0;
    if (modifiers & eKeyBoard::kCommand) flags |= akModifierCommand;
    if (modifiers & eKeyBoard::kShift) flags |= akModifierShift;
    if (modifiers & eKeyBoard::kControl) flags |= akModifierControl;
    if (modifiers & eKeyBoard::kOption) flags |= akModifierOption;
    item->SetKeyEquivalent(text, flags);
}

void eOSMenu_cocoa::InstallHierarchical() {
    for (eOSMenu* sub : Submenus())
        if (sub) sub->InstallHierarchical();
}

void eOSMenu_cocoa::setMenuResponder(eMenuItemActionProxy* proxy) {
    fResponder = proxy;
    if (!fMenu) return;
    fMenu->SetDelegate(dynamic_cast<akMenuDelegate*>(proxy));
    for (int i = 0; i < fMenu->ItemCount(); ++i)
        connect_item(fMenu->ItemAt(i));
    for (eOSMenu* sub : Submenus())
        if (auto* s = dynamic_cast<eOSMenu_cocoa*>(sub)) s->setMenuResponder(proxy);
}

int eOSMenu_cocoa::GetOrimCommand(akMenu* menu, int index, zString& out) {
    const eMenuItemInfo* info = menu ? info_of(menu->ItemAt(index)) : nullptr;
    if (!info) return -1;
    out = info->Command();
    return 0;
}

akMenuItem* eOSMenu_cocoa::findMenuItemForSubMenu(akMenu* menu) {
    return menu ? menu->SupermenuItem() : nullptr;
}

// ---- menu bar

eOSMenuBar_cocoa::eOSMenuBar_cocoa(eOSData* osData) : eOSMenuBar(nullptr) {
    if (osData && osData->window) {
        fNativeWindow = osData->window;
        fProxy = new eMenuBarActionProxy;
    }
}

eOSMenuBar_cocoa::~eOSMenuBar_cocoa() {
    drop_main_menu();
    // The bar's widget belongs to the window; take it away while the window lives.
    if (fWindowBar) {
        bool alive = false;
        for (akWindow* w : akWindow::Windows())
            alive = alive || w == fNativeWindow;
        if (alive && fWindowBar->IsInWindow(fNativeWindow)) fNativeWindow->SetMenuBarWidget(nullptr);
        delete fWindowBar;
        fWindowBar = nullptr;
    }
    // The menus go before the proxy they point at.
    CreateMenuBar();
    delete fProxy;
}

void eOSMenuBar_cocoa::registerWindowManager(eWindowManager* manager) {
    eOSMenuBar::registerWindowManager(manager);
    if (!manager) return;
    if (!fProxy) fProxy = new eMenuBarActionProxy(manager, window());
    fProxy->setOrimWinMgr(manager);
    for (int i = 0; i < MenuCount(); ++i)
        static_cast<eOSMenu_cocoa*>(Menu(i))->setMenuResponder(fProxy);
}

void eOSMenuBar_cocoa::drop_main_menu() {
    if (fWindowBar) fWindowBar->RemoveAllMenus();
    delete fMainMenu;
    fMainMenu = nullptr;
}

int eOSMenuBar_cocoa::CreateMenuBar() {
    // A new set of menus is shown again by the next Install.
    drop_main_menu();
    return eOSMenuBar::CreateMenuBar();
}

int eOSMenuBar_cocoa::AddMenu(eOSMenu* menu, int index, const char* title) {
    eOSMenuBar::AddMenu(menu, index, title);
    if (fProxy)
        if (auto* m = dynamic_cast<eOSMenu_cocoa*>(menu)) m->setMenuResponder(fProxy);
    return 0;
}

void eOSMenuBar_cocoa::install_apple_menu() {
    if (fMainMenu) return;
    if (!fProxy) fProxy = new eMenuBarActionProxy(WindowManager(), window());
    fMainMenu = new akMenu("\x01\x14");
    fMainMenu->SetDelegate(fProxy);
    auto* app = new akMenu("");
    add_app_item(app, localised("menu_about"), "orderFrontStandardAboutPanel:", nullptr, 0);
    app->InsertSeparator(app->ItemCount());
    std::string prefs = std::string(localised("prefs_window_title")) + "...";
    akMenuItem* item = app->AddItem(prefs.c_str());
    item->SetRepresentedObject(std::make_shared<eMenuItemInfo>(item, "cmd_orim_preferences", 0, nullptr, 0));
    item->SetTarget(fProxy);
    item->SetKeyEquivalent(",", akModifierCommand);
    app->InsertSeparator(app->ItemCount());
    app->AddItem(localised("menu_services"));
    app->InsertSeparator(app->ItemCount());
    add_app_item(app, localised("menu_hide_application"), "hide:", "h", akModifierCommand);
    add_app_item(app, localised("menu_hide_others"), "hideOtherApplications:", "h",
                 akModifierCommand | akModifierOption);
    add_app_item(app, localised("menu_show_all"), "unhideAllApplications:", nullptr, 0);
    fMainMenu->AddItem("ApplicationMenu")->SetSubmenu(app);
    app->InsertSeparator(app->ItemCount());
    add_app_item(app, localised("menu_quit"), "terminate:", "q", akModifierCommand);
}

void eOSMenuBar_cocoa::Install(eWindow* window) {
    if (window && !this->window()) {
        set_window(window);
        if (auto* cocoa = dynamic_cast<eWindow_cocoa*>(window))
            if (!fNativeWindow) fNativeWindow = cocoa->NativeWindow();
    }
    if (fProxy && this->window()) fProxy->setOrimWindow(this->window());
    eOSMenuBar::Install(window);
    if (fMainMenu) return;
    install_apple_menu();
    akApplication* application = akApplication::Shared();
    const char* windowTitle = ePatois::Lookup("menu_Window");
    for (int i = 0; i < MenuCount(); ++i) {
        auto* menu = static_cast<eOSMenu_cocoa*>(Menu(i));
        menu->InstallHierarchical();
        menu->InstalledIntoMenuBar();
        // A window shows its menus in its own bar; a menu shown in two places
        // would answer its shortcuts only in one.
        if (!fNativeWindow) {
            akMenuItem* item = fMainMenu->AddItem(without_ampersands(menu->CurrentTitle()).c_str());
            item->SetSubmenuNotOwned(menu->MacMenuRef());
        }
        akMenu* windows = application ? application->WindowsMenu() : nullptr;
        if (windows && windowTitle && zString::strcasecmp(menu->CurrentTitle(), windowTitle) == 0) {
            windows->SetTitle(windowTitle);
            windows->RemoveAllItems();
            akMenu* source = menu->MacMenuRef();
            for (int j = 0; source && j < source->ItemCount(); ++j) {
                akMenuItem* from = source->ItemAt(j);
                if (from->IsSeparator()) {
                    windows->InsertSeparator(windows->ItemCount());
                    continue;
                }
                akMenuItem* copy = windows->AddItem(from->Title().c_str());
                copy->SetEnabled(from->IsEnabled());
                copy->SetState(from->State());
                copy->SetTarget(from->Target());
                if (const eMenuItemInfo* info = info_of(from))
                    copy->SetRepresentedObject(std::make_shared<eMenuItemInfo>(
                        copy, info->Command(), info->CommandID(), info->getSelector(), info->MenuID()));
            }
        }
    }
    // Each window shows its menus in a bar of its own.
    if (fNativeWindow && MenuCount() > 0) {
        bool fresh = !fWindowBar || !fWindowBar->Widget();
        if (fresh) {
            delete fWindowBar;
            fWindowBar = new akMenuBar;
        }
        for (int i = 0; i < MenuCount(); ++i)
            fWindowBar->AddMenu(static_cast<eOSMenu_cocoa*>(Menu(i))->MacMenuRef());
        if (fresh) fWindowBar->InstallInWindow(fNativeWindow);
    }
}
