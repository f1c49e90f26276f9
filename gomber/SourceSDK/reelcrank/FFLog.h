#pragma once

// The playback engine's log: lines go to every registered observer. Levels run
// from 0 to 7 (3 error, 4 warning, 6 information, 7 debug).

class FFLogObserver {
public:
    virtual void receiveLog(const char* text, int level) = 0;
    virtual ~FFLogObserver() = default;
};

class FFLog {
public:
    static void initialize();
    static void uninitialize();
    static bool registerObserver(FFLogObserver* observer);
    static void unregisterObserver(FFLogObserver* observer);
    static bool isRegistered(FFLogObserver* observer);
    static void log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
};

enum { kFFLogError = 3, kFFLogWarning = 4, kFFLogInfo = 6 };

void fflog_e(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fflog_w(const char* format, ...) __attribute__((format(printf, 1, 2)));
