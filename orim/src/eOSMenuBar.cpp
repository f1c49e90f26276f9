#include "eOSMenuBar.h"

#include "eCmd16ID.h"
#include "eKeyBoard.h"
#include "eOSMenu.h"
#include "ePatois.h"
#include "eWindow.h"
#include "zString.h"
#include "zTrace.h"

namespace {

constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kMenuID = z4CC("mnID");

const char* text_of(const char* key) {
    const char* t = ePatois::Lookup(key);
    return t ? t : "";
}

} // namespace

eOSMenuBar::~eOSMenuBar() {
    delete_menus();
}

void eOSMenuBar::delete_menus() {
    for (eOSMenu* m : fMenus)
        delete m;
    fMenus.clear();
}

eOSMenu* eOSMenuBar::Menu(int index) const {
    return index >= 0 && index < int(fMenus.size()) ? fMenus[size_t(index)] : nullptr;
}

int eOSMenuBar::hotkey_add(const char* command, short commandID, int key, int modifiers, const char* text) {
    for (eOSMenu* m : fMenus)
        if (m->Hotkey_Add(command, commandID, key, modifiers, text) == 0) return 0;
    return -1;
}

int eOSMenuBar::CreateMenuBar() {
    delete_menus();
    return 0;
}

int eOSMenuBar::AddMenu(eOSMenu* menu, int, const char*) {
    if (menu) fMenus.push_back(menu);
    return 0;
}

int eOSMenuBar::FromRecord(const zRecord& menuBar, eCmd16ID& commands) {
    fMenuBar.Copy(menuBar, true, false);
    CreateMenuBar();
    for (int i = 0; i < menuBar.ChildCount(); ++i) {
        eOSMenu* menu = eOSMenu::Factory();
        menu->FromRecord(*menuBar.Child(unsigned(i)), &commands, 0, 0);
        AddMenu(menu, i, menu->CurrentTitle());
        menu->InstalledIntoMenuBar();
    }
    return 0;
}

void eOSMenuBar::Install(eWindow*) {
    ++fInstallCount;
}

int eOSMenuBar::SwitchLanguage(const char* language, eCmd16ID& commands) {
    for (eOSMenu* m : fMenus)
        m->SwitchLanguage(language);
    hotkey_assign(commands, nullptr);
    return 0;
}

eOSMenu* eOSMenuBar::FindByMenuID(int menuID) {
    for (eOSMenu* m : fMenus)
        if (eOSMenu* found = m->FindByMenuID(menuID)) return found;
    return nullptr;
}

int eOSMenuBar::RebuildMenu(int menuID, const zRecord& menu, eCmd16ID& commands) {
    eOSMenu* found = FindByMenuID(menuID);
    if (!found) return 0;
    // The bar's own copy follows, so a later full build sees the same menu.
    if (zRecord* stored = fMenuBar.FindChildByInt32Variable(kMenuID, menuID, false, 0xFFFFFFFFu))
        if (stored != &menu) stored->Copy(menu, true, true);
    if (found->Rebuild(menu) == 0) return 0;
    found->FromRecord(menu, &commands, eOSMenu::kReuseMenu, 0);
    hotkey_assign(commands, nullptr);
    return found->InstalledIntoMenuBar();
}

std::string eOSMenuBar::ShortcutText(const char* command) const {
    auto it = fShortcuts.find(command ? command : "");
    return it == fShortcuts.end() ? std::string() : it->second;
}

int eOSMenuBar::Hotkey_Assign(const zRecord& keymap, eCmd16ID& commands, zRecord* unassigned) {
    if (fHasKeymap && !unassigned) {
        const char* oldName = fKeymap.AsCString("name", "");
        const char* newName = keymap.AsCString("name", "");
        if (oldName && *oldName && newName && zString::strcasecmp(oldName, newName) == 0 &&
            fKeymap.ChildCount() == keymap.ChildCount())
            return 0;
    }
    fKeymap.Copy(keymap, true, false);
    fHasKeymap = true;
    hotkey_assign(commands, unassigned);
    return 0;
}

int eOSMenuBar::hotkey_assign(eCmd16ID& commands, zRecord* unassigned) {
    if (!fHasKeymap) return -1;
    hotkey_begin(fKeymap.ChildCount());
    fShortcuts.clear();
    bool active = fWindow && fWindow->IsActive();
    for (int i = 0; i < fKeymap.ChildCount(); ++i) {
        const zRecord& entry = *fKeymap.Child(unsigned(i));
        const char* hotkey = entry.AsCString(hotkey_platformID(), "");
        if (!hotkey || !*hotkey) continue;
        int key = 0, modifiers = 0;
        if (eKeyBoard::ParseHotkeyString(ePatois::Lookup(hotkey), &key, &modifiers) != 0) {
            zTrace::Default()->TraceNote("key map: '%s' is not a hot key", hotkey);
            continue;
        }
        const char* command = entry.AsCString(kCommand, "");
        if (!command) command = "";
        short id = commands.ID(command);
        std::string text;
        if (modifiers & eKeyBoard::kControl) text += text_of("menu_key_control");
        if (modifiers & eKeyBoard::kShift) text += text_of("menu_key_shift");
        if (modifiers & eKeyBoard::kCommand) text += text_of("menu_key_alt");
        if (modifiers & eKeyBoard::kOption) text += text_of("menu_key_opt");
        char keyText[64];
        eKeyBoard::KeyToMenuItemStr64(keyText, key);
        text += keyText;
        // A plain typing key as a shortcut only where a window is in front to take it. The
        // function keys (the parser's 193 to 201) type nothing.
        const bool function = key >= 193 && key <= 201;
        bool types = !function && (key > 31 || key == 8 || key == 9);
        if (modifiers == 0 && types && !active) continue;
        fShortcuts[command] = text;
        if (hotkey_add(command, id, key, modifiers, text.c_str()) != 0 && unassigned) {
            bool listed = false;
            for (int j = 0; j < unassigned->ChildCount() && !listed; ++j)
                listed = zString::strcasecmp(unassigned->Child(unsigned(j))->AsCString(kCommand, ""),
                                             command) == 0;
            if (!listed) unassigned->AddChild(new zRecord(entry));
        }
    }
    hotkey_end();
    return 0;
}
