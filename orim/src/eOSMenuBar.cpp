#include "eOSMenuBar.h"

#include "eCmd16ID.h"
#include "eKeyBoard.h"
#include "ePatois.h"
#include "zString.h"

namespace {

constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kMenuID = z4CC("mnID");

bool register_commands(zRecord& record, void* context) {
    const char* command = record.AsCString(kCommand, nullptr);
    if (command && *command) static_cast<eCmd16ID*>(context)->ID(command);
    return true;
}

} // namespace

eOSMenuBar* eOSMenuBar::Factory(eOSData*) {
    return new eOSMenuBar(nullptr);
}

int eOSMenuBar::FromRecord(const zRecord& menuBar, eCmd16ID& commands) {
    fMenuBar.Copy(menuBar, true, false);
    fMenuBar.DoForEach(register_commands, &commands, zRecord::kPreOrder);
    return 0;
}

int eOSMenuBar::Hotkey_Assign(const zRecord& keymap, eCmd16ID& commands, zRecord* unassigned) {
    const char* oldName = fKeymap.AsCString("name", "");
    const char* newName = keymap.AsCString("name", "");
    if (!unassigned && oldName && *oldName && zString::strcasecmp(oldName, newName ? newName : "") == 0 &&
        fKeymap.ChildCount() == keymap.ChildCount())
        return 0;
    fKeymap.Copy(keymap, true, false);
    fKeymap.DoForEach(register_commands, &commands, zRecord::kPreOrder);
    if (!unassigned) return 0;
    // Keys whose command no menu item carries are handed back.
    for (int i = 0; i < fKeymap.ChildCount(); ++i) {
        const zRecord* entry = fKeymap.Child(i);
        const char* text = entry->AsCString("mac", "");
        int key = 0, modifiers = 0;
        if (!text || !*text || eKeyBoard::ParseHotkeyString(ePatois::Lookup(text), &key, &modifiers) != 0)
            continue;
        const char* command = entry->AsCString(kCommand, "");
        if (fMenuBar.FindChildByStrVariable(kCommand, command, false, 0xFFFFFFFFu, zRecord::kMatchExact))
            continue;
        bool listed = false;
        for (int j = 0; j < unassigned->ChildCount() && !listed; ++j)
            listed = zString::strcasecmp(unassigned->Child(j)->AsCString(kCommand, ""), command) == 0;
        if (!listed) unassigned->AddChild(new zRecord(*entry));
    }
    return 0;
}

int eOSMenuBar::SwitchLanguage(const char*, eCmd16ID&) {
    return 0;
}

void eOSMenuBar::Install(eWindow*) {
    ++fInstallCount;
}

int eOSMenuBar::RebuildMenu(int menuID, const zRecord& menu, eCmd16ID& commands) {
    zRecord* found = fMenuBar.FindChildByInt32Variable(kMenuID, menuID, false, 0xFFFFFFFFu);
    if (!found) return 0;
    found->Copy(menu, true, true);
    found->DoForEach(register_commands, &commands, zRecord::kPreOrder);
    return 0;
}
