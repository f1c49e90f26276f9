#pragma once

#include "zString.h"

class ePopup_XI;

// One transition button of the main window: its popup view and the popup
// interface the view offers (one reference, released by the destructor).
class gxmPopupInfo {
public:
    gxmPopupInfo(const char* viewName, int index, int viewID, ePopup_XI* popup);
    ~gxmPopupInfo();
    gxmPopupInfo(const gxmPopupInfo&) = delete;
    gxmPopupInfo& operator=(const gxmPopupInfo&) = delete;

    const char* ViewName() const { return fViewName.Str(); }
    int Index() const { return fIndex; }
    int ViewID() const { return fViewID; }
    ePopup_XI* Popup() const { return fPopup; }

private:
    zString fViewName;
    int fIndex;
    int fViewID;
    ePopup_XI* fPopup;
};
