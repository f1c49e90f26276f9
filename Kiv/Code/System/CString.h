#pragma once

#include "CArray.h"
#include "CObject.h"

#include <atomic>
#include <cstdint>

// The foundation layer's string, declared without its header.
struct fdString;
typedef const fdString* fdStringRef;

namespace Orvelle::Kiv {

class CByteArray;

// The media library's immutable text. It keeps UTF-8 and wide (UTF-32) forms
// and makes the missing one from the other on first use; lengths, positions
// and substrings count characters (code points), except where an operation
// says it works on the UTF-8 bytes. Every operation that makes text returns
// a new string carrying one reference for the caller.
//
// Malformed UTF-8 reads as U+FFFD per maximal ill-formed sequence, and wide
// characters with no UTF-8 form are written as U+FFFD, so both forms always
// have len characters. Conversions do not depend on the process locale, and
// case-insensitive operations fold ASCII letters only.
//
// Operations that accept an absent string come as static functions taking the
// string pointer first; the member forms require a string.
class CString : public CObject {
public:
    CString();
    explicit CString(const char* s);
    // At most n bytes of s (a negative n counts as 0), cut earlier at a zero byte.
    CString(const char* s, int n);
    CString(const char* a, const char* b);
    explicit CString(const wchar_t* s);
    // At most n characters of s (a negative n counts as 0).
    CString(const wchar_t* s, int n);
    CString(const wchar_t* a, const wchar_t* b);
    // The UTF-8 form of a foundation string; null gives the empty text.
    explicit CString(fdStringRef s);
    ~CString() override;

    CString(const CString&) = delete;
    CString& operator=(const CString&) = delete;

    // Plain texts. The arrays these return belong to the caller (delete[]).
    static int GetLength(const char* utf8);
    static wchar_t* GetWChars(const char* utf8);
    static int GetLength(const wchar_t* wide);
    static char* GetChars(const wchar_t* wide);
    // A new foundation string for the caller to release; null for null text
    // or bytes that are not UTF-8.
    static fdStringRef ToCFString(const char* utf8);

    // Creators.
    static CString* WithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static CString* FromBytes(CByteArray* bytes);
    static CString* Concat(const CString* a, const char* b);
    static CString* Concat(const CString* a, const wchar_t* b);
    static CString* Concat(const CString* a, const CString* b);
    static CString* Join(const wchar_t* separator, CArray<CString>* items);
    // Case-insensitive order: the first difference of lowered characters.
    static int Compare(const CString* a, const CString* b);

    // Reading. The forms returned belong to the string and live as long as it.
    const char* GetChars() const;
    const wchar_t* GetWChars() const;
    static const char* GetChars(const CString* s) { return s != nullptr ? s->GetChars() : nullptr; }
    static const wchar_t* GetWChars(const CString* s) { return s != nullptr ? s->GetWChars() : nullptr; }
    int GetLength() const { return len; }
    static int GetLength(const CString* s) { return s != nullptr ? s->len : 0; }
    wchar_t GetWChar(int i) const;
    char GetChar(int i) const;
    bool IsDigit(int i) const;
    bool IsWhiteSpace(int i) const;
    bool IsNullOrEmpty() const { return len == 0; }
    static bool IsNullOrEmpty(const CString* s) { return s == nullptr || s->len == 0; }
    bool IsNullOrWhiteSpace() const;
    static bool IsNullOrWhiteSpace(const CString* s) { return s == nullptr || s->IsNullOrWhiteSpace(); }

    // Comparison. Both absent is equal, one absent is not.
    bool Equals(const char* s) const { return Equals(this, s); }
    bool Equals(const wchar_t* s) const { return Equals(this, s); }
    bool Equals(const CString* other) const { return Equals(this, other); }
    static bool Equals(const CString* s, const char* other);
    static bool Equals(const CString* s, const wchar_t* other);
    static bool Equals(const CString* s, const CString* other);
    bool EqualsIgnoreCase(const char* s) const { return EqualsIgnoreCase(this, s); }
    bool EqualsIgnoreCase(const CString* other) const { return EqualsIgnoreCase(this, other); }
    static bool EqualsIgnoreCase(const CString* s, const char* other);
    static bool EqualsIgnoreCase(const CString* s, const CString* other);
    bool StartsWith(const char* prefix, bool caseSensitive = true) const;
    bool StartsWith(const wchar_t* prefix, bool caseSensitive = true) const;
    bool EndsWith(const char* suffix, bool caseSensitive = true) const;

    // Searching: character positions, byte offsets for the UTF-8 text forms; -1 when not found.
    int IndexOf(char c, int start = 0) const;
    int IndexOf(wchar_t c, int start = 0) const;
    int IndexOf(const char* text) const;
    int IndexOf(const wchar_t* text) const;
    int IndexOf(const CString* text) const;
    int IndexOfIgnoreCase(const char* text) const;
    int IndexOfIgnoreCase(const wchar_t* text) const;
    int IndexOfAny(const char* set, int start = 0) const;
    int IndexOfAny(const wchar_t* set, int start = 0) const;
    int LastIndexOf(char c) const;
    int LastIndexOf(wchar_t c) const;
    bool Contains(const char* text) const;
    bool Contains(const wchar_t* text) const;
    bool ContainsIgnoreCase(const char* text) const;
    bool ContainsIgnoreCase(const wchar_t* text) const;

    // New strings from this one.
    CString* Append(char c) const { return Append(this, c); }
    CString* Append(wchar_t c) const { return Append(this, c); }
    CString* Append(const char* s) const { return Append(this, s); }
    CString* Append(const wchar_t* s) const { return Append(this, s); }
    CString* Append(const CString* s) const { return Append(this, s); }
    static CString* Append(const CString* s, char c);
    static CString* Append(const CString* s, wchar_t c);
    static CString* Append(const CString* s, const char* text);
    static CString* Append(const CString* s, const wchar_t* text);
    static CString* Append(const CString* s, const CString* text);
    CString* operator+(char c) const { return Append(this, c); }
    CString* operator+(wchar_t c) const { return Append(this, c); }
    CString* operator+(const char* s) const { return Append(this, s); }
    CString* operator+(const wchar_t* s) const { return Append(this, s); }
    CString* operator+(const CString* s) const { return Append(this, s); }
    CString* Clone() const { return Clone(this); }
    static CString* Clone(const CString* s);
    // Null when start is outside 0..len.
    CString* Substring(int start) const;
    // Null when start or count is negative or the range passes the end.
    CString* Substring(int start, int count) const;
    CString* TrimLeft() const;
    CString* TrimRight() const;
    CString* Trim() const;
    CString* Trim(const wchar_t* set) const;
    CString* Replace(char a, char b) const;
    CString* Replace(wchar_t a, wchar_t b) const;
    // Every non-overlapping occurrence, left to right; an empty or absent old
    // text changes nothing, an absent new text removes.
    CString* Replace(const char* oldText, const char* newText) const;
    CString* Replace(const wchar_t* oldText, const wchar_t* newText) const;
    // The parts between separators, empty parts included.
    CArray<CString>* Split(wchar_t separator) const;

    // Conversions, independent of the process locale.
    int ToInt() const { return ToInt(0); }
    int ToInt(int base) const;
    int64_t ToInt64() const { return ToInt64(0); }
    int64_t ToInt64(int base) const;
    double ToDouble() const;
    uint32_t ToFour() const;
    // n bytes from hexadecimal text padded on the left with '0'; null when a
    // digit is not hexadecimal, n is negative or the text has more than 2n digits.
    CByteArray* ToBytes(int n) const;
    // A new foundation string of this text for the caller to release.
    fdStringRef ToCFString() const;

    // Number of characters.
    const int len;

private:
    struct Adopted {
        char* utf8;
        wchar_t* wide;
        int len;
    };
    explicit CString(Adopted text);

    static CString* AdoptUtf8(char* text);
    static CString* AdoptWide(wchar_t* text, int length);
    CString* FromRange(int start, int count) const;

    // Both forms are malloc'ed; a form once stored never changes, so
    // concurrent readers may race to fill it and the first one wins.
    mutable std::atomic<char*> utf8;
    mutable std::atomic<wchar_t*> wide;
};

} // namespace Orvelle::Kiv
