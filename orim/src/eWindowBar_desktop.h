#pragma once

#include <string>
#include <vector>

#include "appkit/akToolbar.h"
#include "xCUnknown.h"
#include "xIUnknown.h"
#include "zString.h"

class eWindow;
class eWindowBar_cocoa;
class zRecord;

// What the application may change on a window's toolbar.
class eWindowBar_XI : public xIUnknown {
public:
    // Not supported: -1.
    virtual int EnableByCommand(const char* command, bool enable) = 0;
    // The item with the command (the name) gets the picture: 0, or -1 when there is none.
    virtual int SetImageByCommand(const char* command, const char* imageName) = 0;
    virtual int SetImageByName(const char* itemName, const char* imageName) = 0;
    virtual void SelectByCommand(const char* command) = 0;
};

// The interface object: forwards to its bar while the bar lives (-1 after).
class eWindowBar_CI_cocoa : public eWindowBar_XI, public xCUnknown {
public:
    explicit eWindowBar_CI_cocoa(eWindowBar_cocoa* bar) : fBar(bar) {}
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;
    int EnableByCommand(const char* command, bool enable) override;
    int SetImageByCommand(const char* command, const char* imageName) override;
    int SetImageByName(const char* itemName, const char* imageName) override;
    void SelectByCommand(const char* command) override;
    void forget_bar() { fBar = nullptr; }

private:
    eWindowBar_cocoa* fBar;
};

// A window's toolbar built from a "windowbars" element: each child is an
// item with a name, a command sent to the window when clicked, an icon, a
// localised title and optionally a menu popped up after the command.
class eWindowBar_cocoa : public akToolbarDelegate {
public:
    static constexpr const char* kToolbarPrefix = "net.orvelle.halvane.toolbar.";
    static constexpr const char* kItemPrefix = "net.orvelle.halvane.toolbaritem.";

    eWindowBar_cocoa();
    virtual ~eWindowBar_cocoa();
    eWindowBar_cocoa(const eWindowBar_cocoa&) = delete;
    eWindowBar_cocoa& operator=(const eWindowBar_cocoa&) = delete;

    // The interface "eWindowBar_XI".
    virtual int QueryInterface(const char* name, void** out);
    // Keeps a copy of the element and shows the toolbar when the window has a native window.
    void AttachToWindow(eWindow* window, const zRecord& bar);

    // The identifiers of the offered items (names not beginning with "*" or "-").
    std::vector<std::string> GetToolBarMyItems() const;
    akToolbarItem* CreateToolbarItemForIdentifier(akToolbarItem* item);
    // A click on the item at that position of the element.
    void WindowEventHandler(int index);

    int EnableByCommand(const char*, bool) { return -1; }
    int SetImageByCommand(const char* command, const char* imageName);
    int SetImageByName(const char* itemName, const char* imageName);
    void SelectByCommand(const char* command);

    akToolbar* Toolbar() const { return fToolbar; }
    int ListedItemCount() const { return int(fItems.size()); }

    // akToolbarDelegate
    std::vector<std::string> DefaultItemIdentifiers(akToolbar*) override { return GetToolBarMyItems(); }
    std::vector<std::string> AllowedItemIdentifiers(akToolbar*) override { return GetToolBarMyItems(); }
    bool PrepareItem(akToolbar*, akToolbarItem* item) override {
        return CreateToolbarItemForIdentifier(item) != nullptr;
    }
    void ItemClicked(akToolbar*, akToolbarItem* item) override { WindowEventHandler(item->Tag()); }

private:
    struct Cmds {
        zString name;
        zString command;
        akToolbarItem* item; // the toolbar's
    };
    static bool set_image(akToolbarItem* item, const char* imageName);

    eWindow* fWindow = nullptr;
    zRecord* fBar = nullptr;
    eWindowBar_CI_cocoa* fInterface;
    akToolbar* fToolbar = nullptr;
    std::vector<Cmds> fItems;
};
