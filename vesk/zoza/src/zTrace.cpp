#include "zTrace.h"

#include "zAutoCritical.h"
#include "zBase64.h"
#include "zBuffer.h"
#include "zCritical.h"
#include "zFileStream.h"
#include "zString.h"
#include "zThread.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultBaseName = "quor_trace_log.txt";
// A log that has grown past this is emptied when the core boots.
constexpr unsigned kMaxLogSize = 262144;
// "[" + time + "] - " + prefix + line text fits with room to spare.
constexpr size_t kOutputSize = 4608;
constexpr size_t kTimeLength = 15;

// The base name (our own copy), the writers' slot and the output lock are made
// once and kept: a thread still writing while the log shuts down must never
// see a lock that is gone.
zString* g_baseName = nullptr;
std::mutex g_setupLock;
std::atomic<int> g_slot{-1};
// Under the output lock.
zFileStream* g_file = nullptr;
zString* g_path = nullptr;

std::atomic<bool> g_firstTime{false};
std::atomic<unsigned> g_globalOptions{0};
std::atomic<bool> g_reportOnShutdown{false};

zCritical* output_lock() {
    static zCritical* const lock = zCritical::Factory(1);
    return lock;
}

int writer_slot() {
    int slot = g_slot.load(std::memory_order_acquire);
    if (slot >= 0) return slot;
    // Used before the core booted: a slot of its own rather than a crash.
    std::lock_guard<std::mutex> hold(g_setupLock);
    slot = g_slot.load(std::memory_order_acquire);
    if (slot < 0) {
        slot = zThread::TLS_ReserveClassSlot();
        g_slot.store(slot, std::memory_order_release);
    }
    return slot;
}

// "Mon dd hh:mm:ss" of the local time, always in English month names: the
// log's format must not follow the user's locale.
void format_time(char out[kTimeLength + 1]) {
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) std::memset(&local, 0, sizeof local);
    int month = (local.tm_mon >= 0 && local.tm_mon < 12) ? local.tm_mon : 0;
    char text[64];
    snprintf(text, sizeof text, "%.3s %2d %02d:%02d:%02d", kMonths[month], local.tm_mday % 100,
             local.tm_hour % 100, local.tm_min % 100, local.tm_sec % 100);
    std::memcpy(out, text, kTimeLength);
    out[kTimeLength] = 0;
}

} // namespace

zTrace::zTrace() {
    char id[16];
    snprintf(id, sizeof id, "%4d", zThread::CurrentThreadID());
    // Five digits and more keep their first four: the field is four wide.
    std::memcpy(fPrefix, id, 4);
    fPrefix[4] = ':';
    fPrefix[5] = ' ';
    fLine[0] = 0;
}

zTrace::~zTrace() = default;

void zTrace::Initialize(char const* baseName) {
    std::lock_guard<std::mutex> hold(g_setupLock);
    if (!g_baseName) g_baseName = new zString;
    *g_baseName = (baseName && *baseName) ? baseName : kDefaultBaseName;
}

namespace {

// Why the log at `path` is not ours to write, for the user.
std::string RefusalOf(const char* path, int openError) {
    struct stat st {};
    if (lstat(path, &st) != 0) return std::strerror(openError);
    if (S_ISLNK(st.st_mode)) return "a link stands at its name";
    if (!S_ISREG(st.st_mode)) return "something other than a plain file stands at its name";
    if (st.st_uid != geteuid()) return "another user's file stands at its name";
    if (st.st_nlink != 1) return "the file has other names";
    return openError ? std::strerror(openError) : "it cannot be opened";
}

// A folder of the user's alone: $XDG_RUNTIME_DIR when it is one, else
// "/tmp/quor-<uid>" (made 0700 when missing); false when neither is.
bool PrivateFolder(std::string& out) {
    auto own = [](const std::string& folder) {
        struct stat st {};
        return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
               (st.st_mode & 077) == 0;
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && own(runtime)) {
        out = runtime;
        return true;
    }
    out = "/tmp/quor-" + std::to_string(geteuid());
    if (mkdir(out.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return own(out);
}

// Opens the log at `path`: the file, or null with the reason in `why`.
zFileStream* OpenLog(const zString& path, std::string& why) {
    zFileStream* file = new zFileStream(path, zStream::kWrite, true);
    // The log sits at a fixed name in a shared folder: it is opened so that no
    // other user can point it at a file of ours or read what we write.
    errno = 0;
    if (file->OpenPrivateLog(kMaxLogSize) == zStream::kOK) return file;
    why = RefusalOf(path.Str(), errno);
    delete file;
    return nullptr;
}

} // namespace

void zTrace::Startup() {
    zString path;
    zFileStream::GetTemporaryDirectory(path);
    {
        std::lock_guard<std::mutex> hold(g_setupLock);
        path += (g_baseName && g_baseName->Length()) ? g_baseName->Str() : kDefaultBaseName;
    }
    bool firstTime = !zFileStream::Exists(path);
    {
        std::lock_guard<std::mutex> hold(g_setupLock);
        // Each boot has its own slot table (the threads package starts anew).
        g_slot.store(zThread::TLS_ReserveClassSlot(), std::memory_order_release);
        output_lock();
    }
    std::string why;
    zFileStream* file = OpenLog(path, why);
    zString used = path;
    std::string notice;
    if (!file) {
        // Anyone can put something at the shared name first; that must not
        // leave this run without a log, nor without a word about it.
        struct stat st {};
        std::string folder;
        const char* slash = std::strrchr(path.Str(), '/');
        if (lstat(path.Str(), &st) == 0 && PrivateFolder(folder)) {
            used = (folder + "/" + (slash ? slash + 1 : path.Str())).c_str();
            firstTime = !zFileStream::Exists(used);
            std::string otherWhy;
            file = OpenLog(used, otherWhy);
        }
        notice =
            std::string("The trace log ") + path.Str() + " cannot be used (" + why + "); " +
            (file ? std::string("this run's log is ") + used.Str() : std::string("this run keeps no log")) +
            ".\n";
        std::fputs(notice.c_str(), stderr);
    }
    g_firstTime.store(firstTime);
    {
        zAutoCritical hold(output_lock());
        delete g_file;
        delete g_path;
        g_file = file;
        g_path = file ? new zString(used) : nullptr;
    }
    g_globalOptions.store(kPrefix);
    g_reportOnShutdown.store(true);
    if (file && !notice.empty()) Default()->TraceNote("%s", notice.c_str());
}

void zTrace::Shutdown() {
    if (g_reportOnShutdown.load()) Default()->TraceNote("------\n\n");
    zAutoCritical hold(output_lock());
    delete g_file;
    g_file = nullptr;
    delete g_path;
    g_path = nullptr;
}

bool zTrace::IsFirstTime() {
    return g_firstTime.load();
}

zTrace* zTrace::Default() {
    int slot = writer_slot();
    if (zThreadTLS* existing = zThread::TLS_GetClass(slot)) return static_cast<zTrace*>(existing);
    zTrace* writer = new zTrace;
    if (zThread::TLS_SetClass(slot, writer) == 0) return writer;
    // No slot to be had: the thread still gets a writer of its own.
    static thread_local zTrace fallback;
    return &fallback;
}

void zTrace::TraceNote(char const* format, ...) {
    va_list args;
    va_start(args, format);
    TraceNoteWArgs(format, args);
    va_end(args);
}

void zTrace::TraceNoteIf(bool condition, char const* format, ...) {
    if (!condition) return;
    va_list args;
    va_start(args, format);
    TraceNoteWArgs(format, args);
    va_end(args);
}

void zTrace::Trace(int, char const* format, ...) {
    va_list args;
    va_start(args, format);
    TraceNoteWArgs(format, args);
    va_end(args);
}

void zTrace::TraceNoteWArgs(char const* format, va_list args) {
    if (!format) return;
    const int indent = fIndent * 2;
    std::memset(fLine, ' ', indent);
    const int room = kMaxLineText - indent + 1; // with the terminator
    int n = vsnprintf(fLine + indent, room, format, args);
    if (n < 0) n = 0;
    int length = indent + (n < room ? n : room - 1);
    fLine[length] = 0;
    if (n >= room && length > 0) {
        // A cut message keeps the line end its format asked for, so the next
        // line does not run into it.
        size_t formatLength = std::strlen(format);
        if (formatLength && format[formatLength - 1] == '\n') fLine[length - 1] = '\n';
    }
    write_line();
}

void zTrace::write_line() {
    char out[kOutputSize];
    zAutoCritical hold(output_lock());
    unsigned options = fThreadOptions == kUseGlobal ? g_globalOptions.load() : fThreadOptions;
    size_t length = 0;
    zStream* target = fStream ? fStream : g_file;
    if (target) {
        char now[kTimeLength + 1];
        format_time(now);
        out[0] = '[';
        std::memcpy(out + 1, now, kTimeLength);
        std::memcpy(out + 1 + kTimeLength, "] - ", 4);
        length = 1 + kTimeLength + 4;
    }
    if (options & kPrefix) {
        std::memcpy(out + length, fPrefix, sizeof fPrefix);
        length += sizeof fPrefix;
    }
    size_t text = std::strlen(fLine);
    std::memcpy(out + length, fLine, text);
    length += text;
    if (target) {
        target->Write(out, static_cast<unsigned>(length));
        target->Flush();
    } else {
        std::fwrite(out, 1, length, stdout);
        std::fflush(stdout);
    }
}

void zTrace::Indent(int delta) {
    long long level = static_cast<long long>(fIndent) + delta;
    if (level < 0) level = 0;
    if (level > kMaxIndent) level = kMaxIndent;
    fIndent = static_cast<int>(level);
}

unsigned zTrace::SetGlobalOptions(unsigned options) {
    return g_globalOptions.exchange(options);
}

unsigned zTrace::SetThreadOptions(unsigned options) {
    unsigned previous = fThreadOptions;
    fThreadOptions = options;
    return previous;
}

void zTrace::SetReportOnShutdown(bool report) {
    g_reportOnShutdown.store(report);
}

zStream* zTrace::set_stream(zStream* stream) {
    // Under the lock: a line being written on this thread's behalf is never
    // split between two targets.
    zAutoCritical hold(output_lock());
    zStream* previous = fStream;
    fStream = stream;
    return previous;
}

int zTrace::GetCurrentLog(zBuffer& out) {
    zString path;
    {
        zAutoCritical hold(output_lock());
        if (!g_file || !g_path) return -1;
        path = *g_path;
    }
    if (path.Length() == 0) return -1;
    return zFileStream::ReadEntireFile(path, out);
}

int zTrace::GetCurrentLogAsBase64(zString& out) {
    try {
        zBuffer log;
        if (GetCurrentLog(log) != 0 || log.GetSize() == 0) return -1;
        if (log.GetSize() > static_cast<unsigned>(INT_MAX)) return -1;
        int size = static_cast<int>(log.GetSize());
        int encoded = Base64encode_len(size);
        if (encoded < 1) return -1;
        char* text = out.Preallocate(encoded - 1);
        Base64encode(text, reinterpret_cast<const char*>(log.GetData()), size);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
