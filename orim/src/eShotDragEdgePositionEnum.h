#pragma once

// Where a drop would land relative to the cell under the pointer.
enum eShotDragEdgePositionEnum : int {
    kDragEdgeNone = 0,
    kDragEdgeBefore = 1,
    kDragEdgeAfter = 2,
};
