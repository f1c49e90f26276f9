#include "SourceSDKLoggerProxy.h"

#include "SDKCore.h"

SourceSDKLoggerProxy::SourceSDKLoggerProxy(const char* name) : fName(name ? name : "") {}

SourceSDKLoggerProxy::~SourceSDKLoggerProxy() {
    fCount.fetch_sub(1);
}

void SourceSDKLoggerProxy::Log(int level, const char* format, va_list args) {
    if (fCount.load() != 1) return;
    SDKCore::Log(level, "Callback", fName.Str(), format, args);
}

void SourceSDKLoggerProxy::LogCallback(void* userData, int level, const char* format, ...) {
    if (!userData) return;
    va_list args;
    va_start(args, format);
    static_cast<SourceSDKLoggerProxy*>(userData)->Log(level, format, args);
    va_end(args);
}
