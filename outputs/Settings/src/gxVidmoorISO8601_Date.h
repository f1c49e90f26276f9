#pragma once

#include <cstdint>

class zString;

// A UTC time as the video service writes it ("2013-05-01T18:30:00Z"), with
// conversions to and from the local time that the dialogs show.
class gxVidmoorISO8601_Date {
public:
    // The current UTC time.
    gxVidmoorISO8601_Date();
    // Parsed from the text; a missing or empty text gives 1970-01-01 00:00:00.
    explicit gxVidmoorISO8601_Date(const char* text);
    gxVidmoorISO8601_Date(const gxVidmoorISO8601_Date& other) = default;
    gxVidmoorISO8601_Date& operator=(const gxVidmoorISO8601_Date& other) = default;
    // Reads "YYYY-MM-DDThh:mm:ssZ" field by field, stopping at the first field
    // that does not match (the fields after it keep their values, so
    // fractional seconds are ignored). No text changes nothing. A complete
    // time with an offset from UTC in place of "Z" is moved to UTC.
    gxVidmoorISO8601_Date& operator=(const char* text);

    // "%04d-%02d-%02dT%02d:%02d:%02dZ" into out; answers out's text.
    const char* ToIOS8601String(zString& out) const;
    // The local time as "MM/DD/YYYY, hh:mm AM" (12-hour clock); answers out's text.
    const char* ToHumanReadableString(zString& out) const;
    void GetLocalTime(int32_t& day, int32_t& month, int32_t& year, int32_t& hour, int32_t& minute,
                      int32_t& second) const;
    // The fields are a local time; the system decides on daylight saving.
    void SetLocalTime(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second);

    bool operator==(const gxVidmoorISO8601_Date& other) const;
    bool operator>(const gxVidmoorISO8601_Date& other) const;
    bool operator>=(const gxVidmoorISO8601_Date& other) const;
    bool operator<(const gxVidmoorISO8601_Date& other) const;
    bool operator<=(const gxVidmoorISO8601_Date& other) const;

    // The month's length in days; -1 for a month outside 1 to 12.
    static int days_in_month(int month, int year);

    int32_t day = 1;
    int32_t month = 1;
    int32_t year = 1970;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;

private:
    void parse(const char* text);
    void apply_offset(const char* text);
    int compare(const gxVidmoorISO8601_Date& other) const;
};
