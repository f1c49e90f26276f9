#pragma once

#include <string>

// Date and time texts in the user's locale, as the desktop shows them.
class akLocale {
public:
    // The short date and the short time of the moment (seconds since 1970),
    // separated by a space.
    static std::string ShortDateTime(long long secondsSince1970);
    // The same for now.
    static std::string ShortDateTimeNow();
};
