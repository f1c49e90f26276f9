#include "wgProbeSupport.h"

#include <cstdio>
#include <unistd.h>

#include "appkit/akBundle.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "eCocoa.h"
#include "eCommon_cocoa_view.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eSash.h"
#include "eWindow_desktop.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grImage.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zTrace.h"

namespace probe {

void say(const std::string& key, const std::string& value) {
    printf("%s=%s\n", key.c_str(), value.c_str());
    fflush(stdout);
}

int ProbeApp::Startup() {
    zString gui;
    if (Resources()->GetResourcePath("gui", gui) != 0 || Phoenix()->Load(gui, AppTypeString()) != 0)
        return -1;
    say("plugins", std::to_string(LoadOrimRuvurer(WIDGETS_PLUGIN_DIR)));
    return 0;
}

void ProbeApp::FillAppInfo(zRecord& info) {
    info.SetCString("name", "Halvane");
}

bool CommandGlass::HandleCommand(const char* command) {
    commands.push_back(command ? command : "");
    return true;
}

int CommandGlass::count(const char* command) const {
    int n = 0;
    for (const std::string& c : commands)
        n += c == command ? 1 : 0;
    return n;
}

eView* view_named(eWindow_cocoa* w, const char* name) {
    return w->Sash()->ViewFindByName(name);
}

QWidget* host_of(eWindow_cocoa* w, const char* name) {
    auto* view = dynamic_cast<eCommon_cocoa_view*>(view_named(w, name));
    akView* host = view ? view->CocoaView() : nullptr;
    return host ? host->Widget() : nullptr;
}

Script::Script() = default;
Script::~Script() = default;

void Script::Start() {
    fTimer = std::make_unique<fdTimer>([this] { tick(); });
    fTimer->Schedule(fdRunLoop::Main(), 0.05, 0.05);
}

void Script::tick() {
    if (fBusy || fNext >= fSteps.size()) return;
    fBusy = true;
    const bool done = fSteps[fNext].second();
    fBusy = false;
    if (done) {
        ++fNext;
        fTries = 0;
        return;
    }
    if (++fTries > 600) { // 30 seconds
        say("error", std::string("step did not finish: ") + fSteps[fNext].first);
        if (diagnose) diagnose();
        _exit(1);
    }
}

void Script::AddOpening(ProbeApp& app, const char* kind, const char* description, eWindow_cocoa*& window,
                        std::function<eGlass*()> makeGlass) {
    Add("open", [&app, &window, kind, description, makeGlass] {
        window = dynamic_cast<eWindow_cocoa*>(app.NewWindow(kind, description, nullptr, 0, false, nullptr));
        if (!window) return false;
        window->EmbedGlass(makeGlass());
        window->Show(true);
        return true;
    });
    // A window manager starved by a busy machine may map the window without giving it the focus:
    // the window asks for it again now and then, as a user would click it.
    Add("shown", [&window, turns = 0]() mutable {
        akWindow* n = window->NativeWindow();
        if (!n || !n->IsVisible()) return false;
        if (n->IsKeyWindow()) return true;
        if (++turns % 40 == 0) n->MakeKeyAndOrderFront();
        return false;
    });
    // Lets the window manager settle.
    Add("settle", [settle = Pause(600)]() mutable { return settle(); });
}

void Script::AddShot(ProbeApp& app, eWindow_cocoa*& window, const std::string& path) {
    Add("shot", [&app, &window, path] {
        window->NativeWindow()->Display();
        grImage* shot = window->NativeWindow()->CreateScreenImage();
        say("screenshot", shot && grImageWriteToFile(shot, grImageFilePNG, path.c_str()) == 0 ? "1" : "0");
        grImageRelease(shot);
        app.Quit_Request();
        return true;
    });
}

bool Pause::operator()() {
    if (!fTimer.isValid()) fTimer.start();
    if (fTimer.elapsed() <= fMs) return false;
    fTimer.invalidate();
    return true;
}

int Boot(const char* resources, const char* trace) {
    if (trace) zTrace::Initialize(trace);
    if (eCocoa::Initialize() != 0) return 3;
    zBoot::Startup();
    eResources::Default()->SetBasePaths(resources, resources);
    akBundle::SetMainResourcesPath(resources);
    return 0;
}

void Shutdown() {
    zBoot::Shutdown();
}

int Run(ProbeApp& app, Script& script) {
    script.Start();
    return app.Run(false, nullptr);
}

} // namespace probe
