#pragma once

#include "zString.h"

// Owns one foundation-layer string made from UTF-8 text.
class zCFString {
public:
    explicit zCFString(const char* text = nullptr);
    zCFString(const zCFString& other);
    zCFString& operator=(const zCFString& other);
    ~zCFString();

    // A non-null text replaces the held string; null keeps it (or makes an
    // empty one when none is held). Answers the held string.
    fdStringRef Set(const char* text);
    fdStringRef set_string(const char* text);
    // The held string when text is null and one is held, else set_string(text).
    fdStringRef Ref(const char* text = nullptr);

    // UTF-8 forms; on failure out becomes empty and the string is reported on stderr.
    static const char* Convert(zString& out, const fdStringRef& src);
    static const char* Convert(zString& out, const unsigned short* utf16, int count);

private:
    fdStringRef fString = nullptr;
};
