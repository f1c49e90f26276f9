// Any bytes as a GUI description file whose first menu bar and key map are
// built as a window builds its bar: the platform menus made from the menu
// records, the key map's hot keys given to their items, a menu rebuilt
// after an edit and the language switched. Nothing may crash, and the bar
// must hold one menu per record, each with one item per record item.
#include "eCmd16ID.h"
#include "eCocoa.h"
#include "eOSMenu.h"
#include "eOSMenuBar.h"
#include "ePhoenix.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zRecord.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

constexpr unsigned kMenuID = z4CC("mnID");
constexpr unsigned kCommand = z4CC("cmd.");
// Menus the size of the program's own: a description of thousands only costs time.
constexpr int kMaxItems = 400;

int Items(const zRecord& record) {
    int count = record.ChildCount();
    for (const zRecord* child : record.ChildList())
        count += Items(*child);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (eCocoa::Initialize() != 0) abort();
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    ePhoenix store;
    zBuffer buffer(const_cast<uint8_t*>(data), unsigned(size), false);
    zBufferStream stream(buffer, 4096);
    if (store.LoadStream(stream, nullptr) != 0) return 0;
    zRecord menus, keymaps;
    if (store.GetDNA("/app/menus", menus) != 0 || menus.ChildCount() == 0) return 0;
    const zRecord& barRecord = *menus.Child(0);
    if (Items(barRecord) > kMaxItems) return 0;

    eCmd16ID commands;
    std::unique_ptr<eOSMenuBar> bar(eOSMenuBar::Factory(nullptr));
    if (!bar || bar->FromRecord(barRecord, commands) != 0) abort();
    if (bar->MenuCount() != barRecord.ChildCount()) abort();
    for (int i = 0; i < bar->MenuCount(); ++i)
        if (!bar->Menu(i) || bar->Menu(i)->ItemCount() != barRecord.Child(unsigned(i))->ChildCount()) abort();

    if (store.GetDNA("/app/keymaps", keymaps) == 0 && keymaps.ChildCount() > 0 &&
        keymaps.Child(0)->ChildCount() <= kMaxItems) {
        const zRecord& keymap = *keymaps.Child(0);
        zRecord unassigned;
        bar->Hotkey_Assign(keymap, commands, &unassigned);
        for (const zRecord* key : keymap.ChildList())
            bar->ShortcutText(key->AsCString(kCommand, ""));
    }

    // A menu edited as the program edits its recent-documents menu, then built again.
    if (barRecord.ChildCount() > 0) {
        zRecord menu(*barRecord.Child(0));
        auto* item = new zRecord;
        item->SetCString(z4CC("titl"), "Morning.show");
        item->SetCString(kCommand, "cmd_open_recent");
        menu.AddChild(item, 0);
        bar->RebuildMenu(menu.AsInt32(kMenuID, 0), menu, commands);
    }
    bar->SwitchLanguage("en", commands);
    return 0;
}
