#pragma once

#include "ePhoenixEntry.h"

// A view factory: a new view for the element (its attributes become the
// view's settings).
typedef eView* (*ePhoenixViewFactory)(ePurse* purse, const char* tag, const zRecord& element);
// A sash factory: a new sash with the given id in the sash data table.
typedef eSash* (*ePhoenixSashFactory)(ePurse* purse, eSashData* data, int sashID, const zRecord& element);

// An entry over plain factory functions; either may be null.
class ePhoenixEntry_Basic : public ePhoenixEntry {
public:
    ePhoenixEntry_Basic(const char* name, ePhoenixSashFactory sashFactory, ePhoenixViewFactory viewFactory)
        : ePhoenixEntry(name), fSashFactory(sashFactory), fViewFactory(viewFactory) {}

    eSash* MakeSash(ePurse* purse, eSashData* data, int sashID, const zRecord& element) override;
    eView* MakeView(ePurse* purse, const char* tag, const zRecord& element) override;

private:
    ePhoenixSashFactory fSashFactory;
    ePhoenixViewFactory fViewFactory;
};
