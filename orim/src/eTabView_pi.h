#pragma once

#include "eView.h"

// Shows one child at a time ("current_tab") under tabs. The tab control
// comes from the widget plug-in, which supplies tab_content_rect and hears
// tabs_changed when the set of offered tabs changes.
class eTabView_pi : public eView {
public:
    static constexpr unsigned kCurrentTab = z4CC("cTab");
    static constexpr unsigned kTabHidden = z4CC("noTb");

    // Tab placement (GetTabDirection).
    static constexpr int kTabsNorth = 16;
    static constexpr int kTabsSouth = 32;
    static constexpr int kTabsEast = 64;
    static constexpr int kTabsWest = 128;

    eTabView_pi(ePurse* purse, const zRecord& element);

    int CurrentTab() const;
    // Clamped to the children; answers the previous index.
    int SetCurrentTab(int index);
    bool UserCanSeeTab(int index) const;
    void SetUserCanSeeTab(int index, bool visible);
    int GetTabDirection() const;
    // Tabs as the native control counts them: only those not hidden.
    void set_current_tab_by_os_idx(int n);
    int get_current_os_idx() const;

    // The area inside the tab control for a frame.
    virtual void tab_content_rect(const zRect& frame, zRect& out) = 0;
    virtual void tabs_changed() = 0;

    void Layout(const zRect& rect) override;
    void compute_children_min_max(zRect& minMax) override;
    // Shows exactly the current child, then passes the change on.
    void VisibilityChanged() override;

protected:
    // Hides the old current child before "current_tab" changes, shows the
    // new one after.
    void variable_changing(unsigned id, bool before, bool changed) override;
};
