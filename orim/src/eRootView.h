#pragma once

#include "eView.h"

class eOSData_Provider;

// The top of a window's view hierarchy. It answers what views forward to
// the root (OS data, GUI lock, snapshots) from its window, and reports the
// hierarchy's min/max ("min_max") and resize requests ("resize_by") as
// record variables for the sash to act on.
class eRootView : public eView {
public:
    explicit eRootView(ePurse* purse);
    ~eRootView() override;

    // The window the hierarchy lives in (may be null to detach).
    void Initialize(eOSData_Provider* provider) { fProvider = provider; }
    eOSData_Provider* Provider() const { return fProvider; }

    const char* TypeName() const override { return "root"; }
    bool IsRootView() const override { return true; }
    // Copy the window's data: 0 (nothing filled without a window).
    int GetOSData_Root(eOSData& out) override;
    int GetOSData_Parent(eOSData& out) override;
    // Clips to the root's frame.
    void ClipToVisible(zRect& rect) override;
    void GUI_LockWrite() override;
    void GUI_UnlockWrite() override;
    void GUI_LockRead() override;
    void GUI_UnlockRead() override;
    const char* FindFontID() const override;
    // The base computation, then "min_max".
    void compute_min_max() override;
    // "resize_by" = (0, 0, dx - 1, dy - 1), always reported.
    void RequestResizeHierarchyBy(int dx, int dy) override;
    // "filename", "is_window" and "snapshot" (always reported), told together.
    int Snapshot(const zRect& rect, const char* fileName, bool isWindow) override;

private:
    eOSData_Provider* fProvider = nullptr;
};
