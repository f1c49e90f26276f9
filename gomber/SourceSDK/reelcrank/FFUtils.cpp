#include "FFUtils.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

void FFUtils::copyString(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return;
    if (!text) text = "";
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

std::string FFUtils::format(const char* format, size_t bound, ...) {
    va_list args;
    va_start(args, bound);
    va_list measure;
    va_copy(measure, args);
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    if (text.size() > bound) text.resize(bound);
    return text;
}

void FFUtils::sleep(int seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

namespace {

// Each channel counts the wake-ups sent to it; a sleeper ends early when the count moves.
struct Channels {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, unsigned long> wakes;
    unsigned long all = 0;
};
Channels& channels() {
    static Channels c;
    return c;
}

bool sleepOn(const char* channel, std::chrono::milliseconds time) {
    if (time.count() <= 0) return true;
    Channels& c = channels();
    const std::string name = channel ? channel : "";
    std::unique_lock<std::mutex> hold(c.lock);
    const unsigned long mine = c.wakes[name], every = c.all;
    const bool woken = c.changed.wait_for(hold, time, [&] { return c.wakes[name] != mine || c.all != every; });
    return !woken;
}

} // namespace

bool FFUtils::SignalSleep::sleep(const char* channel, int seconds) {
    return sleepOn(channel, std::chrono::milliseconds(static_cast<long long>(seconds) * 1000));
}

bool FFUtils::SignalSleep::millisleep(const char* channel, int milliseconds) {
    return sleepOn(channel, std::chrono::milliseconds(milliseconds));
}

void FFUtils::SignalSleep::wake(const char* channel) {
    Channels& c = channels();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        if (channel)
            ++c.wakes[channel];
        else
            ++c.all;
    }
    c.changed.notify_all();
}
