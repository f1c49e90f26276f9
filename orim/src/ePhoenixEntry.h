#pragma once

#include "zString.h"

class eSash;
class eSashData;
class eView;
class zRecord;
struct ePurse;

// A factory of the GUI description store, found by the element tag it
// answers to (its name).
class ePhoenixEntry {
public:
    explicit ePhoenixEntry(const char* name) : fName(name ? name : "") {}
    virtual ~ePhoenixEntry() = default;
    ePhoenixEntry(const ePhoenixEntry&) = delete;
    ePhoenixEntry& operator=(const ePhoenixEntry&) = delete;

    // A new sash for a sash element, or null.
    virtual eSash* MakeSash(ePurse* purse, eSashData* data, int sashID, const zRecord& element) = 0;
    // A new view for a view element, or null.
    virtual eView* MakeView(ePurse* purse, const char* tag, const zRecord& element) = 0;

    const zString& Name() const { return fName; }

private:
    zString fName;
};
