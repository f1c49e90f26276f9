#pragma once

#include "appkit/akView.h"

// The flipped content view of a framework window: keys go to the window
// manager's key handling before the platform sees them.
class orimNSView : public akView {
public:
    explicit orimNSView(const akRect& frame);

    bool IsFlipped() const override { return true; }
    // Not while the window shows a default button: Return is the button's.
    bool AcceptsFirstResponder() const override;
    void KeyDown(const akEvent& event) override;
    void FlagsChanged(const akEvent& event) override;
    // The framework window's tooltip for the view under the point.
    std::string ToolTipForPoint(const akPoint& point) override;

    // With text, the window manager's text input for the event (0 when it
    // took the key); without, the modifier change is reported and 0 returned.
    // 0 too when the window has no framework data.
    int keyDownHandler(const akEvent& event, bool text);
};
