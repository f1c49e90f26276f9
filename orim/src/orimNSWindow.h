#pragma once

#include "appkit/akWindow.h"

struct grImage;

// The platform window of a framework window. Its window properties point to
// the framework window's properties record (eWindowProperties_cocoa).
class orimNSWindow : public akWindow {
public:
    orimNSWindow(const akRect& contentRect, unsigned styleMask);
    ~orimNSWindow() override;

    // Frame height less content height.
    double titleBarHeight() const { return TitleBarHeight(); }
    // A picture of the window as drawn now (the caller releases it); the
    // platform draws no frame of its own into it, so both forms are the content.
    grImage* windowImage(bool withFrame) const;
    // A mouse-down in a window that is no popup closes every popup window of
    // the window manager, unless it lies in that popup's safe-click region.
    void SendEvent(const akEvent& event) override;
};
