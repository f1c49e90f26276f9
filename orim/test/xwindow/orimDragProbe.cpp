// Drags between the framework's native views on a real display server, done
// the way a person does them (button down, move, button up, by xdotool).
// One window holds two drag sources (files, a clip record), a source of
// damaged record data, a bin that takes drops and a locked bin that refuses
// them; in "grid" mode a flowing grid of shots sits between a file source
// and a bin, and a shot is dragged out of it and a file into it. Prints what
// arrived as "key=value" lines.
//
//   orim_drag_probe FOLDER [grid]      (the dragged files are made in FOLDER)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPoint>
#include <QWidget>

#include "appkit/akDragging.h"
#include "appkit/akEvent.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "clFontManager.h"
#include "clPicture.h"
#include "eCocoa.h"
#include "eDragRecord.h"
#include "eGridDataSource.h"
#include "eGridDrawCellManager.h"
#include "eOSData.h"
#include "eOSData_Provider.h"
#include "ePurse.h"
#include "eRootView.h"
#include "gridmodule_support.h"
#include "foundation/fdRunLoop.h"
#include "orimdrag_test_support.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

using namespace orimdrag_test;

namespace {

void say(const std::string& key, const std::string& value) {
    printf("%s=%s\n", key.c_str(), value.c_str());
    fflush(stdout);
}

bool xdo(const std::string& args) {
    return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

class Provider : public eOSData_Provider {
public:
    eOSData* OSData() override { return &data; }
    void GUI_LockWrite() override { ++depth; }
    void GUI_UnlockWrite() override { --depth; }
    void GUI_LockRead() override { ++depth; }
    void GUI_UnlockRead() override { --depth; }
    eOSData data;
    int depth = 0;
};

// Another program's drag: a file and record data that is not a record.
class ForeignSource : public akView {
public:
    explicit ForeignSource(std::string file) : akView(akRect(), true), fFile(std::move(file)) {}
    void MouseDown(const akEvent&) override { ++presses; }
    void MouseDragged(const akEvent& event) override {
        if (dragging) return;
        dragging = true;
        akPasteboard board;
        board.SetData(akPasteboardTypeRecord, "<clip name=\"broken");
        board.AddFile(fFile.c_str());
        akRect local =
            ConvertRectFromWindow(akRect{event.locationInWindow.x, event.locationInWindow.y, 0, 0});
        DragImage(nullptr, akPoint{local.x, local.y}, akPoint{local.x, local.y}, board);
        ++ended;
    }
    void DrawRect(const akRect&) override {
        grContextFillRect(grContextGetCurrent(), grRect{0, 0, float(Frame().width), float(Frame().height)},
                          0xFF603030u);
    }
    int presses = 0;
    int ended = 0;
    bool dragging = false;

private:
    std::string fFile;
};

// Steps run one after the other on the main loop, each retried until it
// answers true; one that never does ends the run with an error.
class Script {
public:
    void Add(std::string name, std::function<bool()> step) {
        fSteps.emplace_back(std::move(name), std::move(step));
    }
    void Start() {
        fTimer = std::make_unique<fdTimer>([this] { tick(); });
        fTimer->Schedule(fdRunLoop::Main(), 0.05, 0.05);
    }
    bool Done() const { return fNext >= fSteps.size(); }

private:
    void tick() {
        if (Done() || fBusy) return;
        fBusy = true; // a step that runs a drag turns the loop inside itself
        bool finished = fSteps[fNext].second();
        fBusy = false;
        if (finished) {
            ++fNext;
            fTries = 0;
        } else if (++fTries > 600) { // 30 seconds
            say("error", "step did not finish: " + fSteps[fNext].first);
            xdo("mouseup 1"); // the display is shared with the next run
            _exit(1);
        }
    }
    std::unique_ptr<fdTimer> fTimer;
    std::vector<std::pair<std::string, std::function<bool()>>> fSteps;
    size_t fNext = 0;
    int fTries = 0;
    bool fBusy = false;
};

QPoint centre_of(akView* view) {
    QWidget* w = view->Widget();
    return w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2));
}

std::string at(const QPoint& p) {
    return std::to_string(p.x()) + " " + std::to_string(p.y());
}

// One drag, as a person does it: press, move a little, travel, wait for the
// target to answer, release, and wait for the source to hear the end.
void add_drag(Script& script, const std::string& name, std::function<QPoint()> from,
              std::function<int()> presses, std::function<int()> ended, std::function<QPoint()> to,
              std::function<size_t()> overs) {
    auto start = std::make_shared<std::pair<int, int>>(0, 0);
    auto seen = std::make_shared<size_t>(0);
    script.Add(name + ":press", [=] {
        *start = {presses(), ended()};
        *seen = overs();
        return xdo("mousemove --sync " + at(from())) && xdo("mousedown 1");
    });
    script.Add(name + ":pressed", [=] { return presses() > start->first; });
    script.Add(name + ":lift", [=] { return xdo("mousemove --sync " + at(from() + QPoint(10, 6))); });
    script.Add(name + ":travel", [=] {
        if (overs() > *seen) return true;
        QPoint a = from(), b = to();
        xdo("mousemove --sync " + at((a + b) / 2));
        xdo("mousemove --sync " + at(b));
        return false;
    });
    script.Add(name + ":release", [] { return xdo("mouseup 1"); });
    script.Add(name + ":ended", [=] { return ended() > start->second; });
}

size_t count_of(const std::vector<std::string>& calls, const char* call) {
    size_t n = 0;
    for (const std::string& c : calls)
        n += c == call;
    return n;
}

// The shots of a bin: one picture for every row, the row's record carried
// by a drag out, files taken in at the insert position the grid reports.
class ShotSource : public eRecordDataSource {
public:
    explicit ShotSource(const Provider& provider) : fProvider(provider) {
        fPicture.Create(60, 40, 0, nullptr, 1.0f);
        fPicture.DrawColor(zColor(40, 110, 190, 255), zRect(60, 40), false);
    }
    clPicture* Cursor_GetPictureBegin(unsigned, clPicture*, void** token) override {
        if (token) *token = nullptr;
        return &fPicture;
    }
    int Drag_Begin(int viewID, const zPoint& point, zPoint& offset, zRecord*& drag,
                   clPicture*& image) override {
        eGridDataSource::Drag_Begin(viewID, point, offset, drag, image);
        note();
        const int row = GetFirstSelectedRow();
        if (row < 0) return -1;
        drag = new zRecord;
        eDragRecord::SetRecord(*drag, *row_at(row));
        image = nullptr;
        return 0;
    }
    void Drag_End(int viewID, zRecord* drag, clPicture* image, e_drag_action action) override {
        note();
        delete drag;
        ++ended;
        eGridDataSource::Drag_End(viewID, drag, image, action);
    }
    int Drag_Enter(int, zRecord& drag, e_drag_action& action, const zPoint&, int, bool& accept) override {
        note();
        accept = eDragRecord::GetFileCount(drag) > 0;
        action = e_drag_copy;
        return 0;
    }
    int Drag_Over(int, zRecord&, e_drag_action& action, const zPoint&, int, bool& accept, int insertIndex,
                  eShotDragEdgePositionEnum& edge) override {
        note();
        calls.push_back("over");
        overInsert = insertIndex;
        overEdge = edge;
        accept = true;
        action = e_drag_copy;
        return 0;
    }
    int Drag_Leave(int, zRecord&, const zPoint&, int) override {
        note();
        return 0;
    }
    int Drag_Drop(int, zRecord& drag, e_drag_action& action, const zPoint&, int, int insertIndex) override {
        note();
        calls.push_back("drop");
        drops.push_back(Describe(drag));
        dropInsert = insertIndex;
        action = e_drag_copy;
        return 0;
    }
    std::vector<std::string> calls;
    std::vector<std::string> drops;
    int overInsert = -2, dropInsert = -2;
    int overEdge = -1;
    int ended = 0;
    bool unlocked = false; // a call came without the window's lock

private:
    void note() {
        if (fProvider.depth <= 0) unlocked = true;
    }
    const Provider& fProvider;
    clPicture fPicture;
};

// A flowing grid of six shots between a view that drags a file and a bin.
int run_grid(const std::string& folder) {
    const std::string take = folder + "/take 2.mov";
    if (FILE* f = fopen(take.c_str(), "w")) {
        fputs("media", f);
        fclose(f);
    } else {
        return 4;
    }
    int result = 0;
    // The grid comes from the widget module; it stays loaded until the grid is gone.
    gridmodule::GridModule module(WIDGETS_PLUGIN_DIR);
    if (module.Loaded() != 0) {
        say("error", "widget module not loaded");
        return 5;
    }
    clFontManager fonts;
    eGridDrawCellManager cells;
    cells.RegisterBuiltIns();
    ePurse purse;
    purse.fontManager = &fonts;
    purse.drawCells = &cells;
    auto* window = new akWindow(akRect{150, 200, 520, 240}, akWindow::kTitled | akWindow::kClosable);
    window->SetTitle("Grid drag probe");
    Provider provider;
    provider.data.window = window;
    provider.data.view = window->ContentView();
    {
        eRootView root(nullptr);
        root.Initialize(&provider);
        root.SetFrame(zRect(0, 0, 519, 239));

        ShotSource shots(provider);
        {
            zRecord rows;
            for (int i = 1; i <= 6; ++i) {
                const std::string xml = "<shot name=\"Shot " + std::to_string(i) + "\" in=\"" +
                                        std::to_string(i * 100) + "\"><marker at=\"" + std::to_string(i * 7) +
                                        "\" label=\"take &amp; keep\"/></shot>";
                zRecord* row = new zRecord;
                zXML::ParseBuffer(zXML::kAttributes, row, xml.c_str());
                rows.AddChild(row);
            }
            shots.SetRecord(rows);
        }
        zRecord element("ewGridFlow");
        element.SetCString("name", "shots");
        element.Set4CCCC(eGridFlow_pi::kDirectionVar, eGridFlow_pi::kOrderLeftRight);
        element.SetBool("drag_source", true);
        element.SetColor("background_color", zColor(235, 235, 240, 255));
        zRecord* cell = new zRecord("cell");
        cell->SetCString("draw_cell", "eGridDrawCell_Pict");
        element.AddChild(cell);
        eGridFlow_pi* grid = gridmodule::as_flow(module.NewGrid(&purse, element));
        if (!grid) {
            say("error", "no ewGridFlow from the widget module");
            return 5;
        }
        grid->Initialize(&cells);
        grid->SetDataSource(&shots);

        zRecord filesElement;
        filesElement.SetCString("name", "files");
        filesElement.SetUInt32("colour", 0xFF3060A0u);
        auto* files = new CocoaTestView(nullptr, filesElement);
        zRecord binElement;
        binElement.SetCString("name", "bin");
        binElement.SetUInt32("colour", 0xFFA0A030u);
        auto* bin = new CocoaTestView(nullptr, binElement);
        root.AddChildView(files);
        root.AddChildView(grid);
        root.AddChildView(bin);
        files->SetFrame(zRect(10, 20, 109, 119));
        grid->SetFrame(zRect(120, 20, 359, 219)); // four cells a row
        bin->SetFrame(zRect(370, 20, 469, 119));
        // The grid's platform view: the content view's one that is neither neighbour's.
        akView* gridNative = nullptr;
        for (akView* view : window->ContentView()->Subviews())
            if (view != files->CocoaView() && view != bin->CocoaView()) gridNative = view;
        if (!gridNative) {
            say("error", "the grid's view is not in the window");
            return 5;
        }

        RecordingSource fileSource;
        fileSource.files.push_back(take);
        files->DragSource_Register(&fileSource);
        RecordingSink binSink(true);
        bin->DragSink_Register(&binSink);

        window->MakeKeyAndOrderFront();
        zRect cellRect;
        grid->GetCellRect(&cellRect, zRect(0, 0, grid->Width() - 1, grid->Height() - 1), 0);
        const int cw = cellRect.right + 1 - cellRect.left, ch = cellRect.bottom + 1 - cellRect.top;
        say("cell", std::to_string(cw) + "x" + std::to_string(ch));
        // A point of the grid's cell `index`, `dx` in from its left edge, on screen.
        auto in_cell = [grid, gridNative, cw, ch](int index, int dx) {
            const int perRow = cw > 0 ? grid->Width() / cw : 1;
            QWidget* w = gridNative->Widget();
            return w->mapToGlobal(QPoint((index % perRow) * cw + dx, (index / perRow) * ch + ch / 2));
        };
        const std::string sent = Xml(*shots.Rows().Child(2));
        say("sent", sent);

        Script script;
        int settled = 0;
        xdo("mouseup 1");
        script.Add("shown", [&] {
            if (!window->IsVisible() || window->Frame().height <= window->ContentRect().height) return false;
            return ++settled > 10;
        });
        // Shot 3 out of the grid into the bin; the press selects it.
        add_drag(
            script, "shot", [=] { return in_cell(2, cw / 2); },
            [grid] { return grid->AsInt32(eGridFlow_pi::kSelectionChanged, 0); }, [&] { return shots.ended; },
            [bin] { return centre_of(bin->CocoaView()); }, [&] { return count_of(binSink.calls, "over"); });
        // A file into the grid, at the front edge of the fifth cell (index 4).
        add_drag(
            script, "file", [files] { return centre_of(files->CocoaView()); },
            [files] { return static_cast<ColourView*>(files->CocoaView())->presses; },
            [&] { return fileSource.ended; }, [=] { return in_cell(4, 6); },
            [&] { return count_of(shots.calls, "over"); });
        script.Add("report", [&] {
            for (const std::string& d : binSink.drops)
                say("bin_drop", d);
            say("bin_view", std::to_string(binSink.lastViewID == bin->RecordID()));
            say("shot_ends", std::to_string(shots.ended));
            for (const std::string& d : shots.drops)
                say("grid_drop", d);
            say("grid_over_insert", std::to_string(shots.overInsert));
            say("grid_over_edge", std::to_string(shots.overEdge));
            say("grid_drop_insert", std::to_string(shots.dropInsert));
            say("grid_unlocked", std::to_string(shots.unlocked));
            say("lock_depth", std::to_string(provider.depth));
            fdRunLoop::Main()->Stop();
            return true;
        });
        script.Start();
        fdRunLoop::Main()->Run();
        if (!script.Done()) result = 1;
        files->DragSource_Unregister();
        bin->DragSink_Unregister();
        root.DetachFromWindow();
    }
    window->Close();
    delete window;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (eCocoa::Initialize() != 0) return 3;
    zBoot::Startup();
    const std::string folder = argv[1];
    if (argc > 2 && std::string(argv[2]) == "grid") {
        const int status = run_grid(folder);
        zBoot::Shutdown();
        return status;
    }
    const std::string take = folder + "/take 1.mov";
    const std::string foreignFile = folder + "/still.png";
    for (const std::string& path : {take, foreignFile}) {
        FILE* f = fopen(path.c_str(), "w");
        if (!f) return 4;
        fputs("media", f);
        fclose(f);
    }
    zRecord clip;
    zXML::ParseBuffer(zXML::kAttributes, &clip,
                      "<clip name=\"Interview &amp; intro\" in=\"10\" out=\"250\">"
                      "<marker at=\"42\" label=\"applause\"/><marker at=\"99\"/></clip>");
    say("sent", Xml(clip));

    int result = 0;
    {
        auto* window = new akWindow(akRect{150, 200, 560, 140}, akWindow::kTitled | akWindow::kClosable);
        window->SetTitle("Drag probe");
        Provider provider;
        provider.data.window = window;
        provider.data.view = window->ContentView();
        eRootView root(nullptr);
        root.Initialize(&provider);
        root.SetFrame(zRect(0, 0, 559, 139));

        auto add = [&](const char* name, unsigned colour, int index) {
            zRecord element;
            element.SetCString("name", name);
            element.SetUInt32("colour", colour);
            auto* view = new CocoaTestView(nullptr, element);
            root.AddChildView(view);
            return std::make_pair(view, index);
        };
        // Each view added lays the root out again: the frames come once all are in.
        std::pair<CocoaTestView*, int> placed[] = {add("files", 0xFF3060A0u, 0), add("clip", 0xFF30A060u, 1),
                                                   add("bin", 0xFFA0A030u, 3), add("locked", 0xFF808080u, 4)};
        for (auto& [view, index] : placed)
            view->SetFrame(zRect(10 + index * 110, 20, 109 + index * 110, 119));
        CocoaTestView* files = placed[0].first;
        CocoaTestView* clipView = placed[1].first;
        CocoaTestView* bin = placed[2].first;
        CocoaTestView* locked = placed[3].first;
        auto* foreign = new ForeignSource(foreignFile);
        foreign->SetFrame(akRect{232, 22, 96, 96});
        window->ContentView()->AddSubview(foreign);

        RecordingSource fileSource, clipSource;
        fileSource.files.push_back(take);
        clipSource.carried = &clip;
        files->DragSource_Register(&fileSource);
        clipView->DragSource_Register(&clipSource);
        RecordingSink binSink(true), lockedSink(false);
        bin->DragSink_Register(&binSink);
        locked->DragSink_Register(&lockedSink);

        window->MakeKeyAndOrderFront();

        Script script;
        int settled = 0;
        xdo("mouseup 1"); // a button left down by an earlier run would swallow the presses
        script.Add("shown", [&] {
            if (!window->IsVisible() || window->Frame().height <= window->ContentRect().height) return false;
            return ++settled > 10;
        });
        auto drag = [&](const std::string& name, akView* from, const std::function<int()>& presses,
                        const std::function<int()>& ended, akView* to, RecordingSink& sink) {
            add_drag(
                script, name, [from] { return centre_of(from); }, presses, ended,
                [to] { return centre_of(to); }, [&sink] { return count_of(sink.calls, "over"); });
        };
        auto sourcePresses = [](CocoaTestView* v) {
            return [v] { return static_cast<ColourView*>(v->CocoaView())->presses; };
        };
        drag(
            "file", files->CocoaView(), sourcePresses(files), [&] { return fileSource.ended; },
            bin->CocoaView(), binSink);
        drag(
            "clip", clipView->CocoaView(), sourcePresses(clipView), [&] { return clipSource.ended; },
            bin->CocoaView(), binSink);
        drag(
            "refused", clipView->CocoaView(), sourcePresses(clipView), [&] { return clipSource.ended; },
            locked->CocoaView(), lockedSink);
        drag(
            "foreign", foreign, [&] { return foreign->presses; }, [&] { return foreign->ended; },
            bin->CocoaView(), binSink);
        script.Add("report", [&] {
            for (const std::string& d : binSink.drops)
                say("bin_drop", d);
            say("bin_view", std::to_string(binSink.lastViewID == bin->RecordID()));
            say("locked_drops", std::to_string(lockedSink.drops.size()));
            say("locked_entered", std::to_string(!lockedSink.enterDrags.empty()));
            say("clip_ends", std::to_string(clipSource.ended));
            say("lock_depth", std::to_string(provider.depth));
            fdRunLoop::Main()->Stop();
            return true;
        });
        script.Start();
        fdRunLoop::Main()->Run();
        if (!script.Done()) result = 1;

        root.DetachFromWindow();
        window->Close();
        delete window;
    }
    zBoot::Shutdown();
    return result;
}
