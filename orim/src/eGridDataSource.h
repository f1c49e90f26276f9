#pragma once

#include "eDragSink.h"
#include "zColor.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

#include <vector>

class clPicture;
class eView;
class zRecord;

// The table every grid reads: rows and columns reached through a cursor,
// a selection with anchor and focus, and the grid's drag hooks.
class eGridDataSource : public eDragSink, public eDragSource {
public:
    // Option bits.
    static constexpr unsigned kOptionShadow = 0x1;
    static constexpr unsigned kOptionHighQuality = 0x2;

    eGridDataSource() = default;
    ~eGridDataSource() override = default;
    eGridDataSource(const eGridDataSource&) = delete;
    eGridDataSource& operator=(const eGridDataSource&) = delete;

    // eDragSink: the base refuses (-1).
    int Drag_Enter(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                   bool& accept) override;
    int Drag_Over(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  bool& accept, int insertIndex, eShotDragEdgePositionEnum& edge) override;
    int Drag_Leave(int viewID, zRecord& drag, const zPoint& point, int modifiers) override;
    int Drag_Drop(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  int insertIndex) override;

    virtual void LockRead() = 0;
    virtual void UnlockRead() = 0;
    virtual void LockWrite() = 0;
    virtual void UnlockWrite() = 0;
    virtual int RowCount() = 0;
    virtual int ColCount() = 0;
    virtual bool TooltipForCell(int row, zString& text);
    // The first cell (row by row) whose text contains `text`; the cursor is
    // left where it was. row/col hold the last cell visited when none does.
    virtual bool FindCellByString(unsigned dataID, const char* text, int& row, int& col);
    virtual bool IsRowWidget(int row);
    virtual eView* WidgetForRow(int row);
    virtual void SetOptions(unsigned options);
    virtual unsigned Options();
    virtual bool Select_AllowMultiple();
    virtual void Select_DeselectAll() = 0;
    virtual void Select_Row(int row, bool on) = 0;
    virtual void SelectDrag_Row(int row) = 0;
    virtual int Select_Count();
    virtual void SetLastClickOnCellRect(const zRect& rect);
    virtual void Select_InvertRow(int row);
    virtual bool Select_IsRow(int row) = 0;
    virtual int Select_SetAnchor(int row);
    virtual int Select_GetAnchor(int& row);
    // Selects anchor..row (either order) alone; nothing without an anchor.
    virtual int Select_GrowTo(int row);
    virtual int Select_SetFocus(int row);
    virtual int Select_GetFocus(int& row);
    virtual bool ShouldDrawInsertForCellRect();
    virtual void EnablegHighlightingSelectedRow(bool on);
    virtual bool IsHighlightingSelectedRowEnabled();
    virtual int Cursor_Set(int row, int col) = 0;
    virtual int Cursor_Get(int& row, int& col) = 0;
    virtual int Cursor_Next(unsigned order) = 0;
    virtual const char* Cursor_GetString(unsigned dataID, const char* def);
    virtual zColor Cursor_GetColor(unsigned dataID, const zColor& def);
    virtual int Cursor_GetInt32(unsigned dataID, int def);
    virtual void Cursor_SetInt32(unsigned dataID, int value);
    virtual bool Cursor_GetCheckbox(unsigned dataID, bool def);
    virtual void Cursor_SetCheckbox(unsigned dataID, bool value);
    // The source keeps the picture; hand the token back with Cursor_GetPictureEnd.
    virtual clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token);
    virtual void Cursor_GetPictureEnd(void* token);
    virtual int Cursor_GetContextMenu(zRecord& menu);
    virtual bool Cursor_GetMenu(zRecord& menu);
    virtual bool Cursor_IsVisible(bool def);
    virtual void Cursor_SetVisible(bool visible);
    virtual void Cursor_SetScaleFactor(float factor);

    // eDragSource: the base remembers the view and refuses (-1).
    int Drag_Begin(int viewID, const zPoint& point, zPoint& offset, zRecord*& drag,
                   clPicture*& image) override;
    void Drag_End(int viewID, zRecord* drag, clPicture* image, e_drag_action action) override;

    bool CanReorder() const { return fCanReorder; }
    void SetCanReorder(bool on) { fCanReorder = on; }
    void EnableDragDrop(bool on) { fDragDropEnabled = on; }
    bool IsDragDropEnabled() const { return fDragDropEnabled; }
    void Drag_GetPoint(zPoint& point, unsigned& modifiers) const {
        point = fDragPoint;
        modifiers = fDragModifiers;
    }
    int DragFromViewID() const { return fDragFromViewID; }
    bool IsDragOver() const { return fDragOver; }
    float ScaleFactor() const { return fScaleFactor; }
    const zRect& LastClickOnCellRect() const { return fLastClickCellRect; }

    // One step of the cursor in 'tdlr' or 'lrtd' order: 0, or -1 at the end
    // or for another order (row and col then unchanged).
    static int Do_CursorNext(unsigned order, int& row, int& col, int rows, int cols);

protected:
    // What derived sinks remember of the drag in progress.
    void set_drag_state(const zPoint& point, unsigned modifiers) {
        fDragPoint = point;
        fDragModifiers = modifiers;
    }
    void set_drag_over(bool over) { fDragOver = over; }

    unsigned fOptions = 0;
    bool fCanReorder = false;
    int fAnchor = -1;
    int fFocus = -1; // no anchor and no focus until one is set
    zRect fLastClickCellRect{0, 0, 0, 0};
    bool fDragDropEnabled = true;
    bool fHighlightSelectedRow = true;
    int fDragFromViewID = 0;
    zPoint fDragPoint;
    unsigned fDragModifiers = 0;
    bool fDragOver = false;
    float fScaleFactor = 1.0f;
};

// A source whose rows are the children of a record; single-row selection.
class eRecordDataSource : public eGridDataSource {
public:
    eRecordDataSource();
    ~eRecordDataSource() override;

    void SetRecord(const zRecord& rows);
    void GetRecord(zRecord& out) const;
    const zRecord& Rows() const { return *fRows; }
    void SetColumnCount(int count) { fColumnCount = count; }
    int GetFirstSelectedRow() const { return fSelectedRow; }
    int GetFirstSelectedRecord(zRecord& out) const;
    int DragRow() const { return fDragRow; }
    int LockCount() const { return fLockCount; }
    virtual void MakeEmpty() {}

    void LockRead() override { ++fLockCount; }
    void UnlockRead() override { --fLockCount; }
    void LockWrite() override { ++fLockCount; }
    void UnlockWrite() override { --fLockCount; }
    int RowCount() override;
    int ColCount() override { return fColumnCount; }
    int Cursor_Set(int row, int col) override;
    int Cursor_Get(int& row, int& col) override;
    int Cursor_Next(unsigned order) override;
    const char* Cursor_GetString(unsigned dataID, const char* def) override;
    zColor Cursor_GetColor(unsigned dataID, const zColor& def) override;
    int Cursor_GetInt32(unsigned dataID, int def) override;
    void Cursor_SetInt32(unsigned dataID, int value) override;
    bool Cursor_GetCheckbox(unsigned dataID, bool def) override;
    void Cursor_SetCheckbox(unsigned dataID, bool value) override;
    clPicture* Cursor_GetPictureBegin(unsigned, clPicture*, void**) override { return nullptr; }
    void Select_DeselectAll() override { fSelectedRow = -1; }
    void Select_Row(int row, bool on) override;
    bool Select_IsRow(int row) override { return row == fSelectedRow; }
    void SelectDrag_Row(int row) override;

protected:
    zRecord* cursor_row() const;
    zRecord* row_at(int row) const;

private:
    zString fBuffer;
    int fCursorRow = 0;
    int fCursorCol = 0;
    int fSelectedRow = -1;
    int fDragRow = -1;
    int fLockCount = 0;
    zRecord* fRows;
    // The rows by index: a record's children are a linked list.
    std::vector<zRecord*> fIndex;
    int fColumnCount = 1;
    bool fCursorValid = false;
};

// The column description records of the column list.
class eGridColumnRecord {
public:
    static void SetColumnTitle(zRecord& column, const char* title);
    static const char* GetColumnTitle(const zRecord& column, const char* def);
    static void SetColumnWidth(zRecord& column, int width);
    static int GetColumnWidth(const zRecord& column, int def);
    static void SetColumnType(zRecord& column, unsigned type);
    // 'text' when missing; a stored code other than 'text' or 'cbox' gives def.
    static unsigned GetColumnType(const zRecord& column, unsigned def);
    static void SetDataID(zRecord& column, unsigned dataID);
    static unsigned GetDataID(const zRecord& column, unsigned def);
    static void SetColumnDrawCell(zRecord& column, const char* name);
    static const char* GetColumnDrawCell(const zRecord& column, const char* def);
};
