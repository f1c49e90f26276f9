#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "OGLImplementation_qt.h"
#include "roXIExternalDisplay.h"
#include "xCUnknown.h"

class QWidget;

// The numbers by which the mirror's screens are chosen. A screen keeps the
// number it was first given while it is there, and a number is never given
// again: when a screen goes, the screens after it keep theirs, so a number
// a window remembers never comes to mean another screen.
class roScreenNumbers {
public:
    // The screens there are now, in the toolkit's order: those no longer
    // there are forgotten, new ones get the next numbers.
    void Update(const std::vector<const void*>& screens);
    // The screen's number, 0 for one not seen by Update.
    unsigned NumberOf(const void* screen) const;
    // The screen of the number, null when it has gone.
    const void* ScreenOf(unsigned number) const;

private:
    std::vector<std::pair<const void*, unsigned>> m_numbers;
    unsigned m_next = 1;
};

// The program mirrored full screen on another screen: a frameless window over
// the whole chosen screen that paints the view's newest frame at its own
// aspect (bars where the screen's shape differs). Screens are
// the toolkit's, in its order; the first is the main one and is never offered.
// A display id is the screen's number (roScreenNumbers), the same for every
// mirror of the process.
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
