#pragma once

#include "xIUnknown.h"

class eXIPlugin;

// A view plug-in that offers several view types: a list of "eXIPlugin"
// entries, asked for by index.
class eXIPluginList : public xIUnknown {
public:
    // The number of entries.
    virtual int EPluginCount() = 0;
    // The entry at a 0-based index with one reference for the caller, or
    // null (also for an index out of range).
    virtual eXIPlugin* EPluginAt(int index) = 0;
};
