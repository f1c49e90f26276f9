#pragma once

#include "eShotDragEdgePositionEnum.h"

class clPicture;
class zPoint;
class zRecord;

// What a drop does with its payload.
enum e_drag_action : int {
    kDragActionNone = 0,
    kDragActionCopy = 1,
    kDragActionMove = 2,
};

// The receiving side of drag and drop, registered on a view. Every hook
// answers 0 when it handled the call.
class eDragSink {
public:
    virtual ~eDragSink() = default;
    virtual int Drag_Enter(int viewID, const zRecord& drag, e_drag_action* action, const zPoint& point,
                           unsigned modifiers, bool& accept) = 0;
    virtual int Drag_Over(int viewID, const zRecord& drag, e_drag_action* action, const zPoint& point,
                          unsigned modifiers, bool& accept, int insertIndex,
                          eShotDragEdgePositionEnum* edge) = 0;
    virtual int Drag_Leave(int viewID, const zRecord& drag, const zPoint& point, unsigned modifiers) = 0;
    virtual int Drag_Drop(int viewID, const zRecord& drag, e_drag_action* action, const zPoint& point,
                          unsigned modifiers, int insertIndex) = 0;
};

// The starting side of drag and drop: Drag_Begin answers 0 to start a drag
// with the record and picture it hands out.
class eDragSource {
public:
    virtual ~eDragSource() = default;
    virtual int Drag_Begin(int viewID, const zPoint& point, zPoint& offset, zRecord** drag,
                           clPicture** image) = 0;
    virtual int Drag_End(int viewID, zRecord* drag, clPicture* image, e_drag_action action) = 0;
};
