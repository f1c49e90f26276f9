#pragma once

#include <cstddef>

// Local date and time-of-day texts in the user's locale (LC_ALL, LC_TIME or
// LANG; the POSIX locale when that one is not installed) and time zone.
namespace hsys {

// The short numeric date of `seconds` since 1970, without the time. False
// when no text could be made; `out` is then untouched.
bool FormatShortDate(long long seconds, char* out, size_t size);

// The time of day in hours and minutes, without the date.
bool FormatShortTime(long long seconds, char* out, size_t size);

} // namespace hsys
