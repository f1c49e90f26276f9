#pragma once

#include "xIUnknown.h"

class eView;
class zRecord;
struct ePurse;

// What a view plug-in offers (asked for as "eXIPlugin"): one view type,
// registered with the GUI description store under its name.
class eXIPlugin : public xIUnknown {
public:
    // The element tag the plug-in's views answer to.
    virtual const char* EViewName() = 0;
    // A new view for an element of that tag, or null.
    virtual eView* EViewFactory(ePurse* purse, const char* typeName, const zRecord& settings) = 0;
};
