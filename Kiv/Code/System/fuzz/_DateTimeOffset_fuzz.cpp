// Feeds arbitrary text to the date and identifier parsers and writes back
// whatever they produced.
#include "_DateTimeOffset.h"
#include "_Guid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace Orvelle::Kiv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the parser (or raw field values); the rest is the text, cut at its first zero.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* chars = text.c_str();

    char iso[64];
    char rfc[64];
    memset(iso, '#', sizeof iso);
    memset(rfc, '#', sizeof rfc);
    _DateTimeOffset value(static_cast<int64_t>(size) * 7919, -static_cast<int64_t>(size));
    switch (data[0] % 5) {
    case 4:
        // Any value at all must still write within its buffers.
        if (size >= 17) {
            memcpy(&value.ticks, data + 1, sizeof value.ticks);
            memcpy(&value.offset, data + 9, sizeof value.offset);
        }
        break;
    case 0:
        value.ParseISO8601(chars);
        break;
    case 1:
        value.ParseRFC1123(chars);
        break;
    case 2:
        value.Parse(static_cast<char>(data[0] >> 2), chars);
        break;
    default: {
        _Guid guid;
        char guidText[_Guid::MaxStringLength + 1];
        if (guid.Parse(chars) == 0) {
            _Guid again;
            guid.ToString('B', guidText);
            if (again.Parse(guidText) != 0 || !again.Equals(guid)) __builtin_trap();
        }
        return 0;
    }
    }
    value.ToString('O', iso);
    value.ToString('R', rfc);
    if (strnlen(iso, sizeof iso) > _DateTimeOffset::ISO8601Length ||
        iso[_DateTimeOffset::ISO8601Length + 1] != '#')
        __builtin_trap();
    if (strnlen(rfc, sizeof rfc) > _DateTimeOffset::RFC1123Length ||
        rfc[_DateTimeOffset::RFC1123Length + 1] != '#')
        __builtin_trap();
    // What one parse accepted and wrote must read back as the same value.
    _DateTimeOffset again;
    if (value.ticks >= 0 && again.ParseISO8601(iso) == 0 &&
        (again.ticks != value.ticks || again.offset != value.offset)) {
        // Offsets below a whole minute are not written: only whole-minute offsets must round-trip.
        if (value.offset % (60 * 10000000LL) == 0) __builtin_trap();
    }
    return 0;
}
