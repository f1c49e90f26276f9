#include "OutputPaneDrawCell.h"

#include "eGridDataSource.h"
#include "eGridDrawCellManager.h"
#include "zRecord.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kLedSide = 16;
constexpr int kGap = 4;

} // namespace

OutputPaneDrawCell::OutputPaneDrawCell(const zRecord& config, ePurse& purse)
    : eGridDrawCell(config), fLed(new eGridDrawCell_Pict(config, purse)),
      fText(new eGridDrawCell_Text(config, purse)),
      fWidth(std::max(config.AsInt32("cell_width", kDefaultWidth), kLedSide + kGap)) {
    fLed->SetShouldBeScaled(false);
}

OutputPaneDrawCell::~OutputPaneDrawCell() {
    delete fLed;
    delete fText;
}

eGridDrawCell* OutputPaneDrawCell::Factory(const zRecord& config, ePurse& purse) {
    return new OutputPaneDrawCell(config, purse);
}

void OutputPaneDrawCell::RegisterWith(eGridDrawCellManager* manager) {
    static std::mutex lock;
    static eGridDrawCellManager* registered = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (!manager || manager == registered) return;
    manager->Register(kName, &OutputPaneDrawCell::Factory);
    registered = manager;
}

void OutputPaneDrawCell::SetBackground(eGridDrawBack* back) {
    eGridDrawCell::SetBackground(back);
    fText->SetBackground(back);
}

int OutputPaneDrawCell::CellSize(eGridDataSource& source, int* width, int* height) {
    int textHeight = 0;
    fText->CellSize(source, nullptr, &textHeight);
    if (width) *width = fWidth;
    if (height) *height = std::max(textHeight, kLedSide) + 2 * Border() + 4;
    return 0;
}

int OutputPaneDrawCell::Draw(eOSData& os, eGridDataSource& source, const zRect& cell) {
    draw_row_background(os, source, cell);
    const zRect inner(cell.left + Border(), cell.top + Border(), cell.right - Border(),
                      cell.bottom - Border());
    void* token = nullptr;
    const bool hasLed = source.Cursor_GetPictureBegin(fLed->PictureDataID(), nullptr, &token) != nullptr;
    source.Cursor_GetPictureEnd(token);
    // Group rows are headings without a picture; output rows start right of theirs.
    zRect text = inner;
    if (hasLed) text.left = inner.left + kLedSide + kGap;
    fText->Draw(os, source, text);
    if (hasLed) {
        const int top = inner.top + (inner.bottom + 1 - inner.top - kLedSide) / 2;
        fLed->Draw(os, source, zRect(inner.left + 2, top, inner.left + 1 + kLedSide, top + kLedSide - 1));
    }
    return 0;
}
