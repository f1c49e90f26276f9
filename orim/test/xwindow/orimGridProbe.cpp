// A small application with a column list and a flowing grid in one window,
// driven with real pointer and key events from the display server (xdotool)
// and reporting what the grids saw as "key=value" lines.
//
//   orim_grid_probe SCREENSHOT.png
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "clFontManager.h"
#include "clPicture.h"
#include "eCocoa.h"
#include "eDragRecord.h"
#include "eGridDataSource.h"
#include "eGridDrawCellManager.h"
#include "ePurse.h"
#include "eOSData.h"
#include "eOSData_Provider.h"
#include "eRootView.h"
#include "gridmodule_support.h"
#include "graphics/grImage.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

constexpr unsigned kName = z4CC("name");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kCheck = z4CC("chek");

// Items with a picture each and multi-row selection.
class ClipSource : public eRecordDataSource {
public:
    ClipSource() {
        const unsigned colours[] = {0xFFC0392Bu, 0xFF2980B9u, 0xFF27AE60u, 0xFF8E44ADu, 0xFFD35400u};
        for (unsigned c : colours) {
            auto p = std::make_unique<clPicture>();
            p->Create(64, 40, 0, nullptr, 1.0f);
            p->DrawColor(zColor(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, 255), zRect(64, 40), false);
            fPictures.push_back(std::move(p));
        }
    }
    clPicture* Cursor_GetPictureBegin(unsigned, clPicture*, void** token) override {
        if (token) *token = nullptr;
        int row = 0, col = 0;
        Cursor_Get(row, col);
        return fPictures[size_t(row < 0 ? 0 : row) % fPictures.size()].get();
    }
    void Select_DeselectAll() override { fSelected.clear(); }
    void Select_Row(int row, bool on) override {
        if (on && !Select_IsRow(row)) fSelected.push_back(row);
        if (!on) std::erase(fSelected, row);
    }
    bool Select_IsRow(int row) override {
        return std::find(fSelected.begin(), fSelected.end(), row) != fSelected.end();
    }

    // Reordering by dragging: the selected item travels as a record.
    int Drag_Begin(int viewID, const zPoint& point, zPoint& offset, zRecord*& drag,
                   clPicture*& image) override {
        eGridDataSource::Drag_Begin(viewID, point, offset, drag, image);
        if (fSelected.empty()) return -1;
        zRecord* record = new zRecord;
        zRecord item;
        item.SetInt32("row", fSelected.front());
        eDragRecord::SetRecord(*record, item);
        drag = record;
        image = nullptr;
        return 0;
    }
    void Drag_End(int viewID, zRecord* drag, clPicture* image, e_drag_action action) override {
        delete drag;
        ++dragsEnded;
        return eGridDataSource::Drag_End(viewID, drag, image, action);
    }
    int Drag_Enter(int, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                   bool& accept) override {
        set_drag_state(point, modifiers);
        accept = (eDragRecord::GetContents(drag) & eDragRecord::kRecord) != 0;
        set_drag_over(accept);
        action = e_drag_move;
        return 0;
    }
    int Drag_Over(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  bool& accept, int, eShotDragEdgePositionEnum&) override {
        return Drag_Enter(viewID, drag, action, point, modifiers, accept);
    }
    int Drag_Leave(int, zRecord&, const zPoint&, int) override {
        set_drag_over(false);
        return 0;
    }
    int Drag_Drop(int, zRecord& drag, e_drag_action& action, const zPoint&, int, int insertIndex) override {
        set_drag_over(false);
        const zRecord* carried = eDragRecord::GetRecord(drag, nullptr);
        if (!carried) return -1;
        const int from = carried->AsInt32("row", -1);
        const int n = RowCount();
        if (from < 0 || from >= n) return -1;
        int to = insertIndex < 0 ? n : (insertIndex > n ? n : insertIndex);
        if (from < to) --to;
        zRecord rows;
        GetRecord(rows);
        zRecord* moved = rows.RemoveChild(unsigned(from));
        rows.AddChild(moved, to);
        SetRecord(rows);
        fSelected = {to};
        Select_SetFocus(to);
        action = e_drag_move;
        ++drops;
        return 0;
    }
    int drops = 0;
    int dragsEnded = 0;

private:
    std::vector<std::unique_ptr<clPicture>> fPictures;
    std::vector<int> fSelected;
};

// A list whose first cell of one row has a menu of its own, as a tag button has.
class TagSource : public eRecordDataSource {
public:
    bool Cursor_GetMenu(zRecord& menu) override {
        int row = 0, col = 0;
        if (Cursor_Get(row, col) != 0 || row != menuRow || col != 0) return false;
        for (const char* tag : {"A", "B", "C"}) {
            auto* item = new zRecord("item");
            item->SetCString(z4CC("titl"), tag);
            item->SetCString(z4CC("cmd."), (std::string("cmd_tag_") + tag).c_str());
            menu.AddChild(item);
        }
        return true;
    }
    int menuRow = -1;
};

std::string selection(eGridDataSource& s) {
    std::string out;
    for (int i = 0; i < s.RowCount(); ++i)
        if (s.Select_IsRow(i)) out += (out.empty() ? "" : ",") + std::to_string(i);
    int focus = -1;
    s.Select_GetFocus(focus);
    return out + ";focus=" + std::to_string(focus);
}

// Pumps events until the condition holds (30 s at most).
bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Real input through the display server: a click at a point of a view.
bool click(akView* view, int x, int y, const char* modifier) {
    const QPoint at = view->Widget()->mapToGlobal(QPoint(x, y));
    std::string command = "xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y());
    if (modifier) command += std::string(" keydown ") + modifier;
    command += " click 1";
    if (modifier) command += std::string(" keyup ") + modifier;
    return std::system(command.c_str()) == 0;
}

// The window the grids' root view sits in.
class ProbeWindow : public eOSData_Provider {
public:
    explicit ProbeWindow(akWindow& window) {
        data.window = &window;
        data.view = window.ContentView();
    }
    eOSData* OSData() override { return &data; }
    void GUI_LockWrite() override {}
    void GUI_UnlockWrite() override {}
    void GUI_LockRead() override {}
    void GUI_UnlockRead() override {}
    eOSData data;
};

bool key(const char* name) {
    return std::system((std::string("xdotool key ") + name).c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (eCocoa::Initialize() != 0) return 3;
    zBoot::Startup();
    int status = 0;
    {
        // The grids come from the widget module; it stays loaded until they are gone.
        gridmodule::GridModule module(WIDGETS_PLUGIN_DIR);
        if (module.Loaded() != 0) {
            std::printf("error=widget module not loaded\n");
            return 6;
        }
        clFontManager fonts;
        eGridDrawCellManager cells;
        cells.RegisterBuiltIns();
        ePurse purse;
        purse.fontManager = &fonts;
        purse.drawCells = &cells;

        // The column list: a name and a checkbox column over 30 rows.
        zRecord listElement("ewGridList");
        listElement.SetInt32("row_height", 20);
        listElement.SetColor("background_color", zColor(250, 250, 250, 255));
        listElement.SetColor("selection_color", zColor(60, 120, 220, 255));
        zRecord* columns = new zRecord("columns");
        zRecord* nameColumn = new zRecord;
        eGridColumnRecord::SetColumnWidth(*nameColumn, 170);
        eGridColumnRecord::SetDataID(*nameColumn, kName);
        nameColumn->SetCString("font_id", "gui_default");
        nameColumn->SetColor("selected_text_color", zColor(255, 255, 255, 255));
        zRecord* checkColumn = new zRecord;
        eGridColumnRecord::SetColumnWidth(*checkColumn, 60);
        eGridColumnRecord::SetColumnType(*checkColumn, z4CC("cbox"));
        eGridColumnRecord::SetDataID(*checkColumn, kCheck);
        checkColumn->SetCString("font_id", "gui_default");
        checkColumn->Set4CCCC("text_id", z4CC("mark"));
        columns->AddChild(nameColumn);
        columns->AddChild(checkColumn);
        listElement.AddChild(columns);
        TagSource listSource;
        {
            zRecord rows;
            for (int i = 0; i < 30; ++i) {
                zRecord* row = new zRecord;
                row->SetCString(kName, ("Camera " + std::to_string(i + 1)).c_str());
                rows.AddChild(row);
            }
            listSource.SetRecord(rows);
            listSource.SetColumnCount(2);
        }
        eGridList_pi* list = gridmodule::as_list(module.NewGrid(&purse, listElement));
        if (!list) {
            std::printf("error=no ewGridList from the widget module\n");
            return 6;
        }
        list->Initialize(&cells);
        list->SetDataSource(&listSource);

        // The flowing grid: picture-and-label cells in rows that wrap.
        zRecord flowElement("ewGridFlow");
        flowElement.Set4CCCC(eGridFlow_pi::kDirectionVar, z4CC("lrtd"));
        flowElement.SetBool("drag_source", true);
        flowElement.SetColor("background_color", zColor(235, 235, 240, 255));
        flowElement.SetColor("selection_color", zColor(60, 120, 220, 255));
        zRecord* cell = new zRecord("cell");
        cell->SetCString("draw_cell", "eGridDrawCell_PictText");
        cell->SetInt32(z4CC("bord"), 4);
        cell->SetCString("font_id", "gui_default");
        flowElement.AddChild(cell);
        ClipSource clips;
        clips.SetCanReorder(true);
        {
            zRecord rows;
            for (int i = 0; i < 7; ++i) {
                zRecord* row = new zRecord;
                row->SetCString(kText, ("Shot " + std::to_string(i + 1)).c_str());
                row->SetCString(kName, ("Shot " + std::to_string(i + 1)).c_str());
                rows.AddChild(row);
            }
            clips.SetRecord(rows);
        }
        eGridFlow_pi* flow = gridmodule::as_flow(module.NewGrid(&purse, flowElement));
        if (!flow) {
            std::printf("error=no ewGridFlow from the widget module\n");
            return 6;
        }
        flow->Initialize(&cells);
        flow->SetDataSource(&clips);

        akWindow window(akRect{100, 100, 530, 320}, akWindow::kTitled | akWindow::kClosable);
        window.SetTitle("Grids");
        akView* content = new akView(akRect{0, 0, 530, 320}, true);
        window.SetContentView(content);
        // In the window the grids' platform views join the content view; the
        // root view owns the grids.
        ProbeWindow provider(window);
        eRootView root(&purse);
        root.Initialize(&provider);
        root.SetFrame(zRect(0, 0, 529, 319));
        root.AddChildView(list);
        root.AddChildView(flow);
        list->SetFrame(zRect(10, 10, 239, 309));
        flow->SetFrame(zRect(250, 10, 519, 309));
        if (content->Subviews().size() != 2) {
            std::printf("error=grid views not in the window\n");
            return 6;
        }
        akView* listNative = content->Subviews()[0];
        akView* flowNative = content->Subviews()[1];
        window.MakeKeyAndOrderFront();
        if (!wait_until([&] { return window.IsKeyWindow() && listNative->Widget()->isVisible(); })) {
            std::printf("error=window not shown\n");
            return 4;
        }
        // Let the window manager settle the window before aiming at it.
        wait_until([] {
            static QElapsedTimer t;
            if (!t.isValid()) t.start();
            return t.elapsed() > 500;
        });
        std::printf("key_window=%d\n", window.IsKeyWindow() ? 1 : 0);

        auto step = [&](const char* name, auto& grid, eGridDataSource& source,
                        const std::function<bool()>& act) {
            const int before = grid.AsInt32(eGridFlow_pi::kSelectionChanged, 0);
            if (!act()) {
                std::printf("%s=input failed\n", name);
                return;
            }
            if (!wait_until([&] { return grid.AsInt32(eGridFlow_pi::kSelectionChanged, 0) != before; })) {
                std::printf("%s=no change\n", name);
                return;
            }
            std::printf("%s=%s\n", name, selection(source).c_str());
        };
        step("list_click_row3", *list, listSource,
             [&] { return click(listNative, 40, 3 * 20 + 10, nullptr); });
        // The click is told on the release, which may come after the selection.
        wait_until([&] { return list->AsInt32(eGridList_pi::kClickedCellName, -1) != -1; });
        std::printf("list_clicked_cell=%d\n", list->AsInt32(eGridList_pi::kClickedCellName, -1));
        step("list_click_check5", *list, listSource,
             [&] { return click(listNative, 200, 5 * 20 + 10, nullptr); });
        listSource.Cursor_Set(5, 1);
        std::printf("list_check5=%d\n", listSource.Cursor_GetCheckbox(kCheck, false) ? 1 : 0);
        listSource.Rows().Child(5)->SetCString(z4CC("mark"), "on");
        step("list_key_down", *list, listSource, [&] { return key("Down"); });
        step("list_key_down2", *list, listSource, [&] { return key("Down"); });

        // Cells of the flow grid: 72 x 64 at border 4, three to a row.
        zRect r;
        flow->GetCellRect(&r, zRect(0, 0, flow->Width() - 1, flow->Height() - 1), 0);
        std::printf("flow_cell=%d,%d\n", r.right + 1 - r.left, r.bottom + 1 - r.top);
        const int cw = r.right + 1 - r.left, ch = r.bottom + 1 - r.top;
        auto at = [&](int index, int& x, int& y) {
            const int perRow = flow->Width() / cw;
            x = (index % perRow) * cw + cw / 2;
            y = (index / perRow) * ch + ch / 3;
        };
        int x = 0, y = 0;
        at(4, x, y);
        step("flow_click4", *flow, clips, [&] { return click(flowNative, x, y, nullptr); });
        at(6, x, y);
        step("flow_shift6", *flow, clips, [&] { return click(flowNative, x, y, "shift"); });
        at(1, x, y);
        step("flow_ctrl1", *flow, clips, [&] { return click(flowNative, x, y, "ctrl"); });
        step("flow_key_right", *flow, clips, [&] { return key("Right"); });
        step("flow_key_down", *flow, clips, [&] { return key("Down"); });
        step("flow_click_empty", *flow, clips,
             [&] { return click(flowNative, flow->Width() - 5, flow->Height() - 5, nullptr); });
        at(3, x, y);
        step("flow_click3", *flow, clips, [&] { return click(flowNative, x, y, nullptr); });

        // Drag item 0 and drop it at the front edge of item 5: it lands before it.
        {
            int x0 = 0, y0 = 0, x5 = 0, y5 = 0;
            at(0, x0, y0);
            at(5, x5, y5);
            const QPoint from = flowNative->Widget()->mapToGlobal(QPoint(x0, y0));
            const QPoint to = flowNative->Widget()->mapToGlobal(QPoint(x5 - cw / 2 + 6, y5));
            const std::string command =
                "(xdotool mousemove --sync " + std::to_string(from.x()) + " " + std::to_string(from.y()) +
                " mousedown 1 sleep 0.2 mousemove --sync " + std::to_string(from.x() + 12) + " " +
                std::to_string(from.y() + 6) + " sleep 0.3 mousemove --sync " + std::to_string(to.x() - 4) +
                " " + std::to_string(to.y()) + " sleep 0.3 mousemove --sync " + std::to_string(to.x()) + " " +
                std::to_string(to.y()) + " sleep 0.5 mouseup 1) &";
            std::system(command.c_str());
            bool dropped = wait_until([&] { return clips.drops > 0 && clips.dragsEnded > 0; });
            std::string order;
            for (int i = 0; i < clips.RowCount(); ++i) {
                clips.Cursor_Set(i, 0);
                order += (order.empty() ? "" : ",") + std::string(clips.Cursor_GetString(kText, ""));
            }
            std::printf("flow_drag=%s\n", dropped ? order.c_str() : "no drop");
            std::printf("flow_drag_selection=%s\n", selection(clips).c_str());
            std::printf("flow_drag_over_after=%d\n", clips.IsDragOver() ? 1 : 0);
        }

        window.Display();
        wait_until([] {
            static QElapsedTimer t;
            if (!t.isValid()) t.start();
            return t.elapsed() > 300;
        });
        grImage* shot = window.CreateScreenImage();
        if (!shot || grImageWriteToFile(shot, grImageFilePNG, argv[1]) != 0) {
            std::printf("error=no screenshot\n");
            status = 5;
        } else {
            std::printf("screenshot=%dx%d\n", grImageGetWidth(shot), grImageGetHeight(shot));
        }
        grImageRelease(shot);

        // A click on a cell with a menu of its own shows it at the mouse; the
        // item chosen there is the list's command.
        listSource.menuRow = 9;
        QTimer chooser;
        chooser.setInterval(50);
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            for (QAction* action : menu->actions())
                if (action->text() == "B") {
                    chooser.stop();
                    const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                    std::system(("xdotool mousemove --sync " + std::to_string(at.x()) + " " +
                                 std::to_string(at.y()) + " click 1")
                                    .c_str());
                    return;
                }
        });
        chooser.start();
        list->SetCString(z4CC("cmd."), "", 0);
        click(listNative, 40, 9 * 20 + 10, nullptr);
        wait_until([&] { return std::string(list->AsCString(z4CC("cmd."), "")) == "cmd_tag_B"; });
        chooser.stop();
        std::printf("list_menu_command=%s\n", list->AsCString(z4CC("cmd."), ""));
        std::printf("list_menu_cell=%d\n", list->AsInt32(eGridList_pi::kClickedCellName, -1));
    }
    std::fflush(stdout);
    zBoot::Shutdown();
    return status;
}
