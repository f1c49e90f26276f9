#pragma once

#include <cstdarg>
#include <cstdio>

namespace Orvelle::Kiv {

// The library's log: messages up to the console's level (0..5: 1 errors,
// 2 warnings, 3 decisions, 4 information, 5 tracing) go to the system log under
// the console's name, or to its file when it has one other than the standard streams.
class Console {
public:
    Console(const char* name, int level, FILE* file);
    ~Console();

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // A console whose level comes from the domain's preferences "LogLevel"
    // (default "DebugLevel", default 0), clamped to 0..5. When the domain's
    // string preference "LogFile" names a file, messages are appended there
    // instead of the system log.
    static Console* CreateForNamespace(const char* domain, const char* consoleName);

    static void SystemLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void SystemLogWithArgs(int level, const char* format, va_list arguments)
        __attribute__((format(printf, 2, 0)));
    static void LogWithArgs(int level, FILE* file, const char* sender, const char* format, va_list arguments)
        __attribute__((format(printf, 4, 0)));

    // The process-wide console of "net.orvelle.system", made on first use and never destroyed.
    static Console* GetSystemConsole();
    static Console* system;

    const char* GetName() const { return name; }
    int GetLevel() const { return level; }
    FILE* GetFile() const { return file; }

private:
    char* name;
    int level;
    FILE* file;
    bool ownsFile = false;
};

} // namespace Orvelle::Kiv
