#pragma once

#include "appkit/akView.h"
#include "eDragSinkHelper_desktop.h"

class eView;

// A native view serving a framework view: drags entering it go to the view's
// registered sink, a drag of the mouse out of it to the view's registered
// source. Takes records and files.
class orimCocoaView : public akView {
public:
    explicit orimCocoaView(eView* view, const akRect& frame = akRect());

    // The framework view is going: later events find no view.
    void ForgetView() { fView = nullptr; }
    eView* View() const { return fView; }
    eDragSinkHelper_cocoa& DragHelper() { return fHelper; }

    // Mouse travel (pixels) that makes a press a drag.
    static constexpr double kDragDistance = 4;

    void MouseDown(const akEvent& event) override;
    void MouseDragged(const akEvent& event) override;
    unsigned DraggingEntered(const akDraggingInfo& info) override;
    unsigned DraggingUpdated(const akDraggingInfo& info) override;
    void DraggingExited(const akDraggingInfo& info) override;
    bool PerformDragOperation(const akDraggingInfo& info) override;

private:
    unsigned accepted_operation() const;

    eView* fView;
    eDragSinkHelper_cocoa fHelper;
    akPoint fPressed;
    bool fPressPending = false;
};
