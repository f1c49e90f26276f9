// The application with its preferences window open at launch instead of a
// document, for the tests that drive the window on a display server. Each
// page the window shows is written to the trace log.
#include "HalvaneApp.h"

#include "eCocoa.h"
#include "eResources.h"
#include "foundation/fdRunLoop.h"
#include "gxPrefsGlass.h"
#include "zBoot.h"
#include "zCmdLine.h"
#include "zRecord.h"
#include "zTrace.h"

#include <csignal>
#include <cstdlib>

namespace {

volatile sig_atomic_t gQuit = 0;

void ask_quit(int) {
    gQuit = 1;
}

class TracingPrefsGlass : public gxPrefsGlass {
public:
    using gxPrefsGlass::gxPrefsGlass;
    bool HandleCommand(const char* command) override {
        const bool handled = gxPrefsGlass::HandleCommand(command);
        if (handled) zTrace::Default()->TraceNote("prefs page: %s\n", ShownCommand());
        return handled;
    }
};

class PrefsProbeApp : public HalvaneApp {
public:
    eGlass* make_prefs_glass() override { return new TracingPrefsGlass(Purse(), this, this); }
    int OpenEmptyDocument(bool) override {
        const int result = OpenPreferences(nullptr);
        zTrace::Default()->TraceNote("prefs window %s\n", result == 0 ? "open" : "failed");
        return result;
    }
};

} // namespace

int main(int argc, char** argv) {
    eCocoa::Initialize();
    const char* traceName = std::getenv("HALVANE_TRACE_LOG_NAME");
    zTrace::Initialize(traceName && *traceName ? traceName : "halvane_prefs_probe.txt");
    zBoot::Startup();
    auto* app = new PrefsProbeApp;
    zRecord commandLine;
    zCmdLine::Parse(commandLine, argc, argv, true);
    app->Initialize(&commandLine);
    app->Version_SetCurrentVersionString("6.0.4", "604");
    eResources::Default()->SetBasePaths(HALVANE_APP_DIR "/Resources", HALVANE_APP_DIR "/PlugIns");

    struct sigaction quit {};
    quit.sa_handler = ask_quit;
    sigemptyset(&quit.sa_mask);
    sigaction(SIGTERM, &quit, nullptr);
    fdTimer watch([app] {
        if (gQuit) {
            gQuit = 0;
            app->Quit_Request();
        }
    });
    watch.Schedule(fdRunLoop::Main(), 0.1, 0.1);
    app->Run(true, &commandLine);
    delete app;
    zBoot::Shutdown();
    return 0;
}
