#include "HalvaneProcess.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace halvane_test {

namespace {

// An ALSA configuration whose default device plays into nothing, made once
// for this test process in a folder of its own and removed when it ends.
const std::string& NullSoundConfig() {
    static const std::string path = [] {
        char folder[] = "/tmp/halvane_sound_XXXXXX";
        if (!mkdtemp(folder)) return std::string();
        const std::string file = std::string(folder) + "/null.conf";
        std::ofstream(file) << "pcm.!default {\n  type null\n}\n";
        static const std::string made = folder;
        std::atexit([] {
            std::remove((made + "/null.conf").c_str());
            rmdir(made.c_str());
        });
        return file;
    }();
    return path;
}

// The variables that hold the options of this build's sanitizers.
const std::vector<std::string>& SanitizerOptionNames() {
#if defined(__SANITIZE_THREAD__)
    static const std::vector<std::string> names{"TSAN_OPTIONS"};
#elif defined(__SANITIZE_ADDRESS__)
    // Leak and undefined-behaviour reports read their own variables as well.
    static const std::vector<std::string> names{"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
#else
    static const std::vector<std::string> names;
#endif
    return names;
}

// Names the report folder to the test programs this one starts (a death test's), which share it.
constexpr const char kReportFolderVariable[] = "HALVANE_CHILD_REPORTS";

struct ReportFolder {
    std::mutex lock;
    std::string path; // empty: reports are not sent to files
    bool own = false;
    std::set<std::string> reported;
    bool allocationWarningsExpected = false;
    // How much of a file was only the expected allocation warnings: what follows may be a report.
    std::map<std::string, size_t> accepted;

    ~ReportFolder() {
        // Only an empty one goes: a report stays where its failure message points.
        if (own) rmdir(path.c_str());
    }
};

ReportFolder& Reports() {
    static ReportFolder folder;
    return folder;
}

// What a program's sanitizer options end with: its reports go to a file of the folder named after
// the program and its id, and a run whose reports were all suppressed writes nothing (not even the
// list of the suppressions that matched).
std::string WithReportFile(const std::string& options, const std::string& folder) {
    return (options.empty() ? "" : options + ":") + "log_path=" + folder +
           "/report:log_exe_name=1:print_suppressions=0";
}

// Whether every line of a program's sanitizer output (rules and blank lines aside) is the
// allocator's warning that it answered null, as it was told to, and the text ends a line. The
// line opens with the process id, or with the program's name and its id under log_exe_name.
bool OnlyAllocationFailureWarnings(const std::string& text) {
    static const std::regex warning(
        R"(==(?:[^=\s]+==)?\d+==WARNING: [A-Za-z]+Sanitizer failed to allocate 0x[0-9a-fA-F]+ bytes)");
    if (text.empty() || text.back() != '\n') return false;
    std::istringstream lines(text);
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_not_of('=') == std::string::npos) continue;
        if (!std::regex_match(line, warning)) return false;
        any = true;
    }
    return any;
}

// The report folder, or empty; taken under the lock, as SpawnQuiet runs on any thread.
std::string ReportFolderPath() {
    ReportFolder& folder = Reports();
    std::lock_guard<std::mutex> hold(folder.lock);
    return folder.path;
}

} // namespace

void SendChildSanitizerReportsToFiles() {
    if (SanitizerOptionNames().empty()) return;
    ReportFolder& folder = Reports();
    std::lock_guard<std::mutex> hold(folder.lock);
    if (!folder.path.empty()) return;
    struct stat st {};
    const char* inherited = std::getenv(kReportFolderVariable);
    if (inherited && *inherited && stat(inherited, &st) == 0 && S_ISDIR(st.st_mode)) {
        folder.path = inherited;
        return;
    }
    // The sanitizers split their options at blanks, colons and commas.
    const char* tmp = std::getenv("TMPDIR");
    const bool plain = tmp && *tmp == '/' && std::strpbrk(tmp, " \t\n:,'\"") == nullptr;
    std::string pattern = std::string(plain ? tmp : "/tmp") + "/halvane-reports-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder.path = pattern;
    folder.own = true;
    setenv(kReportFolderVariable, folder.path.c_str(), 1);
    for (const std::string& name : SanitizerOptionNames()) {
        const char* before = std::getenv(name.c_str());
        setenv(name.c_str(), WithReportFile(before ? before : "", folder.path).c_str(), 1);
    }
}

void ExpectAllocationFailureWarnings(bool expected) {
    ReportFolder& folder = Reports();
    std::lock_guard<std::mutex> hold(folder.lock);
    folder.allocationWarningsExpected = expected;
}

std::vector<std::string> NewChildSanitizerReports() {
    std::vector<std::string> found;
    ReportFolder& folder = Reports();
    std::lock_guard<std::mutex> hold(folder.lock);
    if (folder.path.empty()) return found;
    DIR* dir = opendir(folder.path.c_str());
    if (!dir) return found;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string file = folder.path + "/" + name;
        if (folder.reported.count(file)) continue;
        const std::string whole = ReadText(file);
        size_t& accepted = folder.accepted[file];
        const std::string text = whole.size() > accepted ? whole.substr(accepted) : std::string();
        // Opened by a program that has not written yet, or nothing new since the expected warnings.
        if (text.empty()) continue;
        if (folder.allocationWarningsExpected && OnlyAllocationFailureWarnings(text)) {
            accepted = whole.size();
            continue;
        }
        folder.reported.insert(file);
        std::istringstream lines(text);
        std::string excerpt;
        int kept = 0;
        for (std::string line; kept < 24 && std::getline(lines, line);) {
            if (line.find_first_not_of('=') == std::string::npos) continue; // rules and blank lines
            excerpt += line + "\n";
            ++kept;
        }
        found.push_back(file + ":\n" + excerpt);
    }
    return found;
}

int WaitScale() {
    static const int scale = [] {
        if (const char* given = std::getenv("HALVANE_WAIT_SCALE")) {
            char* rest = nullptr;
            const long value = std::strtol(given, &rest, 10);
            if (rest != given && *rest == '\0' && value >= 1 && value <= 100) return int(value);
        }
#if defined(__SANITIZE_THREAD__)
        // Programs under ThreadSanitizer run five to fifteen times slower.
        return 6;
#else
        return 1;
#endif
    }();
    return scale;
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::seconds(static_cast<long long>(seconds) * WaitScale());
    int pauseMs = 50;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs = std::min(1000, pauseMs * 3 / 2);
    }
    return true;
}

pid_t SpawnQuiet(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return -1;
    // Everything the child needs is made before the fork: after it, in a
    // program with threads, only async-signal-safe calls are sound.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> settings;
    const std::string reports = ReportFolderPath();
    // Programs started here have a sound output, as a desktop has one, unless
    // the test says which sound it means (a file, or none at all).
    const bool soundGiven = std::getenv("ALSA_CONFIG_PATH") ||
                            std::any_of(options.env.begin(), options.env.end(),
                                        [](const auto& e) { return e.first == "ALSA_CONFIG_PATH"; });
    if (!soundGiven && !NullSoundConfig().empty())
        settings.push_back("ALSA_CONFIG_PATH=" + NullSoundConfig());
    for (const auto& [key, value] : options.env) {
        // Options given for this program still send its reports to the folder.
        const bool sanitizer = !reports.empty() &&
                               std::find(SanitizerOptionNames().begin(), SanitizerOptionNames().end(), key) !=
                                   SanitizerOptionNames().end();
        settings.push_back(key + "=" + (sanitizer ? WithReportFile(value, reports) : value));
    }
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& [key, value] : options.env)
            replaced =
                replaced || (std::strncmp(*e, key.c_str(), key.size()) == 0 && (*e)[key.size()] == '=');
        if (!replaced) envp.push_back(*e);
    }
    for (std::string& s : settings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (options.deathSignal != 0) {
        prctl(PR_SET_PDEATHSIG, options.deathSignal);
        // The parent may have ended before the line above.
        if (getppid() != parent) _exit(127);
    }
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != options.keepFD) close(fd);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    environ = envp.data();
    execvp(args[0], args.data());
    _exit(127);
}

void StopChild(pid_t& pid, int graceMs) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (graceMs > 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    } else {
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

std::string OutputOf(const std::string& command, int* status) {
    std::string out;
    if (status) *status = -1;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
        out.append(buffer, n);
    const int s = pclose(p);
    if (status) *status = s;
    return out;
}

std::string TrimmedOutputOf(const std::string& command) {
    std::string out = OutputOf(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SanitizerPreload() {
    // The runtime this program runs with, as the loader mapped it.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find('/');
        if (at == std::string::npos || line.find("/libasan.so", at) == std::string::npos) continue;
        // The inherited options send a report to the folder of reports.
        return "LD_PRELOAD='" + line.substr(at) + "' ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ";
    }
    return "";
}

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

bool CanConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

std::string DisplayServer::Start(const Options& options) {
    Stop();
    fStopGraceMs = options.stopGraceMs;
    // Each attempt names its display. Xvfb left to pick one itself takes the first
    // whose socket it can bind, and the program tests run in network namespaces of
    // their own, where every socket binds: two servers would share one number, its
    // lock file, its socket file and the keymap file named after it. Named, a display
    // whose lock another server holds ends Xvfb at once and the next number is tried.
    // Numbers start at a place set by this process, so that tests started together
    // rarely try the same ones.
    const int first = 100 + int(getpid() % 800);
    std::string number;
    bool ended = true; // the last attempt's server ended; one that never answered is not tried again
    for (int attempt = 0; attempt < 64 && ended && number.find('\n') == std::string::npos; ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe for Xvfb's display number";
        // Xvfb writes the number to the pipe once it takes connections.
        std::vector<std::string> argv{"Xvfb",        ":" + std::to_string(first + attempt * 7),
                                      "-displayfd",  std::to_string(fds[1]),
                                      "-screen",     "0",
                                      options.screen};
        if (!options.secondScreen.empty()) argv.insert(argv.end(), {"-screen", "1", options.secondScreen});
        argv.insert(argv.end(), {"-nolisten", "tcp"});
        fServer = SpawnQuiet(argv, {{}, options.deathSignal, fds[1]});
        close(fds[1]);
        number.clear();
        pollfd p{fds[0], POLLIN, 0};
        ended = fServer <= 0;
        while (fServer > 0 && number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof(buffer));
            if (n <= 0) {
                ended = true;
                break;
            }
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) StopChild(fServer, fStopGraceMs);
    }
    if (number.find('\n') == std::string::npos) {
        Stop();
        return "Xvfb did not start (package xvfb)";
    }
    fName = ":" + number.substr(0, number.find('\n'));
    if (!options.windowManager) return {};

    // The window manager is up once it names its check window on the root. On
    // a loaded machine it now and then ends while starting: it is started
    // again, a few times, before the display counts as unusable.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fManager = SpawnQuiet({"openbox"}, {{{"DISPLAY", fName}}, options.deathSignal, -1});
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i) {
            if (OutputOf("xprop -display " + fName + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                    .find("window id") != std::string::npos)
                return {};
            if (fManager <= 0 || waitpid(fManager, nullptr, WNOHANG) != 0) {
                fManager = -1;
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ended) {
            Stop();
            return "openbox did not take the display (packages openbox, x11-utils)";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Stop();
    return "openbox ended (package openbox)";
}

void DisplayServer::Stop() {
    // A terminate request that reaches Xvfb while it resets (its last client just
    // went) is forgotten by the reset, and the server runs on: after a while it
    // is killed rather than waited for without end.
    const int graceMs = fStopGraceMs > 0 ? fStopGraceMs : 5000;
    StopChild(fManager, graceMs);
    StopChild(fServer, graceMs);
    fName.clear();
}

double ProcessCPUSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: the fields are counted after its closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
        }
    }
    return -1;
}

} // namespace halvane_test
