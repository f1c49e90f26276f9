#include "eWindowBar_desktop.h"

#include <cstring>

#include "appkit/akBundle.h"
#include "eMacUtils.h"
#include "ePatois.h"
#include "eWindow.h"
#include "eWindow_desktop.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

const char* item_name(const zRecord& item) {
    return item.AsCString("name", "");
}

// The item's menu: the item itself when it is one, else its first "menu" child.
const zRecord* menu_of(const zRecord& item) {
    if (strcmp(item.AsCString(zRecord::kXMLTagID, ""), "menu") == 0) return &item;
    for (int i = 0; i < item.ChildCount(); ++i)
        if (strcmp(item.Child(unsigned(i))->AsCString(zRecord::kXMLTagID, ""), "menu") == 0)
            return item.Child(unsigned(i));
    return nullptr;
}

} // namespace

// ---- interface object

int eWindowBar_CI_cocoa::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "eWindowBar_XI"))
        return GetInterface(static_cast<eWindowBar_XI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int eWindowBar_CI_cocoa::EnableByCommand(const char* command, bool enable) {
    return fBar ? fBar->EnableByCommand(command, enable) : -1;
}

int eWindowBar_CI_cocoa::SetImageByCommand(const char* command, const char* imageName) {
    return fBar ? fBar->SetImageByCommand(command, imageName) : -1;
}

int eWindowBar_CI_cocoa::SetImageByName(const char* itemName, const char* imageName) {
    return fBar ? fBar->SetImageByName(itemName, imageName) : -1;
}

void eWindowBar_CI_cocoa::SelectByCommand(const char* command) {
    if (fBar) fBar->SelectByCommand(command);
}

// ---- bar

eWindowBar_cocoa::eWindowBar_cocoa() : fInterface(new eWindowBar_CI_cocoa(this)) {}

eWindowBar_cocoa::~eWindowBar_cocoa() {
    // Others may still hold the interface: it answers -1 from now on.
    fInterface->forget_bar();
    fInterface->Release();
    fItems.clear();
    delete fBar;
    delete fToolbar;
}

int eWindowBar_cocoa::QueryInterface(const char* name, void** out) {
    return fInterface->QueryInterface(name, out);
}

void eWindowBar_cocoa::AttachToWindow(eWindow* window, const zRecord& bar) {
    fWindow = window;
    delete fBar;
    fBar = new zRecord(bar);
    auto* cocoa = dynamic_cast<eWindow_cocoa*>(window);
    if (!cocoa || !cocoa->NativeWindow()) return;
    fItems.clear();
    delete fToolbar;
    fToolbar = new akToolbar((std::string(kToolbarPrefix) + fBar->AsCString("name", "")).c_str());
    fToolbar->SetDelegate(this);
    fToolbar->InstallInWindow(cocoa->NativeWindow());
}

std::vector<std::string> eWindowBar_cocoa::GetToolBarMyItems() const {
    std::vector<std::string> ids;
    for (int i = 0; fBar && i < fBar->ChildCount(); ++i) {
        const char* name = item_name(*fBar->Child(unsigned(i)));
        if (name[0] == '*' || name[0] == '-') continue;
        ids.push_back(std::string(kItemPrefix) + name);
    }
    return ids;
}

akToolbarItem* eWindowBar_cocoa::CreateToolbarItemForIdentifier(akToolbarItem* item) {
    akToolbarItem* made = nullptr;
    for (int i = 0; fBar && i < fBar->ChildCount(); ++i) {
        const zRecord& element = *fBar->Child(unsigned(i));
        if (item->Identifier() != std::string(kItemPrefix) + item_name(element)) continue;
        item->SetEnabled(true);
        set_image(item, element.AsCString("icon", ""));
        const char* title = element.AsCString("title", "windowbar_Untitled");
        const char* label = ePatois::Lookup(title && *title ? title : "windowbar_Untitled");
        item->SetLabel(label ? label : "");
        item->SetTag(i);
        const char* command = element.AsCString("command", "");
        // A later item with the same command takes the earlier one's place in the list.
        for (auto it = fItems.begin(); it != fItems.end(); ++it)
            if (it->command == command) {
                fItems.erase(it);
                break;
            }
        fItems.push_back({zString(item_name(element)), zString(command), item});
        made = item;
    }
    return made;
}

void eWindowBar_cocoa::WindowEventHandler(int index) {
    if (!fBar || index < 0 || index >= fBar->ChildCount() || !fWindow) return;
    const zRecord& element = *fBar->Child(unsigned(index));
    const char* command = element.AsCString("command", "");
    if (!command || !*command) return;
    std::string copy(command);
    fWindow->Cmd_Execute(copy.c_str());
    if (const zRecord* menu = menu_of(element)) {
        zString chosen;
        zRecord items(*menu);
        if (eMacUtils::DoPopupCmd_cocoa(chosen, zPoint(100, 100), items, -1) && chosen.Length())
            fWindow->Cmd_Execute(chosen.Str());
    }
}

bool eWindowBar_cocoa::set_image(akToolbarItem* item, const char* imageName) {
    if (!imageName || !*imageName) return false;
    std::string path = akBundle::PathForResource(imageName);
    if (path.empty()) path = akBundle::PathForResource((std::string(imageName) + ".png").c_str());
    if (!path.empty() && item->SetImageFile(path.c_str())) return true;
    zTrace::Default()->TraceNote("toolbar: no picture '%s'", imageName);
    return false;
}

int eWindowBar_cocoa::SetImageByCommand(const char* command, const char* imageName) {
    for (Cmds& c : fItems)
        if (command && c.command == command) {
            set_image(c.item, imageName);
            return 0;
        }
    return -1;
}

int eWindowBar_cocoa::SetImageByName(const char* itemName, const char* imageName) {
    for (Cmds& c : fItems)
        if (itemName && c.name == itemName) {
            set_image(c.item, imageName);
            return 0;
        }
    return -1;
}

void eWindowBar_cocoa::SelectByCommand(const char* command) {
    if (!fToolbar || !command) return;
    for (Cmds& c : fItems)
        if (c.command == command) fToolbar->SetSelectedItemIdentifier(c.item->Identifier().c_str());
}
