#pragma once

#include "ePhoenixEntry.h"

class eXIPlugin;

// The entry of a view plug-in: named after the plug-in's view type, it makes
// views through the plug-in and never a sash.
class ePluginPhoenix : public ePhoenixEntry {
public:
    // Adopts the caller's reference to the plug-in (released with the entry).
    explicit ePluginPhoenix(eXIPlugin* plugin);
    ~ePluginPhoenix() override;

    eSash* MakeSash(ePurse* purse, eSashData* data, int sashID, const zRecord& element) override;
    eView* MakeView(ePurse* purse, const char* tag, const zRecord& element) override;

    eXIPlugin* Plugin() const { return fPlugin; }

private:
    eXIPlugin* fPlugin;
};
