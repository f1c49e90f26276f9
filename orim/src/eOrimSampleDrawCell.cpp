#include "eOrimSampleDrawCell.h"

#include "eGridDataSource.h"
#include "zRecord.h"

int eOrimSampleDrawCell::fBorder = 0;

eOrimSampleDrawCell::eOrimSampleDrawCell(const zRecord& config, ePurse& purse)
    : eGridDrawCell(config), fText(new eGridDrawCell_Text(config, purse)),
      fPict(new eGridDrawCell_Pict(config, purse)) {}

eOrimSampleDrawCell::~eOrimSampleDrawCell() {
    delete fText;
    delete fPict;
}

eGridDrawCell* eOrimSampleDrawCell::Factory(const zRecord& config, ePurse& purse) {
    return new eOrimSampleDrawCell(config, purse);
}

void eOrimSampleDrawCell::SetBorder(float f) {
    fBorder = static_cast<int>(f * 100.0f);
}

int eOrimSampleDrawCell::CellSize(eGridDataSource& source, int* width, int* height) {
    int pictW = 16, pictH = 16, textW = 16, textH = 16;
    fPict->ImageSize(source, &pictW, &pictH);
    fText->CellSize(source, &textW, &textH);
    if (fPictureHeight == 0) fPictureHeight = pictH;
    if (width) *width = textH + pictW + fBorder;
    if (height) *height = textH + pictH + fBorder;
    return 0;
}

int eOrimSampleDrawCell::Draw(eOSData& os, eGridDataSource& source, const zRect& cell) {
    int row = 0, col = 0;
    const int cursorState = source.Cursor_Get(row, col);
    fText->SetBackground(fBackground);
    fPict->SetBackground(fBackground);
    // The canvas of an unselected, focused row, not filled.
    eGridDrawBack_Auto back(fBackground, os, false, 0, true, nullptr);
    const int split = cell.top + fPictureHeight + fBorder;
    fPict->Draw(os, source, zRect(cell.left, cell.top, cell.right, split));
    source.Cursor_Set(row, 1);
    fText->Draw(os, source, zRect(cell.left, split + 1, cell.right, cell.bottom));
    // An invalid cursor is made invalid again (no source has negative rows).
    source.Cursor_Set(cursorState == 0 ? row : -1, col);
    return 0;
}
