#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CString;

// A clock time together with its zone's offset from UTC, both in 100-ns
// ticks (clock time = UTC + offset). Read and written as ISO 8601 and
// RFC 1123 text.
class _DateTimeOffset {
public:
    // Longest texts ToString writes, without the terminating zero.
    static constexpr int ISO8601Length = 33;
    static constexpr int RFC1123Length = 29;

    _DateTimeOffset() = default;
    _DateTimeOffset(int64_t ticks, int64_t offset) : ticks(ticks), offset(offset) {}

    // The local clock time now, in whole seconds, with the local offset.
    static _DateTimeOffset Now();
    // Seconds since 1970 UTC as a local clock time. Values outside years 1 to
    // 9999 are held to the nearest end of that range; NaN counts as 0.
    static _DateTimeOffset FromSecondsSince1970(double seconds);

    // 'O'/'o' parses ISO 8601, 'R'/'r' RFC 1123; both answer 0 whatever the
    // parse found, the value then holding what the parse produced. Any other
    // letter answers RESULT_NOT_SUPPORTED and leaves the value alone; a null
    // text answers RESULT_ARGUMENT_NULL.
    int Parse(char format, const char* text);
    int Parse(char format, CString* text);
    // 0, or RESULT_ERROR for text that does not parse or a time outside years
    // 1 to 9999 or an offset of 100 hours or more.
    int ParseISO8601(const char* text);
    int ParseRFC1123(const char* text);

    // 'O'/'o' writes ISO 8601 (buffer of ISO8601Length + 1), 'R'/'r' RFC 1123
    // (buffer of RFC1123Length + 1); any other letter leaves the buffer alone.
    char* ToString(char format, char* buffer) const;
    char* ToISO8601String(char* buffer) const;
    char* ToRFC1123String(char* buffer) const;

    int64_t ticks = 0;
    int64_t offset = 0;
};

} // namespace Orvelle::Kiv
