// The application with no document window at launch: it runs one application
// menu command instead (HALVANE_PROBE_COMMAND, the source settings by default),
// as a menu item's command reaches it, or with "output_settings" opens a new
// document's output settings, and writes the window opened to the trace log,
// for the tests that look at that window on a display server.
#include "HalvaneApp.h"
#include "gxBasket.h"

#include "eCocoa.h"
#include "eResources.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "foundation/fdRunLoop.h"
#include "zBoot.h"
#include "zCmdLine.h"
#include "zRecord.h"
#include "zRect.h"
#include "zTrace.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t gQuit = 0;

void ask_quit(int) {
    gQuit = 1;
}

class DialogsProbeApp : public HalvaneApp {
public:
    int OpenEmptyDocument(bool) override {
        const char* command = std::getenv("HALVANE_PROBE_COMMAND");
        if (!command || !*command) command = "cmd_open_source_settings";
        eWindowManager* windows = WindowManager();
        const int before = windows ? windows->LastWindowID() : 0;
        int opened = 0;
        if (std::strcmp(command, "output_settings") == 0) {
            // A document's output settings, the document without a window of its own.
            gxBasket* basket = create_initalized_document();
            if (basket && OpenOutputSettingsWindow(basket, nullptr, nullptr) == 0)
                opened = static_cast<int>(basket->fOutputSettingsWindowID);
        } else if (windows) {
            // A menu item's command with no window to take it goes to the application.
            windows->Cmd_Execute(0, command);
            // The first window made (a window may open a dialog of its own at once).
            for (int i = 0; eWindow* w = windows->WindowByIdx(i); ++i)
                if (w->WindowID() > before && (opened == 0 || w->WindowID() < opened)) opened = w->WindowID();
        }
        eWindow* made = windows && opened ? windows->WindowByID(opened) : nullptr;
        if (!made) {
            zTrace::Default()->TraceNote("probe window failed: %s\n", command);
            return -1;
        }
        const zRect frame = made->ContentRect();
        zTrace::Default()->TraceNote("probe window open: %s %d %d %d\n", command, made->WindowID(),
                                     frame.right - frame.left + 1, frame.bottom - frame.top + 1);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    eCocoa::Initialize();
    const char* traceName = std::getenv("HALVANE_TRACE_LOG_NAME");
    zTrace::Initialize(traceName && *traceName ? traceName : "halvane_dialogs_probe.txt");
    zBoot::Startup();
    auto* app = new DialogsProbeApp;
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
