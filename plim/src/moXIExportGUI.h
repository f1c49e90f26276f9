#pragma once

#include "xIUnknown.h"

class eDataGlass;
class ePhoenix;
class eView;
class zRecord;
struct ePurse;

// "moXIExportGUI": the export settings panel of a format. A movie-file writer
// or an output plug-in hands it out; the encoder presets window swaps the
// panels and moves format records ("movie" with its tracks) in and out.
// The operations keep this order: plug-ins built elsewhere depend on it.
class moXIExportGUI : public xIUnknown {
public:
    // Codec flag telling a panel that the document is widescreen.
    static constexpr unsigned kWidescreen = 8;

    virtual ~moXIExportGUI() = default;
    virtual bool HasOrimViewInterface() = 0;
    // Attaches a panel made earlier by this format's interface.
    virtual void SetOrimViewInterface(eView* view, eDataGlass* glass) = 0;
    // Builds a panel showing the record: 0 and the view and glass (owned by
    // the caller), or an error with both null.
    virtual int GetOrimViewInterface(const zRecord& settings, unsigned codecFlags, ePhoenix& store, ePurse& purse,
                                     const zRecord* appInfo, eView** view, eDataGlass** glass) = 0;
    // The panel's settings as a format record.
    virtual int GetOrimViewSettings(zRecord& out) = 0;
    // Shows another format record in the panel.
    virtual int ChangeOrimViewSettings(const zRecord& settings) = 0;
};
