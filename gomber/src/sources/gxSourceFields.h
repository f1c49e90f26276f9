#pragma once

#include "zString.h"

#include <cstddef>
#include <cstring>

// The fixed text fields of the source plug-in records.

// Copies text into a field, cut to leave room for the terminator.
template <size_t N> void gxSetSourceField(char (&field)[N], const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length > N - 1) length = N - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// A field a plug-in filled: read no further than its width, terminated or not.
template <size_t N> zString gxSourceFieldText(const char (&field)[N]) {
    return zString(field, static_cast<unsigned>(strnlen(field, N)));
}
