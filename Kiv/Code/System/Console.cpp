#include "Console.h"

#include "Preferences.h"

#include <pthread.h>
#include <syslog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

namespace Orvelle::Kiv {

namespace {

constexpr const char* kSystemName = "net.orvelle.system";

pthread_once_t systemOnce = PTHREAD_ONCE_INIT;

void CreateSystemConsole() {
    Console::system = Console::CreateForNamespace(kSystemName, kSystemName);
}

// openlog(3) keeps the ident pointer, so every sender name handed to it stays
// alive for the life of the process.
std::mutex syslogMutex;
const char* currentIdent = nullptr;

const char* InternIdent(const char* sender) {
    static std::list<std::string>* idents = new std::list<std::string>();
    for (const std::string& ident : *idents)
        if (ident == sender) return ident.c_str();
    idents->emplace_back(sender);
    return idents->back().c_str();
}

// The library's levels (1 errors ... 5 tracing) on the system log's priorities.
int PriorityForLevel(int level) {
    return std::clamp(level + 2, LOG_CRIT, LOG_DEBUG);
}

} // namespace

Console* Console::system = nullptr;

Console::Console(const char* name, int level, FILE* file)
    : name(strdup(name != nullptr ? name : "")), level(level), file(file != nullptr ? file : stdout) {}

Console::~Console() {
    if (ownsFile && file != nullptr) fclose(file);
    free(name);
}

Console* Console::CreateForNamespace(const char* domain, const char* consoleName) {
    int level = 0;
    std::string logFile;
    {
        Preferences preferences(domain, true);
        const int debugLevel = preferences.GetInteger("DebugLevel", 0);
        level = std::clamp(preferences.GetInteger("LogLevel", debugLevel), 0, 5);
        preferences.GetString("LogFile", logFile);
    }
    FILE* file = nullptr;
    if (!logFile.empty()) file = fopen(logFile.c_str(), "ae");
    Console* console = new Console(consoleName, level, file);
    console->ownsFile = file != nullptr;
    return console;
}

Console* Console::GetSystemConsole() {
    pthread_once(&systemOnce, &CreateSystemConsole);
    return system;
}

void Console::SystemLog(int level, const char* format, ...) {
    Console* console = GetSystemConsole();
    if (console->level < level) return;
    va_list arguments;
    va_start(arguments, format);
    LogWithArgs(level, console->file, console->name, format, arguments);
    va_end(arguments);
}

void Console::SystemLogWithArgs(int level, const char* format, va_list arguments) {
    Console* console = GetSystemConsole();
    if (console->level < level) return;
    LogWithArgs(level, console->file, console->name, format, arguments);
}

void Console::LogWithArgs(int level, FILE* file, const char* sender, const char* format, va_list arguments) {
    if (format == nullptr) return;
    if (file != nullptr && file != stdout && file != stderr) {
        vfprintf(file, format, arguments);
        fflush(file);
        return;
    }
    std::lock_guard<std::mutex> guard(syslogMutex);
    const char* ident = InternIdent(sender != nullptr ? sender : "");
    if (ident != currentIdent) {
        openlog(ident, LOG_PID, LOG_USER);
        currentIdent = ident;
    }
    vsyslog(PriorityForLevel(level), format, arguments);
}

} // namespace Orvelle::Kiv
