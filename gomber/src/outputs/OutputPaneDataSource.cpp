#include "OutputPaneDataSource.h"

#include "ePurse.h"
#include "eResourcePictures.h"
#include "gxOutputSettingsGlass.h"
#include "zRecord.h"

#include <cstring>

void OutputPaneDataSource::Select_DeselectAll() {
    fBeforeDeselect = GetFirstSelectedRow();
    eRecordDataSource::Select_DeselectAll();
}

void OutputPaneDataSource::SelectRowByUniqueID(const char* id) {
    eRecordDataSource::Select_DeselectAll();
    fBeforeDeselect = -1;
    if (!id) return;
    for (int row = 0; row < Rows().ChildCount(); ++row) {
        const zRecord* r = Rows().Child(unsigned(row));
        if (r->ExistsID(kIDKey) && std::strcmp(r->AsCString(kIDKey, ""), id) == 0) {
            eRecordDataSource::Select_Row(row, true);
            return;
        }
    }
}

const char* OutputPaneDataSource::SelectedID() const {
    const int row = GetFirstSelectedRow();
    if (row < 0 || row >= Rows().ChildCount()) return "";
    return Rows().Child(unsigned(row))->AsCString(kIDKey, "");
}

void OutputPaneDataSource::Select_Row(int row, bool on) {
    if (row < 0 || row >= Rows().ChildCount()) {
        eRecordDataSource::Select_Row(row, on);
        return;
    }
    const zRecord* r = Rows().Child(unsigned(row));
    const int selected = GetFirstSelectedRow() >= 0 ? GetFirstSelectedRow() : fBeforeDeselect;
    fBeforeDeselect = -1;
    // Group rows cannot be selected.
    if (on && !r->AsBool(kSelectableKey, true)) return;
    if (on && row == selected && fGlass) fGlass->ToggleOutputForRow(row);
    if (on) fLastClicked = row;
    eRecordDataSource::Select_Row(row, on);
}

const char* OutputPaneDataSource::CursorPictureName() {
    const zRecord* r = cursor_row();
    if (!r || !r->ExistsID(kIDKey) || !fGlass) return nullptr;
    return fGlass->IsOutputDisabled(r->AsCString(kIDKey, "")) ? gxOutputSettingsGlass::kLedNameInactive
                                                               : gxOutputSettingsGlass::kLedNameActive;
}

clPicture* OutputPaneDataSource::Cursor_GetPictureBegin(unsigned, clPicture*, void** token) {
    if (token) *token = nullptr;
    const char* name = CursorPictureName();
    eResourcePictures* pictures = fPurse ? fPurse->ResourcePictures() : nullptr;
    if (!name || !pictures) return nullptr;
    // The lights are picture files of the resources, not named pictures.
    clPicture* picture = pictures->GetByName(name);
    if (!picture) picture = pictures->GetByURL(name);
    if (token) *token = picture;
    return picture;
}

void OutputPaneDataSource::Cursor_GetPictureEnd(void* token) {
    eResourcePictures* pictures = fPurse ? fPurse->ResourcePictures() : nullptr;
    if (token && pictures) pictures->Return(static_cast<clPicture*>(token));
}
