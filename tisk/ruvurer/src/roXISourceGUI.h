#pragma once

#include "xIUnknown.h"

class eGlass;
class ePhoenix;
class eView;
class zRecord;
struct ePurse;

// The host's source-settings window as a plug-in's settings glass sees it.
class roSourceGUIFunctions {
public:
    virtual ~roSourceGUIFunctions() = default;
    // Stores the glass's configuration record as the source's persistent
    // configuration and hands it to the live source.
    virtual void CommitSettings() = 0;
    // False when no shot editor is open.
    virtual bool RefreshSelectedMediaOnShotEditorWindow() = 0;
    virtual void ResetPosition() = 0;
};

// "roXISourceGUI": a factory that builds the settings panel of its sources.
class roXISourceGUI : public xIUnknown {
public:
    // Builds the panel into parent and hands out its glass: 0, or -1 when
    // the panel's description cannot be built.
    virtual int CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent,
                                roSourceGUIFunctions* functions, int scope, zRecord& configuration,
                                eGlass** out) = 0;
};
