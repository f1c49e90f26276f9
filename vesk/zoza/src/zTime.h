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
};
