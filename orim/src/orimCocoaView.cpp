#include "orimCocoaView.h"

#include <cmath>

#include "appkit/akDragging.h"
#include "appkit/akEvent.h"

orimCocoaView::orimCocoaView(eView* view, const akRect& frame) : akView(frame, true), fView(view) {
    RegisterForDraggedTypes({akPasteboardTypeRecord, akPasteboardTypeFileURL});
}

void orimCocoaView::MouseDown(const akEvent& event) {
    fPressed = event.locationInWindow;
    fPressPending = event.type == akEvent::kLeftMouseDown;
}

void orimCocoaView::MouseDragged(const akEvent& event) {
    if (!fPressPending || !fView) return;
    if (std::hypot(event.locationInWindow.x - fPressed.x, event.locationInWindow.y - fPressed.y) <
        kDragDistance)
        return;
    fPressPending = false;
    // The drag starts where the button went down.
    akEvent start = event;
    start.locationInWindow = fPressed;
    Mac_HandleDragSource(start, this, fView);
}

unsigned orimCocoaView::accepted_operation() const {
    return fHelper.NativeOperation() != akDragOperationNone ? fHelper.NativeOperation() : akDragOperationCopy;
}

unsigned orimCocoaView::DraggingEntered(const akDraggingInfo& info) {
    if (!fView) return akDragOperationNone;
    return Mac_HandleDragEnter(info, this, fView, fHelper) == 1 ? accepted_operation() : akDragOperationNone;
}

unsigned orimCocoaView::DraggingUpdated(const akDraggingInfo& info) {
    if (!fView) return akDragOperationNone;
    return Mac_HandleDragWithin(info, this, fView, fHelper) == 1 ? accepted_operation() : akDragOperationNone;
}

void orimCocoaView::DraggingExited(const akDraggingInfo& info) {
    if (fView) Mac_HandleDragLeave(info, this, fView, fHelper);
}

bool orimCocoaView::PerformDragOperation(const akDraggingInfo& info) {
    if (!fView) return false;
    return Mac_HandleDragReceive(info, this, fView, fHelper) == 0 && fHelper.GetAction() != e_drag_none;
}
