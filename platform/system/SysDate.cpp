#include "system/SysDate.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <time.h>

namespace hsys {

namespace {

// The user's time locale, or the POSIX one when it is not installed.
locale_t user_time_locale() {
    locale_t loc = newlocale(LC_TIME_MASK, "", nullptr);
    if (!loc) loc = newlocale(LC_TIME_MASK, "C", nullptr);
    return loc;
}

// The locale's time format without seconds: the short time style.
std::string short_time_format(locale_t loc) {
    std::string full = nl_langinfo_l(T_FMT, loc);
    std::string expanded;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] == '%' && i + 1 < full.size()) {
            char c = full[i + 1];
            if (c == 'T') {
                expanded += "%H:%M:%S";
            } else if (c == 'r') {
                const char* ampm = nl_langinfo_l(T_FMT_AMPM, loc);
                expanded += (ampm && *ampm) ? ampm : "%I:%M:%S %p";
            } else {
                expanded += full.substr(i, 2);
            }
            ++i;
        } else {
            expanded += full[i];
        }
    }
    std::string out;
    for (size_t i = 0; i < expanded.size(); ++i) {
        if (expanded[i] == '%' && i + 1 < expanded.size()) {
            if (expanded[i + 1] == 'S') {
                // Drop the separator before the seconds as well.
                if (!out.empty() && (out.back() == ':' || out.back() == '.')) out.pop_back();
            } else {
                out += expanded.substr(i, 2);
            }
            ++i;
        } else {
            out += expanded[i];
        }
    }
    return out.empty() ? std::string("%H:%M") : out;
}

bool format_local(long long seconds, bool date, char* out, size_t size) {
    if (!out || size == 0) return false;
    tzset();
    time_t t = static_cast<time_t>(seconds);
    struct tm parts;
    if (!localtime_r(&t, &parts)) return false;
    locale_t loc = user_time_locale();
    if (!loc) return false;
    std::string format = date ? std::string(nl_langinfo_l(D_FMT, loc)) : short_time_format(loc);
    if (format.empty()) format = date ? "%m/%d/%y" : "%H:%M";
    char text[256];
    size_t n = strftime_l(text, sizeof(text), format.c_str(), &parts, loc);
    freelocale(loc);
    if (n == 0 || n >= size) return false;
    std::memcpy(out, text, n + 1);
    return true;
}

} // namespace

bool FormatShortDate(long long seconds, char* out, size_t size) {
    return format_local(seconds, true, out, size);
}

bool FormatShortTime(long long seconds, char* out, size_t size) {
    return format_local(seconds, false, out, size);
}

} // namespace hsys
