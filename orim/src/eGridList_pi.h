#pragma once

#include "eView.h"
#include "zString.h"

#include <vector>

class eGridDataSource;
class eGridDrawBack;
class eGridDrawCell;
class eGridDrawCellManager;

// The platform-independent half of the column list: one draw cell per
// column record, checkbox columns, click reporting and a row height taken
// from the cells. The platform half draws, handles events and supplies the
// pure operations.
class eGridList_pi : public eView {
public:
    static constexpr unsigned kSelectionChanged = z4CC("selC");
    // Counts double clicks on a cell: its observers open what the cell shows.
    static constexpr unsigned kDoubleClick = z4CC("dclk");
    static constexpr unsigned kForceRowHeight = z4CC("RwHt");
    static constexpr const char* kRowHeightName = "row_height";
    static constexpr const char* kClickedCellName = "clicked_cell";

    // Keeps a copy of the element's "columns" child as the columns record.
    eGridList_pi(ePurse* purse, const zRecord& element);
    ~eGridList_pi() override;
    const char* TypeName() const override { return "eGridList_pi"; }

    virtual void Initialize(eGridDrawCellManager* manager);
    virtual void SetDataSource(eGridDataSource* source);
    virtual void SetColumnInfo(zRecord& columns);
    virtual void ColumnsChanged(zRecord& columns) = 0;
    virtual void SetRowHeight(int height) = 0;
    virtual void pin_to_row_height(int) {}
    virtual int rowHeight() { return fRowHeight; }
    // Shows the menu; true with the chosen item's command.
    virtual bool doPopupCommand(zString&, zRecord&) { return false; }

    // Makes the column cells (once per column set) and sizes the rows.
    void drawcell_load(eOSData& os);
    eGridDrawCell* drawcell_for_column(int column) const;
    unsigned column_type(int column) const;
    unsigned column_data_id(int column) const;
    eGridDrawBack* GetDrawBack() const { return fBackground; }
    void clickedOnCell(int row, int col);
    void set_checkbox_column(int row, int col, bool value);
    bool get_checkbox_column(int row, int col);

    eGridDataSource* DataSource() const { return fSource; }
    const zRecord* Columns() const { return fColumns; }
    int ColumnCount() const;

private:
    const zRecord* column(int index) const;
    void delete_cells();

    eGridDataSource* fSource = nullptr;
    zRecord* fColumns = nullptr;
    eGridDrawCellManager* fManager = nullptr;
    std::vector<eGridDrawCell*> fCells;
    eGridDrawBack* fBackground = nullptr;
    int fRowHeight = 0;
};
