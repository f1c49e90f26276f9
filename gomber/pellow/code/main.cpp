// The companion screen sender started from the command line: captures this
// computer's main display and serves it until interrupted.
//   Glimmerpost [--port N] [--display NAME] [--pcm NAME]
#include "gnEngine.h"
#include "gnSpeakerCapture.h"

#include "zBoot.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_quit = 0;

void on_signal(int) {
    g_quit = 1;
}

} // namespace

int main(int argc, char** argv) {
    int port = 7272;
    const char* display = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--port") && more) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (!end || *end || value < 0 || value > 65535) {
                std::fprintf(stderr, "Glimmerpost: bad port \"%s\"\n", argv[i]);
                return 2;
            }
            port = int(value);
        } else if (!std::strcmp(argv[i], "--display") && more) {
            display = argv[++i];
        } else if (!std::strcmp(argv[i], "--pcm") && more) {
            gnSpeakerCapture::SetPCMName(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: Glimmerpost [--port N] [--display NAME] [--pcm NAME]\n");
            return 2;
        }
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    zBoot::Startup();
    int status = 0;
    {
        gnEngine engine;
        unsigned short bound = 0;
        if (engine.SetUpCapture(display) != 0) {
            std::fprintf(stderr, "Glimmerpost: cannot reach the X server\n");
            status = 1;
        } else if (engine.StartServer(port, nullptr, &bound) != 0) {
            std::fprintf(stderr, "Glimmerpost: cannot listen on port %d\n", port);
            status = 1;
        } else {
            std::printf("listening on port %u\n", unsigned(bound));
            std::fflush(stdout);
            while (!g_quit)
                pause();
        }
    }
    zBoot::Shutdown();
    return status;
}
