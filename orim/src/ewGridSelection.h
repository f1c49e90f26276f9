#pragma once

class eGridDataSource;

// Selection by pointer and keys, the same for both grid views. Plain click:
// that item alone, anchor and focus on it; shift: anchor to item; command:
// the item toggles and becomes the anchor. A click outside every item
// clears the selection.
class ewGridSelection {
public:
    static void Click(eGridDataSource& source, int index, unsigned modifiers);
    // Moves the focus by `step` (kept inside the rows), selecting as a click
    // would: false when there is no row.
    static bool Step(eGridDataSource& source, int step, unsigned modifiers);
};
