// Start-up of the main program on a display server (Xvfb, started here): the
// time from exec to the end of the launch, when the event loop goes idle with
// an empty document window open, and the resident memory at that moment.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

const std::string kProgram = std::string(HALVANE_BINARY_DIR) + "/Halvane.app/Contents/Linux/Halvane";

std::string start_display(pid_t& server) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
        char buffer[16];
        ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    return number.find('\n') == std::string::npos ? std::string() : ":" + number.substr(0, number.find('\n'));
}

bool contains(const std::string& path, const char* text) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void BM_StartupToIdle(benchmark::State& state) {
    pid_t server = -1;
    std::string display = start_display(server);
    if (display.empty()) {
        state.SkipWithError("Xvfb did not start (package xvfb)");
        return;
    }
    char tmpl[] = "/tmp/halvane_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string dir = tmpl;
    double rssTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        std::string trace = dir + "/trace" + std::to_string(runs) + ".txt";
        auto begin = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            setenv("HALVANE_TRACE_LOG_NAME", trace.substr(5).c_str(), 1);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        bool ready = false;
        for (int i = 0; i < 60000 && !ready; ++i) {
            ready = contains(trace, "launch finished");
            if (!ready) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        auto end = std::chrono::steady_clock::now();
        long rss = resident_kib(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (!ready) {
            state.SkipWithError("the program did not finish launching");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        rssTotal += static_cast<double>(rss);
        ++runs;
    }
    if (runs) state.counters["rss_MiB"] = rssTotal / runs / 1024.0;
    std::system(("rm -rf '" + dir + "'").c_str());
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}
BENCHMARK(BM_StartupToIdle)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
