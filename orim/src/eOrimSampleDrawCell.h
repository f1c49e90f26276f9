#pragma once

#include "eGridDrawCell.h"

// A worked example of a composite cell: the row's picture above its text.
class eOrimSampleDrawCell : public eGridDrawCell {
public:
    eOrimSampleDrawCell(const zRecord& config, ePurse& purse);
    ~eOrimSampleDrawCell() override;
    static eGridDrawCell* Factory(const zRecord& config, ePurse& purse);

    // The gap between picture and text of every sample cell: f x 100 pixels.
    static void SetBorder(float f);
    static int SampleBorder() { return fBorder; }

    int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) override;
    int CellSize(eGridDataSource& source, int* width, int* height) override;

private:
    eGridDrawCell_Text* fText;
    eGridDrawCell_Pict* fPict;
    int fPictureHeight = 0;
    static int fBorder;
};
