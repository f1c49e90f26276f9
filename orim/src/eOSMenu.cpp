#include "eOSMenu.h"

#include <cstring>

#include "eCmd16ID.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "zTrace.h"

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kSelector = z4CC("sltr");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kDimmed = z4CC("dim.");
constexpr unsigned kFontStyle = z4CC("FSty");
constexpr unsigned kMenuID = z4CC("mnID");

const char* localised(const zRecord& r) {
    const char* key = r.AsCString(kTitle, "");
    const char* text = key && *key ? ePatois::Lookup(key) : "";
    return text ? text : "";
}

bool is_bold(const zRecord& r) {
    return eMenuRecord::IsBoldStyle(r.AsCString(kFontStyle, ""));
}

} // namespace

eOSMenu::~eOSMenu() {
    delete_submenus();
}

void eOSMenu::delete_submenus() {
    for (eOSMenu* m : fSubmenus)
        delete m;
    fSubmenus.clear();
}

int eOSMenu::FromRecord(const zRecord& menu, eCmd16ID* commands, unsigned flags, unsigned idBase) {
    fRecord.Copy(menu, true, false);
    delete_submenus();
    int menuID = fRecord.AsInt32(kMenuID, 0);
    if (flags & kReuseMenu)
        EmptyMenu();
    else
        CreateMenu(menuID, CurrentTitle());
    for (int i = 0; i < fRecord.ChildCount(); ++i) {
        const zRecord& item = *fRecord.Child(unsigned(i));
        const char* command = item.AsCString(kCommand, "");
        if (!command) command = "";
        short id = commands ? commands->ID(command) : 0;
        if ((flags & kNumberItems) && id == 0) id = short(unsigned(i + 1) | idBase);
        const char* selector = item.ExistsID(kSelector) ? item.AsCString(kSelector, nullptr) : nullptr;
        eOSMenu* submenu = nullptr;
        if (item.HasChildren()) {
            submenu = Factory();
            submenu->FromRecord(item, commands, flags & ~unsigned(kReuseMenu), unsigned(id) << 8);
        }
        fSubmenus.push_back(submenu);
        AddMenuItem(i, command, selector, id, menuID, localised(item), item.AsBool(kDimmed, false),
                    item.AsBool(kChecked, false), is_bold(item), submenu);
    }
    InstallHierarchical();
    return 0;
}

int eOSMenu::Rebuild(const zRecord& menu) {
    int count = menu.ChildCount();
    if (count != fRecord.ChildCount() || count != int(fSubmenus.size())) return -1;
    for (int i = 0; i < count; ++i) {
        zRecord* stored = fRecord.Child(unsigned(i));
        const zRecord* fresh = menu.Child(unsigned(i));
        if (!stored || !fresh) return -1;
        if (strcmp(stored->AsCString(kCommand, ""), fresh->AsCString(kCommand, "")) != 0) return -1;
        stored->SetCString(kTitle, fresh->AsCString(kTitle, ""), 2);
        stored->SetBool(kDimmed, fresh->AsBool(kDimmed, false), 2);
        stored->SetBool(kChecked, fresh->AsBool(kChecked, false), 2);
        if (fresh->ExistsID(kFontStyle))
            stored->SetCString(kFontStyle, fresh->AsCString(kFontStyle, ""), 2);
        else
            stored->RemoveID(kFontStyle);
        SetMenuItem(i, localised(*stored), stored->AsBool(kDimmed, false), stored->AsBool(kChecked, false),
                    is_bold(*stored));
        if (eOSMenu* sub = fSubmenus[size_t(i)]) {
            int result = sub->Rebuild(*fresh);
            if (result != 0) return result;
        } else if (fresh->HasChildren()) {
            return -1;
        }
    }
    return 0;
}

int eOSMenu::SwitchLanguage(const char*) {
    menu_settitle(CurrentTitle());
    for (int i = 0; i < fRecord.ChildCount(); ++i)
        item_settitle(i, localised(*fRecord.Child(unsigned(i))));
    return 0;
}

int eOSMenu::Hotkey_Add(const char* command, short commandID, int key, int modifiers, const char* text) {
    if (!command) return -1;
    for (int i = 0; i < fRecord.ChildCount(); ++i) {
        const zRecord& item = *fRecord.Child(unsigned(i));
        if (strcmp(item.AsCString(kCommand, ""), command) == 0) {
            item_sethotkey(i, localised(item), key, modifiers, text);
            return 0;
        }
    }
    for (eOSMenu* sub : fSubmenus)
        if (sub && sub->Hotkey_Add(command, commandID, key, modifiers, text) == 0) return 0;
    return -1;
}

int eOSMenu::InstalledIntoMenuBar() {
    int result = 0;
    for (eOSMenu* sub : fSubmenus)
        if (sub && sub->InstalledIntoMenuBar() != 0) result = -1;
    return result;
}

eOSMenu* eOSMenu::FindByMenuID(int menuID) {
    if (fRecord.AsInt32(kMenuID, 0) == menuID) return this;
    for (eOSMenu* sub : fSubmenus)
        if (sub)
            if (eOSMenu* found = sub->FindByMenuID(menuID)) return found;
    return nullptr;
}

const char* eOSMenu::GetItemCommand(int index) const {
    if (index < 0 || index >= fRecord.ChildCount()) return nullptr;
    const zRecord* item = fRecord.Child(unsigned(index));
    return item->ExistsID(kCommand) ? item->AsCString(kCommand, nullptr) : nullptr;
}

const char* eOSMenu::CurrentTitle() const {
    return localised(fRecord);
}

eOSMenu* eOSMenu::Submenu(int index) const {
    return index >= 0 && index < int(fSubmenus.size()) ? fSubmenus[size_t(index)] : nullptr;
}

void eOSMenu::DEBUG_Print() const {
    zTrace::Default()->TraceNote("menu '%s' (%d items)", CurrentTitle(), ItemCount());
    for (int i = 0; i < ItemCount(); ++i)
        zTrace::Default()->TraceNote("  %d: '%s' %s", i, fRecord.Child(unsigned(i))->AsCString(kTitle, ""),
                                     GetItemCommand(i) ? GetItemCommand(i) : "");
}
