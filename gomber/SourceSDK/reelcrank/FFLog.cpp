#include "FFLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::recursive_mutex& observersLock() {
    static std::recursive_mutex lock;
    return lock;
}
std::vector<FFLogObserver*>& observers() {
    static std::vector<FFLogObserver*> list;
    return list;
}

void deliver(int level, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (size < 0) return;
    std::string text(static_cast<size_t>(size), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard<std::recursive_mutex> hold(observersLock());
    for (FFLogObserver* observer : observers()) observer->receiveLog(text.c_str(), level);
}

} // namespace

void FFLog::initialize() {}

void FFLog::uninitialize() {
    std::lock_guard<std::recursive_mutex> hold(observersLock());
    observers().clear();
}

bool FFLog::registerObserver(FFLogObserver* observer) {
    if (!observer) return false;
    std::lock_guard<std::recursive_mutex> hold(observersLock());
    auto& list = observers();
    if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
    return true;
}

void FFLog::unregisterObserver(FFLogObserver* observer) {
    std::lock_guard<std::recursive_mutex> hold(observersLock());
    auto& list = observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

bool FFLog::isRegistered(FFLogObserver* observer) {
    std::lock_guard<std::recursive_mutex> hold(observersLock());
    auto& list = observers();
    return observer && std::find(list.begin(), list.end(), observer) != list.end();
}

void FFLog::log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliver(level, format, args);
    va_end(args);
}

void fflog_e(const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliver(kFFLogError, format, args);
    va_end(args);
}

void fflog_w(const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliver(kFFLogWarning, format, args);
    va_end(args);
}
