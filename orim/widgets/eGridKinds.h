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
// toggle checkbox columns, arrow keys. Answers "ewGridList_XI".
class ewGridList : public eGridList_pi {
public:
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

    akView* NativeView() const { return fNative; }
    int NativeRowHeight() const { return fNativeRowHeight > 0 ? fNativeRowHeight : 18; }
    void SetScrollY(int y) { fScrollY = y < 0 ? 0 : y; }
    int ScrollY() const { return fScrollY; }
    // Draws the visible rows into a context of the view's size.
    void DrawInto(grContext* context, const zRect& clip);
    // The row and column under a point of the view (-1 for none).
    void CellAt(const zPoint& point, int& row, int& col);
    void MouseDown(const zPoint& point, unsigned modifiers, int clicks = 1);
    bool KeyDown(unsigned short key, unsigned modifiers);
    // As the flowing grid's.
    void ContextClick(const zPoint& point);

private:
    int column_left(int col) const;
    void selection_changed();
    void double_clicked();
    akView* fNative;
    int fNativeRowHeight = 0;
    int fScrollY = 0;
    bool fReload = true;
};
