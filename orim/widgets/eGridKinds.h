#pragma once

// The platform halves of the grid views, offered by the widget module as
// the kinds "ewGridFlow" and "ewGridList". Callers outside the module reach
// them through the framework bases: QueryInterface("ewGridFlow_XI") answers
// the eGridFlow_pi, "ewGridList_XI" the eGridList_pi (no reference added).
#include "eGridFlow_pi.h"
#include "eGridList_pi.h"

class akView;
struct grContext;

// The native half of the flowing grid over a platform view: drawing,
// clicks, arrow keys, the insert mark, and drags in and out through the
// framework's native view (insert positions from the grid's hit testing).
// Answers "ewGridFlow_XI".
class ewGridFlow : public eGridFlow_pi {
public:
    static constexpr unsigned kInsertMarkColor = 0xFF1E5AC8u;

    ewGridFlow(ePurse* purse, const zRecord& element);
    ~ewGridFlow() override;
    const char* TypeName() const override { return "ewGridFlow"; }
    int QueryInterface(const char* name, void** out) override;
    void SetFrame(const zRect& rect) override;
    // In a window the platform view joins the window's content view.
    void AttachToWindow() override;
    void DetachFromWindow() override;
    // The platform view is hidden while the grid or a view it is in is (a
    // tab not shown): it would draw over what is shown there.
    void VisibilityChanged() override;
    // Drops go to the registered sink, else to the data source; drags start
    // from the registered source, else from the data source when
    // "drag_source" is true, and not while the data source disables them.
    eDragSink* DragSink() const override;
    eDragSource* DragSource() const override;
    void DrawInsertMark(eOSData& os, const zRect& cell, int edge) override;
    void DataSource_DimensionChanged() override;

    // The platform view: the grid's own, also while a superview shows it
    // (delete the grid before the window that shows it).
    akView* NativeView() const { return fNative; }
    // Draws the grid over the whole context's area, clipped.
    void DrawInto(grContext* context, const zRect& clip);
    // Input in the grid's own coordinates.
    void MouseDown(const zPoint& point, unsigned modifiers, int clicks = 1);
    bool KeyDown(unsigned short key, unsigned modifiers);
    // A right-click: the row's context menu from the data source, or
    // "right_click" counted up on the grid beside the rows.
    void ContextClick(const zPoint& point);

private:
    void selection_changed();
    void double_clicked();
    akView* fNative;
};

// The native half of the column list: rows of the row height, columns of
// their record widths, a vertical scroll offset, clicks that select and
// toggle checkbox columns, arrow keys. Columns with titles get a header band
// above the rows. What the mouse does is told through the grid's variables,
// each notified every time: a press on a cell 'lMdN' (row in the upper 32
// bits, column in the lower), a move while pressed 'mMov' (the cell under
// the pointer, -1 off the rows), a release on a cell "clicked_cell", a
// release anywhere else 'ehOs', a press on a column title 'Ccl ' (the
// column). Answers "ewGridList_XI".
class ewGridList : public eGridList_pi {
public:
    static constexpr unsigned kMouseDownCell = z4CC("lMdN");
    static constexpr unsigned kMouseMovedCell = z4CC("mMov");
    static constexpr unsigned kReleasedOutside = z4CC("ehOs");
    static constexpr unsigned kHeaderClicked = z4CC("Ccl ");
    static constexpr int kHeaderHeight = 20;

    ewGridList(ePurse* purse, const zRecord& element);
    ~ewGridList() override;
    const char* TypeName() const override { return "ewGridList"; }
    int QueryInterface(const char* name, void** out) override;
    void SetFrame(const zRect& rect) override;
    // In a window the platform view joins the window's content view.
    void AttachToWindow() override;
    void DetachFromWindow() override;
    // As the flowing grid's.
    void VisibilityChanged() override;
    eDragSink* DragSink() const override;
    eDragSource* DragSource() const override;
    void ColumnsChanged(zRecord& columns) override;
    void SetRowHeight(int height) override { fNativeRowHeight = height; }
    // A cell's own menu, shown at the mouse when the cell is clicked: the
    // chosen item's command, false when none was chosen.
    bool doPopupCommand(zString& command, zRecord& menu) override;

    akView* NativeView() const { return fNative; }
    int NativeRowHeight() const { return fNativeRowHeight > 0 ? fNativeRowHeight : 18; }
    void SetScrollY(int y) { fScrollY = y < 0 ? 0 : y; }
    int ScrollY() const { return fScrollY; }
    // Draws the visible rows into a context of the view's size.
    void DrawInto(grContext* context, const zRect& clip);
    // The row and column under a point of the view (-1 for none).
    void CellAt(const zPoint& point, int& row, int& col);
    // The header band's height: 0 while no column has a title.
    int HeaderHeight() const;
    void MouseDown(const zPoint& point, unsigned modifiers, int clicks = 1);
    // The pointer while the button is held after a press on the grid, and its release.
    void MouseDragged(const zPoint& point);
    void MouseUp(const zPoint& point);
    bool KeyDown(unsigned short key, unsigned modifiers);
    // As the flowing grid's.
    void ContextClick(const zPoint& point);

private:
    int column_left(int col) const;
    int column_at(int x) const;
    void draw_header(grContext* context, const zRect& clip);
    void tell(unsigned id, long long value);
    void selection_changed();
    void double_clicked();
    akView* fNative;
    int fNativeRowHeight = 0;
    int fScrollY = 0;
    bool fReload = true;
    // A press on the rows waits for its release.
    bool fPressed = false;
};
