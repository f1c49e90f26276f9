#pragma once

class eRiroz_OSConduit;
class zString;

// How scripting reaches one view: its settings by name, its parent and its
// children. Each operation holds the window's GUI write lock while it reads
// or writes the view.
class eRiroz_OrimView {
public:
    virtual ~eRiroz_OrimView() = default;
    // The view's conduit, made on first request.
    virtual eRiroz_OSConduit* Riroz_OSConduit() = 0;
    // The setting as text ("" when missing); 0, or -1 for a null name.
    virtual int Riroz_Get(zString* out, const char* name) = 0;
    // The old text goes to *old, then the setting takes the text (typed
    // automatically) and observers are always told; 0, or -1 for a null name
    // or value.
    virtual int Riroz_Set(zString* old, const char* name, const char* value) = 0;
    virtual eRiroz_OrimView* Riroz_Parent() = 0;
    // Searches the whole subtree, depth first.
    virtual eRiroz_OrimView* Riroz_ChildByName(const char* name) = 0;
    virtual eRiroz_OrimView* Riroz_ChildByIndex(int index) = 0;
};
