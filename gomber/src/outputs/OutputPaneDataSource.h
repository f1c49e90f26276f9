#pragma once

#include "eGridDataSource.h"
#include "zRecord.h"

class gxOutputSettingsGlass;
struct ePurse;

// The rows of the output settings window's output pane: group rows (not
// selectable) and one row per output ('runi' its id, "name" its name). An
// output row shows whether its output is on; clicking the row that is
// already selected switches its output on or off.
class OutputPaneDataSource : public eRecordDataSource {
public:
    static constexpr unsigned kIDKey = z4CC("runi");
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kSelectableKey = "selectable";

    OutputPaneDataSource(ePurse* purse, gxOutputSettingsGlass* glass) : fPurse(purse), fGlass(glass) {}

    // Deselects all, then selects the first row of that id (none when no row has it).
    void SelectRowByUniqueID(const char* id);
    // The id of the selected row; empty when none or a group row is selected.
    const char* SelectedID() const;
    int LastClickedRow() const { return fLastClicked; }

    // A click deselects everything first, then selects its row: the row
    // selected before the deselection still counts as the selected one.
    void Select_DeselectAll() override;
    void Select_Row(int row, bool on) override;
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Cursor_GetPictureEnd(void* token) override;
    int Cursor_GetContextMenu(zRecord&) override { return -1; }
    // The picture name of the cursor's row: on, off, or null for a group row.
    const char* CursorPictureName();

private:
    int fLastClicked = -1;
    int fBeforeDeselect = -1;
    ePurse* fPurse;
    gxOutputSettingsGlass* fGlass;
};
