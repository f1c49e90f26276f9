#pragma once

class zString;

// Wall clock and localised date and time texts.
class zTime {
public:
    // Microseconds since 1 January 1970.
    static long long MicroNow();

    // The local date of `seconds` (since 1970) in the user's locale, short
    // style, without the time; the last argument is not used. When no text can
    // be made the string is left as it was. Returns the string's text.
    static const char* AsDateString(zString& out, long long seconds, int style);
    // The local time of day, short style (hours and minutes), without the date.
    static const char* AsTimeString(zString& out, long long seconds, int style);

    // Calendar days (zTimeDays.cpp). Times are seconds since 1970 UTC.
    static long long SecondsSince1970();
    // Whether the time's local calendar date is today's (yesterday's, tomorrow's).
    static bool IsToday(long long seconds);
    static bool IsYesterday(long long seconds);
    static bool IsTomorrow(long long seconds);
    // "Today at %s"-style text for today, yesterday and tomorrow (each format
    // takes the time of day for its one "%s"), else "<date>, <time>".
    static const char* AsStringRelativeToNow(zString& out, long long seconds, int style,
                                             const char* yesterdayFormat, const char* todayFormat,
                                             const char* tomorrowFormat);
    // Seconds since 1970 of an ISO 8601 text such as "2024-03-01T12:30:00+01:00";
    // 0 for null or for a text without a year.
    static long long SecondsFrom8601String(const char* text);
};
