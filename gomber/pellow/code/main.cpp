// The companion screen sender: captures this computer's displays and serves
// them to receivers on the network until it is asked to quit.
//   Glimmerpost [--port N] [--display NAME] [--pcm NAME] [--resources DIR] [--help-address URL]
//               [--no-audio] [--crash-report PATH]
#include "gnController.h"
#include "gnCrashHandler.h"
#include "gnSpeakerCapture.h"

#include "appkit/akApplication.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The folder of the program's own files: the bundle's "Resources" folder
// when the program runs from its application folder, "share/glimmerpost"
// beside the program's folder when installed so, else the program's folder.
std::string default_resources() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    self[n] = 0;
    std::string folder(self);
    folder.erase(folder.rfind('/'));
    for (const char* beside : {"/../Resources", "/../share/glimmerpost"}) {
        const std::string candidate = folder + beside;
        if (access((candidate + "/patois_pellow_en.xml").c_str(), F_OK) == 0) return candidate;
    }
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    gnController::Settings settings;
    settings.resources = default_resources();
    std::string crashReport;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--port") && more) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (!end || *end || value < 0 || value > 65535) {
                std::fprintf(stderr, "Glimmerpost: bad port \"%s\"\n", argv[i]);
                return 2;
            }
            settings.port = int(value);
        } else if (!std::strcmp(argv[i], "--display") && more) {
            settings.display = argv[++i];
        } else if (!std::strcmp(argv[i], "--pcm") && more) {
            gnSpeakerCapture::SetPCMName(argv[++i]);
        } else if (!std::strcmp(argv[i], "--resources") && more) {
            settings.resources = argv[++i];
        } else if (!std::strcmp(argv[i], "--help-address") && more) {
            settings.helpAddress = argv[++i];
        } else if (!std::strcmp(argv[i], "--crash-report") && more) {
            crashReport = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-audio")) {
            settings.disableAudio = true;
        } else {
            std::fprintf(stderr,
                         "usage: Glimmerpost [--port N] [--display NAME] [--pcm NAME] [--resources DIR]\n"
                         "                   [--help-address URL] [--no-audio] [--crash-report PATH]\n");
            return 2;
        }
    }
    if (!crashReport.empty()) gnCrashHandler::Install(crashReport.c_str());
    std::signal(SIGPIPE, SIG_IGN);

    // Interrupt and terminate end the program like its quit command: taken
    // by a thread of their own, which asks the main loop to stop.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

    auto* app = new akApplication;
    if (akApplication::Initialize(app) != 0) return 1;
    gnController controller(settings);
    app->SetDelegate(&controller);
    std::thread([quitSignals] {
        int signal = 0;
        sigwait(&quitSignals, &signal);
        if (akApplication* shared = akApplication::Shared()) shared->Stop();
    }).detach();
    app->Run();
    app->SetDelegate(nullptr);
    controller.Quit();
    akApplication::Destroy();
    return 0;
}
