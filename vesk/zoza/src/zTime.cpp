#include "zTime.h"

#include "zString.h"

#include "system/SysClock.h"
#include "system/SysDate.h"

long long zTime::MicroNow() {
    return hsys::WallClockMicros();
}

const char* zTime::AsDateString(zString& out, long long seconds, int) {
    char text[256];
    if (hsys::FormatShortDate(seconds, text, sizeof(text))) out = text;
    return out.Str();
}

const char* zTime::AsTimeString(zString& out, long long seconds, int) {
    char text[256];
    if (hsys::FormatShortTime(seconds, text, sizeof(text))) out = text;
    return out.Str();
}
