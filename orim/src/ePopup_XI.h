#pragma once

class zRecord;

// What a popup view offers the glasses (asked of the view with
// QueryInterface("ePopup_XI"), which adds one reference; the caller releases
// it). The item list is a menu record: items are child records with a
// command ('cmd.') and a title ('titl').
class ePopup_XI {
public:
    static constexpr const char* kName = "ePopup_XI";

    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void SetItems(const zRecord& items) = 0;
    // The record of the selected item, or null.
    virtual const zRecord* CurrentItem() = 0;
    // Pops the list up at once as a menu on the view; returns when the user
    // has chosen or dismissed it.
    virtual int PopupNow() = 0;
    virtual void CopyItems(zRecord& out) = 0;
    // The index of the item with that title, or -1.
    virtual int FindItemByTitle(const char* title, bool flag) = 0;
    // Makes the item at the index the selected one: 0, or -1 when there is
    // no such item or the popup keeps its own selection.
    virtual int SelectItem(int index) {
        (void)index;
        return -1;
    }

protected:
    virtual ~ePopup_XI() = default;
};
