#pragma once

#include "zString.h"

#include <atomic>
#include <cstdarg>

// The user data of a plug-in's log callback for one device: lines go to the trace log under the
// label "Callback" and the device id while the proxy lives.
class SourceSDKLoggerProxy {
public:
    explicit SourceSDKLoggerProxy(const char* name);
    ~SourceSDKLoggerProxy();
    SourceSDKLoggerProxy(const SourceSDKLoggerProxy&) = delete;
    SourceSDKLoggerProxy& operator=(const SourceSDKLoggerProxy&) = delete;

    void Log(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    const char* Name() const { return fName.Str(); }

    // The function registered with the plug-in, the proxy as its user data.
    static void LogCallback(void* userData, int level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

private:
    zString fName;
    std::atomic<int> fCount{1};
};
