#include "ewGridSelection.h"

#include "appkit/akEvent.h"
#include "eGridDataSource.h"

void ewGridSelection::Click(eGridDataSource& source, int index, unsigned modifiers) {
    const bool valid = index >= 0 && index < source.RowCount();
    if (!valid) {
        source.Select_DeselectAll();
        return;
    }
    const bool multiple = source.Select_AllowMultiple();
    int anchor = -1;
    if (multiple && (modifiers & akModifierShift) && source.Select_GetAnchor(anchor) == 0) {
        source.Select_GrowTo(index);
    } else if (multiple && (modifiers & akModifierCommand)) {
        source.Select_InvertRow(index);
        source.Select_SetAnchor(index);
    } else {
        source.Select_DeselectAll();
        source.Select_Row(index, true);
        source.Select_SetAnchor(index);
    }
    source.Select_SetFocus(index);
}

bool ewGridSelection::Step(eGridDataSource& source, int step, unsigned modifiers) {
    const int rows = source.RowCount();
    if (rows <= 0) return false;
    int focus = 0;
    if (source.Select_GetFocus(focus) != 0) focus = step > 0 ? -1 : rows;
    long long next = static_cast<long long>(focus) + step;
    if (next < 0) next = 0;
    if (next >= rows) next = rows - 1;
    Click(source, static_cast<int>(next), modifiers & akModifierShift);
    return true;
}
