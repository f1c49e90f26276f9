#include "gxVidmoorISO8601_Date.h"

#include "zString.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

void set_from_tm(gxVidmoorISO8601_Date& date, const std::tm& t) {
    date.year = t.tm_year + 1900;
    date.month = t.tm_mon + 1;
    date.day = t.tm_mday;
    date.hour = t.tm_hour;
    date.minute = t.tm_min;
    date.second = t.tm_sec;
}

} // namespace

gxVidmoorISO8601_Date::gxVidmoorISO8601_Date() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    set_from_tm(*this, t);
}

gxVidmoorISO8601_Date::gxVidmoorISO8601_Date(const char* text) {
    parse(text);
}

gxVidmoorISO8601_Date& gxVidmoorISO8601_Date::operator=(const char* text) {
    parse(text);
    return *this;
}

void gxVidmoorISO8601_Date::parse(const char* text) {
    if (!text || !*text) return;
    // sscanf fills the fields in order and stops at the first mismatch.
    int fields[6] = {year, month, day, hour, minute, second};
    const int read = std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2dZ", &fields[0], &fields[1], &fields[2],
                                 &fields[3], &fields[4], &fields[5]);
    int32_t* targets[6] = {&year, &month, &day, &hour, &minute, &second};
    for (int i = 0; i < read && i < 6; ++i)
        *targets[i] = fields[i];
    if (read == 6) apply_offset(text);
}

// A time written with an offset from UTC ("...T20:30:00.5+02:00") instead of
// "Z" is moved to UTC; the text is already known to hold the six fields.
void gxVidmoorISO8601_Date::apply_offset(const char* text) {
    const char* p = std::strchr(text, 'T');
    if (!p) return;
    // Past "hh:mm:ss" and an optional fraction.
    int colons = 0;
    while (*++p && colons < 2)
        if (*p == ':') ++colons;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '.' || *p == ',')
        while (std::isdigit(static_cast<unsigned char>(*++p))) {
        }
    if (*p != '+' && *p != '-') return;
    const int sign = *p == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    const char* q = p + 1;
    if (!std::isdigit(static_cast<unsigned char>(q[0])) || !std::isdigit(static_cast<unsigned char>(q[1])))
        return;
    hours = (q[0] - '0') * 10 + (q[1] - '0');
    q += 2;
    if (*q == ':') ++q;
    if (std::isdigit(static_cast<unsigned char>(q[0])) && std::isdigit(static_cast<unsigned char>(q[1])))
        minutes = (q[0] - '0') * 10 + (q[1] - '0');
    if (hours > 23 || minutes > 59) return;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    const std::time_t when = timegm(&t) - std::time_t(sign) * (hours * 3600 + minutes * 60);
    std::tm utc{};
    gmtime_r(&when, &utc);
    set_from_tm(*this, utc);
}

const char* gxVidmoorISO8601_Date::ToIOS8601String(zString& out) const {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", int(year), int(month), int(day),
                  int(hour), int(minute), int(second));
    out = text;
    return out.Str();
}

const char* gxVidmoorISO8601_Date::ToHumanReadableString(zString& out) const {
    int32_t d, mo, y, h, mi, s;
    GetLocalTime(d, mo, y, h, mi, s);
    const int clock = h % 12 == 0 ? 12 : h % 12;
    char text[96];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d, %02d:%02d %s", int(mo), int(d), int(y), clock, int(mi),
                  h >= 12 ? "PM" : "AM");
    out = text;
    return out.Str();
}

void gxVidmoorISO8601_Date::GetLocalTime(int32_t& d, int32_t& mo, int32_t& y, int32_t& h, int32_t& mi,
                                         int32_t& s) const {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    const std::time_t when = timegm(&t); // normalises out-of-range fields
    tzset();                             // the zone may have changed meanwhile
    std::tm local{};
    localtime_r(&when, &local);
    gxVidmoorISO8601_Date out;
    set_from_tm(out, local);
    d = out.day;
    mo = out.month;
    y = out.year;
    h = out.hour;
    mi = out.minute;
    s = out.second;
}

void gxVidmoorISO8601_Date::SetLocalTime(int32_t d, int32_t mo, int32_t y, int32_t h, int32_t mi, int32_t s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    std::tm utc{};
    gmtime_r(&when, &utc);
    set_from_tm(*this, utc);
}

int gxVidmoorISO8601_Date::compare(const gxVidmoorISO8601_Date& o) const {
    const int32_t mine[6] = {year, month, day, hour, minute, second};
    const int32_t theirs[6] = {o.year, o.month, o.day, o.hour, o.minute, o.second};
    for (int i = 0; i < 6; ++i)
        if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
    return 0;
}

bool gxVidmoorISO8601_Date::operator==(const gxVidmoorISO8601_Date& o) const {
    return compare(o) == 0;
}
bool gxVidmoorISO8601_Date::operator>(const gxVidmoorISO8601_Date& o) const {
    return compare(o) > 0;
}
bool gxVidmoorISO8601_Date::operator>=(const gxVidmoorISO8601_Date& o) const {
    return compare(o) >= 0;
}
bool gxVidmoorISO8601_Date::operator<(const gxVidmoorISO8601_Date& o) const {
    return compare(o) < 0;
}
bool gxVidmoorISO8601_Date::operator<=(const gxVidmoorISO8601_Date& o) const {
    return compare(o) <= 0;
}

int gxVidmoorISO8601_Date::days_in_month(int m, int y) {
    switch (m) {
    case 2: {
        // Gregorian: century years are leap years only when divisible by 400.
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return leap ? 29 : 28;
    }
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    default:
        return -1;
    }
}
