// Opening a window from a GUI description of 500 views on a display server
// (Xvfb, started here): the time from the description to the first paint of
// every view, and the resident memory each open window costs. Plain Qt
// widgets placed by hand are the peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eApp.h"
#include "eCocoa.h"
#include "eFlow.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "ePhoenix.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindowManager_desktop.h"
#include "eWindow_desktop.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grContext.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include "HalvaneProcess.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 20;
constexpr int kViews = kRows * kColumns;
int gPainted = 0;

// A view drawn by a native view of its own; counts its paints.
class eCell : public eView {
public:
    eCell(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    ~eCell() override { delete fNative; }
    static eView* Make(ePurse* purse, const char*, const zRecord& element) {
        return new eCell(purse, element);
    }
    void AttachToWindow() override {
        eOSData os;
        if (!fNative && GetOSData_Root(os) == 0 && os.view) {
            fNative = new Native(unsigned(strtoul(AsCString("colour", "FF000000"), nullptr, 16)));
            os.view->AddSubview(fNative);
            place();
        }
        eView::AttachToWindow();
    }
    void DetachFromWindow() override {
        delete fNative;
        fNative = nullptr;
        eView::DetachFromWindow();
    }
    void SetFrame(const zRect& rect) override {
        eView::SetFrame(rect);
        place();
    }

private:
    class Native : public akView {
    public:
        explicit Native(unsigned colour) : fColour(colour) {}
        void DrawRect(const akRect&) override {
            if (!fDrawn) ++gPainted;
            fDrawn = true;
            grContextFillRect(grContextGetCurrent(),
                              grRect{0, 0, float(Frame().width), float(Frame().height)}, fColour);
        }

    private:
        unsigned fColour;
        bool fDrawn = false;
    };
    void place() {
        if (!fNative) return;
        akRect r;
        eMacUtils::ConvertRect(&r, Frame());
        fNative->SetFrame(r);
    }
    Native* fNative = nullptr;
};

class BenchApp : public eApp {
public:
    int Startup() override { return 0; }
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "bench"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Halvane"); }
};

bool run_until(const std::function<bool()>& done, double seconds = 60.0) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) return false;
        fdRunLoop::Main()->RunFor(0.001, true);
    }
    return true;
}

std::string gui_description() {
    std::string xml = "<eFlow name=\"grid\" direction=\"v\" border=\"2\" gap=\"1\">";
    for (int r = 0; r < kRows; ++r) {
        xml += "<eFlow name=\"row" + std::to_string(r) + "\" direction=\"h\" gap=\"1\">";
        for (int c = 0; c < kColumns; ++c) {
            char colour[16];
            snprintf(colour, sizeof(colour), "FF%02X%02X80", (r * 10) & 0xFF, (c * 12) & 0xFF);
            xml += "<swatch name=\"c" + std::to_string(r) + "_" + std::to_string(c) + "\" colour=\"" +
                   colour + "\"/>";
        }
        xml += "</eFlow>";
    }
    return xml + "</eFlow>";
}

// The display server, the application object and the window manager, made once.
struct Stage {
    Stage() {
        // The server ends with this program, however it ends.
        const std::string failure = server.Start({"1280x1024x24"});
        if (!failure.empty()) {
            fprintf(stderr, "%s\n", failure.c_str());
            abort();
        }
        setenv("DISPLAY", server.Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (eCocoa::Initialize() != 0) abort();
        zBoot::Startup();
        app = new BenchApp;
        manager = static_cast<eWindowManager_cocoa*>(eWindowManager::Factory(app, *app->Purse()));
        zObserverHandler::SetMainThreadObseverHandler(manager->MainEventLoop_ObserverHandler());
        store.RegisterView("eFlow", eFlow::Factory);
        // Not "cell": that is the tag of a grid's cell description, which no view is made for.
        store.RegisterView("swatch", eCell::Make);
        xml = gui_description();
        zRecord* rect = new zRecord("rect");
        rect->SetInt32("left", 10);
        rect->SetInt32("top", 10);
        rect->SetInt32("width", 1000);
        rect->SetInt32("height", 700);
        description.AddChild(rect);
        description.SetInt32("titled", 1);
    }
    ~Stage() { server.Stop(); }

    // A window of the description's 500 views, shown; answers once every view has drawn.
    eWindow_cocoa* open_and_paint() {
        gPainted = 0;
        auto* window = dynamic_cast<eWindow_cocoa*>(
            static_cast<eWindowManager*>(manager)->NewWindow(description, menuBar, 0));
        eView* top = nullptr;
        if (!window || store.NewGUIFromXML(app->Purse(), xml.c_str(), &top) != 0) abort();
        auto* sash = new eSash(app->Purse(), manager->SashData(), manager->SashData()->AddSash());
        sash->CreateHierarchy(top);
        manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->Show(true);
        if (!run_until([] { return gPainted >= kViews; })) {
            fprintf(stderr, "only %d of %d views painted\n", gPainted, kViews);
            abort();
        }
        return window;
    }
    void close_window(eWindow* window) {
        manager->CloseWindow(window->WindowID());
        bool done = false;
        fdRunLoop::Main()->Post([&] { done = true; });
        run_until([&] { return done; });
    }

    halvane_test::DisplayServer server;
    BenchApp* app = nullptr;
    eWindowManager_cocoa* manager = nullptr;
    ePhoenix store;
    std::string xml;
    zRecord description;
    zRecord menuBar;
};

Stage& stage() {
    static Stage* s = new Stage;
    return *s;
}

long resident_kB() {
    FILE* f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_OpenWindowOf500ViewsToFirstPaint(benchmark::State& state) {
    Stage& s = stage();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        eWindow_cocoa* window = s.open_and_paint();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        s.close_window(window);
    }
    state.counters["views"] = kViews;
}
BENCHMARK(BM_OpenWindowOf500ViewsToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_ResidentMemoryPerOpenWindow(benchmark::State& state) {
    Stage& s = stage();
    const int windows = int(state.range(0));
    double perWindow = 0;
    for (auto _ : state) {
        // One window first, so the costs paid once (fonts, server connection) stay out.
        eWindow_cocoa* warm = s.open_and_paint();
        long before = resident_kB();
        std::vector<eWindow_cocoa*> open;
        for (int i = 0; i < windows; ++i)
            open.push_back(s.open_and_paint());
        long after = resident_kB();
        perWindow = double(after - before) / windows;
        for (eWindow_cocoa* w : open)
            s.close_window(w);
        s.close_window(warm);
    }
    state.counters["rss_kB_per_window"] = perWindow;
}
BENCHMARK(BM_ResidentMemoryPerOpenWindow)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: the same 500 cells as plain Qt widgets placed by hand.
class PlainCell : public QWidget {
public:
    PlainCell(QWidget* parent, QColor colour) : QWidget(parent), fColour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!fDrawn) ++gPainted;
        fDrawn = true;
        QPainter(this).fillRect(rect(), fColour);
    }

private:
    QColor fColour;
    bool fDrawn = false;
};

void BM_PlainQtWindowOf500WidgetsToFirstPaint(benchmark::State& state) {
    stage();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        gPainted = 0;
        auto* window = new QWidget;
        window->setGeometry(10, 10, 1000, 700);
        int w = (1000 - 4 - (kColumns - 1)) / kColumns, h = (700 - 4 - (kRows - 1)) / kRows;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                auto* cell = new PlainCell(window, QColor((r * 10) & 0xFF, (c * 12) & 0xFF, 0x80));
                cell->setGeometry(2 + c * (w + 1), 2 + r * (h + 1), w, h);
            }
        window->show();
        if (!run_until([] { return gPainted >= kViews; })) abort();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        delete window;
    }
}
BENCHMARK(BM_PlainQtWindowOf500WidgetsToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
