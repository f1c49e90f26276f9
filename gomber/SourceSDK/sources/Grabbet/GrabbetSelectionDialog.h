#pragma once

// The chooser the settings button opens: a window (or game) chooser listing
// programs and their windows, or a monitor chooser with whole display or
// region. It reports once, through the callback, and closes.

#include "zRect.h"

namespace MC {

enum eCaptureMode { kCaptureFullScreen = 0, kCaptureRegion = 1 };

class GrabbetSelectionDialog {
public:
    enum eUserResponse { kOK = 0, kCancel = 1 };
    typedef void (*Callback)(eUserResponse response, int chosen, const zRect* region, void* userInfo);

    // The windows of the host's toolkit, when the plug-in is loaded into it; null otherwise.
    static GrabbetSelectionDialog* (*Factory)();
    static GrabbetSelectionDialog* create();

    virtual ~GrabbetSelectionDialog() = default;
    // Each answers whether a chooser was shown.
    virtual bool showWindowSelection(int window, bool game, Callback callback, void* userInfo);
    virtual bool showMonitorSelection(int monitor, eCaptureMode mode, const zRect* region, Callback callback,
                                      void* userInfo);
    // An open chooser reports a cancel and closes.
    virtual void closeSelectionWindow() {}
    // Shows a message over the open chooser.
    virtual void alert(const char* message, const char* button, const char* information);
};

} // namespace MC
