#pragma once

#include "zColor.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

class clMacFont;
class clPicture;
class eGridDataSource;
class zRecord;
struct eOSData;
struct ePurse;

// Row backgrounds shared by the cells and views of a grid. Every use goes
// through eGridDrawBack_Auto, so SetupCanvas and RestoreCanvas pair.
class eGridDrawBack {
public:
    virtual ~eGridDrawBack() = default;
    virtual void* SetupCanvas(eOSData& os, bool selected, int row, bool focused, const zColor* colour) = 0;
    virtual void RestoreCanvas(eOSData& os, void* token) = 0;
    virtual int Draw(eOSData& os, void* token, const zRect& rect) = 0;
    virtual int DrawFocus(eOSData&, const zRect&) { return 0; }
    virtual void DEBUG_ChangeColorIDX(eOSData&, void*, int) {}
};

// Plain rows: a configured background colour, a selection colour and an
// optional selection picture.
class eGridDrawBack_Plain : public eGridDrawBack {
public:
    eGridDrawBack_Plain(const zRecord& config, ePurse& purse);
    ~eGridDrawBack_Plain() override;
    static eGridDrawBack* Factory(const zRecord& config, ePurse& purse);

    void* SetupCanvas(eOSData& os, bool selected, int row, bool focused, const zColor* colour) override;
    void RestoreCanvas(eOSData& os, void* token) override;
    int Draw(eOSData& os, void* token, const zRect& rect) override;
    // The colour the last SetupCanvas chose (0xAARRGGBB).
    unsigned FillColor() const { return fFill; }

private:
    ePurse& fPurse;
    bool fHasBackground;
    zColor fBackground;
    bool fHasSelection;
    zColor fSelection;
    bool fSelected = false;
    unsigned fFill = 0;
    clPicture* fSelectionPicture = nullptr;
};

// Rows in alternating colours.
class eGridDrawBack_Alternating : public eGridDrawBack {
public:
    static eGridDrawBack* Factory(const zRecord& config, ePurse& purse);
    void* SetupCanvas(eOSData& os, bool selected, int row, bool focused, const zColor* colour) override;
    void RestoreCanvas(eOSData& os, void* token) override;
    int Draw(eOSData& os, void* token, const zRect& rect) override;

private:
    unsigned fFill = 0;
};

// A background set up for one scope.
class eGridDrawBack_Auto {
public:
    eGridDrawBack_Auto(eGridDrawBack* back, eOSData& os, bool selected, int row, bool focused,
                       const zColor* colour);
    ~eGridDrawBack_Auto();
    eGridDrawBack_Auto(const eGridDrawBack_Auto&) = delete;
    eGridDrawBack_Auto& operator=(const eGridDrawBack_Auto&) = delete;

    int Draw(const zRect& rect);
    void* DrawData() const { return fToken; }
    void DEBUG_ChangeColorIDX(int index);

private:
    eGridDrawBack* fBack;
    eOSData& fOS;
    void* fToken;
};

// Draws one cell of a grid from the values the source gives for its cursor.
// Cells are shared by all rows of a column: per-row state comes from the source.
class eGridDrawCell {
public:
    static constexpr unsigned kBorder = 0x626F7264; // 'bord'

    explicit eGridDrawCell(const zRecord& config);
    virtual ~eGridDrawCell() = default;
    eGridDrawCell(const eGridDrawCell&) = delete;
    eGridDrawCell& operator=(const eGridDrawCell&) = delete;

    virtual void SetBackground(eGridDrawBack* back) { fBackground = back; }
    virtual int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) = 0;
    // 0 with the size; either pointer may be null.
    virtual int CellSize(eGridDataSource& source, int* width, int* height) = 0;
    virtual void GetMediaRect(const zRect& cell, zRect& media) { media = cell; }
    virtual bool GetClickCommandForPointInRect(eGridDataSource&, const zRect&, const zPoint&, zString&) {
        return false;
    }
    virtual bool GetContextMenuIDForPointInRect(eGridDataSource&, const zRect&, const zPoint&, int&) {
        return false;
    }
    virtual bool GetClickDragRegionForPointInRect(eGridDataSource&, const zRect&, const zPoint&) {
        return false;
    }
    virtual void ResetDragRegionState() {}

    void ForceBorder(int) { fBorder = 0; }
    int Border() const { return fBorder; }
    void SetShouldBeScaled(bool on) { fShouldBeScaled = on; }
    bool GetShouldBeScaled() const { return fShouldBeScaled; }
    eGridDrawBack* Background() const { return fBackground; }

protected:
    // The row background of the cursor's row, through the background (if any).
    void draw_row_background(eOSData& os, eGridDataSource& source, const zRect& cell);

    eGridDrawBack* fBackground = nullptr;
    int fBorder;
    bool fShouldBeScaled = true;
};

class eGridDrawCell_Pict : public eGridDrawCell {
public:
    eGridDrawCell_Pict(const zRecord& config, ePurse& purse);
    static eGridDrawCell* Factory(const zRecord& config, ePurse& purse);

    int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) override;
    int CellSize(eGridDataSource& source, int* width, int* height) override;
    void GetMediaRect(const zRect& cell, zRect& media) override;
    // The cursor's picture size without border (16 x 16 without one).
    virtual int ImageSize(eGridDataSource& source, int* width, int* height);

    void ForcePictureDataID(int id) { fPictureID = static_cast<unsigned>(id); }
    void SetRubberImage(bool on) { fRubber = on; }
    unsigned PictureDataID() const { return fPictureID; }

private:
    int picture_size(eGridDataSource& source, unsigned dataID, int* width, int* height);

    ePurse& fPurse;
    unsigned fPictureID;
    float fProportion;
    bool fRubber = false;
    zColor fTextBackground;
    zColor fShadow{0, 0, 0, 179};
};

class eGridDrawCell_Text : public eGridDrawCell {
public:
    eGridDrawCell_Text(const zRecord& config, ePurse& purse);
    static eGridDrawCell* Factory(const zRecord& config, ePurse& purse);

    int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) override;
    int CellSize(eGridDataSource& source, int* width, int* height) override;

    const char* EmptyText() const { return fEmptyText.Str(); }

private:
    bool selected_row(eGridDataSource& source);

    unsigned fTextID;
    clMacFont* fFont = nullptr;     // the font manager's
    clMacFont* fBoldFont = nullptr; // the font manager's
    bool fCenterVertically;
    zColor fTextColor;
    zColor fSelectedTextColor;
    zString fEmptyText;
    zColor fTextBackground;
    int fFontHeight = 0;
    int fBoldFontHeight = 0;
    bool fSelectedAsBold;
};

class eGridDrawCell_Button : public eGridDrawCell {
public:
    eGridDrawCell_Button(const zRecord& config, ePurse& purse);
    static eGridDrawCell* Factory(const zRecord& config, ePurse& purse);

    int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) override;
    int CellSize(eGridDataSource& source, int* width, int* height) override;

private:
    ePurse& fPurse;
    unsigned fDataID;
    zString fIcon;
    zString fFeel;
};

// A picture above a label strip with badges: LED and audio badges that can
// be clicked, a gear badge with a context menu, a corner badge and a frame
// behind the label.
class eGridDrawCell_PictText : public eGridDrawCell {
public:
    eGridDrawCell_PictText(const zRecord& config, ePurse& purse);
    ~eGridDrawCell_PictText() override;
    static eGridDrawCell* Factory(const zRecord& config, ePurse& purse);

    void SetBackground(eGridDrawBack* back) override;
    int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) override;
    int CellSize(eGridDataSource& source, int* width, int* height) override;
    void GetMediaRect(const zRect& cell, zRect& media) override;
    bool GetClickCommandForPointInRect(eGridDataSource& source, const zRect& cell, const zPoint& point,
                                       zString& command) override;
    bool GetContextMenuIDForPointInRect(eGridDataSource& source, const zRect& cell, const zPoint& point,
                                        int& menuID) override;
    bool GetClickDragRegionForPointInRect(eGridDataSource& source, const zRect& cell,
                                          const zPoint& point) override;
    void ResetDragRegionState() override;

    // The layout of a cell; a badge that is not shown is empty.
    struct Rects {
        zRect picture, label, text, led, gear, audio, badge;
    };
    void GetRects(eGridDataSource& source, const zRect& cell, Rects& out);
    bool InDragRegion() const { return fInDragRegion; }
    bool HasOverlay() const { return fOverlay != nullptr; }

private:
    bool shown(eGridDrawCell_Pict* badge, eGridDataSource& source);

    eGridDrawCell_Pict* fPict;
    eGridDrawCell_Text* fText;
    eGridDrawCell_Pict* fLed = nullptr;
    eGridDrawCell_Pict* fAudio = nullptr;
    eGridDrawCell_Pict* fGear = nullptr;
    eGridDrawCell_Pict* fFrame = nullptr;
    eGridDrawCell_Pict* fBadge = nullptr;
    int fLabelHeight = 0;
    int fLedW = 0, fLedH = 0, fAudioW = 0, fAudioH = 0, fGearW = 0, fGearH = 0, fFrameW = 0, fFrameH = 0;
    bool fMeasured = false;
    bool fInDragRegion = false;
    zPoint fDragPoint;
    clPicture* fOverlay = nullptr;
};
