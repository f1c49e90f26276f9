// Drags between the framework's native views on a real display server, done
// the way a person does them (button down, move, button up, by xdotool).
// One window holds two drag sources (files, a clip record), a source of
// damaged record data, a bin that takes drops and a locked bin that refuses
// them. Prints what arrived as "key=value" lines.
//
//   orim_drag_probe FOLDER      (the dragged files are made in FOLDER)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QPoint>
#include <QWidget>

#include "appkit/akDragging.h"
#include "appkit/akEvent.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eCocoa.h"
#include "eOSData.h"
#include "eOSData_Provider.h"
#include "eRootView.h"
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
        fTimer = new fdTimer([this] { tick(); });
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
    fdTimer* fTimer = nullptr;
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (eCocoa::Initialize() != 0) return 3;
    zBoot::Startup();
    const std::string folder = argv[1];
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
        // One drag, as a person does it: press, move a little, travel, wait for the
        // target to answer, release, and wait for the source to hear the end.
        auto drag = [&](const std::string& name, akView* from, const std::function<int()>& presses,
                        const std::function<int()>& ended, akView* to, RecordingSink& sink) {
            auto start = std::make_shared<std::pair<int, int>>(0, 0);
            auto overs = std::make_shared<size_t>(0);
            script.Add(name + ":press", [=, &sink] {
                *start = {presses(), ended()};
                *overs = sink.calls.size();
                return xdo("mousemove --sync " + at(centre_of(from))) && xdo("mousedown 1");
            });
            script.Add(name + ":pressed", [=] { return presses() > start->first; });
            script.Add(name + ":lift", [=] {
                QPoint p = centre_of(from) + QPoint(10, 6);
                return xdo("mousemove --sync " + at(p));
            });
            script.Add(name + ":travel", [=, &sink] {
                if (sink.calls.size() > *overs && sink.calls.back() == "over") return true;
                QPoint a = centre_of(from), b = centre_of(to);
                xdo("mousemove --sync " + at((a + b) / 2));
                xdo("mousemove --sync " + at(b));
                return false;
            });
            script.Add(name + ":release", [] { return xdo("mouseup 1"); });
            script.Add(name + ":ended", [=] { return ended() > start->second; });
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
