#include "AVLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace AV {

// One call site's count, reset after five seconds without a message.
class AV_LogCount {
public:
    int logCount() {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - fCreated).count();
        if (fLastTime != 0 && now - fLastTime > 5) fCount = 0;
        fLastTime = now;
        return fCount++;
    }
    void setLogCount(int count) { fCount = count; }

private:
    int fCount = 0;
    double fLastTime = 0;
    std::chrono::steady_clock::time_point fCreated =
        std::chrono::steady_clock::now() - std::chrono::seconds(1);
};

namespace {

struct LogState {
    std::recursive_mutex lock;
    std::unique_ptr<std::map<std::string, AV_LogCount>> table; // exists while a callback is installed
    HVP_LogCallback callback = nullptr;
    void* context = nullptr;
    int maxCount = 0, minCount = 0;
};

LogState& state() {
    static LogState* s = new LogState; // the delegates' queues may log while the library unloads
    return *s;
}

} // namespace

void setLog(HVP_LogCallback callback, void* context, int max, int min) {
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    s.callback = callback;
    s.context = context;
    s.maxCount = max;
    s.minCount = min;
    if (callback) {
        if (!s.table) s.table = std::make_unique<std::map<std::string, AV_LogCount>>();
    } else {
        s.table.reset();
    }
}

void _aux_log(int level, int line, const char* file, const char* format, ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    const char* slash = file ? std::strrchr(file, '/') : nullptr;
    const std::string key = std::string(slash ? slash + 1 : (file ? file : "")) + ":" + std::to_string(line);

    LogState& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    if (!s.table || !s.callback) return;
    AV_LogCount& count = (*s.table)[key];
    const int n = count.logCount();
    if (n > s.maxCount) {
        count.setLogCount(s.minCount);
        const std::string marked = key + " x " + std::to_string(s.maxCount - s.minCount);
        s.callback(s.context, level, "%s    %s", marked.c_str(), message);
    } else if (n < s.minCount) {
        s.callback(s.context, level, "%s    %s", key.c_str(), message);
    }
}

} // namespace AV
