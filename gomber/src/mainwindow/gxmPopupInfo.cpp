#include "gxmPopupInfo.h"

#include "ePopup_XI.h"

gxmPopupInfo::gxmPopupInfo(const char* viewName, int index, int viewID, ePopup_XI* popup)
    : fViewName(viewName ? viewName : ""), fIndex(index), fViewID(viewID), fPopup(popup) {}

gxmPopupInfo::~gxmPopupInfo() {
    if (fPopup) fPopup->Release();
}
