// A column list of 100,000 rows (two text columns over a record source):
// the time to draw one screen, to scroll one page and draw it, and the
// memory each row costs. The peer is a plain Qt table view over a standard
// item model holding the same texts, rendered into an image of the same size.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdlib>
#include <memory>
#include <string>

#include "clFontManager.h"
#include "clPicture.h"
#include "eOSData.h"
#include "eCocoa.h"
#include "eGridDataSource.h"
#include "eGridDrawCellManager.h"
#include "ePurse.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eOSData_Provider.h"
#include "eRootView.h"
#include "gridmodule_support.h"
#include "graphics/grContext.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

constexpr int kRows = 100000;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr unsigned kName = z4CC("name");
constexpr unsigned kTake = z4CC("take");
constexpr int kRowHeight = 18;

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

void start_once() {
    static bool started = false;
    if (started) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (eCocoa::Initialize() != 0) std::abort();
    zBoot::Startup();
    started = true;
}

// The grid views come from the widget module, loaded once before the first
// grid and unloaded after the last.
gridmodule::GridModule& module() {
    static gridmodule::GridModule loaded(WIDGETS_PLUGIN_DIR);
    if (loaded.Loaded() != 0) std::abort();
    return loaded;
}

// A window for the list: its platform view draws through the toolkit, as on screen.
class BenchWindow : public eOSData_Provider {
public:
    BenchWindow() : native(akRect{0, 0, kWidth, kHeight}, akWindow::kTitled) {
        data.window = &native;
        data.view = native.ContentView();
    }
    eOSData* OSData() override { return &data; }
    void GUI_LockWrite() override {}
    void GUI_UnlockWrite() override {}
    void GUI_LockRead() override {}
    void GUI_UnlockRead() override {}
    akWindow native;
    eOSData data;
};

// The rows as the application would fill them.
void fill_rows(eRecordDataSource& source) {
    zRecord rows;
    for (int i = 0; i < kRows; ++i) {
        zRecord* row = new zRecord;
        row->SetCString(kName, ("Clip " + std::to_string(i)).c_str());
        row->SetCString(kTake, ("Take " + std::to_string(i % 97)).c_str());
        rows.AddChild(row);
    }
    source.SetRecord(rows);
    source.SetColumnCount(2);
}

// The toolkit application comes before any member that draws or measures text.
struct Started {
    Started() { start_once(); }
};

struct GridFixture : Started {
    GridFixture() {
        cells.RegisterBuiltIns();
        purse.fontManager = &fonts;
        purse.drawCells = &cells;
        const size_t before = heap_in_use();
        fill_rows(source);
        bytesPerRow = double(heap_in_use() - before) / kRows;
        zRecord element("ewGridList");
        element.SetInt32("row_height", kRowHeight);
        zRecord* columns = new zRecord("columns");
        for (unsigned id : {kName, kTake}) {
            zRecord* column = new zRecord;
            eGridColumnRecord::SetColumnWidth(*column, kWidth / 2);
            eGridColumnRecord::SetDataID(*column, id);
            column->SetCString("font_id", "gui_default");
            columns->AddChild(column);
        }
        element.AddChild(columns);
        eView* view = module().NewGrid(&purse, element);
        eGridList_pi* list = gridmodule::as_list(view);
        if (!list) std::abort();
        list->Initialize(&cells);
        list->SetDataSource(&source);
        root.Initialize(&window);
        root.AddChildView(view);
        view->SetFrame(zRect(0, 0, kWidth - 1, kHeight - 1));
        if (window.native.ContentView()->Subviews().size() != 1) std::abort();
        widget = window.native.ContentView()->Subviews().front()->Widget();
        image = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        widget->render(&image); // makes the cells
    }
    // A page key to the list: the focus moves a page and the list scrolls to it.
    void page(bool down) {
        QKeyEvent key(QEvent::KeyPress, down ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &key);
    }

    clFontManager fonts;
    eGridDrawCellManager cells;
    ePurse purse;
    eRecordDataSource source;
    BenchWindow window;
    eRootView root{nullptr}; // owns the list
    QWidget* widget = nullptr;
    QImage image;
    double bytesPerRow = 0;
};

GridFixture& grid() {
    static GridFixture f;
    return f;
}

struct TableFixture : Started {
    TableFixture() {
        const size_t before = heap_in_use();
        model = std::make_unique<QStandardItemModel>(kRows, 2);
        for (int i = 0; i < kRows; ++i) {
            model->setItem(i, 0, new QStandardItem(QString("Clip %1").arg(i)));
            model->setItem(i, 1, new QStandardItem(QString("Take %1").arg(i % 97)));
        }
        bytesPerRow = double(heap_in_use() - before) / kRows;
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(kRowHeight);
        view->setColumnWidth(0, kWidth / 2);
        view->setColumnWidth(1, kWidth / 2);
        view->resize(kWidth, kHeight);
        image = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
    }
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> view;
    QImage image;
    double bytesPerRow = 0;
};

TableFixture& table() {
    static TableFixture f;
    return f;
}

void BM_GridList_DrawScreen(benchmark::State& state) {
    GridFixture& f = grid();
    for (auto _ : state) {
        f.widget->render(&f.image);
        benchmark::DoNotOptimize(f.image.bits());
    }
    state.counters["bytes_per_row"] = f.bytesPerRow;
    state.counters["rows_per_screen"] = double(kHeight) / kRowHeight;
}
BENCHMARK(BM_GridList_DrawScreen)->Unit(benchmark::kMicrosecond);

void BM_GridList_ScrollPage(benchmark::State& state) {
    GridFixture& f = grid();
    // Down to the last row and back up, a page a step.
    bool down = true;
    for (auto _ : state) {
        int focus = 0;
        if (f.source.Select_GetFocus(focus) == 0) {
            if (focus >= kRows - 1) down = false;
            if (focus <= 0) down = true;
        }
        f.page(down);
        f.widget->render(&f.image);
        benchmark::DoNotOptimize(f.image.bits());
    }
}
BENCHMARK(BM_GridList_ScrollPage)->Unit(benchmark::kMicrosecond);

void BM_QtTableView_DrawScreen(benchmark::State& state) {
    TableFixture& f = table();
    f.view->verticalScrollBar()->setValue(0);
    for (auto _ : state) {
        f.view->render(&f.image);
        benchmark::DoNotOptimize(f.image.bits());
    }
    state.counters["bytes_per_row"] = f.bytesPerRow;
}
BENCHMARK(BM_QtTableView_DrawScreen)->Unit(benchmark::kMicrosecond);

void BM_QtTableView_ScrollPage(benchmark::State& state) {
    TableFixture& f = table();
    QScrollBar* bar = f.view->verticalScrollBar();
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        f.view->render(&f.image);
        benchmark::DoNotOptimize(f.image.bits());
    }
}
BENCHMARK(BM_QtTableView_ScrollPage)->Unit(benchmark::kMicrosecond);

// A flowing grid of 10,000 picture cells (64 x 48) in rows that wrap,
// scrolled page by page; the peer is a Qt list view in icon mode.
constexpr int kItems = 10000;

// Every item shows one of four pictures.
class PictureRows : public eRecordDataSource {
public:
    PictureRows() {
        for (unsigned c : {0xFFC0392Bu, 0xFF2980B9u, 0xFF27AE60u, 0xFF8E44ADu}) {
            auto p = std::make_unique<clPicture>();
            p->Create(64, 48, 0, nullptr, 1.0f);
            p->DrawColor(zColor(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, 255), zRect(64, 48), false);
            fPictures.push_back(std::move(p));
        }
    }
    clPicture* Cursor_GetPictureBegin(unsigned, clPicture*, void** token) override {
        if (token) *token = nullptr;
        int row = 0, col = 0;
        Cursor_Get(row, col);
        return fPictures[size_t(row < 0 ? 0 : row) % fPictures.size()].get();
    }

private:
    std::vector<std::unique_ptr<clPicture>> fPictures;
};

struct FlowFixture : Started {
    FlowFixture() {
        cells.RegisterBuiltIns();
        purse.drawCells = &cells;
        zRecord rows;
        for (int i = 0; i < kItems; ++i)
            rows.AddChild(new zRecord);
        source.SetRecord(rows);
        zRecord element("ewGridFlow");
        element.Set4CCCC(eGridFlow_pi::kDirectionVar, eGridFlow_pi::kOrderLeftRight);
        zRecord* cell = new zRecord("cell");
        cell->SetCString("draw_cell", "eGridDrawCell_Pict");
        element.AddChild(cell);
        view.reset(module().NewGrid(&purse, element));
        flow = gridmodule::as_flow(view.get());
        if (!flow) std::abort();
        flow->Initialize(&cells);
        flow->SetDataSource(&source);
        flow->SetFrame(zRect(0, 0, kWidth - 1, kHeight - 1));
        zRect all(0, 0, kWidth - 1, kHeight - 1);
        flow->NeedsToGrow(all);
        contentHeight = all.bottom + 1;
        pixels.resize(size_t(kWidth) * kHeight);
        context = grContextCreateBitmap(pixels.data(), kWidth, kHeight, kWidth * 4);
        os.drawingContext = context;
    }
    ~FlowFixture() { grContextRelease(context); }
    void draw(int scrollY) {
        flow->DrawWithClip(os, zRect(0, -scrollY, kWidth - 1, contentHeight - 1 - scrollY),
                           zRect(0, 0, kWidth - 1, kHeight - 1));
    }
    eGridDrawCellManager cells;
    ePurse purse;
    PictureRows source;
    std::unique_ptr<eView> view;
    eGridFlow_pi* flow = nullptr;
    std::vector<unsigned> pixels;
    grContext* context = nullptr;
    eOSData os;
    int contentHeight = 0;
};

void BM_GridFlow_ScrollPage(benchmark::State& state) {
    static FlowFixture f;
    int y = 0;
    for (auto _ : state) {
        y += kHeight;
        if (y > f.contentHeight - kHeight) y = 0;
        f.draw(y);
        benchmark::DoNotOptimize(f.pixels.data());
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_GridFlow_ScrollPage)->Unit(benchmark::kMicrosecond);

void BM_QtListViewIcons_ScrollPage(benchmark::State& state) {
    static struct Peer : Started {
        Peer() {
            for (unsigned c : {0xFFC0392Bu, 0xFF2980B9u, 0xFF27AE60u, 0xFF8E44ADu}) {
                QPixmap p(64, 48);
                p.fill(QColor::fromRgba(c));
                icons.push_back(QIcon(p));
            }
            for (int i = 0; i < kItems; ++i)
                model.appendRow(new QStandardItem(icons[size_t(i) % icons.size()], QString()));
            view.setViewMode(QListView::IconMode);
            view.setIconSize(QSize(64, 48));
            view.setGridSize(QSize(64, 48));
            view.setUniformItemSizes(true);
            view.setModel(&model);
            view.resize(kWidth, kHeight);
            image = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
            view.render(&image);
        }
        std::vector<QIcon> icons;
        QStandardItemModel model;
        QListView view;
        QImage image;
    } peer;
    QScrollBar* bar = peer.view.verticalScrollBar();
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        peer.view.render(&peer.image);
        benchmark::DoNotOptimize(peer.image.bits());
    }
}
BENCHMARK(BM_QtListViewIcons_ScrollPage)->Unit(benchmark::kMicrosecond);

} // namespace
