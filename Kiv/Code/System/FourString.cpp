#include "FourString.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

FourString::FourString(uint32_t code) {
    ToString(code, text);
}

void FourString::ToString(uint32_t code, char (&text)[13]) {
    static const char digits[] = "0123456789ABCDEF";
    memset(text, 0, sizeof(text));
    int length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char byte = static_cast<unsigned char>(code >> shift);
        // Printable and not white space, in the C locale whatever the process locale is.
        if (byte != '%' && byte > 0x20 && byte < 0x7F) {
            text[length++] = static_cast<char>(byte);
        } else {
            text[length++] = '%';
            text[length++] = digits[byte >> 4];
            text[length++] = digits[byte & 0x0F];
        }
    }
}

uint32_t FourString::ToFour(const char* text) {
    uint32_t code = 0;
    if (text == nullptr) return 0;
    for (int i = 0; i < 4; ++i) {
        code <<= 8;
        if (*text == '\0') continue;
        if (*text != '%') {
            code += static_cast<unsigned char>(*text++);
            continue;
        }
        ++text;
        uint32_t value = 0;
        for (int digit = 0; digit < 2; ++digit) {
            if (*text == '\0') break; // a missing digit counts as absent
            const int v = HexValue(*text++);
            value = value * 16 + static_cast<uint32_t>(v < 0 ? 0 : v);
            if (digit == 0 && *text == '\0') value *= 16;
        }
        code += value & 0xFF;
    }
    return code;
}

} // namespace Orvelle::Kiv
