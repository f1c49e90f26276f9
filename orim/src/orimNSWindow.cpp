#include "orimNSWindow.h"

#include "graphics/grImage.h"

orimNSWindow::orimNSWindow(const akRect& contentRect, unsigned styleMask)
    : akWindow(contentRect, styleMask) {}

orimNSWindow::~orimNSWindow() {
    // Callbacks that still reach the window find no framework objects.
    SetWindowProperties(nullptr);
}

grImage* orimNSWindow::windowImage(bool) const {
    return CreateImage();
}
