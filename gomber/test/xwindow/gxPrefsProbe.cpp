// The application with its preferences window open at launch instead of a
// document, for the tests that drive the window on a display server. Each
// page the window shows is written to the trace log, and a moment later where
// the widgets of its controls are on the screen.
#include "HalvaneApp.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

#include "appkit/akView.h"
#include "eCommon_cocoa_view.h"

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

// "prefs control NAME LEFT TOP WIDTH HEIGHT" in screen pixels for every
// widget of the page shown.
void trace_controls(eView* view) {
    if (!view) return;
    if (auto* control = dynamic_cast<eCommon_cocoa_view*>(view)) {
        akView* host = control->CocoaView();
        QWidget* widget = host ? host->Widget() : nullptr;
        if (widget && widget->isVisible()) {
            const QPoint at = widget->mapToGlobal(QPoint(0, 0));
            zTrace::Default()->TraceNote("prefs control %s %d %d %d %d\n", view->Name() ? view->Name() : "",
                                         at.x(), at.y(), widget->width(), widget->height());
        }
    }
    for (int i = 0; i < view->ChildCount(); ++i)
        trace_controls(dynamic_cast<eView*>(view->Child(unsigned(i))));
}

class TracingPrefsGlass : public gxPrefsGlass {
public:
    using gxPrefsGlass::gxPrefsGlass;
    bool HandleCommand(const char* command) override {
        const bool handled = gxPrefsGlass::HandleCommand(command);
        if (handled) {
            zTrace::Default()->TraceNote("prefs page: %s\n", ShownCommand());
            TraceControlsSoon();
        }
        return handled;
    }
    // Once the page is laid out; never after the glass is gone.
    void TraceControlsSoon() {
        QTimer::singleShot(500, &fGuard, [this] {
            LockRead();
            trace_controls(ViewByID(ShownPage()));
            UnlockRead();
            zTrace::Default()->TraceNote("prefs controls traced: %s\n", ShownCommand());
        });
    }

private:
    QObject fGuard;
};

class PrefsProbeApp : public HalvaneApp {
public:
    eGlass* make_prefs_glass() override {
        fGlass = new TracingPrefsGlass(Purse(), this, this);
        return fGlass;
    }
    int OpenEmptyDocument(bool) override {
        const int result = OpenPreferences(nullptr);
        if (result == 0 && fGlass) fGlass->TraceControlsSoon();
        zTrace::Default()->TraceNote("prefs window %s\n", result == 0 ? "open" : "failed");
        return result;
    }

private:
    TracingPrefsGlass* fGlass = nullptr;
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
