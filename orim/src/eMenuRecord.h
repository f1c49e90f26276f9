#pragma once

class zRecord;

// A view of one menu record of a GUI description (not owned, not copied):
// 'titl' title key ("---" makes a separator), 'cmd.' command, 'chk.' checked,
// 'dim.' dimmed, 'FSty' font style ("b" bold), "name"; children are the items.
// Every getter answers its default when the value or the item is missing.
class eMenuRecord {
public:
    enum : int { kAppend = 2147483647 };

    explicit eMenuRecord(zRecord& menu) : fRecord(menu) {}

    zRecord& Record() const { return fRecord; }
    const char* Title(const char* def = "") const;
    void SetTitle(const char* title);
    const char* Name(const char* def = "") const;
    const char* Command(const char* def = "") const;
    bool IsChecked(bool def = false) const;
    void SetChecked(bool checked);
    bool IsDimmed(bool def = false) const;
    void SetDimmed(bool dimmed);
    // Takes the menu's own "icon" away; nothing happens when it has none.
    void RemoveIcon();
    int ItemCount() const;

    const char* Item_Title(int index, const char* def = "") const;
    const char* Item_Name(int index, const char* def = "") const;
    void Item_SetName(int index, const char* name);
    const char* Item_Command(int index, const char* def = "") const;
    bool Item_Checked(int index, bool def = false) const;
    void Item_SetChecked(int index, bool checked);
    bool Item_Dimmed(int index, bool def = false) const;
    void Item_SetDimmed(int index, bool dimmed);
    // True when 'FSty' holds "b"; false without 'FSty'; the default for a missing item.
    bool Item_Bold(int index, bool def = false) const;
    void Item_SetBold(int index, bool bold);

    // A copy of the template (or an empty record) with the title, command and
    // check set, inserted at the position (kAppend appends): the new item.
    zRecord* Item_Add(const char* title, bool checked, const char* command, const zRecord* templ,
                      int position = kAppend);
    // Appends a "---" item unless the menu is empty or already ends with one.
    void AddSeparatorItem();
    // Appends a copy of every child of the other record.
    void AppendItems(const zRecord& other);

    // Whether a bold font style text asks for bold.
    static bool IsBoldStyle(const char* style);

private:
    zRecord* item(int index) const;
    zRecord& fRecord;
};
