#include "gnCrashHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The handler runs on a thread stopped anywhere, perhaps inside the allocator or
// stdio: it only calls what is safe in a signal handler (no allocation, no
// formatting library, no locks) and writes the report as zDebugReport does.

namespace {

char gPath[4096];
time_t gStarted = 0;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr int kMaxName = 1023;
std::atomic<bool> gFaulted{false};
// backtrace_symbols_fd writes the frames' names here without allocating; both ends
// never block, so a long stack loses names rather than hanging the dying program.
int gSymbolPipe[2] = {-1, -1};
char gSymbolText[65536];

// The texts glibc's strsignal gives for the signals handled.
const char* signal_text(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "Segmentation fault";
    case SIGBUS:
        return "Bus error";
    case SIGFPE:
        return "Floating point exception";
    case SIGILL:
        return "Illegal instruction";
    case SIGABRT:
        return "Aborted";
    default:
        return "Unknown signal";
    }
}

void put(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}

void put(int fd, const char* text) {
    put(fd, text, strlen(text));
}

void put_decimal(int fd, unsigned long value) {
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    put(fd, p, size_t(digits + sizeof digits - p));
}

// "0x" and eight hex digits of the low 32 bits, as the report has them.
void put_pc(int fd, uint64_t pc) {
    char text[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i)
        text[9 - i] = "0123456789abcdef"[(pc >> (4 * i)) & 15];
    put(fd, text, sizeof text);
}

// The symbol of a backtrace_symbols_fd line, "prog(_ZN3fooEv+0x10) [0x...]" -> "_ZN3fooEv",
// XML-encoded and cut to the report's limit; "no name found" when it has none.
void put_name(int fd, const char* line, const char* end) {
    const char* open = static_cast<const char*>(memchr(line, '(', size_t(end - line)));
    const char* stop = open;
    while (stop != nullptr && stop < end && *stop != '+' && *stop != ')')
        ++stop;
    if (open == nullptr || stop >= end || stop == open + 1) {
        put(fd, "no name found");
        return;
    }
    size_t written = 0;
    for (const char* c = open + 1; c < stop; ++c) {
        const char* entity = *c == '&'   ? "&amp;"
                             : *c == '<' ? "&lt;"
                             : *c == '>' ? "&gt;"
                             : *c == '"' ? "&quot;"
                                         : nullptr;
        const size_t size = entity != nullptr ? strlen(entity) : 1;
        if (written + size > size_t(kMaxName)) return;
        put(fd, entity != nullptr ? entity : c, size);
        written += size;
    }
}

void on_fault(int signal) {
    // Once only; a second fault, or a fault in another thread meanwhile, ends the program.
    for (int s : kSignals)
        std::signal(s, SIG_DFL);
    if (gFaulted.exchange(true)) {
        raise(signal);
        return;
    }
    const int saved = errno;
    const int fd = open(gPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        put(fd, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<debugreport error=\"");
        put(fd, signal == SIGABRT ? "assertion" : signal == SIGSEGV ? "seg fault" : "unknown fault");
        put(fd, "\" description=\"");
        put(fd, signal_text(signal));
        put(fd, "\">\n<meta platform=\"Linux\" build=\"Glimmerpost\" uptime_secs=\"");
        const time_t now = time(nullptr);
        put_decimal(fd, now > gStarted ? static_cast<unsigned long>(now - gStarted) : 0);
        put(fd, "\" />\n\t<thread id=\"");
        put_decimal(fd, static_cast<unsigned long>(uint32_t(syscall(SYS_gettid))));
        put(fd, "\" current=\"true\">\n");
        void* frames[kMaxFrames];
        const int count = backtrace(frames, kMaxFrames);
        // Drain what an earlier fault left, then take this stack's names: one line a frame.
        size_t length = 0;
        if (gSymbolPipe[0] >= 0) {
            while (read(gSymbolPipe[0], gSymbolText, sizeof gSymbolText) > 0) {
            }
            backtrace_symbols_fd(frames, count, gSymbolPipe[1]);
            ssize_t n = 0;
            while (length < sizeof gSymbolText &&
                   (n = read(gSymbolPipe[0], gSymbolText + length, sizeof gSymbolText - length)) > 0)
                length += size_t(n);
        }
        const char* line = gSymbolText;
        const char* const textEnd = gSymbolText + length;
        for (int i = 0; i < count; ++i) {
            const char* lineEnd = line;
            while (lineEnd < textEnd && *lineEnd != '\n')
                ++lineEnd;
            put(fd, "\t\t<frame pc=\"");
            put_pc(fd, uint64_t(uintptr_t(frames[i])));
            put(fd, "\">");
            put_name(fd, line, lineEnd);
            put(fd, "</frame>\n");
            line = lineEnd < textEnd ? lineEnd + 1 : textEnd;
        }
        put(fd, "\t</thread>\n</debugreport>");
        close(fd);
    }
    errno = saved;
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
    if (gSymbolPipe[0] < 0 && pipe2(gSymbolPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        gSymbolPipe[0] = gSymbolPipe[1] = -1;
    gFaulted = false;
    for (int s : kSignals)
        std::signal(s, on_fault);
}

void gnCrashHandler::Uninstall() {
    for (int s : kSignals)
        std::signal(s, SIG_DFL);
    gPath[0] = 0;
}
