// A small application on the GUI framework that the window tests run on a
// real display server with a window manager. It opens windows from the GUI
// description of its resources folder, drives them through one scenario
// (named by the first argument) and prints what it saw as "key=value" lines.
//
//   orim_window_probe MODE RESOURCES_FOLDER
//
// The preference file of the frames scenario goes to $XDG_CONFIG_HOME.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "appkit/akApplication.h"
#include "appkit/akBundle.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eApp.h"
#include "eCocoa.h"
#include "eDataGlass.h"
#include "eDialog.h"
#include "zGUIAccessor.h"
#include "eWindowBar_desktop.h"
#include <QToolBar>
#include "ePopupWindow.h"
#include "zPoint.h"
#include "zRect.h"
#include "zXML.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "eGlass.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "ePhoenix.h"
#include "ePrefs.h"
#include "eRPC.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "eWindowManager.h"
#include "eWindow_desktop.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kCommand = z4CC("cmd.");

void say(const std::string& key, const std::string& value) {
    printf("%s=%s\n", key.c_str(), value.c_str());
    fflush(stdout);
}

std::string str(const zRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string str(const akRect& r) {
    return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + "," + std::to_string(int(r.width)) +
           "," + std::to_string(int(r.height));
}

// A view that shows one colour through a native view of its own, brighter while its 'valu' is on.
class eSwatch : public eView {
public:
    eSwatch(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    ~eSwatch() override { delete fNative; }
    static eView* Make(ePurse* purse, const char*, const zRecord& element) {
        return new eSwatch(purse, element);
    }

    unsigned BaseColour() const { return unsigned(strtoul(AsCString("colour", "FF000000"), nullptr, 16)); }
    unsigned Colour() const { return AsBool(kValue, false) ? (BaseColour() | 0x00404040u) : BaseColour(); }
    void AttachToWindow() override {
        eOSData os;
        if (!fNative && GetOSData_Root(os) == 0 && os.view) {
            fNative = new Native(this);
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
        explicit Native(eSwatch* owner) : fOwner(owner) {}
        // A swatch with a "command" sends it when clicked, as a button does.
        void MouseDown(const akEvent&) override {
            const char* command = fOwner->AsCString("command", "");
            if (!command || !*command) return;
            std::string copy(command);
            fOwner->GUI_LockWrite();
            fOwner->SetCString(z4CC("cmd."), copy.c_str(), 1);
            fOwner->GUI_UnlockWrite();
        }
        void DrawRect(const akRect&) override {
            grContextFillRect(grContextGetCurrent(),
                              grRect{0, 0, float(Frame().width), float(Frame().height)}, fOwner->Colour());
        }

    private:
        eSwatch* fOwner;
    };
    void place() {
        if (!fNative) return;
        akRect r;
        eMacUtils::ConvertRect(&r, Frame());
        r.width -= 1;
        r.height -= 1;
        fNative->SetFrame(r);
    }
    Native* fNative = nullptr;
};

std::vector<std::string> gLog;
eWindowBar_XI* gToolbarXI = nullptr; // held past the toolbar's end

// Chooses the live camera: the record's choice goes to the swatches, and
// "cmd_take" makes the next camera live.
class SourcesGlass : public eGlass {
public:
    void InstallHandlers() override {
        for (const char* name : {"camera_1", "camera_2", "camera_3"}) {
            ids.push_back(ViewIDByName(name));
            ObserveView(ids.back(), kValue);
        }
        live = 1;
        show();
    }
    // The user turned a camera on: read the views back into the record.
    bool handle_Default(unsigned, zRecord*, zRecord* child0, zRecord*) override {
        if (!child0 || !child0->ExistsID(kValue)) return false;
        Lock()->Begin();
        int before = live;
        for (size_t i = 0; i < ids.size(); ++i)
            if (ScreenToData_Checkbox(ids[i], false) && int(i) != before) {
                live = int(i);
                break;
            }
        Lock()->End();
        gLog.push_back("sources:live=" + std::to_string(live));
        show();
        return true;
    }
    bool HandleCommand(const char* command) override {
        if (strcmp(command, "cmd_take") != 0) return false;
        gLog.push_back("sources:take");
        live = (live + 1) % 3;
        show();
        return true;
    }
    void show() {
        Lock()->Begin();
        for (size_t i = 0; i < ids.size(); ++i)
            DataToScreen_Checkbox(ids[i], int(i) == live);
        Lock()->End();
    }
    std::vector<int> ids;
    int live = 0;
};

// The fade button; says whether the window may close.
class ProgramGlass : public eGlass {
public:
    explicit ProgramGlass(std::string name) : fName(std::move(name)) {}
    ~ProgramGlass() override { gLog.push_back("gone:" + fName); }
    bool HandleCommand(const char* command) override {
        if (strcmp(command, "cmd_fade") != 0) return false;
        gLog.push_back(fName + ":fade");
        return true;
    }
    void State_CloseRequest() override {
        gLog.push_back("ask:" + fName);
        State_CloseResponse(!refuse);
    }
    bool refuse = false;

private:
    std::string fName;
};

// Takes the studio's menu commands and sets the live item's check from its state.
class StudioGlass : public eGlass {
public:
    bool HandleCommand(const char* command) override {
        for (const char* mine : {"cmd_new", "cmd_live", "cmd_cue", "cmd_single", "cmd_take", "cmd_layouts"})
            if (strcmp(command, mine) == 0) {
                gLog.push_back(std::string("studio:") + command);
                return true;
            }
        return false;
    }
    void Menu_RebuildItem(zRecord& item, const char*, const char* command) override {
        if (command && strcmp(command, "cmd_live") == 0) item.SetBool(z4CC("chk."), live);
        if (command && strcmp(command, "cmd_open") == 0) item.SetBool(z4CC("dim."), true);
    }
    bool live = false;
};

// What a person does, through the display server: keys and clicks by xdotool.
bool xdo(const std::string& args) {
    return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

bool click_at(const QPoint& p) {
    return xdo("mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
}

// A screenshot of the whole display into $ORIM_PROBE_SHOTS/NAME.png, when asked for.
void screenshot(const char* name) {
    const char* folder = getenv("ORIM_PROBE_SHOTS");
    if (!folder || !*folder) return;
    std::string command =
        std::string("import -window root '") + folder + "/" + name + ".png' >/dev/null 2>&1";
    if (system(command.c_str()) != 0) say("error", std::string("no screenshot ") + name);
}

QMenuBar* menu_bar_of(eWindow_cocoa* w) {
    return w && w->NativeWindow() ? w->NativeWindow()->Widget()->findChild<QMenuBar*>() : nullptr;
}

QAction* action_titled(const QList<QAction*>& actions, const char* title) {
    for (QAction* a : actions)
        if (a->text().remove(QLatin1Char('&')) == QLatin1String(title)) return a;
    return nullptr;
}

QMenu* open_menu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The requester's side of dialogs: the answers posted to it.
class DialogAnswers : public zObserver {
public:
    void HandleMessage(unsigned, zRecord* message, zRecord*, zRecord*) override {
        if (!message || message->AsUInt32(z4CC("what"), 0) != z4CC("DlgW")) return;
        gLog.push_back("answer:tag=" + std::to_string(message->AsInt32(z4CC("dgWh"), -1)) +
                       ",button=" + std::to_string(message->AsInt32(z4CC("bttn"), -1)));
    }
};

eView* view_named(eWindow* w, const char* name) {
    return w && w->Sash() ? w->Sash()->ViewFindByName(name) : nullptr;
}

// The centre of a view of a window on the screen.
QPoint view_centre(eWindow_cocoa* w, const char* name) {
    eView* v = view_named(w, name);
    if (!v || !w->NativeWindow() || !w->NativeWindow()->ContentView()) return QPoint();
    zRect f = v->Frame();
    QWidget* content = w->NativeWindow()->ContentView()->Widget();
    return content->mapToGlobal(QPoint((f.left + f.right) / 2, (f.top + f.bottom) / 2));
}

// A zoom control in a popup: its answer carries the zoom chosen.
class ZoomGlass : public ePopupWindowGlass {
public:
    explicit ZoomGlass(ePurse& purse, int reply) : ePopupWindowGlass(purse, reply) {}
    zRecord* BuildResultRecord() override {
        zRecord* r = ePopupWindowGlass::BuildResultRecord();
        r->SetCString("zoom", "2.5");
        return r;
    }
};

class PopupAnswers : public zObserver {
public:
    void HandleMessage(unsigned, zRecord* message, zRecord*, zRecord*) override {
        if (!message || message->AsUInt32(z4CC("what"), 0) != z4CC("PopW")) return;
        gLog.push_back("popup:tag=" + std::to_string(message->AsInt32(z4CC("dgWh"), -1)) +
                       ",zoom=" + message->AsCString("zoom", ""));
    }
};

// Property widgets built from a widget description; reads them back on every change.
class PropertiesGlass : public eDynamicGlass {
public:
    explicit PropertiesGlass(ePurse& purse) : eDynamicGlass(purse) {}
    void ScreenToData() override {
        Lock()->Begin();
        float gain = ScreenToData_Slider(ViewIDByName("gain"), -1);
        int mode = ScreenToData_Popup(ViewIDByName("mode"), -1);
        Lock()->End();
        char line[96];
        snprintf(line, sizeof(line), "read:gain=%.2f,mode=%d", gain, mode);
        gLog.push_back(line);
    }
};

class ProbeApp : public eApp {
public:
    explicit ProbeApp(std::string mode) : fMode(std::move(mode)) {}
    int Startup() override {
        zString gui;
        if (Resources()->GetResourcePath("gui", gui) != 0 || Phoenix()->Load(gui, AppTypeString()) != 0)
            return -1;
        Phoenix()->RegisterView("swatch", eSwatch::Make);
        // Scripts from other programs reach the windows and views.
        if (getenv("PROBE_SCRIPTING") && WindowManager()) WindowManager()->SetRPC(new eRPC);
        // The property widgets a dynamic glass builds, as plain swatches here.
        for (const char* widget : {"eSlider", "ePopup", "eStaticText"})
            Phoenix()->RegisterView(widget, eSwatch::Make);
        return 0;
    }
    void OnAppLaunch() override {}
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "probe"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Halvane"); }
    bool HandleCommand(const char* command) override {
        gLog.push_back(std::string("app:") + command);
        return true;
    }

    eWindow_cocoa* Open(const char* name, const char* gui, ProgramGlass** program = nullptr) {
        auto* window = dynamic_cast<eWindow_cocoa*>(NewWindow(name, gui, nullptr, 0, false, nullptr));
        if (!window) return nullptr;
        auto* glass = new ProgramGlass(name);
        if (std::string(name) == "mixer") window->EmbedGlass(new SourcesGlass);
        window->EmbedGlass(glass);
        if (program) *program = glass;
        return window;
    }

    std::string fMode;
};

// Steps run one after the other on the main run loop; each is retried until
// it answers true. A step that does not within its tries (every 50 ms; 0: no
// limit, the test's own time-out ends the run) ends the run with an error.
class Script {
public:
    void Add(const char* name, std::function<bool()> step, int maxTries = 600) {
        fSteps.push_back({name, std::move(step)});
        fMaxTries.push_back(maxTries);
    }
    void Start(ProbeApp& app) {
        fApp = &app;
        fTimer = std::make_unique<fdTimer>([this] { tick(); });
        fTimer->Schedule(fdRunLoop::Main(), 0.05, 0.05);
    }

private:
    void tick() {
        if (fNext >= fSteps.size()) return;
        if (fSteps[fNext].second()) {
            ++fNext;
            fTries = 0;
            return;
        }
        if (fMaxTries[fNext] > 0 && ++fTries > fMaxTries[fNext]) {
            say("error", std::string("step did not finish: ") + fSteps[fNext].first);
            for (const std::string& line : gLog)
                say("log", line);
            // The windows may be in any state: end here rather than risk hanging in shut-down.
            _exit(1);
        }
    }
    ProbeApp* fApp = nullptr;
    std::unique_ptr<fdTimer> fTimer;
    std::vector<std::pair<std::string, std::function<bool()>>> fSteps;
    std::vector<int> fMaxTries;
    size_t fNext = 0;
    int fTries = 0;
};

// The window is mapped and the window manager has put its decorations on.
bool decorated(eWindow_cocoa* w) {
    akWindow* n = w ? w->NativeWindow() : nullptr;
    if (!n || !n->IsVisible()) return false;
    akRect frame = n->Frame();
    akRect content = n->ContentRect();
    return frame.height > content.height;
}

akRect frame_of(eWindow_cocoa* w) {
    return w && w->NativeWindow() ? w->NativeWindow()->Frame() : akRect{};
}

// Settled: the same frame on several turns in a row.
struct Settle {
    bool operator()(const akRect& now) {
        if (now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height) {
            return ++same >= 6;
        }
        last = now;
        same = 0;
        return false;
    }
    akRect last{-1, -1, -1, -1};
    int same = 0;
};

// A command chosen in a view: the view writes it, the sash routes it.
void click(eWindow* w, const char* view, const char* command) {
    eSash* sash = w->Sash();
    sash->LockWrite();
    if (eView* v = sash->ViewFindByName(view)) v->SetCString(kCommand, command, 1);
    sash->UnlockWrite();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s MODE RESOURCES_FOLDER\n", argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    if (eCocoa::Initialize() != 0) return 3;
    zBoot::Startup();
    eResources::Default()->SetBasePaths(argv[2], argv[2]);
    akBundle::SetMainResourcesPath(argv[2]);
    int result = 0;
    {
        ProbeApp app(mode);
        Script script;
        eWindow_cocoa* mixer = nullptr;
        eWindow_cocoa* output = nullptr;
        ProgramGlass* mixerGlass = nullptr;
        ProgramGlass* outputGlass = nullptr;
        Settle settle;
        // What the steps keep between turns (the steps run after this block's scopes end).
        zRect minMax;
        akRect before;
        const char* names[] = {"camera_1", "camera_2", "camera_3", "preview", "take", "fade", "level"};
        std::string mismatch;
        std::string lit;
        size_t distinct = 0;

        StudioGlass* studio = nullptr;
        int alertAnswer = -1;
        std::unique_ptr<fdTimer> alertWatcher;
        script.Add("open", [&] {
            if (mode == "menus" || mode == "alert" || mode == "toolbar") {
                mixer = dynamic_cast<eWindow_cocoa*>(
                    app.NewWindow("studio", "mixer_gui", nullptr, 0, false, nullptr));
                if (!mixer) return false;
                studio = new StudioGlass;
                mixer->EmbedGlass(studio);
                mixer->Show(true);
                return true;
            }
            mixer = app.Open("mixer", "mixer_gui", &mixerGlass);
            if (!mixer) return false;
            if (mode == "frames2") {
                // The frame of the first run, restored before the window shows.
                zRecord prefs, windows;
                if (ePrefs::LoadPrefs(2, prefs, "net.orvelle.halvane-probe.xml") == 0 &&
                    ePrefs::GetGroup(prefs, "windows", windows) == 0)
                    mixer->SetWindowInformation(windows);
                else
                    say("error", "no saved frame");
            }
            // Placed as a program places a window before it shows, while its decorations are unknown.
            if (mode == "unmanaged") mixer->MoveWindowTo(80, 60);
            mixer->Show(true);
            if (mode == "session" || mode == "hold") {
                output = app.Open("output", "output_gui", &outputGlass);
                if (output) output->Show(true);
            }
            return true;
        });
        // Without a window manager yet, the window is never decorated before the test starts one.
        if (mode != "unmanaged") {
            script.Add("decorated", [&] { return decorated(mixer) && (!output || decorated(output)); });
            script.Add("settled", [&] { return settle(frame_of(mixer)); });
        }

        if (mode == "frames1") {
            script.Add("move", [&] {
                zRect content = mixer->ContentRect();
                content.right = content.left + 499;
                content.bottom = content.top + 359;
                mixer->ResizeWindow(content);
                mixer->MoveWindowTo(140, 120);
                settle = Settle();
                return true;
            });
            script.Add("moved", [&] { return settle(frame_of(mixer)) && frame_of(mixer).width > 490; });
            script.Add("save", [&] {
                zRecord info, prefs;
                mixer->GetWindowInformation(info);
                say("saved", str(info.AsRect("fram", zRect())));
                say("content", std::to_string(mixer->NativeWindow()->ContentRect().width) + "x" +
                                   std::to_string(mixer->NativeWindow()->ContentRect().height));
                prefs.SetCString(zRecord::kXMLTagID, "prefs");
                ePrefs::SetGroup(prefs, "windows", info);
                say("save_result",
                    std::to_string(ePrefs::SavePrefs(2, prefs, "net.orvelle.halvane-probe.xml")));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "frames2") {
            script.Add("report", [&] {
                zRecord info;
                mixer->GetWindowInformation(info);
                say("restored", str(info.AsRect("fram", zRect())));
                say("content", std::to_string(mixer->NativeWindow()->ContentRect().width) + "x" +
                                   std::to_string(mixer->NativeWindow()->ContentRect().height));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "limits") {
            script.Add("limit", [&] {
                // Through the sash table and the window manager to the window.
                mixer->Sash()->SetMinMax(zRect(320, 220, 760, 560));
                return true;
            });
            script.Add("small", [&] {
                mixer->GetWindowMinMax(&minMax);
                if (minMax.right != 760) return false;
                say("minmax", str(minMax));
                zRect r = mixer->ContentRect();
                r.right = r.left + 99;
                r.bottom = r.top + 49;
                mixer->ResizeWindow(r);
                settle = Settle();
                return true;
            });
            script.Add("small_settled", [&] { return settle(mixer->NativeWindow()->ContentRect()); });
            script.Add("large", [&] {
                akRect c = mixer->NativeWindow()->ContentRect();
                say("after_small", std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)));
                zRect r = mixer->ContentRect();
                r.right = r.left + 1999;
                r.bottom = r.top + 1499;
                mixer->ResizeWindow(r);
                settle = Settle();
                return true;
            });
            script.Add("large_settled", [&] { return settle(mixer->NativeWindow()->ContentRect()); });
            script.Add("report", [&] {
                akRect c = mixer->NativeWindow()->ContentRect();
                say("after_large", std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "fullscreen") {
            script.Add("enter", [&] {
                before = frame_of(mixer);
                say("before", str(before));
                zRecord info;
                mixer->GetWindowInformation(info);
                say("before_info", str(info.AsRect("fram", zRect())));
                mixer->setFullScreen(true);
                settle = Settle();
                return true;
            });
            script.Add("entered", [&] {
                return mixer->IsFullScreenWindow() && frame_of(mixer).width >= 1024 &&
                       settle(frame_of(mixer));
            });
            script.Add("leave", [&] {
                say("full", str(frame_of(mixer)));
                say("full_decorated", decorated(mixer) ? "1" : "0");
                zRecord info;
                mixer->GetWindowInformation(info);
                say("full_info", str(info.AsRect("fram", zRect())));
                mixer->setFullScreen(false);
                settle = Settle();
                return true;
            });
            script.Add("left", [&] {
                return !mixer->IsFullScreenWindow() && decorated(mixer) && frame_of(mixer).width < 1024 &&
                       settle(frame_of(mixer));
            });
            script.Add("report", [&] {
                say("after", str(frame_of(mixer)));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "session") {
            script.Add("commands", [&] {
                // Routed through each window's sash to the glass that takes it.
                click(mixer, "take", "cmd_take");
                click(mixer, "fade", "cmd_fade");
                click(output, "stream", "cmd_fade");
                click(output, "stream", "cmd_unknown");
                return true;
            });
            script.Add("user_edit", [&] {
                if (gLog.size() < 4) return false;
                // The user turns camera 1 on in its view.
                eSash* sash = mixer->Sash();
                sash->LockWrite();
                sash->ViewFindByName("camera_1")->SetBool(kValue, true, 1);
                sash->UnlockWrite();
                return true;
            });
            script.Add("refused_quit", [&] {
                if (gLog.size() < 5) return false;
                for (const std::string& line : gLog)
                    say("log", line);
                gLog.clear();
                mixerGlass->refuse = true;
                app.Quit_Request();
                return true;
            });
            script.Add("after_refusal", [&] {
                if (app.IsQuitting()) return false;
                for (const std::string& line : gLog)
                    say("log", line);
                say("windows", std::to_string(app.WindowManager()->WindowCount()));
                gLog.clear();
                mixerGlass->refuse = false;
                app.Quit_Request();
                return true;
            });
        } else if (mode == "swatches") {
            // What the display server shows where the layout put each view.
            script.Add("photograph", [&] {
                grImage* shot = mixer->NativeWindow()->CreateScreenImage();
                if (!shot) return false;
                int rowBytes = 0;
                unsigned char* pixels = grImageGetPixels(shot, &rowBytes);
                auto pixel = [&](int x, int y) -> unsigned {
                    if (x < 0 || y < 0 || x >= grImageGetWidth(shot) || y >= grImageGetHeight(shot)) return 0;
                    return *reinterpret_cast<unsigned*>(pixels + y * rowBytes + x * 4);
                };
                mismatch.clear();
                for (const char* name : names) {
                    auto* view = dynamic_cast<eSwatch*>(mixer->Sash()->ViewFindByName(name));
                    if (!view) {
                        mismatch += std::string(name) + " missing; ";
                        continue;
                    }
                    zRect f = view->Frame();
                    unsigned seen = pixel((f.left + f.right) / 2, (f.top + f.bottom) / 2);
                    if (seen != view->BaseColour() && seen == view->Colour()) lit = name;
                    if (seen != view->Colour()) {
                        char text[96];
                        snprintf(text, sizeof(text), "%s is %08X not %08X; ", name, seen, view->Colour());
                        mismatch += text;
                    }
                }
                std::set<unsigned> colours;
                for (int y = 0; y < grImageGetHeight(shot); y += 2)
                    for (int x = 0; x < grImageGetWidth(shot); x += 2)
                        colours.insert(pixel(x, y));
                distinct = colours.size();
                grImageRelease(shot);
                // Drawing reaches the server some turns after the window is mapped.
                return mismatch.empty();
            });
            script.Add("report", [&] {
                say("mismatch", mismatch.empty() ? "none" : mismatch);
                say("distinct", std::to_string(distinct));
                say("lit", lit);
                for (const char* name : names)
                    if (eView* v = mixer->Sash()->ViewFindByName(name))
                        say(std::string("frame_") + name, str(v->Frame()));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "menus") {
            // Helpers are static: the steps that call them run after this block has ended.
            static auto logged = [](const char* line) {
                for (const std::string& l : gLog)
                    if (l == line) return true;
                return false;
            };
            // Opens the named menu of the bar by clicking its title; true once it is open.
            static auto open_by_click = [&](const char* title) {
                if (QMenu* m = open_menu())
                    return m->title().remove(QLatin1Char('&')) == QLatin1String(title);
                static int clicks = 0;
                if (clicks++ % 20 != 0) return false; // a click, then some turns to let it open
                QMenuBar* bar = menu_bar_of(mixer);
                QAction* a = bar ? action_titled(bar->actions(), title) : nullptr;
                if (a) click_at(bar->mapToGlobal(bar->actionGeometry(a).center()));
                return false;
            };
            script.Add("key_window", [&] {
                if (mixer->NativeWindow()->IsKeyWindow()) return true;
                mixer->NativeWindow()->MakeKeyAndOrderFront();
                return false;
            });
            script.Add("bar", [&] {
                QMenuBar* bar = menu_bar_of(mixer);
                if (!bar || !bar->isVisible()) return false;
                QStringList titles;
                for (QAction* a : bar->actions())
                    titles << a->text();
                say("bar", titles.join(QLatin1Char(',')).toStdString());
                return xdo("key --clearmodifiers ctrl+n");
            });
            script.Add("hot_key", [&] { return logged("studio:cmd_new"); });
            script.Add("non_menu_key", [&] {
                static bool sent = false;
                if (!sent) sent = xdo("key --clearmodifiers ctrl+k");
                return logged("studio:cmd_cue");
            });
            script.Add("open_live_on", [&] {
                studio->live = true;
                return open_by_click("Program");
            });
            script.Add("look_on", [&] {
                QMenu* m = open_menu();
                QAction* live = m ? action_titled(m->actions(), "Live") : nullptr;
                if (!live) return false;
                say("live_checked_first", live->isChecked() ? "1" : "0");
                QAction* take = action_titled(m->actions(), "Take");
                say("take_bold", take && take->font().bold() ? "1" : "0");
                say("live_shortcut", live->shortcut().toString().toStdString());
                return true;
            });
            script.Add("photograph_menu", [&] {
                static int turns = 0;
                if (++turns < 10) return false; // drawn on the server
                screenshot("menus-menu");
                return xdo("key Escape");
            });
            script.Add("closed", [&] { return open_menu() == nullptr; });
            script.Add("open_live_off", [&] {
                studio->live = false;
                return open_by_click("Program");
            });
            script.Add("choose_live", [&] {
                QMenu* m = open_menu();
                QAction* live = m ? action_titled(m->actions(), "Live") : nullptr;
                if (!live) return false;
                say("live_checked_second", live->isChecked() ? "1" : "0");
                return click_at(m->mapToGlobal(m->actionGeometry(live).center()));
            });
            script.Add("chosen", [&] {
                if (!logged("studio:cmd_live")) return false;
                app.Quit_Request();
                return true;
            });
        } else if (mode == "dialog") {
            static DialogAnswers answers;
            static eDialog* dialog = nullptr;
            static eWindow_cocoa* shown = nullptr;
            // Helpers are static: the steps that call them run after this block has ended.
            static auto start_dialog = [&](unsigned tag) {
                eDialogOptions options(tag, "mixer_title", "output_title", true);
                options.button2 = "dialog_cancel";
                options.button3 = "dialog_other";
                dialog =
                    eDialog::Factory(*app.Purse(), mixer->WindowID(), mixer->OSData(), answers.ObserverID());
                dialog->Configure(eDialog::kAlert, "", options);
                dialog->Start();
                shown = dynamic_cast<eWindow_cocoa*>(dialog->Window());
                return shown != nullptr;
            };
            static auto answered = [](size_t count) {
                size_t n = 0;
                for (const std::string& l : gLog)
                    n += l.rfind("answer:", 0) == 0;
                return n >= count;
            };
            static auto ready = [&] {
                return shown && decorated(shown) && !view_centre(shown, "btn_cancel").isNull();
            };
            script.Add("listen", [&] {
                app.WindowManager()->MainEventLoop_ObserverHandler()->AddObserver(&answers);
                return start_dialog(7);
            });
            script.Add("shown", [&] {
                if (!ready()) return false;
                say("dialog_parent", shown->Parent() == mixer ? "owner" : "none");
                akRect d = frame_of(shown), o = frame_of(mixer);
                int dx = int(d.x + d.width / 2 - (o.x + o.width / 2));
                int dy = int(d.y + d.height / 2 - (o.y + o.height / 2));
                say("dialog_centred", std::abs(dx) <= 4 && std::abs(dy) <= 4
                                          ? "yes"
                                          : "off by " + std::to_string(dx) + "," + std::to_string(dy));
                eView* other = view_named(shown, "btn_other");
                say("third_button", other && other->IsVisible(false) ? "shown" : "hidden");
                return true;
            });
            script.Add("photograph_dialog", [&] {
                static int turns = 0;
                if (++turns < 10) return false;
                screenshot("menus-dialog");
                return click_at(view_centre(shown, "btn_cancel"));
            });
            script.Add("cancelled", [&] {
                if (!answered(1)) return false;
                dialog->Release();
                return start_dialog(8);
            });
            script.Add("second", [&] {
                if (!ready()) return false;
                if (!shown->NativeWindow()->IsKeyWindow()) {
                    shown->NativeWindow()->MakeKeyAndOrderFront();
                    return false;
                }
                return xdo("key Return");
            });
            script.Add("entered", [&] {
                if (!answered(2)) return false;
                dialog->Release();
                app.WindowManager()->MainEventLoop_ObserverHandler()->RemoveObserver(answers.ObserverID());
                app.Quit_Request();
                return true;
            });
        } else if (mode == "popup") {
            static PopupAnswers answers;
            static ePopupWindow* popup = nullptr;
            static int turns = 0;
            // Helpers are static: the steps that call them run after this block has ended.
            static auto open_popup = [&](int tag, const zRect* safe) {
                zRecord description;
                zXML::ParseBuffer(
                    1, &description,
                    "<app><windows><window name='zoom_popup' sash='glass_sash' observer_handler='main'>"
                    "<rect left='0' top='0' width='120' height='80' /></window></windows></app>");
                popup = ePopupWindow::Factory(*app.Purse(), mixer->WindowID(), mixer->OSData(),
                                              answers.ObserverID());
                popup->Configure(tag, "zoom_popup", "zoom_gui", zPoint(600, 150),
                                 new ZoomGlass(*app.Purse(), answers.ObserverID()), &description, safe);
                popup->Start();
                return popup->Window() != nullptr;
            };
            static auto popup_shown = [&] {
                auto* w = dynamic_cast<eWindow_cocoa*>(popup->Window());
                return w && w->NativeWindow() && w->NativeWindow()->IsVisible() &&
                       !view_centre(w, "zoom_level").isNull();
            };
            static auto count = [](const char* prefix) {
                size_t n = 0;
                for (const std::string& l : gLog)
                    n += l.rfind(prefix, 0) == 0;
                return n;
            };
            static zRect safe;
            script.Add("listen", [&] {
                app.WindowManager()->MainEventLoop_ObserverHandler()->AddObserver(&answers);
                QPoint c = view_centre(mixer, "camera_1");
                safe = zRect(c.x() - 20, c.y() - 20, c.x() + 20, c.y() + 20);
                if (!open_popup(5, &safe)) return false;
                auto* w = dynamic_cast<eWindow_cocoa*>(popup->Window());
                say("popup_style",
                    (w->GetWindowStyle() & eWindow_cocoa::kStylePopupWindow) ? "popup" : "plain");
                return true;
            });
            script.Add("shown", [&] { return popup_shown(); });
            script.Add("click_inside", [&] {
                auto* w = dynamic_cast<eWindow_cocoa*>(popup->Window());
                say("popup_at", std::to_string(w->NativeWindow()->Widget()->geometry().x()) + "," +
                                    std::to_string(w->NativeWindow()->Widget()->geometry().y()));
                return click_at(view_centre(w, "zoom_level")) && click_at(view_centre(mixer, "camera_1"));
            });
            script.Add("still_open", [&] {
                if (++turns < 20) return false; // any closing would have happened by now
                say("after_safe_clicks", popup->Window() ? "open" : "closed");
                return click_at(view_centre(mixer, "level"));
            });
            script.Add("closed_by_click", [&] {
                if (count("popup:") < 1) return false;
                say("after_outside_click", popup->Window() ? "open" : "closed");
                popup->Release();
                return open_popup(6, nullptr);
            });
            script.Add("shown_again", [&] { return popup_shown(); });
            script.Add("close_by_call", [&] {
                popup->ClosePopupWindow();
                return true;
            });
            script.Add("closed_by_call", [&] {
                if (count("popup:") < 2) return false;
                popup->Release();
                app.WindowManager()->MainEventLoop_ObserverHandler()->RemoveObserver(answers.ObserverID());
                app.Quit_Request();
                return true;
            });
        } else if (mode == "toolbar") {
            // Helpers are static: the steps that call them run after this block has ended.
            static auto logged = [](const char* line) {
                for (const std::string& l : gLog)
                    if (l == line) return true;
                return false;
            };
            static auto item_centre = [&](const char* label) {
                eWindowBar_cocoa* bar = mixer->WindowBar();
                QToolBar* widget = bar && bar->Toolbar() ? bar->Toolbar()->Widget() : nullptr;
                if (!widget) return QPoint();
                for (akToolbarItem* item : bar->Toolbar()->Items())
                    if (item->Label() == label) {
                        QWidget* button = widget->widgetForAction(item->Action());
                        if (button) return button->mapToGlobal(button->rect().center());
                    }
                return QPoint();
            };
            script.Add("items", [&] {
                eWindowBar_cocoa* bar = mixer->WindowBar();
                if (!bar || !bar->Toolbar() || item_centre("Take").isNull()) return false;
                std::string labels, images;
                for (akToolbarItem* item : bar->Toolbar()->Items()) {
                    labels += (labels.empty() ? "" : ",") + item->Label();
                    images += item->HasImage() ? "1" : "0";
                }
                say("toolbar_items", labels);
                say("toolbar_images", images);
                say("listed", std::to_string(bar->ListedItemCount()));
                return click_at(item_centre("Take"));
            });
            script.Add("took", [&] {
                if (!logged("studio:cmd_take")) return false;
                return click_at(item_centre("Cue")); // no command: nothing happens
            });
            script.Add("interface", [&] {
                void* out = nullptr;
                if (mixer->WindowBar()->QueryInterface("eWindowBar_XI", &out) != 0) return false;
                gToolbarXI = static_cast<eWindowBar_XI*>(out);
                eWindowBar_XI* xi = gToolbarXI;
                // Two items carry cmd_live: the later one is listed, so it gets the picture.
                say("set_image", std::to_string(xi->SetImageByCommand("cmd_live", "tb_live_on.png")));
                say("set_image_unknown", std::to_string(xi->SetImageByName("nobody", "tb_live_on.png")));
                say("enable", std::to_string(xi->EnableByCommand("cmd_take", false)));
                xi->SelectByCommand("cmd_take");
                std::string images;
                for (akToolbarItem* item : mixer->WindowBar()->Toolbar()->Items())
                    images += item->HasImage() ? "1" : "0";
                say("toolbar_images_after", images);
                say("selected", mixer->WindowBar()->Toolbar()->SelectedItemIdentifier());
                return true;
            });
            script.Add("photograph_toolbar", [&] {
                static int turns = 0;
                if (++turns < 10) return false;
                screenshot("menus-toolbar");
                return click_at(item_centre("Layouts"));
            });
            script.Add("layout_menu", [&] {
                QMenu* m = open_menu();
                if (!m) return false;
                QAction* single = action_titled(m->actions(), "Single");
                if (!single) return false;
                return click_at(m->mapToGlobal(m->actionGeometry(single).center()));
            });
            script.Add("chose", [&] {
                if (!logged("studio:cmd_single")) return false;
                app.Quit_Request();
                return true;
            });
        } else if (mode == "properties") {
            static PropertiesGlass* props = nullptr;
            // Helpers are static: the steps that call them run after this block has ended.
            static auto user_sets = [&](const char* view, unsigned variable, float value) {
                eSash* sash = mixer->Sash();
                sash->LockWrite();
                if (eView* v = sash->ViewFindByName(view)) v->SetFloat(variable, value, 1);
                sash->UnlockWrite();
            };
            static auto user_selects = [&](const char* view, int index) {
                eSash* sash = mixer->Sash();
                sash->LockWrite();
                if (eView* v = sash->ViewFindByName(view)) v->SetInt32(z4CC("sele"), index, 1);
                sash->UnlockWrite();
            };
            script.Add("build", [&] {
                props = new PropertiesGlass(*app.Purse());
                mixer->EmbedGlass(props);
                eView* controls = view_named(mixer, "controls");
                if (!controls) return false;
                props->DynGUI_clear_all(*controls);
                zRecord widgets;
                zGUIAccessor accessor(widgets);
                accessor.SetSlider("gain", "Gain", 2, 4, 3);
                accessor.SetPopup("mode", "Mode", 2);
                accessor.SetPosition("where", "Where", "output_title", 0, 0, 1, 1);
                accessor.SetSlider("flat", "Flat", 1, 1, 1); // no range: no widget
                props->DynGUI_build(*app.Phoenix(), *controls, widgets);
                say("rows", std::to_string(controls->ChildCount()));
                eView* gain = view_named(mixer, "gain");
                if (gain)
                    say("gain", std::to_string(gain->AsFloat(z4CC("valu"), -1)) + " of " +
                                    std::to_string(gain->AsFloat(z4CC("rMin"), -1)) + ".." +
                                    std::to_string(gain->AsFloat(z4CC("rMax"), -1)));
                if (eView* m = view_named(mixer, "mode"))
                    say("mode", std::to_string(m->AsInt32(z4CC("sele"), -1)));
                if (eView* w = view_named(mixer, "where")) say("where", w->AsCString(z4CC("titl"), ""));
                say("flat", view_named(mixer, "flat") ? "built" : "none");
                eView* row = controls->Child(0);
                eView* label = row ? row->Child(0) : nullptr;
                say("first_label", label ? label->AsCString(z4CC("titl"), "") : "");
                say("handled", std::to_string(props->HandledNames() ? props->HandledNames()->size() : 0));
                user_sets("gain", z4CC("valu"), 0.75f);
                user_selects("mode", 1);
                return true;
            });
            script.Add("read_back", [&] {
                if (gLog.size() < 2) return false;
                eView* controls = view_named(mixer, "controls");
                props->DynGUI_clear_all(*controls);
                say("after_clear", std::to_string(controls->ChildCount()));
                say("handled_after_clear", props->HandledNames() ? "some" : "none");
                zRecord none;
                props->DynGUI_build(*app.Phoenix(), *controls, none);
                eView* notice = controls->Child(0);
                say("notice", notice ? notice->AsCString(z4CC("titl"), "") : "");
                // A data glass builds its own page into the window and joins its sash.
                auto* page = new eDataGlass(*app.Purse());
                zXML::ParseBuffer(1, &page->GuiRecord(),
                                  "<eFlow name='page'><swatch name='embedded' colour='FF00FF00' /></eFlow>");
                int embedded = page->EmbedIntoView(*app.Phoenix(), *controls, props);
                say("embed", std::to_string(embedded) + "," +
                                 (view_named(mixer, "embedded") ? "found" : "missing") + "," +
                                 std::to_string(controls->ChildCount()));
                eDataGlass broken(*app.Purse());
                zXML::ParseBuffer(1, &broken.GuiRecord(), "<no_such_view name='x' />");
                int failed = broken.EmbedIntoView(*app.Phoenix(), *controls, nullptr);
                say("embed_unknown",
                    std::string(failed != 0 ? "error" : "0") + "," + std::to_string(controls->ChildCount()));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "alert") {
            script.Add("alert", [&] {
                // The script's timer fires again inside the alert's own loop.
                static bool showing = false;
                if (showing) return false;
                showing = true;
                // Someone reads the alert and presses its button while it waits.
                alertWatcher = std::make_unique<fdTimer>([&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!box || !box->isVisible()) return;
                    static int turns = 0;
                    if (turns++ == 0) {
                        say("alert_text",
                            box->text().toStdString() + "|" + box->informativeText().toStdString());
                        say("alert_buttons", std::to_string(box->buttons().size()));
                    }
                    if (turns == 10) screenshot("menus-alert");
                    if (turns == 12 && !box->buttons().isEmpty()) {
                        QAbstractButton* ok = box->buttons().front();
                        click_at(ok->mapToGlobal(ok->rect().center()));
                    }
                });
                alertWatcher->Schedule(fdRunLoop::Main(), 0.1, 0.1);
                alertAnswer =
                    eDialog::AppModalAlert("Language resources not located", "Please reinstall application.");
                say("alert", std::to_string(alertAnswer));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "unmanaged") {
            // Shown on a display without a window manager, resized there by the test, which then
            // starts one and creates the file named by PROBE_HOLD_UNTIL: the size the window
            // keeps once the manager has framed it.
            script.Add("shown", [&] {
                say("ready", "1");
                return true;
            });
            script.Add(
                "framed",
                [&] {
                    const char* until = getenv("PROBE_HOLD_UNTIL");
                    FILE* f = until ? fopen(until, "r") : nullptr;
                    if (f) fclose(f);
                    return f && decorated(mixer);
                },
                0);
            script.Add("settled", [&] { return settle(frame_of(mixer)); });
            script.Add("report", [&] {
                const akRect content = mixer->NativeWindow()->ContentRect();
                say("content_width", std::to_string(int(content.width)));
                app.Quit_Request();
                return true;
            });
        } else if (mode == "hold") {
            // Stays open until the file named by PROBE_HOLD_UNTIL exists (for screenshots), however
            // long the test driving it takes on a busy machine.
            script.Add(
                "hold",
                [&] {
                    static bool told = false;
                    if (!told) say("ready", "1");
                    told = true;
                    const char* until = getenv("PROBE_HOLD_UNTIL");
                    FILE* f = until ? fopen(until, "r") : nullptr;
                    if (f) fclose(f);
                    if (!f) return false;
                    app.Quit_Request();
                    return true;
                },
                0);
        }
        script.Start(app);
        result = app.Run(false, nullptr);
        if (gToolbarXI) {
            // The window and its toolbar are gone; the interface still answers.
            say("after_bar_gone", std::to_string(gToolbarXI->SetImageByCommand("cmd_take", "tb_take.png")));
            gToolbarXI->Release();
        }
        for (const std::string& line : gLog)
            say("log", line);
        say("run", std::to_string(result));
    }
    zBoot::Shutdown();
    return result;
}
