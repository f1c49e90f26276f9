#pragma once

#include <memory>

#include "eMacControl_desktop.h"
#include "eScrollView_pi.h"
#include "eTabView_pi.h"

// The tab view with its tab bar: one tab per child that is not
// "tab_hidden", titled by the child's "title" (else its name), on the side
// "direction" names. A click on a tab makes its child current
// ("current_tab", reported to the view's handlers).
class eTabView : public eTabView_pi {
public:
    eTabView(ePurse* purse, const zRecord& element);
    ~eTabView() override;
    const char* TypeName() const override { return "eTabView"; }

    void tab_content_rect(const zRect& frame, zRect& out) override;
    void tabs_changed() override;

    void AttachToWindow() override;
    void DetachFromWindow() override;
    void SetFrame(const zRect& rect) override;
    void VisibilityChanged() override;
    void GhostedChanged() override;

    // The bar's thickness across its side, until the bar measures itself.
    static constexpr int kDefaultBarThickness = 26;

protected:
    void variable_changing(unsigned id, bool before, bool changed) override;

private:
    void show_current();
    void place_bar();

    struct Native;
    std::unique_ptr<Native> fNative;
    eMacControl_cocoa fControl;
    int fBarThickness = kDefaultBarThickness;
};

// The scroll view with its scroll bars ("scroll" "v", "h" or both): the
// child's native views show through a clipping area; the bars and the wheel
// (sideways with Shift, or always when only "h" scrolls) move it. The offset
// is kept in bounds: the child's far edge never comes inside the visible area's.
class eScrollView : public eScrollView_pi {
public:
    eScrollView(ePurse* purse, const zRecord& element);
    ~eScrollView() override;
    const char* TypeName() const override { return "eScrollView"; }

    void visible_rect(const zRect& frame, zRect& out) override;
    void ScrollBy(int dx, int dy) override;
    // Scrolls to the offset kept in bounds (x and y are 0 or negative).
    void ScrollToClamped(int x, int y);

    void AttachToWindow() override;
    void DetachFromWindow() override;
    void SetFrame(const zRect& rect) override;
    void VisibilityChanged() override;
    void GhostedChanged() override;
    int GetOSData_Parent(eOSData& out) override;
    void ClipToVisible(zRect& rect) override;

    // Pixels one wheel notch moves.
    static constexpr int kWheelStep = 40;

private:
    void place_native();
    void update_bars();

    struct Native;
    std::unique_ptr<Native> fNative;
    eMacControl_cocoa fControl;
    int fBarThickness = 16;
};
