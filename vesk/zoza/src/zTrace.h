#pragma once

#include "zThreadTLS.h"

#include <cstdarg>

class zBuffer;
class zStream;
class zString;

// The trace writer of one thread. Every line of every thread goes through one
// process-wide lock into the trace file in the temporary folder (or into the
// thread's own stream while one is set), flushed at once:
//   "[Mon dd hh:mm:ss] - " + "%4d: " thread prefix + two spaces per indent + message
// Without a file the line (without the time) goes to standard output.
class zTrace : public zThreadTLS {
public:
    // Options bit: begin each line with the thread prefix.
    enum : unsigned { kPrefix = 1 };
    // Thread options meaning "use the global options".
    static constexpr unsigned kUseGlobal = 0xFFFF;
    // Room for the indentation and the message of one line.
    static constexpr int kMaxLineText = 4088;
    // Deepest indentation that still leaves the line text room.
    static constexpr int kMaxIndent = kMaxLineText / 2;

    ~zTrace() override;
    zTrace(const zTrace&) = delete;
    zTrace& operator=(const zTrace&) = delete;

    // The base file name in the temporary folder; set before the core boots.
    static void Initialize(char const* baseName);
    static void Startup();
    static void Shutdown();
    // True when the log file did not exist when Startup ran.
    static bool IsFirstTime();
    // The calling thread's writer, made on first use; the thread owns it.
    static zTrace* Default();

    void TraceNote(char const* format, ...) __attribute__((format(printf, 2, 3)));
    void TraceNoteWArgs(char const* format, va_list args) __attribute__((format(printf, 2, 0)));
    void TraceNoteIf(bool condition, char const* format, ...) __attribute__((format(printf, 3, 4)));
    // The category is not used; it only documents the caller.
    void Trace(int category, char const* format, ...) __attribute__((format(printf, 3, 4)));

    // Adds to the indent level (negative values indent back), kept within 0..kMaxIndent.
    void Indent(int delta);
    int IndentLevel() const { return fIndent; }

    // Both answer the options set before.
    static unsigned SetGlobalOptions(unsigned options);
    unsigned SetThreadOptions(unsigned options);
    static void SetReportOnShutdown(bool report);
    // Lines of this thread go to `stream` (not owned) instead of the file while
    // it is set; answers the stream set before.
    zStream* set_stream(zStream* stream);
    zStream* stream() const { return fStream; }

    // The whole log file; -1 without a log file.
    static int GetCurrentLog(zBuffer& out);
    // The whole log file as Base64 text; -1 when there is none or it is empty.
    static int GetCurrentLogAsBase64(zString& out);

private:
    zTrace();
    void write_line();

    char fPrefix[6];              // "%4d: " without a terminator
    char fLine[kMaxLineText + 2]; // indentation and message, terminated
    unsigned fThreadOptions = kUseGlobal;
    int fIndent = 0;
    zStream* fStream = nullptr;
};
