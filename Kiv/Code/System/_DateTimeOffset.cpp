#include "_DateTimeOffset.h"

#include "CString.h"
#include "Result.h"
#include "TimeZone.h"
#include "_DateTime.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Orvelle::Kiv {

namespace {

constexpr int64_t kTicksPerSecond = _DateTime::TicksPerSecond;
constexpr int64_t kTicksOf1970 = _DateTime::TicksOf1970;
// The clock times a value may take, in seconds from 1970: 0001-01-01 00:00:00
// to 9999-12-31 23:59:59. Outside them the texts no longer have four-digit years.
constexpr int64_t kFirstSecond = -kTicksOf1970 / kTicksPerSecond;
constexpr int64_t kLastSecond = 253402300799;
// Offsets are written with two-digit hours.
constexpr int64_t kOffsetLimitSeconds = 100 * 3600;

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int64_t FloorDiv(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

// A decimal field as the C library reads it (white space and a sign allowed),
// less bias; false when there are no digits or the field does not fit an int.
bool ReadField(const char*& p, long bias, int& field) {
    char* end = nullptr;
    errno = 0;
    const long value = strtol(p, &end, 10);
    if (end == p || errno == ERANGE) return false;
    if (value < static_cast<long>(INT_MIN) + bias || value > static_cast<long>(INT_MAX)) return false;
    field = static_cast<int>(value - bias);
    p = end;
    return true;
}

// A run of plain digits; the value stops growing at limit so that a long run cannot overflow.
bool ReadDigits(const char*& p, int64_t limit, int64_t& value) {
    if (!IsDigit(*p)) return false;
    value = 0;
    while (IsDigit(*p)) {
        if (value < limit) value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

// The calendar fields as a UTC time in seconds from 1970; false outside years 1 to 9999.
bool CalendarSeconds(struct tm& fields, int64_t& seconds) {
    errno = 0;
    const time_t result = timegm(&fields);
    if (result == static_cast<time_t>(-1) && errno == EOVERFLOW) return false;
    if (result < kFirstSecond || result > kLastSecond) return false;
    seconds = static_cast<int64_t>(result);
    return true;
}

void BreakDown(int64_t seconds, struct tm& fields) {
    const time_t value = static_cast<time_t>(seconds);
    if (gmtime_r(&value, &fields) == nullptr) fields = tm{};
}

char* CopyOut(const char* text, int limit, char* buffer) {
    const size_t length = strnlen(text, static_cast<size_t>(limit));
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

} // namespace

_DateTimeOffset _DateTimeOffset::Now() {
    const int64_t utcOffset = TimeZone::GetUtcOffset();
    const int64_t seconds = static_cast<int64_t>(time(nullptr)) + utcOffset;
    return _DateTimeOffset(seconds * kTicksPerSecond + kTicksOf1970, utcOffset * kTicksPerSecond);
}

_DateTimeOffset _DateTimeOffset::FromSecondsSince1970(double seconds) {
    if (std::isnan(seconds)) seconds = 0;
    // Held inside the range first: converting a double that does not fit is undefined.
    if (seconds < static_cast<double>(kFirstSecond)) seconds = static_cast<double>(kFirstSecond);
    if (seconds > static_cast<double>(kLastSecond + 1)) seconds = static_cast<double>(kLastSecond + 1);
    const int64_t utcOffset = static_cast<int64_t>(TimeZone::GetUtcOffset()) * kTicksPerSecond;
    const int64_t utcTicks = static_cast<int64_t>(seconds * static_cast<double>(kTicksPerSecond));
    return _DateTimeOffset(utcTicks + utcOffset + kTicksOf1970, utcOffset);
}

int _DateTimeOffset::Parse(char format, const char* text) {
    if (format != 'O' && format != 'o' && format != 'R' && format != 'r') return RESULT_NOT_SUPPORTED;
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    // Callers treat a text that does not parse as a value they keep anyway.
    if (format == 'O' || format == 'o')
        ParseISO8601(text);
    else
        ParseRFC1123(text);
    return RESULT_OK;
}

int _DateTimeOffset::Parse(char format, CString* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    return Parse(format, text->GetChars());
}

int _DateTimeOffset::ParseISO8601(const char* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    ticks = 0;
    // Without a zone designator the text is a local time.
    offset = static_cast<int64_t>(TimeZone::GetUtcOffset()) * kTicksPerSecond;

    struct tm fields {};
    bool dayRead = false;
    const char* p = text;
    if (!ReadField(p, 1900, fields.tm_year)) return RESULT_ERROR;
    if (*p == '-') {
        ++p;
        if (!ReadField(p, 1, fields.tm_mon)) return RESULT_ERROR;
        if (*p == '-') {
            ++p;
            if (!ReadField(p, 0, fields.tm_mday)) return RESULT_ERROR;
            dayRead = true;
            if (*p == 'T') {
                ++p;
                if (!ReadField(p, 0, fields.tm_hour)) return RESULT_ERROR;
                if (*p == ':') {
                    ++p;
                    if (!ReadField(p, 0, fields.tm_min)) return RESULT_ERROR;
                    if (*p == ':') {
                        ++p;
                        if (!ReadField(p, 0, fields.tm_sec)) return RESULT_ERROR;
                        if (*p == '.') {
                            ++p;
                            if (!IsDigit(*p)) return RESULT_ERROR;
                            int digits = 0;
                            for (; IsDigit(*p); ++p) {
                                // Digits past the seventh are below one tick and are dropped.
                                if (digits < 7) {
                                    ticks = ticks * 10 + (*p - '0');
                                    ++digits;
                                }
                            }
                            for (; digits < 7; ++digits)
                                ticks *= 10;
                        }
                    }
                    if (*p == 'Z') {
                        ++p;
                        offset = 0;
                    } else if (*p == '+' || *p == '-') {
                        const int64_t sign = *p == '-' ? -1 : 1;
                        ++p;
                        int64_t hours = 0;
                        int64_t minutes = 0;
                        if (!ReadDigits(p, kOffsetLimitSeconds, hours)) return RESULT_ERROR;
                        if (*p == ':') {
                            ++p;
                            if (!ReadDigits(p, kOffsetLimitSeconds, minutes)) return RESULT_ERROR;
                        }
                        const int64_t seconds = hours * 3600 + minutes * 60;
                        if (seconds >= kOffsetLimitSeconds) return RESULT_ERROR;
                        offset = sign * seconds * kTicksPerSecond;
                    }
                }
            }
        }
    }
    while (IsSpace(*p))
        ++p;
    if (*p != '\0') return RESULT_ERROR;
    // A date cut short before its day means the first of the month.
    if (!dayRead) fields.tm_mday = 1;
    int64_t seconds = 0;
    if (!CalendarSeconds(fields, seconds)) return RESULT_ERROR;
    ticks += seconds * kTicksPerSecond + kTicksOf1970;
    return RESULT_OK;
}

int _DateTimeOffset::ParseRFC1123(const char* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    offset = 0;
    char weekday[4] = {};
    char month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (sscanf(text, "%3s, %2d %3s %4d %2d:%2d:%2d GMT", weekday, &day, month, &year, &hour, &minute,
               &second) < 7)
        return RESULT_ERROR;
    for (char& c : month) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    struct tm fields {};
    // An unknown month name counts as January.
    static const char* const lowerMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i) {
        if (strcmp(month, lowerMonths[i]) == 0) fields.tm_mon = i;
    }
    fields.tm_mday = day;
    fields.tm_year = year - 1900;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    int64_t seconds = 0;
    if (!CalendarSeconds(fields, seconds)) return RESULT_ERROR;
    ticks = seconds * kTicksPerSecond + kTicksOf1970;
    return RESULT_OK;
}

char* _DateTimeOffset::ToString(char format, char* buffer) const {
    if (format == 'O' || format == 'o') return ToISO8601String(buffer);
    if (format == 'R' || format == 'r') return ToRFC1123String(buffer);
    return buffer;
}

char* _DateTimeOffset::ToISO8601String(char* buffer) const {
    if (buffer == nullptr) return buffer;
    // Whole seconds rounded down, so that a time before 1970 keeps a positive fraction.
    const int64_t wholeSeconds = FloorDiv(ticks, kTicksPerSecond);
    int64_t fraction = ticks % kTicksPerSecond;
    if (fraction < 0) fraction += kTicksPerSecond;
    struct tm fields {};
    BreakDown(wholeSeconds - kTicksOf1970 / kTicksPerSecond, fields);

    // Built apart and copied, so a value outside the calendar range cannot overrun the caller's buffer.
    char text[128];
    int length = snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900,
                          fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    if (fraction != 0)
        length += snprintf(text + length, sizeof text - length, ".%07lld", static_cast<long long>(fraction));
    if (offset != 0) {
        const int64_t offsetSeconds = offset / kTicksPerSecond;
        const int64_t magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
        snprintf(text + length, sizeof text - length, "%c%02lld:%02lld", offset < 0 ? '-' : '+',
                 static_cast<long long>(magnitude / 3600), static_cast<long long>(magnitude % 3600 / 60));
    } else {
        snprintf(text + length, sizeof text - length, "Z");
    }
    return CopyOut(text, ISO8601Length, buffer);
}

char* _DateTimeOffset::ToRFC1123String(char* buffer) const {
    if (buffer == nullptr) return buffer;
    // The difference of two ticks values may not fit 64 bits.
    const __int128 utcTicks = static_cast<__int128>(ticks) - offset - kTicksOf1970;
    __int128 seconds = utcTicks / kTicksPerSecond;
    if (utcTicks % kTicksPerSecond < 0) --seconds;
    struct tm fields {};
    BreakDown(static_cast<int64_t>(seconds), fields);

    const char* weekday = fields.tm_wday >= 0 && fields.tm_wday < 7 ? kWeekdays[fields.tm_wday] : "Day";
    const char* month = fields.tm_mon >= 0 && fields.tm_mon < 12 ? kMonths[fields.tm_mon] : "Mon";
    char text[96];
    snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", weekday, fields.tm_mday, month,
             fields.tm_year + 1900, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return CopyOut(text, RFC1123Length, buffer);
}

} // namespace Orvelle::Kiv
