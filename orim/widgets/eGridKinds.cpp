#include "eGridKinds.h"

#include <cstring>

#include "appkit/akEvent.h"
#include "eGridDataSource.h"
#include "eGridDrawCell.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "ewGridSelection.h"
#include "graphics/grContext.h"
#include "orimCocoaView.h"
#include "zRecord.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr unsigned kCheckboxColumn = z4CC("cbox");
const char kDragSourceName[] = "drag_source";
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kRightClick = z4CC("rClk");
constexpr unsigned kHeaderColor = 0xFFE6E6E6u;
constexpr unsigned kHeaderLineColor = 0xFFB4B4B4u;
constexpr unsigned kHeaderTextColor = 0xFF202020u;

// A right-click on a row pops the data source's context menu for that row up
// at the mouse (the selection stays: selecting may take a shot live) and
// routes the chosen item's command like a menu command. A right-click beside
// the rows counts up the grid's "right_click" for its glass.
template <class Grid> void context_click(Grid& grid, int row) {
    eGridDataSource* source = grid.DataSource();
    if (!source) return;
    const bool onRow = row >= 0 && row < source->RowCount() && !source->IsRowWidget(row);
    if (!onRow) {
        grid.GUI_LockWrite();
        grid.SetInt32(kRightClick, grid.AsInt32(kRightClick, 0) + 1, 1);
        grid.GUI_UnlockWrite();
        return;
    }
    zRecord menu;
    source->LockRead();
    source->Cursor_Set(row, 0);
    const int built = source->Cursor_GetContextMenu(menu);
    source->UnlockRead();
    zString command;
    if (built != 0 || !eMacUtils::DoPopupCmd_cocoa(command, zPoint(32767, 32767), menu, 0) ||
        !command.Length())
        return;
    grid.GUI_LockWrite();
    grid.SetCString(kCommand, command.Str(), 2);
    grid.TouchVariable(kCommand, false);
    grid.GUI_UnlockWrite();
}

zPoint local_point(akView* view, const akEvent& event) {
    const akRect r =
        view->ConvertRectFromWindow(akRect{event.locationInWindow.x, event.locationInWindow.y, 0, 0});
    return zPoint(static_cast<int>(r.x), static_cast<int>(r.y));
}

// Without a sink of its own a grid takes drops through its data source. It
// starts drags through its data source only when its "drag_source" is set,
// and never while the source has drag and drop turned off.
eDragSink* grid_sink(eDragSink* registered, eGridDataSource* source) {
    return registered ? registered : source;
}

eDragSource* grid_source(const eView& grid, eDragSource* registered, eGridDataSource* source) {
    eDragSource* used = registered;
    if (!used && grid.AsBool(kDragSourceName, false)) used = source;
    if (source && !source->IsDragDropEnabled()) return nullptr;
    return used;
}

zRect to_zrect(const akRect& r) {
    return zRect(int(r.x), int(r.y), int(r.x + r.width) - 1, int(r.y + r.height) - 1);
}

akRect to_akrect(const zRect& r) {
    return akRect{double(r.left), double(r.top), double(r.right + 1 - r.left), double(r.bottom + 1 - r.top)};
}

// The grid's window frame in the coordinates of its platform view's superview.
akRect native_frame(const eView& grid, akView* native) {
    const akRect frame = to_akrect(grid.Frame());
    akView* super = native->Superview();
    return super ? super->ConvertRectFromWindow(frame) : frame;
}

// In a window the grid's platform view joins its parent's: a scroll view's
// clipping area, which clips and scrolls it, else the window's content view.
void attach_native(eView& grid, akView* native) {
    eOSData os;
    if (native->Superview() || grid.GetOSData_Parent(os) != 0) return;
    akView* parent = os.view;
    if (!parent && grid.GetOSData_Root(os) == 0) parent = os.view;
    if (!parent) return;
    parent->AddSubview(native);
    native->SetFrame(native_frame(grid, native));
}

// The platform view of a grid: forwards drawing and input. Drags in and out
// go through the framework's native view, to the grid's sink and source.
template <class Grid> class GridNativeView : public orimCocoaView {
public:
    explicit GridNativeView(Grid* grid) : orimCocoaView(grid, akRect{0, 0, 1, 1}), fGrid(grid) {}
    void DrawRect(const akRect& dirty) override {
        if (grContext* context = grContextGetCurrent()) fGrid->DrawInto(context, to_zrect(dirty));
    }
    void MouseDown(const akEvent& event) override {
        MakeFirstResponder();
        if (event.type == akEvent::kRightMouseDown) {
            fGrid->ContextClick(local_point(this, event));
            return;
        }
        fGrid->MouseDown(local_point(this, event), event.modifierFlags, event.clickCount);
        orimCocoaView::MouseDown(event); // a press that moves on becomes a drag
    }
    void MouseDragged(const akEvent& event) override {
        orimCocoaView::MouseDragged(event);
        if constexpr (requires(Grid & g) { g.MouseDragged(zPoint()); })
            fGrid->MouseDragged(local_point(this, event));
    }
    void MouseUp(const akEvent& event) override {
        if constexpr (requires(Grid & g) { g.MouseUp(zPoint()); }) fGrid->MouseUp(local_point(this, event));
    }
    void KeyDown(const akEvent& event) override {
        if (!fGrid->KeyDown(event.keyCode, event.modifierFlags)) akView::KeyDown(event);
    }

private:
    Grid* fGrid;
};

} // namespace

// ---- ewGridFlow ----

ewGridFlow::ewGridFlow(ePurse* purse, const zRecord& element)
    : eGridFlow_pi(purse, element), fNative(new GridNativeView<ewGridFlow>(this)) {}

ewGridFlow::~ewGridFlow() {
    fNative->RemoveFromSuperview();
    delete fNative;
}

int ewGridFlow::QueryInterface(const char* name, void** out) {
    if (name && std::strcmp(name, "ewGridFlow_XI") == 0 && out) {
        *out = static_cast<eGridFlow_pi*>(this);
        return 0;
    }
    return eGridFlow_pi::QueryInterface(name, out);
}

void ewGridFlow::SetFrame(const zRect& rect) {
    eGridFlow_pi::SetFrame(rect);
    fNative->SetFrame(native_frame(*this, fNative));
}

void ewGridFlow::AttachToWindow() {
    attach_native(*this, fNative);
    fNative->SetHidden(!IsVisible(true));
    eGridFlow_pi::AttachToWindow();
}

void ewGridFlow::VisibilityChanged() {
    fNative->SetHidden(!IsVisible(true));
    eGridFlow_pi::VisibilityChanged();
}

void ewGridFlow::DetachFromWindow() {
    if (fNative->Superview()) fNative->RemoveFromSuperview();
    eGridFlow_pi::DetachFromWindow();
}

eDragSink* ewGridFlow::DragSink() const {
    return grid_sink(eGridFlow_pi::DragSink(), DataSource());
}

eDragSource* ewGridFlow::DragSource() const {
    return grid_source(*this, eGridFlow_pi::DragSource(), DataSource());
}

void ewGridFlow::DrawInsertMark(eOSData& os, const zRect& cell, int edge) {
    if (!os.drawingContext || edge == kDragEdgeNone) return;
    const float x = edge == kDragEdgeBefore ? float(cell.left) : float(cell.right - 2);
    grContextFillRect(os.drawingContext, grRect{x, float(cell.top), 3.0f, float(cell.bottom + 1 - cell.top)},
                      kInsertMarkColor);
}

void ewGridFlow::DataSource_DimensionChanged() {
    fNative->SetNeedsDisplay();
}

void ewGridFlow::DrawInto(grContext* context, const zRect& clip) {
    eOSData os;
    os.window = fNative->Window();
    os.view = fNative;
    os.drawingContext = context;
    DrawWithClip(os, zRect(0, 0, grContextGetWidth(context) - 1, grContextGetHeight(context) - 1), clip);
}

void ewGridFlow::selection_changed() {
    GUI_LockWrite();
    SetInt32(kSelectionChanged, AsInt32(kSelectionChanged, 0) + 1, 1);
    GUI_UnlockWrite();
    fNative->SetNeedsDisplay();
}

void ewGridFlow::double_clicked() {
    GUI_LockWrite();
    SetInt32(kDoubleClick, AsInt32(kDoubleClick, 0) + 1, 1);
    GUI_UnlockWrite();
}

void ewGridFlow::MouseDown(const zPoint& point, unsigned modifiers, int clicks) {
    eGridDataSource* source = DataSource();
    if (!source) return;
    int index = -1;
    if (CellForPoint(point, &index, nullptr) != 0) index = -1;
    zRect cell;
    if (index >= 0 && index < source->RowCount() &&
        GetCellRect(&cell, zRect(0, 0, Width() - 1, Height() - 1), index) == 0)
        source->SetLastClickOnCellRect(cell);
    ewGridSelection::Click(*source, index, modifiers);
    selection_changed();
    if (clicks == 2 && index >= 0 && index < source->RowCount()) double_clicked();
}

void ewGridFlow::ContextClick(const zPoint& point) {
    int index = -1;
    if (CellForPoint(point, &index, nullptr) != 0) index = -1;
    context_click(*this, index);
}

bool ewGridFlow::KeyDown(unsigned short key, unsigned modifiers) {
    eGridDataSource* source = DataSource();
    if (!source) return false;
    zRect size;
    int across = 1;
    if (GetCellRect(&size, zRect(0, 0, 0, 0), 0) == 0) {
        const int cw = size.right + 1 - size.left, ch = size.bottom + 1 - size.top;
        across = Direction() == kOrderLeftRight ? (cw > 0 ? Width() / cw : 1) : (ch > 0 ? Height() / ch : 1);
        if (across < 1) across = 1;
    }
    const bool rows = Direction() == kOrderLeftRight;
    int step = 0;
    switch (key) {
    case akKeyLeftArrow:
        step = rows ? -1 : -across;
        break;
    case akKeyRightArrow:
        step = rows ? 1 : across;
        break;
    case akKeyUpArrow:
        step = rows ? -across : -1;
        break;
    case akKeyDownArrow:
        step = rows ? across : 1;
        break;
    default:
        return false;
    }
    if (!ewGridSelection::Step(*source, step, modifiers)) return false;
    selection_changed();
    return true;
}

// ---- ewGridList ----

ewGridList::ewGridList(ePurse* purse, const zRecord& element)
    : eGridList_pi(purse, element), fNative(new GridNativeView<ewGridList>(this)) {}

ewGridList::~ewGridList() {
    fNative->RemoveFromSuperview();
    delete fNative;
}

int ewGridList::QueryInterface(const char* name, void** out) {
    if (name && std::strcmp(name, "ewGridList_XI") == 0 && out) {
        *out = static_cast<eGridList_pi*>(this);
        return 0;
    }
    return eGridList_pi::QueryInterface(name, out);
}

void ewGridList::SetFrame(const zRect& rect) {
    eGridList_pi::SetFrame(rect);
    fNative->SetFrame(native_frame(*this, fNative));
}

void ewGridList::AttachToWindow() {
    attach_native(*this, fNative);
    fNative->SetHidden(!IsVisible(true));
    eGridList_pi::AttachToWindow();
}

void ewGridList::VisibilityChanged() {
    fNative->SetHidden(!IsVisible(true));
    eGridList_pi::VisibilityChanged();
}

eDragSink* ewGridList::DragSink() const {
    return grid_sink(eGridList_pi::DragSink(), DataSource());
}

eDragSource* ewGridList::DragSource() const {
    return grid_source(*this, eGridList_pi::DragSource(), DataSource());
}

void ewGridList::DetachFromWindow() {
    if (fNative->Superview()) fNative->RemoveFromSuperview();
    eGridList_pi::DetachFromWindow();
}

bool ewGridList::doPopupCommand(zString& command, zRecord& menu) {
    zString chosen;
    if (!eMacUtils::DoPopupCmd_cocoa(chosen, zPoint(32767, 32767), menu, 0) || !chosen.Length()) return false;
    command = chosen;
    return true;
}

void ewGridList::ColumnsChanged(zRecord&) {
    fReload = true;
    fNative->SetNeedsDisplay();
}

int ewGridList::column_left(int col) const {
    int x = 0;
    for (int i = 0; i < col && Columns(); ++i)
        x += eGridColumnRecord::GetColumnWidth(*Columns()->Child(unsigned(i)), 100);
    return x;
}

void ewGridList::DrawInto(grContext* context, const zRect& clip) {
    eOSData os;
    os.window = fNative->Window();
    os.view = fNative;
    os.drawingContext = context;
    if (fReload) {
        drawcell_load(os);
        fReload = false;
    }
    const int width = grContextGetWidth(context);
    const int height = grContextGetHeight(context);
    const int rh = NativeRowHeight();
    const int header = HeaderHeight();
    eGridDataSource* source = DataSource();
    const int rows = source ? source->RowCount() : 0;
    const int first = fScrollY / rh;
    int y = header + first * rh - fScrollY;
    // Rows scrolled up under the header are not drawn over it.
    grContextSaveGState(context);
    grContextClipToRect(context, grRect{0.0f, float(header), float(width), float(height - header)});
    if (source) source->LockRead();
    int row = first;
    for (; row < rows && y < height; ++row, y += rh) {
        if (y + rh - 1 < clip.top || y > clip.bottom) continue;
        for (int col = 0; col < ColumnCount(); ++col) {
            eGridDrawCell* cell = drawcell_for_column(col);
            if (!cell) continue;
            const int left = column_left(col);
            const int w = eGridColumnRecord::GetColumnWidth(*Columns()->Child(unsigned(col)), 100);
            const zRect r(left, y, left + w - 1, y + rh - 1);
            if (!r.Intersects(clip)) continue;
            source->Cursor_Set(row, col);
            cell->Draw(os, *source, r);
        }
    }
    if (source) source->UnlockRead();
    // Below the last row: the background of an empty row.
    if (y < height) {
        eGridDrawBack_Auto back(GetDrawBack(), os, false, row, true, nullptr);
        back.Draw(zRect(0, y, width - 1, height - 1));
    }
    grContextRestoreGState(context);
    if (header > 0) draw_header(context, clip);
}

int ewGridList::HeaderHeight() const {
    if (!Columns()) return 0;
    for (const zRecord* column : Columns()->ChildList()) {
        const char* title = eGridColumnRecord::GetColumnTitle(*column, "");
        if (title && *title) return kHeaderHeight;
    }
    return 0;
}

void ewGridList::draw_header(grContext* context, const zRect& clip) {
    const int width = grContextGetWidth(context);
    if (clip.top >= kHeaderHeight) return;
    grContextFillRect(context, grRect{0.0f, 0.0f, float(width), float(kHeaderHeight)}, kHeaderColor);
    grContextFillRect(context, grRect{0.0f, float(kHeaderHeight - 1), float(width), 1.0f}, kHeaderLineColor);
    grContextDraw(context, nullptr, [&](QPainter& painter) {
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        for (int col = 0; col < ColumnCount(); ++col) {
            const zRecord& column = *Columns()->Child(unsigned(col));
            const int left = column_left(col);
            const int w = eGridColumnRecord::GetColumnWidth(column, 100);
            if (w <= 0) continue;
            painter.fillRect(QRect(left + w - 1, 3, 1, kHeaderHeight - 6),
                             QColor::fromRgba(kHeaderLineColor));
            const char* title = eGridColumnRecord::GetColumnTitle(column, "");
            if (!title || !*title) continue;
            painter.setPen(QColor::fromRgba(kHeaderTextColor));
            const QRect box(left + 4, 0, w - 8, kHeaderHeight - 1);
            painter.drawText(
                box, Qt::AlignLeft | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(QString::fromUtf8(title), Qt::ElideRight, box.width()));
        }
    });
}

int ewGridList::column_at(int x) const {
    if (x < 0) return -1;
    for (int c = 0; c < ColumnCount(); ++c)
        if (x < column_left(c + 1)) return c;
    return -1;
}

void ewGridList::tell(unsigned id, long long value) {
    GUI_LockWrite();
    if (id == kHeaderClicked)
        SetInt32(id, int(value), 1);
    else
        SetInt64(id, value, 1);
    GUI_UnlockWrite();
}

void ewGridList::CellAt(const zPoint& point, int& row, int& col) {
    row = -1;
    col = -1;
    const int y = point.y - HeaderHeight();
    if (y < 0 || point.x < 0 || point.x >= Width() || point.y >= Height()) return;
    const long long r = (static_cast<long long>(y) + fScrollY) / NativeRowHeight();
    eGridDataSource* source = DataSource();
    if (!source || r >= source->RowCount()) return;
    col = column_at(point.x);
    row = static_cast<int>(r);
}

void ewGridList::selection_changed() {
    GUI_LockWrite();
    SetInt32(kSelectionChanged, AsInt32(kSelectionChanged, 0) + 1, 1);
    GUI_UnlockWrite();
    fNative->SetNeedsDisplay();
}

void ewGridList::double_clicked() {
    GUI_LockWrite();
    SetInt32(kDoubleClick, AsInt32(kDoubleClick, 0) + 1, 1);
    GUI_UnlockWrite();
}

namespace {
long long packed_cell(int row, int col) {
    if (row < 0 || col < 0) return -1;
    return static_cast<long long>((static_cast<unsigned long long>(unsigned(row)) << 32) | unsigned(col));
}
} // namespace

void ewGridList::MouseDown(const zPoint& point, unsigned modifiers, int clicks) {
    eGridDataSource* source = DataSource();
    if (!source) return;
    fPressed = false;
    if (point.y >= 0 && point.y < HeaderHeight()) {
        const int col = column_at(point.x);
        if (col >= 0) tell(kHeaderClicked, col);
        return;
    }
    int row = -1, col = -1;
    CellAt(point, row, col);
    if (row >= 0 && col >= 0) {
        if (column_type(col) == kCheckboxColumn)
            set_checkbox_column(row, col, !get_checkbox_column(row, col));
        fPressed = true;
        tell(kMouseDownCell, packed_cell(row, col));
    }
    ewGridSelection::Click(*source, row, modifiers);
    selection_changed();
    if (clicks == 2 && row >= 0) double_clicked();
}

void ewGridList::MouseDragged(const zPoint& point) {
    if (!fPressed) return;
    int row = -1, col = -1;
    CellAt(point, row, col);
    tell(kMouseMovedCell, packed_cell(row, col));
}

void ewGridList::MouseUp(const zPoint& point) {
    if (!fPressed) return;
    fPressed = false;
    int row = -1, col = -1;
    CellAt(point, row, col);
    // A click is a press and a release on the rows, wherever the pointer went between.
    if (row >= 0 && col >= 0)
        clickedOnCell(row, col);
    else
        tell(kReleasedOutside, 1);
}

void ewGridList::ContextClick(const zPoint& point) {
    int row = -1, col = -1;
    CellAt(point, row, col);
    context_click(*this, row);
}

bool ewGridList::KeyDown(unsigned short key, unsigned modifiers) {
    eGridDataSource* source = DataSource();
    if (!source) return false;
    const int shown = Height() - HeaderHeight();
    const int page = shown / NativeRowHeight() > 1 ? shown / NativeRowHeight() : 1;
    int step = 0;
    switch (key) {
    case akKeyUpArrow:
        step = -1;
        break;
    case akKeyDownArrow:
        step = 1;
        break;
    case akKeyPageUp:
        step = -page;
        break;
    case akKeyPageDown:
        step = page;
        break;
    default:
        return false;
    }
    if (!ewGridSelection::Step(*source, step, modifiers)) return false;
    // Keep the focused row in sight.
    int focus = 0;
    if (source->Select_GetFocus(focus) == 0) {
        const int top = focus * NativeRowHeight();
        if (top < fScrollY) fScrollY = top;
        if (top + NativeRowHeight() > fScrollY + shown) fScrollY = top + NativeRowHeight() - shown;
    }
    selection_changed();
    return true;
}
