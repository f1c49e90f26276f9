#pragma once

#include <memory>

#include "OGLImplementation_cocoa.h"
#include "roXIExternalDisplay.h"
#include "xCUnknown.h"

class QWidget;

// The program mirrored full screen on another screen: a frameless window over
// the whole chosen screen that paints the view's newest frame at its own
// aspect (bars where the screen's shape differs). Screens are
// the toolkit's, in its order; the first is the main one and is never offered.
// Main thread only (the frames arrive through the view's picture).
class roOGLExternalDisplay : public xCUnknown, public roXIExternalDisplay {
public:
    explicit roOGLExternalDisplay(std::shared_ptr<OGLImplementation_cocoa::Picture> picture);
    ~roOGLExternalDisplay() override;

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;

    int GetDisplayAt(int index, zString& name, unsigned& displayID) override;
    // -22 for the main screen, -1 for a screen the system no longer has.
    int ActivateDisplay(unsigned displayID) override;
    void DisableDisplay() override;

private:
    std::shared_ptr<OGLImplementation_cocoa::Picture> m_picture;
    QWidget* m_window = nullptr;
};
