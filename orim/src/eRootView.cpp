#include "eRootView.h"

#include "eOSData.h"
#include "eOSData_Provider.h"

eRootView::eRootView(ePurse* purse) : eView(purse) {}

eRootView::~eRootView() = default;

int eRootView::GetOSData_Root(eOSData& out) {
    if (fProvider)
        if (const eOSData* data = fProvider->OSData()) out = *data;
    return 0;
}

int eRootView::GetOSData_Parent(eOSData& out) {
    return GetOSData_Root(out);
}

void eRootView::ClipToVisible(zRect& rect) {
    rect.Intersection(Frame());
}

void eRootView::GUI_LockWrite() {
    if (fProvider) fProvider->GUI_LockWrite();
}

void eRootView::GUI_UnlockWrite() {
    if (fProvider) fProvider->GUI_UnlockWrite();
}

void eRootView::GUI_LockRead() {
    if (fProvider) fProvider->GUI_LockRead();
}

void eRootView::GUI_UnlockRead() {
    if (fProvider) fProvider->GUI_UnlockRead();
}

const char* eRootView::FindFontID() const {
    return AsCString(kFontIDName, "gui_default");
}

void eRootView::compute_min_max() {
    eView::compute_min_max();
    SetRect(kMinMax, MinMax());
}

void eRootView::RequestResizeHierarchyBy(int dx, int dy) {
    SetRect(kResizeBy, zRect(0, 0, dx - 1, dy - 1), 1);
}

int eRootView::Snapshot(const zRect& rect, const char* fileName, bool isWindow) {
    // One report carrying all three, so the sash reads a complete request.
    SuspendNotifications();
    SetCString(kFileNameName, fileName ? fileName : "");
    SetBool(kIsWindowName, isWindow);
    SetRect(kSnapshot, rect, 1);
    ResumeNotifications();
    return 0;
}
