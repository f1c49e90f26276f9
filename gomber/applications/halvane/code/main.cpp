// The main program: folders, trace log, module boot, the application object's
// whole life, module shut-down and the handlers that cover static tear-down.
#include "HalvaneApp.h"

#include "Media/Filter/FanOut/CH264FanOutCompressor.h"
#include "appkit/akAlert.h"
#include "appkit/akBundle.h"
#include "appleevents/aeDBus.h"
#include "appleevents/aeEvents.h"
#include "eCocoa.h"
#include "eDialog.h"
#include "eResources.h"
#include "eWindowManager_desktop.h"
#include "foundation/fdRunLoop.h"
#include "zBoot.h"
#include "zCmdLine.h"
#include "zFSPath.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Terminate and interrupt signals received; lock-free, so the handler may count them.
std::atomic<int> gQuitSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

void SignalHandler(int signal) {
    // The main thread's id is the process id; asked of the kernel, since the
    // libraries' own thread bookkeeping is gone by now.
    if (syscall(SYS_gettid) == getpid()) {
        syslog(LOG_WARNING, "Halvane caught signal %d\n", signal);
        _exit(signal);
    }
    struct sigaction standard {};
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

// Time a signalled quit has before the process ends regardless, and the
// time its windows have to agree (in ticks of the watch below, 0.1 s).
constexpr unsigned kQuitDeadlineSeconds = 60;
constexpr int kQuitGraceTicks = 100;

// A terminate or interrupt signal asks the application to quit without
// questions (nobody is there to answer them); should the quit itself get
// stuck, the process still ends once the deadline passes.
void ask_quit(int) {
    if (gQuitSignals.fetch_add(1) == 0) alarm(kQuitDeadlineSeconds);
}

void quit_deadline_passed(int) {
    _exit(EXIT_FAILURE);
}

// Alerts of the application are the desktop's modal message boxes.
int present_alert(const char* message, const char* informative) {
    akAlert alert;
    alert.SetMessageText(message);
    alert.SetInformativeText(informative);
    int answer = alert.RunModal() - akAlert::kFirstButtonReturn;
    return answer == 0 ? eDialog::kButton1 : answer == 1 ? eDialog::kButton2 : eDialog::kButton3;
}

void folder_beside(const char* executable, const char* name, zString& out) {
    zFSPath path(executable);
    path.GoParent();
    path.GoParent();
    path.GoChild(name);
    out = path.Str();
}

// Documents opened from the desktop while the program already runs go to
// the running one (its open-documents event): true when it took them, the
// exit status in *status. Arguments other than existing files start the
// program as usual.
bool hand_documents_to_running_program(int argc, char** argv, int* status) {
    if (argc < 2 || !aeDBusHasSessionBus()) return false;
    AEDescList files;
    AECreateList(nullptr, 0, false, &files);
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(argv[i], error);
        if (argv[i][0] == '-' || error || !std::filesystem::is_regular_file(path, error)) {
            AEDisposeDesc(&files);
            return false;
        }
        const std::string text = path.string();
        AEDesc file;
        AECreateDesc(typeUTF8Text, text.data(), long(text.size()), &file);
        AEPutDesc(&files, 0, &file);
        AEDisposeDesc(&file);
    }
    AppleEvent event, reply;
    AECreateAppleEvent(aeCode("aevt"), aeCode("odoc"), &event);
    AEPutParamDesc(&event, keyDirectObject, &files);
    AEDisposeDesc(&files);
    std::string busName = akBundle::InfoValue("CFBundleIdentifier");
    if (!aeDBusIsValidBusName(busName)) busName = eWindowManager_cocoa::kDefaultScriptingName;
    std::string error;
    // Nobody owning the name answers at once: the program starts itself.
    const int answer = aeDBusSend(busName, event, &reply, 30000, &error);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    if (answer == -1) return false;
    *status = answer == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool desktop = eCocoa::Initialize() == 0;
    int handed = 0;
    if (desktop && hand_documents_to_running_program(argc, argv, &handed)) return handed;
    zString resources, plugins;
    if (argc > 0) {
        folder_beside(argv[0], "Resources", resources);
        folder_beside(argv[0], "PlugIns", plugins);
    }
    // The log's name may be given for a run that keeps its log apart (tests).
    const char* traceName = std::getenv("HALVANE_TRACE_LOG_NAME");
    zTrace::Initialize(traceName && *traceName ? traceName : "halvane_trace_log.txt");
    zBoot::Startup();
    // The components of the libraries linked into the program alone, for its registration list.
    Orvelle::Kiv::AddH264FanOutCompressorToCatalogue();
    // The bundle's information values, which the folder itself does not carry.
    akBundle::SetInfoValue("CFBundleShortVersionString", "6.0.4");
    akBundle::SetInfoValue("CFBundleVersion", "604");
    akBundle::SetInfoValue("CFBundleExecutable", "Halvane");
    std::string shortVersion = akBundle::InfoValue("CFBundleShortVersionString");
    std::string buildVersion = akBundle::InfoValue("CFBundleVersion");
    std::string executable = akBundle::InfoValue("CFBundleExecutable");
    if (!buildVersion.empty())
        zTrace::Default()->TraceNote("Bundle version : %s (%s)\n", shortVersion.c_str(),
                                     buildVersion.c_str());
    if (!executable.empty()) zTrace::Default()->TraceNote("Bundle name    : %s\n", executable.c_str());
    zTrace::Default()->TraceNote("Application Type: %d-bit\n", 64);

    if (desktop) eDialog::SetAlertPresenter(present_alert);
    HalvaneApp* app = new HalvaneApp;
    zRecord commandLine;
    zCmdLine::Parse(commandLine, argc, argv, true);
    app->Initialize(&commandLine);
    app->Version_SetCurrentVersionString(shortVersion.c_str(), buildVersion.c_str());
    eResources::Default()->SetBasePaths(resources.Str(), plugins.Str());

    struct sigaction quit {};
    quit.sa_handler = ask_quit;
    sigemptyset(&quit.sa_mask);
    sigaction(SIGTERM, &quit, nullptr);
    sigaction(SIGINT, &quit, nullptr);
    struct sigaction deadline {};
    deadline.sa_handler = quit_deadline_passed;
    sigemptyset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);
    // The quit runs from a timer of its own: a dialog's loop running inside it
    // must not keep the watch below from seeing a second signal.
    fdTimer quit_now([app] { app->Quit_Unattended(); });
    // A window that holds the quit up (a dialog of its own running) is not
    // waited for long, and not at all once a second signal came: the event
    // loop is then stopped as if all had agreed.
    int ticksSinceQuit = -1;
    int signalsSeen = 0;
    fdTimer watch([app, &quit_now, &ticksSinceQuit, &signalsSeen] {
        const int signals = gQuitSignals.load();
        if (signals > signalsSeen) {
            const bool first = signalsSeen == 0;
            signalsSeen = signals;
            if (first) {
                ticksSinceQuit = 0;
                quit_now.Schedule(fdRunLoop::Main(), 0);
                return;
            }
            app->Quit_StopEventLoop();
        } else if (ticksSinceQuit >= 0 && ++ticksSinceQuit >= kQuitGraceTicks &&
                   (ticksSinceQuit - kQuitGraceTicks) % 20 == 0) {
            // Each stop ends the innermost loop running (a dialog's, then the application's).
            app->Quit_StopEventLoop();
        }
    });
    watch.Schedule(fdRunLoop::Main(), 0.1, 0.1);

    app->Run(true, &commandLine);
    delete app;
    eDialog::SetAlertPresenter(nullptr);
    zBoot::Shutdown();

    struct sigaction late {};
    late.sa_handler = SignalHandler;
    sigemptyset(&late.sa_mask);
    for (int signal : {SIGABRT, SIGSEGV, SIGILL})
        sigaction(signal, &late, nullptr);
    return 0;
}
