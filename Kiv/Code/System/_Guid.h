#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CString;

// A 16-byte identifier. The three integer fields are kept in the machine's
// byte order, so the stored bytes are not in the order of the text's digits.
class _Guid {
public:
    // Longest text ToString writes, without the terminating zero.
    static constexpr int MaxStringLength = 38;

    _Guid() = default;
    // The 16 bytes as stored.
    explicit _Guid(const unsigned char* bytes);
    _Guid(unsigned int d1, unsigned short d2, unsigned short d3, unsigned char d4_0, unsigned char d4_1,
          unsigned char d4_2, unsigned char d4_3, unsigned char d4_4, unsigned char d4_5, unsigned char d4_6,
          unsigned char d4_7);

    // A random version-4 identifier.
    static _Guid NewGuid();
    static void NewGuid(_Guid* out);

    bool Equals(_Guid other) const;

    // The 32 hexadecimal digits grouped by punctuation between the fields
    // (8, 4, 4, then 2 digits each); 0, or RESULT_ERROR for a text of 40 bytes
    // or more, or when a field is cut short. What follows the last field is ignored.
    // RESULT_ARGUMENT_NULL for a null text.
    int Parse(const char* text);
    int Parse(CString* text);

    void ToByteArray(unsigned char* out) const;
    // 'B' braces, 'P' parentheses, 'N' bare digits; any other letter the
    // dashed form. Lower-case digits; the buffer takes MaxStringLength + 1.
    char* ToString(char format, char* buffer) const;

    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

static_assert(sizeof(_Guid) == 16, "a _Guid is its 16 bytes");

} // namespace Orvelle::Kiv
