#pragma once

class zRecord;
class zString;

// The state of an asset grid's search field and filter popup, kept in a
// record the grid owns: 'curr' the search text, a child tagged 'cont' =
// 'base' whose first child is the grid's base criteria, and a child tagged
// 'cont' = 'pdat' whose children are the popup entries ('name', 'chk.',
// "description", the entry's criteria as first child). The record is not
// owned; without one every operation does nothing or answers its default.
class bFilterStateAccessor {
public:
    // Actions of PopupData_SetItemSelected.
    enum : unsigned {
        kClear = 0x636C722Eu,  // 'clr.'
        kToggle = 0x746F672Eu, // 'tog.'
        kSet = 0x7365742Eu,    // 'set.'
    };

    explicit bFilterStateAccessor(zRecord* state) : fRecord(state) {}

    zRecord* Record() const { return fRecord; }

    // The base criteria record (still the state's), or null.
    zRecord* BaseCriteria() const;
    void SetBaseCriteria(const zRecord& criteria);
    // Replaces the popup entries by a copy of the record's.
    void SetPopupData(const zRecord& data);
    // The popup entries' record (still the state's), or null.
    zRecord* PopupData() const;

    const char* SearchString_Current(const char* def = "") const;
    void SearchString_SetCurrent(const char* text);

    // Appends one item per popup entry to the menu, titled by the entry's
    // name and checked as the entry is.
    void PopupData_BuildMenu(zRecord& menu) const;
    void PopupData_SetItemSelected(int index, unsigned action);

    // The criteria the grid shows (replacing what criteria held) and the
    // caption that says what is shown; -1 without a state record.
    int BuildCompositeCriteria(zRecord& criteria, zString& caption) const;

private:
    zRecord* tagged_child(unsigned tag) const;
    void replace_tagged_child(unsigned tag, zRecord* child);

    zRecord* fRecord;
};
