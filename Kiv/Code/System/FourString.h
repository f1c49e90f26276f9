#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// The printable text of a four-character code: '%', blanks and bytes that do
// not print are written as '%' and two hexadecimal digits.
class FourString {
public:
    explicit FourString(uint32_t code);

    operator const char*() const { return text; }
    const char* c_str() const { return text; }

    static void ToString(uint32_t code, char (&text)[13]);
    // Parses the text form back to a code; a null text gives 0.
    static uint32_t ToFour(const char* text);

private:
    char text[13];
};

} // namespace Orvelle::Kiv
