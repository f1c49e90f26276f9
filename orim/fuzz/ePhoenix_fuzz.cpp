// Any bytes as a GUI description file, loaded as the program loads its own
// and used as its windows use them: every "gui" element's view tree built
// with the framework's views (the widget plug-in's tags stand in as plain
// views) and laid out in a window's frame, every menu record read and edited
// item by item, every key map's hot keys parsed. Nothing may crash or run
// away; a built tree stays within the store's depth, a parsed hot key names
// a key, and a menu command keeps its id.
#include "eCmd16ID.h"
#include "eFlow.h"
#include "eKeyBoard.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eSplitter.h"
#include "eTable.h"
#include "eView.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Tags of the widget plug-in's views, made here as plain framework views.
const char* const kWidgetTags[] = {"eStaticText",    "eButton",      "eTextField",  "eCheckBox",
                                   "ePopup",         "eTrackHandle", "eSlider",     "eHalvaneBinButton",
                                   "ePasswordField", "eProgress",    "eRadioGroup", "eComboBox",
                                   "eDivider"};

constexpr int kMaxTrees = 8;
constexpr int kMaxMenuItems = 512;

void RegisterViews(ePhoenix& store) {
    store.RegisterView("eView", eView::Factory);
    store.RegisterView("eRow", eView::Factory);
    store.RegisterView("eCol", eView::Factory);
    store.RegisterView("eFlow", eFlow::Factory);
    store.RegisterView("eSplitter", eSplitter::Factory);
    store.RegisterView("eTable", eTable::Factory);
    for (const char* tag : kWidgetTags)
        store.RegisterView(tag, eView::Factory);
}

int Depth(const eView& view) {
    int deepest = 0;
    for (int i = 0; i < view.ChildCount(); ++i)
        if (const eView* child = view.Child(i)) {
            const int d = Depth(*child);
            if (d > deepest) deepest = d;
        }
    return deepest + 1;
}

void BuildTrees(ePhoenix& store) {
    zRecord gui;
    if (store.GetDNA("/app/gui", gui) != 0) return;
    for (int i = 0; i < gui.ChildCount() && i < kMaxTrees; ++i) {
        const char* name = gui.Child(unsigned(i))->AsCString("name", nullptr);
        if (!name) continue;
        zString path;
        path.sprintf(ePhoenix::kGUIPath, name);
        eView* built = nullptr;
        store.NewGUI(nullptr, path.Str(), &built);
        std::unique_ptr<eView> view(built);
        if (!view) continue;
        if (Depth(*view) > ePhoenix::kMaxTreeDepth + 1) abort();
        view->AttachToWindow();
        view->SetFrame(zRect(0, 0, 639, 479));
        view->SetFrame(zRect(0, 0, 99, 59));
    }
}

void ReadMenu(zRecord& menu, eCmd16ID& commands, int& budget) {
    eMenuRecord m(menu);
    m.Title();
    m.Name();
    m.IsChecked();
    m.IsDimmed();
    for (int i = 0; i < m.ItemCount() && budget > 0; ++i, --budget) {
        m.Item_Title(i);
        m.Item_Name(i);
        m.Item_Checked(i);
        m.Item_Dimmed(i);
        m.Item_Bold(i);
        const zString command(m.Item_Command(i));
        if (command.Length()) {
            const short id = commands.ID(command.Str());
            const char* back = commands.String(id);
            if (id <= 0 || !back || std::strcmp(back, command.Str()) != 0) abort();
        }
        if (zRecord* item = menu.Child(unsigned(i))) ReadMenu(*item, commands, budget);
    }
    // As the program fills a recent-documents menu.
    m.AddSeparatorItem();
    const int before = m.ItemCount();
    m.Item_Add("Morning.show", false, "cmd_open_recent", nullptr);
    if (m.ItemCount() != before + 1) abort();
}

void ReadMenus(ePhoenix& store, eCmd16ID& commands) {
    zRecord menus;
    if (store.GetDNA("/app/menus", menus) != 0) return;
    int budget = kMaxMenuItems;
    for (int i = 0; i < menus.ChildCount() && budget > 0; ++i)
        ReadMenu(*menus.Child(unsigned(i)), commands, budget);
}

void ReadKeymaps(ePhoenix& store) {
    zRecord keymaps;
    if (store.GetDNA("/app/keymaps", keymaps) != 0) return;
    for (int i = 0; i < keymaps.ChildCount(); ++i) {
        const zRecord& keymap = *keymaps.Child(unsigned(i));
        for (int j = 0; j < keymap.ChildCount() && j < kMaxMenuItems; ++j) {
            const char* hotkey = keymap.Child(unsigned(j))->AsCString("mac", "");
            if (!hotkey || !*hotkey) continue;
            int key = 0, modifiers = 0;
            if (eKeyBoard::ParseHotkeyString(ePatois::Lookup(hotkey), &key, &modifiers) != 0) continue;
            if (key <= 0 || key > 255) abort();
            char text[64];
            eKeyBoard::KeyToMenuItemStr64(text, key);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    ePhoenix store;
    RegisterViews(store);
    zBuffer buffer(const_cast<uint8_t*>(data), unsigned(size), false);
    zBufferStream stream(buffer, 4096);
    if (store.LoadStream(stream, "studio") != 0) {
        if (store.TreeCount() != 0) abort();
        return 0;
    }
    zString menuBar, keymap;
    store.GetAppInfo(&menuBar, &keymap);
    BuildTrees(store);
    eCmd16ID commands;
    ReadMenus(store, commands);
    ReadKeymaps(store);
    store.ForceToReleaseMode();
    BuildTrees(store);
    return 0;
}
