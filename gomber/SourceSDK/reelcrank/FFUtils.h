#pragma once

#include <string>

// Small helpers of the playback engine.
class FFUtils {
public:
    // Copies text into buffer, NUL-terminated within size (nothing for size 0).
    static void copyString(char* buffer, size_t size, const char* text);
    // The formatted text, cut to at most bound characters.
    static std::string format(const char* format, size_t bound, ...) __attribute__((format(printf, 1, 3)));
    // Sleeps the calling thread for whole seconds.
    static void sleep(int seconds);

    // Sleeps that another thread can cut short by the channel's name.
    class SignalSleep {
    public:
        // False when woken before the time was up.
        static bool sleep(const char* channel, int seconds);
        static bool millisleep(const char* channel, int milliseconds);
        // Wakes the sleepers of the channel, or of every channel for null.
        static void wake(const char* channel);
    };
};
