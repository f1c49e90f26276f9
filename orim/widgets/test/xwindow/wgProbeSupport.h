// What the widget probe programs share: the application that loads the
// widget plug-in module, the script of steps run on the main loop, the
// "key=value" report and the opening and screenshot of the probe's window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QWidget>

#include "eApp.h"
#include "eGlass.h"

class eView;
class eWindow_cocoa;
class fdTimer;

namespace probe {

// One "key=value" line of the report, at once.
void say(const std::string& key, const std::string& value);

class ProbeApp : public eApp {
public:
    int Startup() override;
    void OnAppLaunch() override {}
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "probe"; }
    void FillAppInfo(zRecord& info) override;
};

// A glass that keeps the commands that reach the window.
class CommandGlass : public eGlass {
public:
    bool HandleCommand(const char* command) override;
    // How many times COMMAND came.
    int count(const char* command) const;
    std::vector<std::string> commands;
};

eView* view_named(eWindow_cocoa* w, const char* name);
// The host widget of a widget view, or null.
QWidget* host_of(eWindow_cocoa* w, const char* name);
// The Qt widget of class W inside a widget view's host.
template <class W> W* widget_of(eWindow_cocoa* w, const char* name) {
    QWidget* host = host_of(w, name);
    return host ? host->findChild<W*>() : nullptr;
}

// Steps run one after the other on the main loop, each retried until it
// answers true. A step that runs a nested loop (a menu) is not re-entered.
class Script {
public:
    Script();
    ~Script();
    void Add(const char* name, std::function<bool()> step) { fSteps.push_back({name, std::move(step)}); }
    // Says what the window looked like when a step never finished.
    std::function<void()> diagnose;
    void Start();

    // The window opens from the GUI description with the glass, shows as the
    // key window and is left to settle.
    void AddOpening(ProbeApp& app, const char* kind, const char* description, eWindow_cocoa*& window,
                    std::function<eGlass*()> makeGlass);
    // Writes the window's picture to PATH, reports it and quits.
    void AddShot(ProbeApp& app, eWindow_cocoa*& window, const std::string& path);

private:
    void tick();
    std::unique_ptr<fdTimer> fTimer;
    std::vector<std::pair<std::string, std::function<bool()>>> fSteps;
    size_t fNext = 0;
    int fTries = 0;
    bool fBusy = false;
};

// A pause of the script's own: false until MS milliseconds have passed since
// the first call, then true once, ready for the next pause.
struct Pause {
    explicit Pause(int ms) : fMs(ms) {}
    bool operator()();
    int fMs;
    QElapsedTimer fTimer;
};

// Starts the platform and the framework on RESOURCES; TRACE names the trace
// file under the temporary folder, or is null.
int Boot(const char* resources, const char* trace);
void Shutdown();

// Starts the script and runs the application's loop until it quits.
int Run(ProbeApp& app, Script& script);

} // namespace probe
