#pragma once

#include "CObject.h"

#include <locale.h>

namespace Orvelle::Kiv {

class CByteArray;
class CString;

// Converts between wide text and the bytes of a character set, named as a
// locale. Bytes that are not valid in the set read as U+FFFD; characters the
// set cannot hold are written as '?' (UTF-8 holds them all and writes U+FFFD
// for values that are not characters).
class CEncoding : public CObject {
public:
    // The character set of the named locale; "UTF-8" is UTF-8 on every
    // system. Without a name, or for a name the system does not know, the C
    // character set.
    explicit CEncoding(const char* localeName = nullptr);
    ~CEncoding() override;

    // Shared, created at load; held by reference like any object.
    static CEncoding* const UTF8;
    static CEncoding* const ASCII;

    // New arrays (one reference, the caller's) without a terminator; null for
    // a null text.
    CByteArray* GetBytes(CString* text) const;
    CByteArray* GetBytes(const wchar_t* text) const;
    // New strings (one reference, the caller's); a zero byte ends the text.
    // An empty string for null bytes or a count of 0 or less.
    CString* GetString(const unsigned char* bytes, int count) const;
    // Null for a null array.
    CString* GetString(CByteArray* bytes) const;

private:
    locale_t locale = nullptr;
    bool utf8 = false;
};

} // namespace Orvelle::Kiv
