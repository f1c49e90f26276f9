// The calendar-day half of zTime: today, yesterday and tomorrow in local
// time, relative day texts and ISO 8601 date-times.
#include "zTime.h"

#include "zString.h"
#include "zTextScan.h"

#include <cstring>
#include <ctime>

namespace {

constexpr long long kSecondsPerDay = 86400;

// The local calendar date of a time as one comparable number; false when the
// time is beyond what the C library can break down.
bool LocalDate(long long seconds, long long& date) {
    time_t t = static_cast<time_t>(seconds);
    struct tm fields;
    if (!localtime_r(&t, &fields)) return false;
    date = (static_cast<long long>(fields.tm_year) * 12 + fields.tm_mon) * 32 + fields.tm_mday;
    return true;
}

bool IsTodayShifted(long long seconds, long long shift) {
    long long shifted;
    if (__builtin_add_overflow(seconds, shift, &shifted)) return false;
    long long date, today;
    return LocalDate(shifted, date) && LocalDate(zTime::SecondsSince1970(), today) && date == today;
}

// Writes a localised day format with the time of day in place of its "%s".
// Only "%s" (once) and "%%" are read: the formats come from language files,
// and any other conversion is copied as it stands rather than handed to printf.
void ExpandDayFormat(zString& out, const char* format, const char* timeText) {
    out.Clear();
    if (!format) format = "%s";
    bool used = false;
    const char* run = format;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            out.AddToEnd(run, static_cast<unsigned>(p + 1 - run));
            run = ++p + 1;
        } else if (p[1] == 's' && !used) {
            out.AddToEnd(run, static_cast<unsigned>(p - run));
            out += timeText;
            used = true;
            run = ++p + 1;
        }
    }
    out += run;
}

using zTextScan::Int;

bool Expect(const char*& p, char c) {
    if (*p != c) return false;
    ++p;
    return true;
}

// Days from 1970-01-01 to the first of the given month of the proleptic
// Gregorian calendar; months outside 1..12 roll over into the years around.
long long DaysFromCivil(long long year, long long month) {
    long long m0 = month - 1;
    long long years = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    year += years;
    long long m = m0 - years * 12 + 1;
    year -= m <= 2;
    long long era = (year >= 0 ? year : year - 399) / 400;
    long long yoe = year - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

long long zTime::SecondsSince1970() {
    long long micro = MicroNow();
    // Whole seconds, rounded toward minus infinity like time().
    return micro >= 0 ? micro / 1000000 : -((-micro + 999999) / 1000000);
}

bool zTime::IsToday(long long seconds) {
    return IsTodayShifted(seconds, 0);
}

bool zTime::IsYesterday(long long seconds) {
    return IsTodayShifted(seconds, kSecondsPerDay);
}

bool zTime::IsTomorrow(long long seconds) {
    return IsTodayShifted(seconds, -kSecondsPerDay);
}

const char* zTime::AsStringRelativeToNow(zString& out, long long seconds, int style,
                                         const char* yesterdayFormat, const char* todayFormat,
                                         const char* tomorrowFormat) {
    zString timeText, dateText;
    AsTimeString(timeText, seconds, style);
    AsDateString(dateText, seconds, style);
    if (IsToday(seconds))
        ExpandDayFormat(out, todayFormat, timeText.Str());
    else if (IsYesterday(seconds))
        ExpandDayFormat(out, yesterdayFormat, timeText.Str());
    else if (IsTomorrow(seconds))
        ExpandDayFormat(out, tomorrowFormat, timeText.Str());
    else {
        out = dateText;
        out += ", ";
        out += timeText;
    }
    return out.Str();
}

long long zTime::SecondsFrom8601String(const char* text) {
    if (!text) return 0;
    // Fields the text stops short of count from the start of their range.
    long long year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    const char* p = text;
    if (!Int(p, year)) return 0;
    if (Expect(p, '-') && Int(p, month) && Expect(p, '-') && Int(p, day) && Expect(p, 'T') && Int(p, hour) &&
        Expect(p, ':') && Int(p, minute) && Expect(p, ':'))
        Int(p, second);

    // The fields are universal time, whatever the local zone and its summer time.
    long long result =
        (DaysFromCivil(year, month) + day - 1) * kSecondsPerDay + hour * 3600 + minute * 60 + second;

    // The zone offset: "-hh:mm" lies behind UTC, so it is added; "+hh:mm" is
    // subtracted; "Z" or nothing adds nothing. "hhmm" without a colon is read too.
    const char* t = std::strchr(text, 'T');
    if (!t) return result;
    int sign = 1;
    const char* offset = std::strchr(t, '-');
    if (!offset) {
        offset = std::strchr(t, '+');
        sign = -1;
    }
    if (!offset) return result;
    const char* q = offset + 1;
    long long hours = 0, minutes = 0;
    int digits = 0;
    if (*q >= '0' && *q <= '9' && Int(q, hours, &digits)) {
        if (*q == ':') {
            ++q;
            if (!Int(q, minutes)) minutes = 0;
        } else if (digits == 4) {
            minutes = hours % 100;
            hours /= 100;
        }
    }
    return result + sign * (hours * 3600 + minutes * 60);
}
