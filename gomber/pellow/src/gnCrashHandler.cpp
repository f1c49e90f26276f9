#include "gnCrashHandler.h"

#include "zDebugReport.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <execinfo.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

char gPath[4096];
time_t gStarted = 0;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// "prog(_ZN3fooEv+0x10) [0x...]" -> "foo()"; the whole text when it has no
// symbol part.
std::string frame_name(const char* line) {
    const char* open = strchr(line, '(');
    const char* plus = open ? strpbrk(open, "+)") : nullptr;
    if (!open || !plus || plus == open + 1) return std::string();
    const std::string mangled(open + 1, plus);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    free(demangled);
    return name;
}

void on_fault(int signal) {
    // Best effort: the process is dying anyway. Once only.
    for (int s : kSignals) std::signal(s, SIG_DFL);
    zDebugReport report;
    report.BeginReport(signal == SIGABRT ? z_fault_assertion : signal == SIGSEGV ? z_fault_seg_fault : 0,
                       strsignal(signal));
    const z_debug_meta meta{"Linux", "Glimmerpost", int32_t(time(nullptr) - gStarted)};
    report.SetMetaData(&meta);
    report.NewThreadBlock(uint32_t(syscall(SYS_gettid)), true, nullptr);
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** lines = backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i) {
        const std::string name = lines ? frame_name(lines[i]) : std::string();
        report.Frame(uint64_t(uintptr_t(frames[i])), name.empty() ? nullptr : name.c_str());
    }
    free(lines);
    report.CloseThreadBlock();
    report.EndReport();
    report.WriteToDisk(gPath);
    raise(signal);
}

} // namespace

void gnCrashHandler::Install(const char* reportPath) {
    if (!reportPath || !*reportPath) return;
    strncpy(gPath, reportPath, sizeof gPath - 1);
    gStarted = time(nullptr);
    // backtrace loads its unwinder on first use; not inside the handler.
    void* warm[1];
    backtrace(warm, 1);
    for (int s : kSignals) std::signal(s, on_fault);
}

void gnCrashHandler::Uninstall() {
    for (int s : kSignals) std::signal(s, SIG_DFL);
    gPath[0] = 0;
}
