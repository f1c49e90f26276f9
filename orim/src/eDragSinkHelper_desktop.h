#pragma once

#include "eDragSink.h"

class akDraggingInfo;
class akView;
class eView;
class zPoint;
class zRecord;
struct akEvent;

// A view's half of a drag coming in: the drag record made from the system's
// dragging information (eDragRecord's layout), rebuilt only when a new drag
// or a higher detail level asks for it. Level 0 builds an empty record,
// level 1 notes the kinds, level 2 also lists the files.
class eDragSinkHelper_cocoa {
public:
    // Native drag operations.
    enum : unsigned { kOperationNone = 0, kOperationCopy = 1, kOperationMove = 16 };

    eDragSinkHelper_cocoa() = default;
    ~eDragSinkHelper_cocoa();
    eDragSinkHelper_cocoa(const eDragSinkHelper_cocoa&) = delete;
    eDragSinkHelper_cocoa& operator=(const eDragSinkHelper_cocoa&) = delete;

    // Each answers -1 without dragging information, else 0.
    int Enter(const akDraggingInfo* info, int level);
    int Within(const akDraggingInfo* info, int level);
    // Ends the drag: the next one builds afresh.
    int Receive(const akDraggingInfo* info, int level);
    int Leave();

    void SetAction(e_drag_action action);
    e_drag_action GetAction() const;
    unsigned NativeOperation() const { return fOperation; }

    // The drag's location in the native view's coordinates (truncated) and
    // the modifier keys in the keyboard's bits.
    static void EventDragViewPoint(const akView* view, const akDraggingInfo& info, zPoint& point,
                                   int& modifiers);

    void SetLastInsertPosition(int position) { fLastInsertPosition = position; }
    int LastInsertPosition() const { return fLastInsertPosition; }
    void SetAutomaticHilighting(bool on) { fAutomaticHilighting = on; }
    bool AutomaticHilighting() const { return fAutomaticHilighting; }

    // The current drag record (null before the first build).
    zRecord* Record() const { return fRecord; }
    bool InDrag() const { return fInDrag; }
    int Level() const { return fLevel; }

private:
    void create_record(const akDraggingInfo& info, int level);

    zRecord* fRecord = nullptr;
    int fLevel = 0;
    bool fInDrag = false;
    bool fAutomaticHilighting = true;
    int fLastInsertPosition = -1;
    unsigned fOperation = kOperationNone;
    unsigned long long fSerial = 0; // the dragging information last built from; 0 for none
};

// The native view's dragging calls, for a view with its helper. Enter and
// Within answer 1 when the view's sink accepts the drag, else 0; Receive 0
// once the sink had the drop, -1 without a sink or a record.
int Mac_HandleDragEnter(const akDraggingInfo& info, akView* nativeView, eView* view,
                        eDragSinkHelper_cocoa& helper);
int Mac_HandleDragWithin(const akDraggingInfo& info, akView* nativeView, eView* view,
                         eDragSinkHelper_cocoa& helper);
void Mac_HandleDragLeave(const akDraggingInfo& info, akView* nativeView, eView* view,
                         eDragSinkHelper_cocoa& helper);
int Mac_HandleDragReceive(const akDraggingInfo& info, akView* nativeView, eView* view,
                          eDragSinkHelper_cocoa& helper);
// A drag out of the view through its registered source; runs until the drop.
void Mac_HandleDragSource(const akEvent& event, akView* nativeView, eView* view);
