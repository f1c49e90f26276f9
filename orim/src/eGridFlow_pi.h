#pragma once

#include "eView.h"

class eGridDataSource;
class eGridDrawBack;
class eGridDrawCell;
class eGridDrawCellManager;

// The platform-independent half of the flowing grid: every item of the
// source is one cell of the same size, laid out in rows that wrap ('lrtd')
// or columns that wrap ('tdlr'), with an optional narrower last cell,
// embedded widget rows, hit testing with insert edges and the background
// filled around the cells. The platform half draws and handles events.
class eGridFlow_pi : public eView {
public:
    static constexpr unsigned kSelectionChanged = z4CC("selC");
    // Counts double clicks on a cell: its observers open what the cell shows.
    static constexpr unsigned kDoubleClick = z4CC("dclk");
    static constexpr unsigned kDirectionVar = z4CC("dir.");
    static constexpr unsigned kGrow = z4CC("grow");
    static constexpr unsigned kSelected = z4CC("sele");
    static constexpr unsigned kSelectByName = z4CC("selN");
    static constexpr unsigned kOrderLeftRight = z4CC("lrtd");
    static constexpr unsigned kOrderTopDown = z4CC("tdlr");

    // Keeps a copy of the element's "cell" child as the cell record.
    eGridFlow_pi(ePurse* purse, const zRecord& element);
    ~eGridFlow_pi() override;
    const char* TypeName() const override { return "eGridFlow_pi"; }

    void variable_changing(unsigned id, bool before, bool changed) override;
    virtual void Initialize(eGridDrawCellManager* manager) { fManager = manager; }
    virtual void SetDataSource(eGridDataSource* source) { fSource = source; }
    virtual void DataSource_DimensionChanged() {}
    virtual void DrawInsertMark(eOSData& os, const zRect& cell, int edge) = 0;
    virtual void SetViewFrameDuringDraw(eView* widget, const zRect& rect);
    int ObjectInfoByPoint(const zPoint& point, int& index) override;
    int Drag_InsertInfoByPoint(const zPoint& point, int& index, eShotDragEdgePositionEnum* edge) override;

    // The draw cell, made on first use; null without manager or cell record.
    eGridDrawCell* draw_cell();
    eGridDrawBack* DrawBack() const { return fBackground; }
    int CalculateCurrentHeight();
    int NeedsToGrow(zRect& area);
    int GetCellRect(unsigned direction, zRect* out, zRect& cellSize, const zRect& area, int index);
    int GetCellRect(zRect* out, const zRect& area, int index);
    int GetMediaRectForCell(zRect* out, const zRect& area, int index);
    int CellForPoint(const zPoint& point, int* index, eShotDragEdgePositionEnum* edge);
    void DrawWithClip(eOSData& os, const zRect& area, const zRect& clip);
    void ManageVisibilityScope(const zRect& area, const zRect& visible);
    void ResetWidgetPositions(const zRect& area);

    eGridDataSource* DataSource() const { return fSource; }
    unsigned Direction() const { return fDirection; }
    int LastCellWidth() const { return fLastCellWidth; }
    int TopGap() const { return fTopGap; }

private:
    // The cell size with the cursor at (0, 0): 0, or -1 without cell or source.
    int measure(zRect& cellSize);

    eGridDataSource* fSource = nullptr;
    zRecord* fCellRecord = nullptr;
    eGridDrawCellManager* fManager = nullptr;
    eGridDrawCell* fCell = nullptr;
    eGridDrawBack* fBackground = nullptr;
    int fLastCellWidth;
    unsigned fDirection;
    int fTopGap;
};
