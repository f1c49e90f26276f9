#pragma once

#include "eShotDragEdgePositionEnum.h"

class clPicture;
class zPoint;
class zRecord;

// What a drop does: nothing, a copy or a move.
enum e_drag_action : int { e_drag_none = 0, e_drag_copy = 1, e_drag_move = 2 };

// A view takes drops through the sink registered on it. Every call gets the
// view's id in its window's view table and the drag record (eDragRecord);
// points are the view's window coordinates, modifiers the keyboard's bits.
// Each answers 0 on success.
class eDragSink {
public:
    virtual ~eDragSink() = default;
    virtual int Drag_Enter(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point,
                           int modifiers, bool& accept) = 0;
    virtual int Drag_Over(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point,
                          int modifiers, bool& accept, int insertPosition,
                          eShotDragEdgePositionEnum& edge) = 0;
    virtual int Drag_Leave(int viewID, zRecord& drag, const zPoint& point, int modifiers) = 0;
    virtual int Drag_Drop(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point,
                          int modifiers, int insertPosition) = 0;

    // True while this sink accepts the drag in progress.
    bool fAccepting = false;
};

// A view starts drags through the source registered on it.
class eDragSource {
public:
    virtual ~eDragSource() = default;
    // 0 starts a drag of the record showing the picture (imageOffset moves
    // it from the point). Both stay the source's: they come back to it with
    // Drag_End, which is called for every drag that began.
    virtual int Drag_Begin(int viewID, const zPoint& point, zPoint& imageOffset, zRecord*& drag,
                           clPicture*& picture) = 0;
    virtual void Drag_End(int viewID, zRecord* drag, clPicture* picture, e_drag_action action) = 0;
};
