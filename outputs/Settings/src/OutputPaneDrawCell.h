#pragma once

#include "eGridDrawCell.h"

class eGridDrawCellManager;

// One row of the output pane: the output's on/off picture at the left, its
// name beside it; group rows show their name alone. Rows are as wide as the
// configuration's "cell_width", so the pane reads as a list.
class OutputPaneDrawCell : public eGridDrawCell {
public:
    static constexpr const char* kName = "OutputPaneDrawCell";
    static constexpr int kDefaultWidth = 200;

    OutputPaneDrawCell(const zRecord& config, ePurse& purse);
    ~OutputPaneDrawCell() override;
    static eGridDrawCell* Factory(const zRecord& config, ePurse& purse);
    // Registers the cell with the manager once (the manager lives as long as the application).
    static void RegisterWith(eGridDrawCellManager* manager);

    void SetBackground(eGridDrawBack* back) override;
    int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) override;
    int CellSize(eGridDataSource& source, int* width, int* height) override;

private:
    eGridDrawCell_Pict* fLed;
    eGridDrawCell_Text* fText;
    int fWidth;
};
