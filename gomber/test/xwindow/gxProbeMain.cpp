#include "gxProbeMain.h"

#include "HalvaneApp.h"

#include "eCocoa.h"
#include "eResources.h"
#include "foundation/fdRunLoop.h"
#include "roOGLReadPixelSession.h"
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

} // namespace

int RunProbeApp(int argc, char** argv, const char* defaultTraceName, HalvaneApp* (*makeApp)()) {
    eCocoa::Initialize();
    const char* traceName = std::getenv("HALVANE_TRACE_LOG_NAME");
    zTrace::Initialize(traceName && *traceName ? traceName : defaultTraceName);
    zBoot::Startup();
    HalvaneApp* app = makeApp();
    zRecord commandLine;
    zCmdLine::Parse(commandLine, argc, argv, true);
    app->Initialize(&commandLine);
    app->Version_SetCurrentVersionString("6.0.4", "604");
    eResources::Default()->SetBasePaths(HALVANE_APP_DIR "/Resources", HALVANE_APP_DIR "/PlugIns");
    // The render engine finds its shaders beside the program, which a probe is not.
    roOGLReadPixelSession::SetResourcesPath(HALVANE_APP_DIR "/Resources");

    // The handler only sets a flag; the run loop asks the application to quit.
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
