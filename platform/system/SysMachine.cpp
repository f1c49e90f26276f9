#include "system/SysMachine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hsys {

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool is_hex_mac(const std::string& text, char* out) {
    // "aa:bb:cc:dd:ee:ff"
    if (text.size() < 17) return false;
    int n = 0;
    for (size_t i = 0; i < 17; ++i) {
        const char c = text[i];
        if (i % 3 == 2) {
            if (c != ':') return false;
            continue;
        }
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
        out[n++] = char(tolower(static_cast<unsigned char>(c)));
    }
    out[n] = 0;
    return std::strcmp(out, "000000000000") != 0;
}

// Waits for the child, answering its exit status.
int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// True when the exec of the child behind the close-on-exec pipe failed.
bool exec_failed(int errPipe) {
    int code = 0;
    ssize_t n;
    do {
        n = read(errPipe, &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    close(errPipe);
    return n > 0;
}

void exec_or_report(const char* const* argv, int errPipe) {
    execvp(argv[0], const_cast<char* const*>(argv));
    const int code = errno;
    (void)!write(errPipe, &code, sizeof code);
    _exit(127);
}

} // namespace

bool ReadMACAddress(const char* netFolder, char* out) {
    DIR* dir = opendir(netFolder);
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    bool found = false;
    for (const std::string& name : names) {
        const std::string base = std::string(netFolder) + "/" + name;
        struct stat st;
        // Physical interfaces have a device behind them; bridges, tunnels and
        // virtual pairs do not. Type 1 is Ethernet.
        if (stat((base + "/device").c_str(), &st) != 0) continue;
        if (std::atoi(read_text(base + "/type").c_str()) != 1) continue;
        char mac[13];
        if (is_hex_mac(read_text(base + "/address"), mac)) {
            std::memcpy(out, mac, sizeof mac);
            found = true;
        }
    }
    return found;
}

bool ParseCpuTicks(const char* statText, CpuTicks* out) {
    if (!statText || !out) return false;
    const char* line = statText;
    while (line && std::strncmp(line, "cpu ", 4) != 0) {
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    if (!line) return false;
    unsigned long long v[8] = {0};
    const int n = std::sscanf(line + 4, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                              &v[4], &v[5], &v[6], &v[7]);
    if (n < 4) return false;
    // user nice system idle iowait irq softirq steal: waiting for I/O counts
    // as idle, interrupt time as system time.
    out->user = v[0];
    out->systemNice = v[1] + v[2] + v[5] + v[6] + v[7];
    out->idle = v[3] + v[4];
    return true;
}

bool ReadCpuTicks(CpuTicks* out) {
    return ParseCpuTicks(read_text("/proc/stat").c_str(), out);
}

bool ProcessVirtualBytes(double* out) {
    const std::string statm = read_text("/proc/self/statm");
    unsigned long long pages = 0;
    if (!out || std::sscanf(statm.c_str(), "%llu", &pages) != 1) return false;
    *out = double(pages) * double(sysconf(_SC_PAGESIZE));
    return true;
}

double CpuMaxMHz() {
    return CpuMaxMHzFrom("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "/proc/cpuinfo");
}

double CpuMaxMHzFrom(const char* cpufreqMaxFile, const char* cpuinfoFile) {
    const std::string khz = cpufreqMaxFile ? read_text(cpufreqMaxFile) : std::string();
    if (!khz.empty() && std::atof(khz.c_str()) > 0) return std::atof(khz.c_str()) / 1000.0;
    std::istringstream info(cpuinfoFile ? read_text(cpuinfoFile) : std::string());
    std::string line;
    double best = 0;
    while (std::getline(info, line)) {
        if (line.rfind("cpu MHz", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos) best = std::max(best, std::atof(line.c_str() + colon + 1));
    }
    return best;
}

int RunCommandLines(const char* const* argv, const std::function<void(const char*)>& line) {
    if (!argv || !argv[0]) return -1;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        return -1;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 2);
        }
        exec_or_report(argv, err[1]);
    }
    close(out[1]);
    close(err[1]);
    const bool failed = exec_failed(err[0]);
    FILE* in = fdopen(out[0], "r");
    if (in) {
        char* text = nullptr;
        size_t capacity = 0;
        ssize_t n;
        while ((n = getline(&text, &capacity, in)) >= 0) {
            if (n > 0 && text[n - 1] == '\n') text[n - 1] = 0;
            if (!failed) line(text);
        }
        std::free(text);
        fclose(in);
    } else {
        close(out[0]);
    }
    const int status = wait_status(pid);
    return failed ? -1 : status;
}

int LaunchDetached(const char* const* argv) {
    if (!argv || !argv[0]) return -1;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(err[0]);
        close(err[1]);
        return -1;
    }
    if (pid == 0) {
        // A new session, and a grandchild that init adopts: never our zombie.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 127 : 0);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        exec_or_report(argv, err[1]);
    }
    close(err[1]);
    const int status = wait_status(pid);
    const bool failed = exec_failed(err[0]);
    return status == 0 && !failed ? 0 : -1;
}

int OpenWithDefaultApp(const char* target) {
    if (!target || !*target) return -1;
    const char* argv[] = {"xdg-open", target, nullptr};
    return RunCommandLines(argv, [](const char*) {}) == 0 ? 0 : -1;
}

int TerminateProcessesNamed(const char* name) {
    if (!name || !*name) return 0;
    DIR* dir = opendir("/proc");
    if (!dir) return 0;
    const uid_t me = getuid();
    const pid_t self = getpid();
    int asked = 0;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0 || pid == self) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st;
        if (stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
        std::string comm = read_text(base + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        // The kernel keeps 15 bytes of the name.
        if (comm != std::string(name).substr(0, 15)) continue;
        if (kill(pid_t(pid), SIGTERM) == 0) ++asked;
    }
    closedir(dir);
    return asked;
}

std::vector<int> ProcessesOfProgram(const char* path) {
    std::vector<int> found;
    char* wanted = path && *path ? realpath(path, nullptr) : nullptr;
    if (!wanted) return found;
    DIR* dir = opendir("/proc");
    if (!dir) {
        free(wanted);
        return found;
    }
    const uid_t me = getuid();
    const pid_t self = getpid();
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0 || pid == self) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st;
        if (stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
        char target[4096];
        const ssize_t length = readlink((base + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        std::string program(target, size_t(length));
        // A program file replaced since the process started (a new build) is still that program.
        const std::string deleted = " (deleted)";
        if (program.size() > deleted.size() &&
            program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0)
            program.resize(program.size() - deleted.size());
        if (program == wanted) found.push_back(int(pid));
    }
    closedir(dir);
    free(wanted);
    return found;
}

int TerminateProcessesOfProgram(const char* path) {
    int asked = 0;
    for (int pid : ProcessesOfProgram(path))
        if (kill(pid_t(pid), SIGTERM) == 0) ++asked;
    return asked;
}

bool OtherUserRunsProcessNamed(const char* name) {
    if (!name || !*name) return false;
    DIR* dir = opendir("/proc");
    if (!dir) return false;
    const uid_t me = getuid();
    const std::string wanted = std::string(name).substr(0, 15);
    bool found = false;
    while (!found) {
        dirent* e = readdir(dir);
        if (!e) break;
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st;
        if (stat(base.c_str(), &st) != 0 || st.st_uid == me) continue;
        std::string comm = read_text(base + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        found = comm == wanted;
    }
    closedir(dir);
    return found;
}

} // namespace hsys
