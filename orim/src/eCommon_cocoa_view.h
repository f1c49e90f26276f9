#pragma once

#include "eMacControl_desktop.h"
#include "eView.h"

class akView;
class akWindow;
class clMacFont;

// A framework view shown by one native view: the native view is made when
// the window opens (CreateControl, supplied by the deriving view) and kept in
// step with the view's frame, visibility, ghosting, tooltip and tab order
// until the window closes.
class eCommon_cocoa_view : public eView {
public:
    explicit eCommon_cocoa_view(ePurse* purse);
    eCommon_cocoa_view(ePurse* purse, const zRecord& element);
    ~eCommon_cocoa_view() override;

    virtual int Mac_InitialValue() { return 0; }
    virtual int Mac_InitialMinimum() { return 0; }
    virtual int Mac_InitialMaximum() { return 0; }
    // The native frame for a view frame.
    virtual void Mac_InsetRect(const zRect& frame, zRect& nativeFrame) = 0;
    virtual int Mac_FocusPart() { return 0; }
    // Called when the window closes: the deriving view lets go of its native parts.
    virtual void destroyCocoaView() = 0;
    // False when ghosted; otherwise whether the window is key (true when it
    // can never be).
    virtual bool isEnabled();
    virtual void MakeWindow();
    // Makes the native view (setCocoaView, and the control's SetMacControl).
    virtual void CreateControl(akWindow* window, akView* parent, const zRect& frame, const char* title) = 0;

    // eView
    void AttachToWindow() override;
    void DetachFromWindow() override;
    void SetFrame(const zRect& rect) override;
    void VisibilityChanged() override;
    void GhostedChanged() override;
    void NeedsRedraw() override;
    int TakeFocus(int how) override;
    void SetNextTabView(eView* view) override;
    int GetOSData_Parent(eOSData& out) override;
    // The menu as a pop-up at the mouse, the item at itemIndex checked: the
    // chosen item's index in its menu, or -1.
    int DoPopupNow(const zRecord& menu, int itemIndex) override;

    // The native font of the view's "font_id"; -1 (and null) when there is none.
    static int GetControlFontStyleRec(const eView* view, clMacFont*& font);
    // The size a text needs in the view's font, at most maxWidth wide; 0 x 20
    // when the view has no font.
    static void GetStringSize(const eView* view, const char* text, int& width, int& height, int maxWidth);
    // The view's "title" ('titl', else by name) looked up in the localisation
    // tables; "" when it has none.
    static const char* TitleText(const eView* view);
    // A text that wraps is as tall as its lines: sets the view's "height" to
    // its title broken into lines at the width the last layout gave it, in its
    // font (0 for no title), then lays the window out again so the views after
    // it move, and redraws. -1, the view unchanged, when it has no font.
    static int FitHeightToTitle(eView* view);

    void setCocoaView(akView* view) { fCocoaView = view; }
    akView* CocoaView() const { return fCocoaView; }
    eMacControl_cocoa& MacControl() { return fMacControl; }

protected:
    void variable_changing(unsigned id, bool before, bool changed) override;

private:
    void apply_tip();

    eMacControl_cocoa fMacControl;
    akView* fCocoaView = nullptr;
};
