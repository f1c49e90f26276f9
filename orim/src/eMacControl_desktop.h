#pragma once

#include "zFloatPoint.h"
#include "zRect.h"

class akView;
class akWindow;

// The holder of a framework view's native view: where it sits, whether it
// shows and takes input. Frames come in window coordinates (inclusive right
// and bottom edges) and go to the native view in its superview's.
class eMacControl_cocoa {
public:
    eMacControl_cocoa() = default;
    ~eMacControl_cocoa() = default;
    eMacControl_cocoa(const eMacControl_cocoa&) = delete;
    eMacControl_cocoa& operator=(const eMacControl_cocoa&) = delete;

    // Keeps the native view and adds it to the parent view, or to the
    // window's content view when no parent is given.
    void SetMacControl(akView* view, akView* parent, akWindow* window);
    akView* GetMacControl() const { return fView; }
    int GetValue() const { return 0; }
    // The native view's first subview, or null.
    akView* GetNSView() const;

    bool IsVisible() const;
    void SetVisible(bool visible);
    bool IsGhosted() const { return !fEnabled; }
    void SetGhosted(bool ghosted);
    void SetFloatOffset(const zFloatPoint& offset) { fFloatOffset = offset; }
    const zFloatPoint& FloatOffset() const { return fFloatOffset; }

    void SetFrame(const zRect& windowRect);
    // The native frame in window coordinates; empty without a native view.
    zRect GetLastFrame() const;
    // The native frame (superview coordinates); empty without a native view.
    zRect NSView_GetBounds() const;
    void NSView_SetNeedsDisplay();
    // Hides the native view and forgets it; it leaves its superview (and is
    // freed) a second later on the main loop.
    void Destroy();

    // Seconds between Destroy and the native view's removal.
    static constexpr double kRemovalDelay = 1.0;

private:
    bool fEnabled = true;
    akView* fView = nullptr;
    zFloatPoint fFloatOffset;
};
